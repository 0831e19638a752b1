// Sources named through the device map: a slice of an attached disk image is
// mapped from the slice's own start, like the bare volume.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "devicemap/devicemap.h"
#include "support/ToolRun.h"

namespace {

using vstest::Shell;

constexpr std::uint64_t kSliceStart = 1 << 20;

// An MBR disk whose one partition, from 1 MiB, is the volume file.
void MakeDisk(const std::string& disk, const std::string& volume) {
  const auto bytes = vstest::ReadFile(volume);
  std::vector<unsigned char> mbr(512, 0);
  unsigned char* e = &mbr[446];
  e[4] = 0x06;  // FAT16
  const std::uint32_t lba = kSliceStart / 512,
                      count = static_cast<std::uint32_t>(bytes.size() / 512);
  for (int i = 0; i < 4; ++i) {
    e[8 + i] = (lba >> (8 * i)) & 0xFF;
    e[12 + i] = (count >> (8 * i)) & 0xFF;
  }
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  const int fd = ::open(disk.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, mbr.data(), mbr.size(), 0), 512);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), kSliceStart),
            static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

TEST(DeviceMapSource, SliceOfAnAttachedImage) {
  vstest::TempDir dir;
  ASSERT_EQ(::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1), 0);
  const std::string volume = dir.file("vol.img"), disk = dir.file("disk.img");
  Shell("truncate -s 16M '" + volume + "' && mkfs.fat -F 16 -s 4 '" + volume + "' >/dev/null");
  Shell("head -c 90000 /dev/urandom > '" + dir.file("a") + "'");
  Shell("MTOOLS_SKIP_CHECK=1 mcopy -i '" + volume + "' '" + dir.file("a") + "' ::A");
  Shell("MTOOLS_SKIP_CHECK=1 mcopy -i '" + volume + "' '" + dir.file("a") + "' ::B");
  Shell("MTOOLS_SKIP_CHECK=1 mdel -i '" + volume + "' ::A");
  MakeDisk(disk, volume);

  std::string error;
  const auto names = devmap::AttachImage(disk, {}, &error);
  ASSERT_TRUE(names) << error;
  ASSERT_EQ(names->size(), 2u);
  const std::string folder = devmap::DeviceFolder();

  const auto bare = vstest::RunTool({volume});
  ASSERT_EQ(bare.exitStatus, 0) << bare.output;
  const auto slice = vstest::RunTool({folder + "r" + (*names)[1], "512"});
  EXPECT_EQ(slice.output, bare.output) << "extents count from the slice's start";

  // The whole disk holds a partition table, not a volume.
  const auto whole = vstest::RunTool({folder + "r" + (*names)[0]});
  EXPECT_EQ(whole.exitStatus, 1);
  EXPECT_NE(whole.output.find("boot record"), std::string::npos) << whole.output;
  EXPECT_EQ(whole.output.find("VDB,"), std::string::npos);
  devmap::DetachImage((*names)[0], &error);
}

}  // namespace
