#pragma once
// The per-pass yield of the helper loops. Inside a cooperative thread it
// lets the scheduler run others once the thread has had its time slice;
// elsewhere it does nothing, so loops on the event loop never re-enter it.

namespace gBrambletideGlobals1 {

void Global_LoopYield();

}  // namespace gBrambletideGlobals1
