// Runs a whole-device scan and the recovery of every found file through the
// real sudo, as the account it is started under, and reports on stdout, one
// event per line. Reads <workdir>/secret (the account's password) and scans
// <workdir>/disk.img; the tools are installed in the tool folder below
// <workdir>/home; the recovery goes into <workdir>/out.
//
//   scan_runs_sudo_driver <workdir>
#include <stdlib.h>

#include <filesystem>

#include "app/Neighbours.h"
#include "devicemap/devicemap.h"
#include "devices/gDriveFunctions.h"
#include "foundation/gTypeValueArray.h"
#include "framework/application.h"
#include "framework/checkbox.h"
#include "framework/cooperative.h"
#include "framework/filedialogs.h"
#include "framework/listbox.h"
#include "framework/statictext.h"
#include "framework/thread.h"
#include "scan/DriveRetroveWindow.h"
#include "support/dialog_answerer.h"
#include "support/sudo_driver_support.h"
#include "system/locations.h"

using namespace sudodriver;

int main(int argc, char** argv) {
  const DriverStart start(argc, argv, 1, DriverStart::Kind::InstalledTools);
  if (!start.ok()) return 2;
  const fs::path& work = start.work();

  // Every question is declined; the folder dialog picks <workdir>/out.
  Neighbours::DialogHook = [](const std::string& m, const std::string&, const std::string&) {
    Say("DIALOG " + m);
    return false;
  };
  const auto answerer = testsupport::AnswerDialogs([](const std::string& m) {
    Say("MESSAGE " + m);
    return false;
  });
  std::string opened;
  ChooseOutputFolder(work / "out", opened);

  gDriveFunctions::gDrives = std::make_shared<gTypeValueArray>();
  const std::string device = AttachAsDrive(work / "disk.img", "Sudo Disk");
  if (device.empty()) return 1;
  std::string error;

  int rc = 0;
  {
    auto w = fw::New<DriveRetroveWindow>(device);
    w->CheckBox1->Value(false);
    w->PushButton3_Action();
    if (!Wait([&] { return !w->executing && !w->myprogress; }, 90)) rc = 1;
    Wait([] { return false; }, 1);
    Say("FOUND " + std::to_string(w->array_start.size()));
    // The preview of the second found file, into the user's temporary folder.
    const auto rows = w->ListBox1->ListCount();
    w->ListBox1->AddRow(std::vector<std::string>{"File", "", "1", "", ""});
    w->ListBox1->Selected(rows, true);
    w->ListBox1_Change();
    const fs::path temporary = sys::LocationPath(sys::Location::Temporary);
    const fs::path preview = temporary / ("789012347891." + w->array_extension.at(1));
    if (!Wait([&] { return fs::exists(preview); }, 60)) rc = 1;
    // Closing the window removes the preview: a copy is kept for the test.
    std::error_code ec;
    fs::copy_file(preview, work / "preview.copy", ec);
    Say("PREVIEW " + preview.string());
    w->ListBox1->RemoveRow(rows);
    for (int r = 0; r < w->ListBox1->ListCount(); ++r) w->ListBox1->Selected(r, true);
    w->PushButton1_Action();
    if (!Wait([&] { return !opened.empty(); }, 90)) rc = 1;
    Say("RECOVERED " + std::to_string(w->retrovedfiles));
    Say("OUT " + opened);
    w->Close();
  }
  // A free-space scan of a FAT volume: the block-map tool runs first.
  if (fs::exists(work / "fat.img")) {
    const std::string fat = AttachAsDrive(work / "fat.img", "FAT Disk");
    if (!fat.empty()) {
      auto w = fw::New<DriveRetroveWindow>(fat);
      w->CheckBox1->Enabled(true);
      w->CheckBox1->Value(true);
      w->PushButton3_Action();
      if (!Wait([&] { return !w->executing && !w->myprogress; }, 90)) rc = 1;
      Wait([] { return false; }, 1);
      std::string types;
      for (const auto& t : w->array_type) types += t + " ";
      Say("FREE " + std::to_string(static_cast<long long>(w->rangesmax)) + " EXTENTS, " + types);
      w->Close();
      devmap::DetachImage(fat, &error);
    } else {
      rc = 1;
    }
  }
  // A results archive naming a root-only file and a file this account may
  // read: only the second is filed.
  if (fs::exists(work / "foreign.dat")) {
    const fs::path archive = work / "foreign.dat";
    fw::DialogHook = [archive](const fw::DialogRequest&) -> std::optional<fs::path> {
      return archive;
    };
    auto w = fw::New<DriveRetroveWindow>(device);
    w->OpenThread->Run();
    if (!Wait([&] { return w->OpenThread->State() == fw::Thread::NotRunning; }, 60)) rc = 1;
    std::string sources;
    for (const auto& source : w->array_source) sources += source + " ";
    Say("ARCHIVE " + sources);
    w->Close();
  }
  if (rc != 0) Say("LOG " + ReadFile(work / "log.txt"));
  devmap::DetachImage(device, &error);
  Say("RC " + std::to_string(rc));
  return rc;
}
