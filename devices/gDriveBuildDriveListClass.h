#pragma once
// The drive-list thread: each Run rebuilds gDrives in place from the device
// listing, the IOMedia registry, the registry names and serial numbers, and
// the mounted volumes, then prunes what is not offered to the user. One
// build at a time (gDriveBuildDriveListInProgress).

#include <cstdint>
#include <functional>

#include "framework/handler.h"
#include "framework/text.h"
#include "framework/thread.h"

class gDriveBuildDriveListClass : public fw::Thread {
 public:
  // Options; the owner sets them.
  bool devonly = false;
  bool nosmart = false;  // not read
  fw::Text mediatype;
  bool allowcd = false;
  bool volumeonly = false;
  bool hidedevvolnames = false;  // not read
  double maxsize = 0;
  double minsize = 0;
  bool allowCDsubvolumes = false;  // not read

  // The thread body: Start, the build, Complete.
  void Event_Run() override;

  // The build: both phases over gDrives.
  void BuildList_MacOS();

  // Events, raised on the thread; their defaults call the slots below.
  virtual void Event_GotQuantity(std::int32_t count) { RaiseHandler(onGotQuantity, *this, count); }
  virtual void Event_GotDevice(std::int32_t index) { RaiseHandler(onGotDevice, *this, index); }
  virtual void Event_Complete() { RaiseHandler(onComplete, *this); }
  virtual void Event_Start() { RaiseHandler(onStart, *this); }

  std::function<void(gDriveBuildDriveListClass&, std::int32_t)> onGotQuantity;
  std::function<void(gDriveBuildDriveListClass&, std::int32_t)> onGotDevice;
  std::function<void(gDriveBuildDriveListClass&)> onComplete;
  std::function<void(gDriveBuildDriveListClass&)> onStart;

  // The normalised registry text of the IOMedia query (its steps 1 to 8),
  // exposed for tests.
  static fw::Text NormaliseRegistry(const fw::Text& raw);

 private:
  // Second phase; `counter` starts at the listing's field count plus one.
  void CompleteAndPrune(std::int32_t counter);
};
