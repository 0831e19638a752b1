// Runs a whole-disk and a free-space direct recovery through the real sudo,
// as the account it is started under, and reports on stdout, one event per
// line. Reads <workdir>/secret (the account's password), recovers from
// <workdir>/disk.img (photos only) and <workdir>/fat.img (free space); the
// tools are installed in the tool folder below <workdir>/home; the output
// goes into <workdir>/out.
//
//   directrecovery_sudo_driver <workdir>
#include <stdlib.h>

#include <filesystem>

#include "devicemap/devicemap.h"
#include "devices/gDriveFunctions.h"
#include "directrecovery/DriveRetroveUndeleteWindow.h"
#include "foundation/gTypeValueArray.h"
#include "foundation/gTypeValueClass.h"
#include "framework/application.h"
#include "framework/cooperative.h"
#include "support/sudo_driver_support.h"
#include "system/locations.h"

using namespace sudodriver;

int main(int argc, char** argv) {
  const DriverStart start(argc, argv, 1, DriverStart::Kind::InstalledTools);
  if (!start.ok()) return 2;
  const fs::path& work = start.work();

  // The renaming offer is declined, so the output folder is opened.
  DriveRetroveUndeleteWindow::DialogHook = [](const std::string& m, const std::string&,
                                              const std::string&) {
    Say("DIALOG " + m.substr(0, 40));
    return false;
  };
  std::string opened;
  ChooseOutputFolder(work / "out", opened);
  gDriveFunctions::gDrives = std::make_shared<gTypeValueArray>();

  int rc = 0;
  std::string error;
  const std::string disk = AttachAsDrive(work / "disk.img");
  if (disk.empty()) return 1;
  {
    auto w = fw::New<DriveRetroveUndeleteWindow>(disk, "Retrove");
    w->ListBox1_CellClick(0, 2, 0, 0);  // photos
    w->PushButton1_Action();
    if (!Wait([&] { return !w->IsOpen(); }, 90)) rc = 1;
    Say("OUT " + opened);
  }
  devmap::DetachImage(disk, &error);

  opened.clear();
  const std::string fat = AttachAsDrive(work / "fat.img");
  if (fat.empty()) return 1;
  {
    auto w = fw::New<DriveRetroveUndeleteWindow>(fat, "Undelete");
    w->PushButton1_Action();
    if (!Wait([&] { return !w->IsOpen(); }, 90)) rc = 1;
    Say("EXTENTS " + std::to_string(static_cast<long long>(w->rangesmax)));
    Say("FREE " + opened);
  }
  devmap::DetachImage(fat, &error);
  if (rc != 0) Say("LOG " + ReadFile(work / "log.txt"));
  Say("RC " + std::to_string(rc));
  return rc;
}
