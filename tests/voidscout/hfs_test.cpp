// HFS volumes made with hfsutils, and HFS Plus / HFSX / wrapped HFS Plus
// volumes written by the test: the map must match the allocation bitmap
// extent by extent.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/HfsPlusImage.h"
#include "support/ToolRun.h"

namespace {

using blankspace::Extent;
using vstest::Shell;

// Compares the tool's map with free runs worked out from allocation bits. For plain HFS the bits
// are read from the finished image with this big-endian reader; for HFS Plus the image writer
// hands back the blocks it marked as used. FreeExtents turns either set into the extents to
// expect, given the block size and the sector where block 0 lies. That starting sector is what
// differs between plain, HFS Plus and wrapped volumes.
std::uint32_t Be(const std::vector<unsigned char>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | b[at + i];
  return v;
}

// hfsutils keeps its current volume in $HOME; each test gets its own.
std::string Hfs(const vstest::TempDir& dir, const std::string& command) {
  return "HOME='" + dir.path() + "' " + command + " >/dev/null";
}

std::uint64_t HvolFreeBytes(const vstest::TempDir& dir, const std::string& image) {
  // The semicolon before humount makes it run even when hmount or hvol fails, so no volume stays
  // current.
  const std::string text =
      vstest::ShellOutput("HOME='" + dir.path() + "' hmount '" + image + "' >/dev/null && HOME='" +
                          dir.path() + "' hvol; HOME='" + dir.path() + "' humount >/dev/null");
  const auto at = text.find("Volume has ");
  // 11 is the length of the searched text, and stoull stops after the digits that follow. When the
  // text is missing the result is 0, which does not match a volume with free space.
  return at == std::string::npos ? 0 : std::stoull(text.substr(at + 11));
}

struct HfsCase {
  const char* imageSize;
  // Also seeds the random sizes, so each case fills its volume in the same way on every run.
  int files;
};

void PrintTo(const HfsCase& c, std::ostream* os) {
  *os << c.imageSize;
}

class HfsVolumes : public ::testing::TestWithParam<HfsCase> {};

TEST_P(HfsVolumes, MapMatchesTheVolumeBitmap) {
  const HfsCase c = GetParam();
  vstest::TempDir dir;
  const std::string image = dir.file("hfs.img");
  Shell("truncate -s " + std::string(c.imageSize) + " '" + image + "'");
  Shell(Hfs(dir, "hformat -l Test '" + image + "'"));
  std::mt19937 rng(c.files);
  for (int i = 0; i < c.files; ++i) {
    const std::string local = dir.file("f" + std::to_string(i));
    // Sizes run from 1000 to 60999 bytes, so files take different numbers of blocks.
    Shell("head -c " + std::to_string(1000 + rng() % 60000) + " /dev/urandom > '" + local + "'");
    // -r copies the bytes raw, without any translation of the contents.
    Shell(Hfs(dir, "hcopy -r '" + local + "' :F" + std::to_string(i)));
  }
  // Deleting every third file leaves holes between the files that stay.
  for (int i = 0; i < c.files; i += 3) Shell(Hfs(dir, "hdel :F" + std::to_string(i)));
  // The volume is closed before the image is read and before the tool runs, so both see its final
  // state.
  Shell(Hfs(dir, "humount"));

  // The bitmap, one bit at a time.
  const auto img = vstest::ReadFile(image);
  // The master directory block starts at byte 1024. It gives the bitmap's first sector and the
  // number of blocks, then the block size in bytes and the sector of block 0.
  const std::uint32_t bitmapSector = Be(img, 1024 + 14, 2), blocks = Be(img, 1024 + 18, 2);
  const std::uint32_t blockSize = Be(img, 1024 + 20, 4), firstSector = Be(img, 1024 + 28, 2);
  // The highest bit of a byte stands for the lowest block: block 10 is in byte 1 under the mask
  // 0x80 >> 2 = 0x20.
  std::vector<bool> used(blocks);
  for (std::uint32_t b = 0; b < blocks; ++b)
    used[b] = img[bitmapSector * 512 + b / 8] & (0x80 >> (b % 8));
  // Block 0 lies at firstSector, not at the start of the image, so the extents have to be shifted
  // by it.
  const auto expected = vstest::FreeExtents(used, blockSize, firstSector);
  ASSERT_GT(expected.size(), 3u);

  vstest::ParsedMap map;
  ASSERT_TRUE(vstest::ParseMap(vstest::RunTool({image}), &map));
  EXPECT_EQ(map.blockSizeLine, "VDB,blockSize," + std::to_string(blockSize));
  EXPECT_EQ(map.totalBlocksLine, "VDB,totalBlocks," + std::to_string(blocks));
  EXPECT_EQ(map.embeddedLine, "VDB,embedded_start,0");
  EXPECT_EQ(map.extents, expected);
  std::uint64_t freeSectors = 0;
  for (const Extent& e : map.extents) freeSectors += static_cast<std::uint64_t>(e.length);
  // hfsutils' own count checks the total without relying on the bitmap code above.
  EXPECT_EQ(freeSectors * 512, HvolFreeBytes(dir, image));
}

// Small volumes use 512-byte blocks; larger ones blocks of several sectors.
INSTANTIATE_TEST_SUITE_P(Sizes, HfsVolumes,
                         ::testing::Values(HfsCase{"4M", 30}, HfsCase{"40M", 40},
                                           HfsCase{"100M", 40}),
                         [](const auto& info) { return std::string(info.param.imageSize); });

struct PlusCase {
  const char* name;
  vstest::HfsPlusLayout layout;
};

// Without this, GoogleTest would have no readable text for a case in its messages.
void PrintTo(const PlusCase& c, std::ostream* os) {
  *os << c.name;
}

class HfsPlusVolumes : public ::testing::TestWithParam<PlusCase> {};

TEST_P(HfsPlusVolumes, MapMatchesTheAllocationFile) {
  const PlusCase& c = GetParam();
  vstest::TempDir dir;
  const std::string image = dir.file("plus.img");
  // The volume starts at the beginning of the image here. The returned used flags are the ones the
  // allocation file was written from, so the test needs no reader of its own.
  const auto volume = vstest::WriteHfsPlus(image, 0, c.layout);
  // HFS Plus counts blocks from the start of the volume, hence 0 as the starting sector.
  const auto expected = vstest::FreeExtents(volume.used, c.layout.blockSize, 0);

  vstest::ParsedMap map;
  ASSERT_TRUE(vstest::ParseMap(vstest::RunTool({image, "512"}), &map));
  EXPECT_EQ(map.blockSizeLine, "VDB,blockSize," + std::to_string(c.layout.blockSize));
  EXPECT_EQ(map.totalBlocksLine, "VDB,totalBlocks," + std::to_string(c.layout.totalBlocks));
  EXPECT_EQ(map.embeddedLine, "VDB,embedded_start,0");
  EXPECT_EQ(map.extents, expected);
}

// Builds a layout in one expression for the case tables below. Signature 0x482B is HFS Plus and
// 0x4858 is HFSX; used is the share of blocks in use, half unless given.
vstest::HfsPlusLayout Layout(std::uint16_t sig, std::uint32_t bs, std::uint32_t blocks,
                             int headerPieces, std::vector<int> overflow, unsigned seed,
                             double used = 0.5) {
  vstest::HfsPlusLayout l;
  l.signature = sig;
  l.blockSize = bs;
  l.totalBlocks = blocks;
  l.headerPieces = headerPieces;
  l.overflowRecords = std::move(overflow);
  l.seed = seed;
  l.usedShare = used;
  return l;
}

// A fork in the volume header has room for eight extents, and further ones go into the overflow
// file. The cases stay within the header, fill it, or go on into overflow records. The bitmap
// needs enough blocks to split: 40000 blocks take 5000 bytes, which is 10 blocks of 512 and so
// enough for eight pieces.
INSTANTIATE_TEST_SUITE_P(
    Layouts, HfsPlusVolumes,
    ::testing::Values(PlusCase{"OneExtent4K", Layout(0x482B, 4096, 30000, 1, {}, 1)},
                      PlusCase{"EightExtents512", Layout(0x482B, 512, 40000, 8, {}, 2)},
                      PlusCase{"OverflowTwoLeaves512", Layout(0x482B, 512, 60000, 3, {2, 1}, 3)},
                      PlusCase{"HfsxOverflow1K", Layout(0x4858, 1024, 100000, 8, {3}, 4)},
                      PlusCase{"NearlyFull", Layout(0x482B, 2048, 50000, 2, {}, 5, 0.98)},
                      PlusCase{"NearlyEmpty", Layout(0x482B, 8192, 20000, 1, {}, 6, 0.0)}),
    [](const auto& info) { return std::string(info.param.name); });

// A wrapped volume is an HFS Plus volume inside an outer HFS one. Its extents must count from the
// start of the whole image, and embedded_start must name the sector where the inner volume begins.
TEST(WrappedHfsPlus, ExtentsAreOffsetByTheEmbeddedVolume) {
  struct Case {
    std::uint16_t firstSector;
    std::uint32_t wrapperBlockSize;
    std::uint16_t embedBlock;
    vstest::HfsPlusLayout inner;
  } cases[] = {
      {20, 1536, 3, Layout(0x482B, 4096, 8000, 1, {}, 7)},
      {5, 512, 17, Layout(0x482B, 512, 50000, 2, {1}, 8)},
  };
  for (const Case& c : cases) {
    // A new folder for each case keeps its image apart from the one before.
    vstest::TempDir dir;
    const std::string image = dir.file("wrapped.img");
    vstest::HfsPlusVolume inner;
    const std::uint64_t offset = vstest::WriteHfsWrapper(image, c.firstSector, c.wrapperBlockSize,
                                                         c.embedBlock, c.inner, &inner);
    // The wrapper's block size is in bytes and the offset is in 512-byte sectors. The first case
    // gives 20 + 3 * 1536 / 512 = 29, the second 5 + 17 * 512 / 512 = 22.
    EXPECT_EQ(offset, c.firstSector + std::uint64_t{c.embedBlock} * c.wrapperBlockSize / 512);
    vstest::ParsedMap map;
    ASSERT_TRUE(vstest::ParseMap(vstest::RunTool({image}), &map));
    EXPECT_EQ(map.blockSizeLine, "VDB,blockSize," + std::to_string(c.inner.blockSize));
    EXPECT_EQ(map.embeddedLine, "VDB,embedded_start," + std::to_string(offset));
    // Passing the offset as the sector of block 0 moves each expected extent: in the first case,
    // inner block 2 of 4096 bytes starts at sector 29 + 16 = 45.
    EXPECT_EQ(map.extents, vstest::FreeExtents(inner.used, c.inner.blockSize, offset));
  }
}

}  // namespace
