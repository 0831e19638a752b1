// The drive list of this machine: its real disks, and an image attached
// through the hdid stand-in on a loop device (as root), mounted and not.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cmath>

#include "devicemap/devicemap.h"
#include "devices/gDriveBuildDriveListClass.h"
#include "devices/gDriveFunctions.h"
#include "devices_test_support.h"
#include "foundation/ShellCommand.h"
#include "foundation/ShellPaths.h"
#include "framework/text.h"
#include "fw_test_support.h"

namespace {

namespace g = gBrambletideGlobals1;
namespace D = gDriveFunctions;
using devtest::Key;

// Compares the built drive list with what this machine really has, so the expected values are read
// from the device map and statvfs instead of being written down. One test walks over the disks
// already present; the other takes a single ext4 image through attaching, mounting, unmounting and
// detaching, with a new build after each step. Where the device folder, commands, root rights,
// loop device or mount are not available, the tests skip.
class RealDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    env = std::make_unique<devtest::DeviceEnvironment>();
    if (D::Drive_DeviceFolder().empty()) GTEST_SKIP() << "no device folder";
    if (g::Local_RunCommand("command -v ioreg").empty()) GTEST_SKIP() << "no stand-in commands";
  }
  void TearDown() override {
    env.reset();
    fwtest::ResetFramework();
  }
  void Build() {
    auto b = devtest::MainWindowBuilder();
    ASSERT_TRUE(devtest::RunBuild(*b));
  }
  // The mounted volume's df figures, checked against the record.
  void ExpectVolumeData(const std::string& name, const sys::FolderItemPtr& volume) {
    EXPECT_EQ(Key(name, "Mounted"), "true") << name;
    EXPECT_EQ(Key(name, "DisplayName"), volume->DisplayName()) << name;
    EXPECT_EQ(Key(name, "Writable"), volume->IsWriteable() ? "Yes" : "No") << name;
    struct statvfs sv {};
    ASSERT_EQ(::statvfs(volume->Path().c_str(), &sv), 0);
    // statvfs counts blocks in units of f_frsize; f_bsize stands in when that is zero.
    const double unit = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
    // f_bfree includes blocks reserved for root while f_bavail does not, so used and available
    // need not add up to the whole size.
    const double used = (sv.f_blocks - sv.f_bfree) * unit, avail = sv.f_bavail * unit;
    const double slack = 64.0 * 1024 * 1024;  // the file system may change meanwhile
    EXPECT_NEAR(fw::Val(Key(name, "Used")), used, slack) << name;
    EXPECT_NEAR(fw::Val(Key(name, "Available")), avail, slack) << name;
    // Used must be a whole number of 512-byte blocks, whatever block size the file system has.
    EXPECT_EQ(fmod(fw::Val(Key(name, "Used")), 512), 0) << name;
    EXPECT_TRUE(fw::EndsWith(Key(name, "Percentage"), "%")) << Key(name, "Percentage");
  }
  std::unique_ptr<devtest::DeviceEnvironment> env;
};

TEST_F(RealDevices, ListShowsTheMachinesDisks) {
  Build();
  const devmap::Map map = devmap::CurrentMap();
  int disks = 0;
  for (const auto& m : map.media) {
    // Media of up to and including 1 MiB, or without a block size, are not required to have a
    // record.
    if (m.size <= 1048576 || m.blockSize == 0) continue;
    ++disks;
    ASSERT_NE(D::gDrives->GetItem(m.bsdName), nullptr) << m.bsdName;
    EXPECT_EQ(Key(m.bsdName, "Size"), std::to_string(m.size));
    // Cuts the six characters of " Media" from the whole disk's name, so "Alpha Disk Media" would
    // give "Alpha Disk". A slice takes its title from its whole disk, and images share one fixed
    // title.
    const std::string title =
        m.image ? "Disk Image"
                : fw::Left(map.Find(devmap::WholeDiskName(m.bsdName))->objectName,
                           fw::Len(map.Find(devmap::WholeDiskName(m.bsdName))->objectName) - 6);
    EXPECT_EQ(Key(m.bsdName, "Drive Title"), title) << m.bsdName;
    if (const auto volume = g::FS_FindVolume(m.bsdName)) ExpectVolumeData(m.bsdName, volume);
  }
  // Without this an empty loop would pass as though something had been checked.
  if (disks == 0) GTEST_SKIP() << "no disks of more than 1 MiB on this machine";
}

TEST_F(RealDevices, LoopAttachedImageMountedAndNot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a loop device";
  const std::string image = env->dir() + "/ext.img";
  ASSERT_TRUE(devtest::MakeBareExt4(image, 24));
  const auto names = devtest::AttachedNames(
      g::Local_RunCommand("hdid -nomount -loop " + g::Str_EscapeChars(image)));
  if (names.empty()) GTEST_SKIP() << "no loop device on this machine";
  const std::string disk = names[0];
  const devmap::Media* media = devmap::CurrentMap().Find(disk);
  ASSERT_NE(media, nullptr);
  if (media->backing != devmap::Backing::BlockDevice) GTEST_SKIP() << "not on a loop device";
  const std::string node = media->node;

  Build();
  EXPECT_EQ(Key(disk, "Drive Title"), "Disk Image");
  // 24 << 20 is 25165824 bytes, the 24 MiB asked of MakeBareExt4.
  EXPECT_EQ(Key(disk, "Size"), std::to_string(24 << 20));
  EXPECT_EQ(Key(disk, "Mounted"), "false");

  // The mount folder's name matters: it is what the record must show as DisplayName once the
  // volume is mounted.
  const std::string mountPoint = env->dir() + "/EXTVOL";
  ASSERT_EQ(::mkdir(mountPoint.c_str(), 0755), 0);
  // Starts as a failure, so only a status of 0 reported by the command lets the test go on.
  int status = -1;
  devtest::Bash("mount " + node + " " + mountPoint, &status);
  if (status != 0) GTEST_SKIP() << "cannot mount on this machine";
  Build();
  const auto volume = g::FS_FindVolume(disk);
  ASSERT_NE(volume, nullptr);
  ExpectVolumeData(disk, volume);
  EXPECT_EQ(Key(disk, "DisplayName"), "EXTVOL");
  EXPECT_NE(Key(disk, "IconImage"), "");

  // The volume is unmounted before the image is detached, and the build in between shows the same
  // device attached but no longer mounted.
  devtest::Bash("umount " + mountPoint, &status);
  ASSERT_EQ(status, 0);
  Build();
  EXPECT_EQ(Key(disk, "Mounted"), "false");
  EXPECT_EQ(Key(disk, "DisplayName"), "EXTVOL");  // kept from the mounted build

  std::string error;
  ASSERT_TRUE(devmap::DetachImage(disk, &error)) << error;
  Build();
  EXPECT_EQ(Key(disk, "Size"), "<none>");
}

}  // namespace
