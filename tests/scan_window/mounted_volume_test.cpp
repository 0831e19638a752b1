// A mounted volume as the source: a disk image attached through a loop
// device and mounted (root), named by its device name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "devicemap/devicemap.h"
#include "devices/gDriveFunctions.h"
#include "foundation/ShellPaths.h"
#include "foundation/gTypeValueArray.h"
#include "framework/checkbox.h"
#include "fw_test_support.h"
#include "scan_window_support.h"

namespace fs = std::filesystem;
using namespace scantest;

namespace {

bool Sh(const std::string& cmd) {
  return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0;
}

class MountedVolume : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpTest();
    if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    dir = fs::path(std::getenv("GLM_DEVMAP_FIXTURE")).parent_path();
    // The machine's own devices: a loop device is mapped only outside the
    // fixture mode.
    ::unsetenv("GLM_DEVMAP_FIXTURE");
    mnt = dir / "Holiday";
    fs::create_directories(mnt);
    ASSERT_TRUE(Sh("truncate -s 16M " + (dir / "vol.img").string()));
    ASSERT_TRUE(Sh("mkfs.ext4 -q -F " + (dir / "vol.img").string()));
    // Attached through a loop device, the image is a block device of the
    // map; its node is then mounted.
    std::string error;
    auto names = devmap::AttachImage((dir / "vol.img").string(), {.viaLoop = true}, &error);
    ASSERT_TRUE(names && !names->empty()) << error;
    device = names->front();
    const devmap::Media* media = devmap::CurrentMap().Find(device);
    ASSERT_NE(media, nullptr);
    ASSERT_TRUE(Sh("mount " + media->node + " " + mnt.string()));
    mounted = true;
    gFormats[device] = "ExFAT";
    gDriveFunctions::gDrives->AddItem(Record(device, {{"Drive Title", "Eight"},
                                                      {"Size", "16777216"},
                                                      {"Preferred Block Size", "512"},
                                                      {"IOMediaIcon", "CD.icns"}}));
  }
  void TearDown() override {
    fwtest::ResetFramework();
    if (mounted) Sh("umount " + mnt.string());
    if (!device.empty()) devmap::DetachImage(device, nullptr);
    if (!dir.empty()) {
      fs::remove(dir / "vol.img");
      ::setenv("GLM_DEVMAP_FIXTURE", (dir / "fixture.txt").c_str(), 1);
    }
    TearDownTest();
  }
  fs::path dir, mnt;
  std::string device;
  bool mounted = false;
};

TEST_F(MountedVolume, IsTitledByItsVolumeAndScannedAsADiskWhateverItsIcon) {
  auto volume = gBrambletideGlobals1::FS_FindVolume(device);
  std::string seen;  // for the failure message
  for (const auto& m : devmap::CurrentMap().media) seen += m.bsdName + " ";
  for (const auto& h : devmap::HoldingDisks(mnt.string())) seen += "[" + h + "] ";
  ASSERT_NE(volume, nullptr) << "the device map does not see the mounted image: " << seen;
  auto w = OpenWindow(device);
  ASSERT_TRUE(w->IsOpen());
  EXPECT_EQ(w->myformat, "disk");
  EXPECT_EQ(volume->Name(), "Holiday");
  EXPECT_EQ(w->Title(), "Retrove : Holiday");
  EXPECT_FALSE(w->CheckBox1->Enabled());
}

}  // namespace
