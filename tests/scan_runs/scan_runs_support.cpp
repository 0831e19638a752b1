/*
 * Gives each scan-run test a private world under one scratch folder and takes it down again. SetUp
 * points locations, tools, log and dialogs there, AttachDisk turns an image file into a device
 * with a drive record, and OpenForDevice opens a scan window on that device name. Dialog texts,
 * opened targets and attached devices collect in fixture members, which tests read and TearDown
 * uses for clean-up.
 */
#include "scan_runs_support.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "app/Neighbours.h"
#include "carvelight/real_fixtures.h"
#include "devicemap/devicemap.h"
#include "devices/gDriveFunctions.h"
#include "formats/RetroveFormatChoices.h"
#include "foundation/AppResources.h"
#include "foundation/SharedGlobals.h"
#include "foundation/gTypeValueArray.h"
#include "framework/filedialogs.h"
#include "framework/services.h"
#include "framework/statictext.h"
#include "framework/testing/fw_test_support.h"
#include "framework/window.h"
#include "privileged/ShellModule.h"
#include "support/scan_end.h"
#include "support/scratch.h"
#include "support/tool_staging.h"
#include "system/locations.h"

namespace srtest {

namespace g = gBrambletideGlobals1;

void Shell(const std::string& command) {
  // A failed ASSERT returns from Shell alone, so the calling test runs on unless it checks for
  // fatal failures.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

const std::vector<Placed>& Fixtures() {
  // Built on the first call and then shared by every test in the process, hence const: copy an
  // entry to change it.
  static const std::vector<Placed> all = [] {
    std::vector<Placed> v;
    for (const auto& f : RealFixtures()) v.push_back({f.type, f.ext, f.bytes, 0});
    return v;
  }();
  return all;
}

void ScanRunsTest::SetUp() {
  root = testsupport::MakeScratchFolder("glm-scanruns");
  testsupport::UsePrivateRuntime(root, env_);
  sys::SetLocationsRoot((root / "home dir").string());
  // The tools of the bundle, without its helper applications (a test
  // launches none).
  const fs::path resources = root / "Resources";
  sudotest::LinkResources(resources, GLM_RESOURCES_DIR);
  sys::SetResourcesFolder(resources.string());
  sys::SetBootDiscOverride(true);
  g::Global_SetSeparators();
  ShellModule::Global_SetSudoStrings();
  g::gRootPass = "unused-as-root";
  g::gDoQuit = false;
  g::logfilestream = sys::GetFolderItem((root / "log.txt").string(), sys::PathMode::Native);
  gDriveFunctions::gDrives = std::make_shared<gTypeValueArray>();
  DriveRetroveFunctions::retroveformats.clear();

  // The hook reads chosenFolder when a dialog opens, so a test can set it at any time after SetUp.
  fw::DialogHook = [this](const fw::DialogRequest&) -> std::optional<fs::path> {
    if (chosenFolder.empty()) return std::nullopt;
    return chosenFolder;
  };
  fw::OpenerHook = [this](const std::string& target) {
    opened.push_back(target);
    return true;
  };
  // The end sound (a short silent wave file) that precedes the completion
  // notice; the notice goes through the application's hook.
  WriteFile(root / "artwork" / "sound_169.wav", sudotest::SilentWave());
  AppResources::RegisterArtwork(root / "artwork");
  // Records the message before asking answer, which is looked up on each call, so a test may
  // replace it midway.
  const auto noted = [this](const std::string& m) {
    dialogs.push_back(m);
    return answer(m);
  };
  // Captures noted by value because the hook outlives this function's locals.
  Neighbours::DialogHook = [noted](const std::string& m, const std::string&, const std::string&) {
    return noted(m);
  };
  // Message dialogs are answered from inside their modal loop.
  dialogAnswerer_ = testsupport::AnswerDialogs(noted);
}

// The hooks hold this fixture's pointer and must be cleared before it is destroyed. Images are
// detached before their files go with the scratch folder.
void ScanRunsTest::TearDown() {
  dialogAnswerer_.reset();
  Neighbours::DialogHook = nullptr;
  fwtest::ResetFramework();
  std::string error;
  for (const auto& name : attached) devmap::DetachImage(name, &error);
  fw::DialogHook = nullptr;
  fw::OpenerHook = nullptr;
  g::logfilestream = nullptr;
  gDriveFunctions::gDrives.reset();
  testsupport::ResetLocations();
  env_.Restore();
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of TearDown.
  fs::remove_all(root, ec);
}

fs::path ScanRunsTest::RawImage(const std::string& name, std::uint64_t size,
                                const std::vector<Placed>& files) {
  const fs::path path = root / name;
  scantest::WriteRawImage(path, size, files);
  return path;
}

std::string ScanRunsTest::AttachDisk(const fs::path& image, const std::string& title) {
  std::string error;
  const auto names = devmap::AttachImage(image.string(), {}, &error);
  EXPECT_TRUE(names) << error;
  // EXPECT does not stop the test, so a failed attach returns an empty name and files no record.
  if (!names || names->empty()) return "";
  const std::string name = names->front();
  attached.push_back(name);
  auto record = std::make_shared<gTypeValueClass>(name);
  record->SetProperty("BSD Name", name);
  record->SetProperty("Size", std::to_string(fs::file_size(image)));
  record->SetProperty("Preferred Block Size", "512");
  record->SetProperty("Drive Title", title);
  record->SetProperty("IOMediaIcon", "Removable.icns");
  gDriveFunctions::gDrives->AddItem(record);
  return name;
}

std::shared_ptr<DriveRetroveWindow> ScanRunsTest::OpenForDevice(const std::string& device) {
  auto w = fw::New<DriveRetroveWindow>(device);
  EXPECT_EQ(w->thedevice, device);
  return w;
}

bool ScanRunsTest::WaitScanEnd(DriveRetroveWindow& w, int ms) {
  return scantest::WaitScanEnd(w, ms);
}

std::string ScanRunsTest::Log() const {
  return ReadFile(root / "log.txt");
}

// Keeps what follows the first " - " of each line: "10:02 - a - b" yields "a - b". Lines without
// that separator are dropped, including the empty one between \r and \n.
std::vector<std::string> ScanRunsTest::LogMessages() const {
  std::vector<std::string> out;
  const std::string text = Log();
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of("\r\n", at);
    // A last line without a line ending still counts; at then becomes size + 1 and ends the loop.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    const auto dash = line.find(" - ");
    if (dash != std::string::npos) out.push_back(line.substr(dash + 3));
    at = end + 1;
  }
  return out;
}

}  // namespace srtest
