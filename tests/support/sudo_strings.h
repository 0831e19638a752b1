#pragma once
// The sudo strings the privileged queue puts around its lines.

#include "foundation/SharedGlobals.h"

namespace testsupport {

// Those of a normal start, or of the boot disc (already root: no sudo).
inline void UseSudoStrings(bool bootDisc = false) {
  gBrambletideGlobals1::gSudo = bootDisc ? "" : "sudo ";
  gBrambletideGlobals1::gSudoKill = bootDisc ? " ; exit" : " ; sudo -k ; exit";
}

}  // namespace testsupport
