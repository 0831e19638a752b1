#pragma once
// A fixed set of worker threads that run one batch of jobs at a time; the
// calling thread takes part and returns when the whole batch is done.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace carve {

class WalkerPool {
 public:
  // workers: extra threads besides the caller's.
  explicit WalkerPool(unsigned workers);
  ~WalkerPool();
  WalkerPool(const WalkerPool&) = delete;
  WalkerPool& operator=(const WalkerPool&) = delete;

  unsigned size() const { return static_cast<unsigned>(threads_.size()) + 1; }
  // Runs job(i, slot) for every i in [0, count); slot < size() names the
  // thread, so a job can use per-thread state.
  void Run(std::size_t count, const std::function<void(std::size_t i, unsigned slot)>& job);

 private:
  void Work(unsigned slot);

  std::vector<std::thread> threads_;
  std::mutex mu_;
  std::condition_variable start_, done_;
  const std::function<void(std::size_t, unsigned)>* job_ = nullptr;
  std::size_t count_ = 0;
  std::atomic<std::size_t> next_{0};
  unsigned busy_ = 0;
  std::atomic<std::uint64_t> batch_{0};  // changed under mu_, read without it while spinning
  bool quit_ = false;
};

}  // namespace carve
