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
  // Holds a line back to be written together with the next Line() or
  // Flush(), or once many are held; the order of lines stays.
  bool Queue(std::string_view line);
  bool Flush();
  bool ok() const { return ok_.load(); }

 private:
  // Appends line and its line end to text, or an error line in its place.
  static void Add(std::string& text, std::string_view line);
  bool Write(const std::string& text);  // with mu_ held

  int fd_;
  std::string held_;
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
