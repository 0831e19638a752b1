#pragma once
// The catch-all for the steps of a run (a scan, a recovery). A run's steps
// are event handlers (a tool's output line, a timer, a button); each ends in
// the catch-all. An error caught there after the run's state has changed
// would leave the run half done: a progress window that never moves again.
//
// A step run through Step() that throws while the run is running ends the
// run visibly: `end` is called with the error's text (it closes the progress
// window, clears the run's state and tells the user the step failed), at once
// once the step has unwound, or, for a run whose handlers must not open a
// dialog themselves (Ending::FromEventLoop), from the event loop once the
// step has returned. OnError() is the latter for a step written as
// CatchAll(f, onError). An error while the run is not running is discarded,
// as CatchAll does. The fibre library's unwinding always passes through.

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "framework/errors.h"

namespace fw {

class RunGuard {
 public:
  using End = std::function<void(const std::string& error)>;
  enum class Ending { AtOnce, FromEventLoop };

  // `running` tells whether the run is under way (e.g. its `executing` flag).
  RunGuard(std::function<bool()> running, End end, Ending ending = Ending::AtOnce)
      : running_(std::move(running)),
        end_(std::move(end)),
        ending_mode_(ending),
        alive_(std::make_shared<bool>(true)) {}
  ~RunGuard() { *alive_ = false; }
  RunGuard(const RunGuard&) = delete;
  RunGuard& operator=(const RunGuard&) = delete;

  template <class F>
  auto Step(F&& f) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    std::string error;
    try {
      return std::forward<F>(f)();
    } catch (...) {
      detail::RethrowIfFibreUnwind();
      error = ErrorText(std::current_exception());
    }
    // Only a failed step gets here, once it has unwound.
    if (ending_mode_ == Ending::FromEventLoop)
      EndLater(error);
    else
      Failed(error);
    if constexpr (!std::is_void_v<R>) return R{};
  }

  // For a step that already ends in CatchAll(f, onError): the run is ended
  // from the event loop once the step has returned.
  std::function<void()> OnError();

  // How many runs a failed step has ended (for the log and tests).
  int Ended() const { return ended_; }

 private:
  static std::string ErrorText(std::exception_ptr p);
  void Failed(const std::string& error);
  void EndLater(const std::string& error);

  std::function<bool()> running_;
  End end_;
  Ending ending_mode_;
  bool ending_ = false;
  bool pending_ = false;  // an end from OnError waits for the event loop
  int ended_ = 0;
  std::shared_ptr<bool> alive_;  // the end may destroy the guard's owner
};

}  // namespace fw
