#pragma once
// Set from a signal handler; long loops poll it and give up.

namespace voidscout {

void RequestStop(int signal);
bool StopRequested();
int StopSignal();  // the signal that asked to stop, 0 when none

}  // namespace voidscout
