#pragma once
// Seam between blocking calls (shells, sockets, dialogs) and the framework's
// cooperative threads. Blocking code calls these instead of sleeping, so that
// only the calling fibre waits while the event loop keeps running.

#include <functional>

namespace fw {

// True while code runs inside a cooperative thread (fibre).
bool InFiber();

// Lets other work run once: inside a fibre, switches back to the scheduler;
// outside any fibre, processes pending events once.
void YieldToFramework();

// Returns when done() is true. Inside a fibre it yields between tests;
// outside, it runs a nested event loop. Timers, sockets and shells keep firing.
void WaitUntil(const std::function<bool()>& done);

}  // namespace fw
