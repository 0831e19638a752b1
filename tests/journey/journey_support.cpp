/*
 * Gives each test a scratch world for the in-process application and the steps to drive it. SetUp
 * points process-wide state (environment, locations, drive table, hooks) into the scratch folder,
 * and TearDown takes it down in an order that matters. The hooks capture the fixture and read its
 * members when a dialog opens, so a test can change its answers between steps. A usual path is to
 * write an image, attach it, wait for the main window to list it, then choose it and click. Attach
 * and Mount record what they did, and TearDown works through those records.
 */
#include "journey_support.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <sstream>

#include "app/Neighbours.h"
#include "carvelight/real_fixtures.h"
#include "devicemap/devicemap.h"
#include "devices/gDriveFunctions.h"
#include "directrecovery/DriveRetroveUndeleteWindow.h"
#include "formats/RetroveFormatChoices.h"
#include "foundation/AppResources.h"
#include "foundation/SharedGlobals.h"
#include "foundation/gTypeValueArray.h"
#include "framework/filedialogs.h"
#include "framework/popupmenu.h"
#include "framework/progressbar.h"
#include "framework/services.h"
#include "framework/statictext.h"
#include "framework/testing/fw_test_support.h"
#include "framework/thread.h"
#include "mainwindow/Window1.h"
#include "mainwindow/gCanvasButton.h"
#include "privileged/PrivilegedServices.h"
#include "privileged/ShellModule.h"
#include "privileged/gAuthenticatedShell.h"
#include "scan/DriveRetroveFunctions.h"
#include "scan/DriveRetroveWindow.h"
#include "support/dialog_answerer.h"
#include "support/fake_sudo.h"
#include "support/scan_end.h"
#include "support/scratch.h"
#include "system/appleevent.h"
#include "system/locations.h"

