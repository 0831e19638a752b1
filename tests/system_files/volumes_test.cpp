/*
 * Feeds fixed mountinfo text to the parser and the volume selection, then asks the running system
 * for its own volumes. The live checks use only mounts that a Linux system is expected to have.
 */
#include "system/volumes.h"

#include <gtest/gtest.h>

namespace sys {
namespace {

TEST(VolumesTest, DecodesMountInfoEscapes) {
  struct Case {
    const char* raw;
    const char* decoded;
  } cases[] = {
      {"/media/u/My\\040Disk", "/media/u/My Disk"},
      {"/a\\011tab", "/a\ttab"},
      {"/a\\012nl", "/a\nnl"},
      {"/back\\134slash", "/back\\slash"},
      {"/plain", "/plain"},
      {"/odd\\04", "/odd\\04"},
  };
  // The last case has two digits after the backslash instead of three, so it is no escape and
  // stays unchanged.
  for (const auto& c : cases) EXPECT_EQ(DecodeMountField(c.raw), c.decoded) << c.raw;
}

TEST(VolumesTest, SelectsRealVolumesInStableOrder) {
  const char* text =
      "22 1 0:21 / /proc rw,nosuid shared:12 - proc proc rw\n"
      "25 1 8:2 / /home rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
      "1 0 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "30 1 0:25 / /run rw - tmpfs tmpfs rw\n"
      "40 25 8:17 / /media/u/My\\040Disk rw,nosuid master:3 - vfat /dev/sdb1 rw\n"
      "41 25 8:33 / /media/u/My\\040Disk rw - exfat /dev/sdc1 rw\n"
      "garbage line\n";
  auto all = ParseMountInfo(text);
  // Only the garbage line is dropped; proc and tmpfs are still parsed and go away in
  // SelectVolumes.
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[1].major, 8u);
  EXPECT_EQ(all[1].minor, 2u);
  auto v = SelectVolumes(all);
  // Four disk mounts remain, two of them on the same folder, which leaves three; "/" leads
  // although its line came third.
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].mount_point, "/");
  EXPECT_EQ(v[1].mount_point, "/home");
  EXPECT_EQ(v[2].mount_point, "/media/u/My Disk");
  EXPECT_EQ(v[2].source, "/dev/sdc1");  // the later mount hides the earlier
  EXPECT_EQ(v[2].fs_type, "exfat");
}

TEST(VolumesTest, LiveVolumes) {
  ASSERT_GE(VolumeCount(), 1);
  EXPECT_EQ(Volume(0)->Path(), "/");
  // One past the last index gives null.
  EXPECT_EQ(Volume(VolumeCount()), nullptr);
  EXPECT_GT(VolumeSize("/"), 0);
  EXPECT_GE(VolumeSize("/"), VolumeFreeSize("/"));
  EXPECT_TRUE(IsMountPoint("/"));
  EXPECT_TRUE(IsMountPoint("/proc"));
  EXPECT_EQ(MountHolding("/proc/self").mount_point, "/proc");
}

}  // namespace
}  // namespace sys
