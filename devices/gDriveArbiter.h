#pragma once
// The device-change poller: a repeating timer that, while the application
// is frontmost and no build runs, counts the raw device nodes and the mount
// table's lines and raises BuildDriveList when either count changed.

#include <functional>
#include <string>

#include "framework/handler.h"
#include "framework/timer.h"

class gDriveArbiter : public fw::Timer {
 public:
  gDriveArbiter();

  std::int32_t FirstButton = 0;

  void Event_Action() override;

  // Raised by the check: a build is due. Its default calls onBuildDriveList.
  virtual void Event_BuildDriveList() { RaiseHandler(onBuildDriveList, *this); }
  // Raised at the end of every Action. Its default calls onPoll.
  virtual void Event_Poll() { RaiseHandler(onPoll, *this); }
  // Declared for owners; never raised.
  virtual void Event_UpdateList() { RaiseHandler(onUpdateList, *this); }
  virtual void Event_EnableButtons() { RaiseHandler(onEnableButtons, *this); }
  virtual void Event_DisableButtons() { RaiseHandler(onDisableButtons, *this); }

  std::function<void(gDriveArbiter&)> onBuildDriveList;
  std::function<void(gDriveArbiter&)> onPoll;
  std::function<void(gDriveArbiter&)> onUpdateList;
  std::function<void(gDriveArbiter&)> onEnableButtons;
  std::function<void(gDriveArbiter&)> onDisableButtons;

  // The poll period in milliseconds.
  static constexpr int kPeriod = 3000;

  // The two counts of one check: "ls <device folder>rdisk*" split on the
  // folder, and "mount" split on cr. False when a command failed to run.
  static bool Count(std::int32_t& deviceCount, std::int32_t& lineCount);
};
