/*
 * Sends whole lines to a file descriptor from several threads, and runs a timer thread that calls
 * back at a fixed period. Line(), Queue() and Flush() share one buffer under one mutex, so queued
 * lines leave before later ones. A write error marks the output dead and raises the shared stop
 * flag.
 */
#include "carvelight/printer.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "carvetell/line_safety.h"
#include "carvetell/result_line.h"

namespace carve {

void Printer::Add(std::string& text, std::string_view line) {
  if (carvetell::IsSafeLine(line)) {
    text.append(line);
  } else {
    text.append(carvetell::FormatError("a line was withheld"));
  }
  text.push_back('\n');
}

bool Printer::Line(std::string_view line) {
  std::lock_guard<std::mutex> lock(mu_);
  Add(held_, line);
  return Write(held_);
}

bool Printer::Queue(std::string_view line) {
  constexpr std::size_t kHeld = 32u << 10;
  std::lock_guard<std::mutex> lock(mu_);
  Add(held_, line);
  return held_.size() < kHeld ? ok_.load() : Write(held_);
}

bool Printer::Flush() {
  std::lock_guard<std::mutex> lock(mu_);
  return held_.empty() ? ok_.load() : Write(held_);
}

bool Printer::Write(const std::string& text) {
  if (!ok_) return held_.clear(), false;
  std::size_t done = 0;
  // A write may take only part of the text, so the next one starts after the last byte accepted.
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
    held_.clear();
    return false;
  }
  held_.clear();
  return true;
}

Ticker::Ticker(Printer& /*out*/, std::function<void()> tick, int periodMs)
    : tick_(std::move(tick)), period_(periodMs) {
  // Signals go to the main thread, whose reads they must interrupt.
  sigset_t all, old;
  // A new thread inherits the signal mask, so signals are blocked before it starts and unblocked
  // for the caller afterwards.
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  thread_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(mu_);
    while (!cv_.wait_for(lock, std::chrono::milliseconds(period_), [this] { return done_; })) {
      // Unlocked during the callback, so that a slow tick does not hold mu_.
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
