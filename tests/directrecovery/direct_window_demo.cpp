// Shows a direct-recovery window for a made-up disk, its progress window and
// a photo category chosen, for a screenshot under Xvfb.
#include <memory>

#include "devices/gDriveFunctions.h"
#include "devices/gDriveTypeValueClass.h"
#include "directrecovery/DriveRetroveUndeleteWindow.h"
#include "foundation/AppResources.h"
#include "foundation/SharedGlobals.h"
#include "foundation/gTypeValueArray.h"
#include "framework/application.h"
#include "framework/window.h"
#include "scan/DriveRetroveProgressWindow.h"
#include "system/locations.h"

// Adds nothing to the framework's application; it is there for its event loop.
class DemoApp : public fw::Application {};

int main(int argc, char** argv) {
  fw::Framework framework(argc, argv);
  DemoApp app;
  sys::SetResourcesFolder(GLM_RESOURCES_DIR);
  gBrambletideGlobals1::Global_SetSeparators();
  // The drive list and its record have to exist before the window is made, since the window looks
  // its device up while it is constructed and does not open without a record.
  gDriveFunctions::gDrives = std::make_shared<gTypeValueArray>();
  auto record = std::make_shared<gDriveTypeValueClass>("disk4");
  record->SetProperty("Size", "8000000000");
  record->SetProperty("Preferred Block Size", "512");
  record->SetProperty("Drive Title", "Demo Card");
  gDriveFunctions::gDrives->AddItem(record);
  auto w = fw::New<DriveRetroveUndeleteWindow>("disk4", "Retrove");
  w->ListBox1_CellClick(0, 2, 0, 0);
  // The same size as in the record, too large for 32 bits.
  w->devsize = 8000000000;
  w->Progress_Open();
  w->myprogress->SetStatus("Processing");
  w->myprogress->SetByteCount(2500000000);
  w->myprogress->SetFileCount(1234);
  w->myprogress->SetProgressMaximum(100);
  // Matches the byte count set above: 2500000000 of 8000000000 bytes is 31.25 percent, shown as 31
  // of 100.
  w->myprogress->SetProgressValue(31);
  return app.Run();
}
