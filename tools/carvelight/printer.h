#pragma once
// Writes whole lines to the scanner's output, one at a time from any thread,
// flushed at once. Lines the privileged shell would act on are withheld.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace carve {

class Printer {
 public:
  explicit Printer(int fd, std::atomic<bool>* stop) : fd_(fd), stop_(stop) {}
  // False once the output is gone (EIO, EPIPE): the run must end.
  bool Line(std::string_view line);
  bool ok() const { return ok_.load(); }

 private:
  int fd_;
  std::atomic<bool>* stop_;
  std::mutex mu_;
  std::atomic<bool> ok_{true};
};

// Prints progress (and new bad-block counts) every `period` while running.
class Ticker {
 public:
  Ticker(Printer& out, std::function<void()> tick, int periodMs = 200);
  ~Ticker();
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

 private:
  std::function<void()> tick_;
  int period_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace carve
