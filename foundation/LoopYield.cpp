#include "foundation/LoopYield.h"

#include <chrono>

#include "framework/cooperative.h"
#include "framework/thread.h"

namespace gBrambletideGlobals1 {

void Global_LoopYield() {
  // Loops yield per byte or per entry: read the clock only now and then.
  static unsigned passes = 0;
  if ((++passes & 63u) != 0 || !fw::InFiber()) return;
  using Clock = std::chrono::steady_clock;
  static Clock::time_point last = Clock::now();
  const auto now = Clock::now();
  if (now - last < std::chrono::milliseconds(2)) return;
  last = now;
  fw::YieldToScheduler();
  last = Clock::now();
}

}  // namespace gBrambletideGlobals1
