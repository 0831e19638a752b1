/*
 * Each timer action compares fresh device and mount counts with the stored ones, raises a build if
 * either differs, then sets the period again and raises the poll event.
 */
#include "devices/gDriveArbiter.h"

#include "devices/gDriveFunctions.h"
#include "foundation/SharedGlobals.h"
#include "foundation/ShellCommand.h"
#include "framework/errors.h"
#include "framework/text.h"

namespace g = gBrambletideGlobals1;
using namespace gDriveFunctions;

gDriveArbiter::gDriveArbiter() = default;

bool gDriveArbiter::Count(std::int32_t& deviceCount, std::int32_t& lineCount) {
  const fw::Text folder = Drive_DeviceFolder();
  if (folder.empty()) return false;
  // The folder stands in for "/dev/": one field more than listed nodes.
  deviceCount = fw::CountFields(g::Local_RunCommand("ls " + folder + "rdisk*"), folder);
  lineCount = fw::CountFields(g::Local_RunCommand("mount"), g::cr);
  return true;
}

void gDriveArbiter::Event_Action() {
  fw::CatchAll([&] {
    if (g::gApplication_IsFront && !gDriveBuildDriveListInProgress) {
      std::int32_t devices = 0, lines = 0;
      if (Count(devices, lines) &&
          (lines != gDriveOldDriveCount || devices != gDriveOldDeviceCount ||
           gDriveOldDeviceCount == -1)) {
        // Stored before the event is raised, so the same change does not raise a second build at
        // the next tick.
        gDriveOldDeviceCount = devices;
        gDriveOldDriveCount = lines;
        Event_BuildDriveList();
      }
    }
  });
  // Guarded separately, so an error in the check above does not keep the poll event from being
  // raised.
  fw::CatchAll([&] {
    Period(kPeriod);
    Event_Poll();
  });
}
