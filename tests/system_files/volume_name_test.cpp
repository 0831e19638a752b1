// The BSD-style name of the volume holding an item, on a real loop-attached
// image (root only; skipped where loop devices cannot be used).

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cstdlib>
#include <filesystem>

#include "devicemap/devicemap.h"
#include "system/mbs_kit.h"
#include "system/volumes.h"
#include "test_folder.h"

namespace sys {
namespace {

using VolumeNameTest = TempDirTest;

TEST_F(VolumeNameTest, NameOfAMountedImage) {
  const std::string image = Path("volume.img");
  std::ofstream(image).close();
  // Gives the empty file a size of 16 MiB without writing data; the file system made below needs
  // that room.
  std::filesystem::resize_file(image, 16 << 20);
  std::string error;
  devmap::AttachOptions options;
  options.viaLoop = true;
  auto names = devmap::AttachImage(image, options, &error);
  if (!names || names->empty()) GTEST_SKIP() << "cannot attach an image here: " << error;
  const std::string disk = names->front();
  const devmap::Map map = devmap::CurrentMap();
  const devmap::Media* media = map.Find(disk);
  ASSERT_NE(media, nullptr);
  const std::string mnt = Path("mnt");
  std::filesystem::create_directories(mnt);
  std::string mkfs = "mkfs.ext2 -q " + media->node + " >/dev/null 2>&1";
  // A failure is only remembered here, because the image must still be detached before the test
  // may skip.
  bool mounted = std::system(mkfs.c_str()) == 0 &&
                 mount(media->node.c_str(), mnt.c_str(), "ext2", 0, nullptr) == 0;
  if (mounted) {
    std::filesystem::create_directories(mnt + "/folder");
    // The folder lies inside the mount, so the name has to come from the volume that holds it, not
    // from the path itself.
    EXPECT_EQ(DarwinVolumeNameMBS(FolderItem::FromPath(mnt + "/folder")), disk);
    auto root = FolderItem::FromPath(mnt);
    EXPECT_EQ(DarwinVolumeNameMBS(root), disk);
    EXPECT_EQ(root->Parent(), nullptr);  // a volume root
    EXPECT_EQ(FolderItem::FromPath(mnt + "/folder")->Parent()->Path(), mnt);
    // The file system keeps part of the 16 MiB for its own tables, so the test asks only for more
    // than 8 MiB.
    EXPECT_GT(VolumeSizeMBS(root), 8 << 20);
    bool listed = false;
    for (int i = 0; i < VolumeCount(); ++i) listed = listed || Volume(i)->Path() == mnt;
    EXPECT_TRUE(listed);
    // Unmount first: the device has to be free before the image is detached below.
    umount2(mnt.c_str(), MNT_DETACH);
  }
  EXPECT_TRUE(devmap::DetachImage(disk, &error)) << error;
  if (!mounted) GTEST_SKIP() << "mkfs.ext2 or mount failed";
}

}  // namespace
}  // namespace sys
