#pragma once
// A record of the start-up and quit steps as they run. Each step names
// itself here; tests install a recorder, and without one nothing happens.

#include <functional>
#include <string>

namespace AppTrace {

using Recorder = std::function<void(const std::string& step)>;

// Returns the previous recorder.
Recorder SetRecorder(Recorder recorder);
void Step(const std::string& step);

}  // namespace AppTrace