namespace journey {

namespace g = gBrambletideGlobals1;

// Places the samples in fixture order: with the defaults the third starts at 65536 + 2 * 65536 =
// 196608. Sizes are not compared with `step`, so a step smaller than a file makes neighbours
// overlap.
std::vector<Placed> Spread(std::uint64_t first, std::uint64_t step) {
  std::vector<Placed> v;
  std::uint64_t at = first;
  for (const auto& f : RealFixtures()) {
    v.push_back({f.type, f.ext, f.bytes, at});
    at += step;
  }
  return v;
}

void JourneyTest::SetUp() {
  root = testsupport::MakeScratchFolder("glm-journey");
  testsupport::UsePrivateRuntime(root, env_);
  // Trace() reads this file, and TearDown takes the process numbers of started helpers from it.
  env_.Set("GLM_HELPER_TRACE", (root / "trace.txt").string());
  // Only the disks attached here are listed (the machine's own stay out).
  WriteFile(root / "fixture", "");
  env_.Set("GLM_DEVMAP_FIXTURE", (root / "fixture").string());
  // The stand-in sudo for runs that are not already root.
  testsupport::UseFakeSudo(root, kPassword, env_);
  sys::SetPrivateRuntimeFolder("");
  sys::SetLocationsRoot((root / "home").string());
  sys::SetResourcesFolder(GLM_RESOURCES_DIR);
  sys::SetBootDiscOverride(false);
  AppResources::RegisterArtwork(fs::path(GLM_RESOURCES_DIR) / AppResources::kArtworkFolder);
  // Comes after the environment and locations are changed, so that the device map is refreshed
  // under the new settings.
  devmap::RefreshDeviceFolder();

  g::Global_SetSeparators();
  g::logfilestream = sys::GetFolderItem((root / "log.txt").string(), sys::PathMode::Native);
  g::gDoQuit = false;
  g::gAuthenticating = false;
  g::gCDBuild = false;
  g::gApplication_IsFront = true;
  // The drive table and its counts are process-wide; starting from fresh ones keeps a former
  // test's drives out.
  gDriveFunctions::gDrives = std::make_shared<gTypeValueArray>();
  gDriveFunctions::gDriveOldDeviceCount = 0;
  gDriveFunctions::gDriveOldDriveCount = 0;
  DriveRetroveFunctions::retroveformats.clear();
  DriveRetroveFunctions::Retrove_CustomTypesName.clear();
  DriveRetroveFunctions::Retrove_CustomTypesData.clear();
  DriveRetroveFunctions::gPrefs_RetroveFilter = "11111";

  // The path is picked by the kind of dialog, with the folder path for whatever is neither save
  // nor open. It is read at the time of the dialog, and an empty one is passed on as nullopt, a
  // cancelled dialog.
  fw::DialogHook = [this](const fw::DialogRequest& r) -> std::optional<fs::path> {
    const fs::path& p = r.kind == fw::DialogRequest::Kind::Save       ? saveAs
                        : r.kind == fw::DialogRequest::Kind::OpenFile ? openPath
                                                                      : chosenFolder;
    if (p.empty()) return std::nullopt;
    return p;
  };
  fw::OpenerHook = [this](const std::string& target) {
    opened.push_back(target);
    return true;
  };
  // The message is stored before `answer` runs, so `answer` finds it as the last entry of
  // `dialogs`. `answer` is looked up at each call and may be replaced during a test.
  const auto noted = [this](const std::string& m) {
    dialogs.push_back(m);
    return answer(m);
  };
  Neighbours::DialogHook = [noted](const std::string& m, const std::string&, const std::string&) {
    return noted(m);
  };
  DriveRetroveUndeleteWindow::DialogHook = [noted](const std::string& m, const std::string&,
                                                   const std::string&) { return noted(m); };
  PrivilegedServices::MessageHook = [noted](const std::string& m) { noted(m); };
  // Message dialogs that open as windows are answered from their modal loop.
  dialogAnswerer_ = testsupport::AnswerDialogs(noted);
}

// A derived fixture has to call this after JourneyTest::SetUp, which switches the boot-disc
// override off again.
void JourneyTest::AsRoot() {
  sys::SetBootDiscOverride(true);
  ShellModule::Global_SetSudoStrings();
  g::gRootPass = "unused-as-root";
}

// Works from the users of a resource down to the resource: helpers and windows end first, then
// mounts, then attached images, then hooks and globals, and the scratch folder last.
void JourneyTest::TearDown() {
  dialogAnswerer_.reset();
  // Helpers started here are told to quit, then ended if they linger.
  sys::SendAppleEvent("Quit", "Quit", "GlmY");
  sys::SendAppleEvent("Quit", "Quit", "TmnD");
  // The quit flag is up while the framework is reset, so code that still runs sees the application
  // ending. It is lowered again for the next test.
  g::gDoQuit = true;
  fwtest::ResetFramework();
  g::gDoQuit = false;
  // A line "started 1234" gives 1234, as substr(8) skips the word and its blank. Killing a process
  // that has already ended just returns an error, which is ignored.
  std::istringstream lines(Trace());
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("started ", 0) == 0) ::kill(std::stoi(line.substr(8)), SIGKILL);
  // Newest first, so that a mount inside an earlier one goes before it. MNT_DETACH also takes away
  // a mount that is still busy. This must precede both detaching the images and remove_all, which
  // would otherwise delete inside a mounted volume.
  for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
  std::string error;
  for (const auto& name : attached) devmap::DetachImage(name, &error);
  // The hooks capture `this` and would point to a destroyed fixture if they stayed set.
  Neighbours::DialogHook = nullptr;
  DriveRetroveUndeleteWindow::DialogHook = nullptr;
  PrivilegedServices::MessageHook = nullptr;
  fw::DialogHook = nullptr;
  fw::OpenerHook = nullptr;
  g::logfilestream = nullptr;
  g::gRootPass.clear();
  g::gApplication_IsFront = false;
  gDriveFunctions::gDrives.reset();
  DriveRetroveFunctions::Retrove_CustomTypesName.clear();
  DriveRetroveFunctions::Retrove_CustomTypesData.clear();
  DriveRetroveFunctions::retroveformats.clear();
  testsupport::ResetLocations();
  sys::SetPrivateRuntimeFolder("");
  // The environment is restored before the device folder is refreshed, so the map no longer
  // depends on the scratch fixture file.
  env_.Restore();
  devmap::RefreshDeviceFolder();
  std::error_code ec;
  // The error_code overload does not throw, so a leftover file cannot fail the test here.
  fs::remove_all(root, ec);
}

