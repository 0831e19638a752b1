#pragma once
// The user's journey through the real application objects: a scratch folder
// holding every location and a private runtime folder, the build's Resources
// folder (tools and helper applications), disk images attached to the device
// map, every message dialog recorded and answered, the file dialogs and the
// desktop opener answered, and the helper applications traced.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/dialog_answerer.h"
#include "support/scan_files.h"
#include "support/scoped_env.h"
#include "support/test_files.h"

class Window1;

namespace journey {

namespace fs = std::filesystem;

using testfiles::CountOf;
using testfiles::ReadFile;
using testfiles::Sh;
using testfiles::WriteFile;

using scantest::Expected;
using scantest::Found;
using scantest::Placed;
// The real sample files (GIF, PNG, JPEG, BMP, PDF), every `step` bytes from
// `first` on.
std::vector<Placed> Spread(std::uint64_t first = 65536, std::uint64_t step = 65536);

class JourneyTest : public ::testing::Test {
 protected:
  static constexpr const char* kPassword = "Journey-Pa55";

  void SetUp() override;
  void TearDown() override;

  // Already root: the boot-disc variant, the tools of the Resources folder.
  void AsRoot();

  // The machine's own devices too (loop devices are seen only then).
  void UseMachineDevices();
  // The drive table, for failure messages.
  static std::string DriveTable();

  // A raw image of `size` bytes holding `files` at their offsets.
  fs::path RawImage(const std::string& name, std::uint64_t size, const std::vector<Placed>& files);
  // Attaches an image to the device map; returns its whole disk's name.
  std::string Attach(const fs::path& image, bool viaLoop = false);
  // The block node of a mapped device.
  std::string Node(const std::string& device) const;
  // Mounts a device's node at `mnt` (unmounted at the end of the test).
  bool Mount(const std::string& node, const fs::path& mnt);

  // The main window, shown, once its menus list `device` in every menu
  // whose map holds it (Undelete only for mounted volumes).
  std::shared_ptr<Window1> MainWindowListing(const std::string& device, int menu = 2);
  // Picks `device` in menu `menu` of the main window and clicks that mode's
  // button; false when the menu does not list it.
  bool ChooseAndClick(Window1& w, int menu, const std::string& device);
  // The newest open window of type T.
  template <class T>
  std::shared_ptr<T> Newest() const;

  // Waits until a scan is over and its end dialogs have been answered.
  bool WaitScanEnd(DriveRetroveWindow& w, int ms = 90000);

  std::string Log() const;

  // The messages of every dialog, in order; `answer` answers each (true:
  // the right, default button).
  std::vector<std::string> dialogs;
  std::function<bool(const std::string& message)> answer = [](const std::string&) { return false; };
  // What the folder, save and open dialogs return (empty: cancelled).
  fs::path chosenFolder, saveAs, openPath;
  // What the desktop opener was given.
  std::vector<std::string> opened;
  // The helper applications' trace (one line per step).
  std::string Trace() const { return ReadFile(root / "trace.txt"); }

  fs::path root;
  std::vector<std::string> attached;
  std::vector<fs::path> mounts;

 private:
  std::unique_ptr<testsupport::DialogAnswerer> dialogAnswerer_;
  testsupport::SavedEnvironment env_;
};

}  // namespace journey

#include "framework/window.h"

template <class T>
std::shared_ptr<T> journey::JourneyTest::Newest() const {
  std::shared_ptr<T> found;
  for (const auto& w : fw::Windows())
    if (auto t = std::dynamic_pointer_cast<T>(w); t && t->IsOpen()) found = t;
  return found;
}
