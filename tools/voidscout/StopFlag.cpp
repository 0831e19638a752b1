/*
 * Keeps the latest stop signal's number in one atomic, written by RequestStop and polled by the
 * readers; zero means none.
 */
#include "StopFlag.h"

#include <atomic>

namespace voidscout {
namespace {

std::atomic<int> g_signal{0};
// A signal handler may only touch atomics that are lock-free.
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

void RequestStop(int signal) {
  g_signal.store(signal, std::memory_order_relaxed);
}
bool StopRequested() {
  return g_signal.load(std::memory_order_relaxed) != 0;
}
int StopSignal() {
  return g_signal.load(std::memory_order_relaxed);
}

}  // namespace voidscout
