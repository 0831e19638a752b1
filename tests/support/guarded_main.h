#pragma once
// The application's Main run by a test: the test steps in from the event
// loop once start-up is over, and a guard ends a run that goes wrong.

#include <functional>

namespace testsupport {

// Runs `main` with two timers owned here: every `pollMs` it asks `over`
// whether start-up has ended and then runs `afterStart` once, from the
// event loop itself (never from inside a step's modal loop); after `guardMs`
// the event loop ends with 99. Returns what `main` returns.
int RunMainGuarded(const std::function<int()>& main, const std::function<bool()>& over,
                   const std::function<void()>& afterStart, int pollMs, int guardMs);

}  // namespace testsupport
