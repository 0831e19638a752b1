#include "carvelight/walker_pool.h"

#include <signal.h>

#include <chrono>

namespace carve {

WalkerPool::WalkerPool(unsigned workers) {
  // Signals stay with the main thread.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this, i] { Work(i + 1); });
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

WalkerPool::~WalkerPool() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    quit_ = true;
  }
  start_.notify_all();
  for (auto& t : threads_) t.join();
}

void WalkerPool::Run(std::size_t count, const std::function<void(std::size_t, unsigned)>& job) {
  if (count == 0) return;
  if (threads_.empty() || count == 1) {
    for (std::size_t i = 0; i < count; ++i) job(i, 0);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    job_ = &job;
    count_ = count;
    next_ = 0;
    busy_ = static_cast<unsigned>(threads_.size());
    ++batch_;
  }
  start_.notify_all();
  for (std::size_t i; (i = next_.fetch_add(1)) < count;) job(i, 0);
  std::unique_lock<std::mutex> lock(mu_);
  done_.wait(lock, [this] { return busy_ == 0; });
  job_ = nullptr;
}

void WalkerPool::Work(unsigned slot) {
  std::uint64_t seen = 0;
  for (;;) {
    const std::function<void(std::size_t, unsigned)>* job;
    std::size_t count;
    // Batches come close together while a range is scanned, and a thread
    // woken from sleep may start long after the caller has taken the first
    // (longest) jobs: wait a little awake before sleeping.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
    for (unsigned i = 1; batch_.load(std::memory_order_acquire) == seen; ++i) {
      if (i % 64 == 0 && std::chrono::steady_clock::now() > until) break;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    {
      std::unique_lock<std::mutex> lock(mu_);
      start_.wait(lock, [&] { return quit_ || batch_ != seen; });
      if (quit_) return;
      seen = batch_;
      job = job_;
      count = count_;
    }
    for (std::size_t i; (i = next_.fetch_add(1)) < count;) (*job)(i, slot);
    std::lock_guard<std::mutex> lock(mu_);
    if (--busy_ == 0) done_.notify_all();
  }
}

}  // namespace carve
