#pragma once
// Shared set-up of the scan-run tests: a scratch folder holding every
// location, the tools of the Resources folder run through the privileged
// queue as root, disk images attached to the device map, message dialogs
// answered and recorded, the folder dialog and the opener answered.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scan/DriveRetroveWindow.h"
#include "support/dialog_answerer.h"
#include "support/scan_files.h"
#include "support/scoped_env.h"
#include "support/test_files.h"

namespace srtest {

namespace fs = std::filesystem;

using testfiles::CountOf;
using testfiles::ReadFile;
using testfiles::WriteFile;
// Runs a command line with /bin/sh; fails the test on a non-zero status.
void Shell(const std::string& command);

using scantest::Expected;
using scantest::Found;
using scantest::Placed;
// The real fixture files (GIF, PNG, JPEG, BMP, PDF), by index.
const std::vector<Placed>& Fixtures();

class ScanRunsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A raw image of `size` bytes holding the fixtures at their offsets.
  fs::path RawImage(const std::string& name, std::uint64_t size, const std::vector<Placed>& files);
  // Attaches an image and files a drive record for its whole disk;
  // returns its device name.
  std::string AttachDisk(const fs::path& image, const std::string& title = "Scratch Disk");
  // A scan window for a device, with its source settings checked.
  std::shared_ptr<DriveRetroveWindow> OpenForDevice(const std::string& device);

  // Waits until the scan is over: not executing and the end step's dialog
  // answered (or the window has closed its progress window after a stop).
  bool WaitScanEnd(DriveRetroveWindow& w, int ms = 60000);
  // The log lines written since the start of the test.
  std::string Log() const;
  std::vector<std::string> LogMessages() const;
  // The messages shown by Global_Dialog, in order.
  std::vector<std::string> dialogs;
  // Answers the next dialog: true for the right (default) button.
  std::function<bool(const std::string& message)> answer = [](const std::string&) { return false; };
  // What the folder dialog returns (empty: cancelled) and what the desktop
  // opener received.
  fs::path chosenFolder;
  std::vector<std::string> opened;

  fs::path root;
  std::vector<std::string> attached;

 private:
  std::unique_ptr<testsupport::DialogAnswerer> dialogAnswerer_;
  testsupport::SavedEnvironment env_;
};

}  // namespace srtest
