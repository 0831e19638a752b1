#include "framework/run_guard.h"

#include <QCoreApplication>
#include <QTimer>

namespace fw {

std::string RunGuard::ErrorText(std::exception_ptr p) {
  if (!p) return "unknown error";
  try {
    std::rethrow_exception(p);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    detail::RethrowIfFibreUnwind();
    return "unknown error";
  }
}

std::function<void()> RunGuard::OnError() {
  std::weak_ptr<bool> alive = alive_;
  return [this, alive] {
    // Inside CatchAll's catch block: the error is current.
    const std::string error = ErrorText(std::current_exception());
    auto a = alive.lock();
    if (!a || !*a) return;
    EndLater(error);
  };
}

void RunGuard::EndLater(const std::string& error) {
  if (pending_ || ending_) return;
  if (!CatchAll([&] { return running_ && running_(); })) return;
  pending_ = true;
  auto* app = QCoreApplication::instance();
  if (!app) {
    pending_ = false;
    Failed(error);
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  QTimer::singleShot(0, app, [this, alive, error] {
    auto still = alive.lock();
    if (!still || !*still) return;
    pending_ = false;
    Failed(error);
  });
}

void RunGuard::Failed(const std::string& error) {
  // A step of the end itself that fails, or a run already over: discarded.
  if (ending_) return;
  const bool running = CatchAll([&] { return running_ && running_(); });
  if (!running || !end_) return;
  ending_ = true;
  ++ended_;
  auto alive = alive_;
  auto end = end_;  // the guard may go with its owner meanwhile
  CatchAll([&] { end(error); });
  if (*alive) ending_ = false;
}

}  // namespace fw
