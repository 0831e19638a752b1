#include "carvelight/printer.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "carvetell/line_safety.h"
#include "carvetell/result_line.h"

namespace carve {

bool Printer::Line(std::string_view line) {
  std::string text;
  if (carvetell::IsSafeLine(line)) {
    text.assign(line);
  } else {
    text = carvetell::FormatError("a line was withheld");
  }
  text.push_back('\n');
  std::lock_guard<std::mutex> lock(mu_);
  if (!ok_) return false;
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t w = ::write(fd_, text.data() + done, text.size() - done);
    if (w > 0) {
      done += static_cast<std::size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) {
      if (stop_ && stop_->load()) break;
      continue;
    }
    ok_ = false;
    if (stop_) stop_->store(true);
    return false;
  }
  return true;
}

Ticker::Ticker(Printer& /*out*/, std::function<void()> tick, int periodMs)
    : tick_(std::move(tick)), period_(periodMs) {
  // Signals go to the main thread, whose reads they must interrupt.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  thread_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(mu_);
    while (!cv_.wait_for(lock, std::chrono::milliseconds(period_), [this] { return done_; })) {
      lock.unlock();
      tick_();
      lock.lock();
    }
  });
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

Ticker::~Ticker() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    done_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

}  // namespace carve
