#pragma once
// Helpers for GUI tests: run the event loop for a while or until something
// holds, without a test ever hanging.

#include <functional>

namespace fwtest {

// Runs the event loop for ms milliseconds.
void RunFor(int ms);
// Runs the event loop until pred() is true or timeoutMs passed; returns pred().
bool RunUntil(const std::function<bool()>& pred, int timeoutMs = 30000);
// Closes every open window without asking and resets the quit state, so the
// next test starts clean.
void ResetFramework();
// Holds Control and Shift as read by fw::Keyboard (until TestQtModifiers is reset).
void HoldModifiers(bool control, bool shift);

}  // namespace fwtest
