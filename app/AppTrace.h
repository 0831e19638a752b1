#pragma once
// A record of the start-up and quit steps as they run. Each step names
// itself here; tests record them through StepHook, and without it nothing
// happens.

#include <functional>
#include <string>

namespace AppTrace {

inline std::function<void(const std::string& step)> StepHook;

void Step(const std::string& step);

}  // namespace AppTrace