// Changes the variable directly; since SetUp set it through `env_`, the restore in TearDown covers
// it.
void JourneyTest::UseMachineDevices() {
  unsetenv("GLM_DEVMAP_FIXTURE");
  devmap::RefreshDeviceFolder();
}

// One line per drive, such as "disk1: Mounted=... Whole=...", or an empty string when there is no
// table.
std::string JourneyTest::DriveTable() {
  std::string s;
  if (!gDriveFunctions::gDrives) return s;
  for (auto& r : gDriveFunctions::gDrives->myarray) {
    s += r->name + ":";
    for (const char* k : {"Mounted", "Whole", "Size", "Content", "Drive Title", "DisplayName"})
      s += std::string(" ") + k + "=" + r->GetProperty(k);
    s += "\n";
  }
  return s;
}

fs::path JourneyTest::RawImage(const std::string& name, std::uint64_t size,
                               const std::vector<Placed>& files) {
  const fs::path path = root / name;
  scantest::WriteRawImage(path, size, files);
  return path;
}

// The value return rules out ASSERT, so a failure is recorded by EXPECT and "" is returned. One
// name per image, the first, is kept for detaching.
std::string JourneyTest::Attach(const fs::path& image, bool viaLoop) {
  std::string error;
  const auto names = devmap::AttachImage(image.string(), {.viaLoop = viaLoop}, &error);
  EXPECT_TRUE(names && !names->empty()) << error;
  if (!names || names->empty()) return "";
  attached.push_back(names->front());
  return names->front();
}

std::string JourneyTest::Node(const std::string& device) const {
  const devmap::Media* m = devmap::CurrentMap().Find(device);
  return m ? m->node : "";
}

// An unmapped device gives an empty node, which fails here, so Node's result can be passed in
// unchecked. The names are put in single quotes for the shell and must not contain one.
bool JourneyTest::Mount(const std::string& node, const fs::path& mnt) {
  fs::create_directories(mnt);
  if (node.empty() || !Sh("mount '" + node + "' '" + mnt.string() + "'")) return false;
  mounts.push_back(mnt);
  return true;
}

// Looks at the map of `menu` alone, which must be 0, 1 or 2. The name by itself is not enough:
// progress must be at 100 and the thread at rest, so the list has settled before a test picks from
// it. Waits 8 s, then up to 60 s after a rescan, and returns null if both pass.
std::shared_ptr<Window1> JourneyTest::MainWindowListing(const std::string& device, int menu) {
  auto w = fw::Instance<Window1>();
  w->Show();
  const std::array<const std::vector<std::string>*, 3> maps = {&w->drive0, &w->drive1, &w->drive2};
  const auto listed = [&] {
    const auto& m = *maps[static_cast<std::size_t>(menu)];
    return std::find(m.begin(), m.end(), device) != m.end() && w->progress->Maximum() == 100 &&
           w->Thread1->State() == fw::Thread::NotRunning;
  };
  // The poller notices the new device within a period or two; a rescan
  // is asked for only if it has not.
  if (!fwtest::RunUntil(listed, 8000)) {
    w->_FileRescan_Action();
    if (!fwtest::RunUntil(listed, 60000)) return nullptr;
  }
  return w;
}

// The position in the map serves as the menu row: a device at m[2] selects row 2. The row is set
// before the button's handler is called, and the menu and button share the index.
bool JourneyTest::ChooseAndClick(Window1& w, int menu, const std::string& device) {
  const std::array<const std::vector<std::string>*, 3> maps = {&w.drive0, &w.drive1, &w.drive2};
  const auto& m = *maps[static_cast<std::size_t>(menu)];
  const auto at = std::find(m.begin(), m.end(), device);
  if (at == m.end()) return false;
  w.PopupMenu1[static_cast<std::size_t>(menu)]->ListIndex(static_cast<int>(at - m.begin()));
  w.buttons_Action(*w.buttons[static_cast<std::size_t>(menu)]);
  return true;
}

bool JourneyTest::WaitScanEnd(DriveRetroveWindow& w, int ms) {
  return scantest::WaitScanEnd(w, ms);
}

std::string JourneyTest::Log() const {
  return ReadFile(root / "log.txt");
}

}  // namespace journey
