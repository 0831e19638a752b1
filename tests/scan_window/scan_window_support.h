#pragma once
// Shared set-up of the scan-window tests: a drive table of made-up records,
// canned answers of the volume-format queries, an empty device map (so no
// volume of this machine is taken for one of the records), small artwork.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/gTypeValueClass.h"
#include "fw_test_support.h"
#include "scan/DriveRetroveWindow.h"

namespace scantest {

using Pairs = std::vector<std::pair<std::string, std::string>>;

gTypeValueClassPtr Record(const std::string& name, const Pairs& pairs);

// The file system that diskutil names for each device ("MS-DOS FAT32",
// "HFS+", "NTFS"); a device not listed has none.
inline std::map<std::string, std::string> gFormats;

// Process-wide: a private runtime folder, the empty device map fixture,
// separators, artwork. Idempotent.
void SetUpProcess();
// Before each test: a fresh drive table with the records below, canned
// queries, no format choices, the localised strings cleared.
//   disk2   whole disk, "Stick", 1 GiB, block 512, no file system
//   disk2s1 FAT slice of disk2, "Stick", 512 MiB
//   disk3   CD ("CD.icns"), "Disc", block 2048
//   disk4   DVD ("DVD-R.icns"), "Movie"
//   disk5s2 HFS slice whose record says block 512
void SetUpTest();
void TearDownTest();

// A scan window for disk2 (or another device).
std::shared_ptr<DriveRetroveWindow> OpenWindow(const std::string& device = "disk2");

// A test with the scan window for disk2 open in `w`.
class OpenWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpTest();
    w = OpenWindow();
  }
  void TearDown() override {
    fwtest::ResetFramework();
    TearDownTest();
  }
  std::shared_ptr<DriveRetroveWindow> w;
};

// Files one found file per entry: {extension, type, start, length, source}.
struct Found {
  std::string extension, type;
  double start, length;
  std::string source;
};
void File(DriveRetroveWindow& w, const std::vector<Found>& files);
// n files of one type at starts base, base + step, ...
void FileMany(DriveRetroveWindow& w, const std::string& type, int n, double base = 0,
              double step = 512, const std::string& ext = "jpg",
              const std::string& source = "/dev/disk2");

// The model as text lines "start type ext length source", in index order.
std::vector<std::string> Model(const DriveRetroveWindow& w);

}  // namespace scantest
