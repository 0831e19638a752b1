// Prints what the test-only variables steer: the tool folder (and with it
// every location below the locations root), the boot-disc variant and the
// device map's fixture mode; writes a helper trace line.
#include <iostream>

#include "devicemap/candidates.h"
#include "helper_run.h"
#include "system/locations.h"

int main() {
  std::cout << "tool " << sys::LocationPath(sys::Location::ToolFolder) << "\n"
            << "preferences " << sys::LocationPath(sys::Location::Preferences) << "\n"
            << "boot " << sys::IsBootDisc() << "\n"
            << "fixture " << devmap::FixtureMode() << "\n";
  helperapp::Trace("probe");
  return 0;
}
