// FAT12/16/32 volumes made by mkfs.fat and filled with mtools: the map must
// match free space read from the image by a plain entry-by-entry pass, and
// mtools' own free-space count.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/ToolRun.h"

namespace {

using blankspace::Extent;
using vstest::Shell;

// Builds FAT images with shell tools, fragments them and compares the tool's printed map with one
// that ReadFatPlainly decodes, using this little-endian reader for the boot sector and the FAT.
// Both sides give free space in 512-byte sectors, whatever sector size the volume has, so the
// lists compare directly. The image must be filled before it is read, since the expected map is a
// snapshot of its bytes. Two more tests cover a full volume and a boot sector without its jump
// bytes.
std::uint32_t Le(const std::vector<unsigned char>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}

struct FatLayout {
  // blockSize is the size of a cluster in bytes, and clusters counts data clusters only.
  std::uint64_t blockSize = 0, clusters = 0;
  std::vector<Extent> free;  // in 512-byte sectors
};

// Free clusters, one FAT entry at a time, from the image bytes.
FatLayout ReadFatPlainly(const std::vector<unsigned char>& img, int bits) {
  FatLayout out;
  const std::uint32_t bps = Le(img, 11, 2), spc = img[13], reserved = Le(img, 14, 2);
  const std::uint32_t fats = img[16], rootEntries = Le(img, 17, 2);
  // A zero in the 16-bit total means that the count is in the 32-bit field. The FAT size below
  // follows the same rule, with the wide field used on FAT32.
  const std::uint32_t tot = Le(img, 19, 2) ? Le(img, 19, 2) : Le(img, 32, 4);
  const std::uint32_t fatSize = Le(img, 22, 2) ? Le(img, 22, 2) : Le(img, 36, 4);
  // Root entries take 32 bytes each, rounded up to whole sectors: 512 entries with 2048-byte
  // sectors give (16384 + 2047) / 2048 = 8. FAT32 has no fixed root directory, so its 0 entries
  // give 0 sectors.
  const std::uint32_t rootSectors = (rootEntries * 32 + bps - 1) / bps;
  const std::uint32_t dataStart = reserved + fats * fatSize + rootSectors;
  // The division drops sectors at the end that do not fill a cluster.
  out.clusters = (tot - dataStart) / spc;
  out.blockSize = std::uint64_t{bps} * spc;
  const std::size_t fat = std::size_t{reserved} * bps;
  // Cluster numbers start at 2, because the first two FAT entries do not describe data clusters.
  for (std::uint64_t c = 2; c < out.clusters + 2; ++c) {
    std::uint32_t v;
    if (bits == 12) {
      // Two 12-bit entries share three bytes. Cluster 2 reads the two bytes at offset 3 and keeps
      // the low 12 bits; cluster 3 reads those at offset 4 and keeps the high 12 bits.
      const std::uint32_t w = Le(img, fat + c * 3 / 2, 2);
      v = (c % 2) ? w >> 4 : w & 0xFFF;
    } else if (bits == 16) {
      v = Le(img, fat + c * 2, 2);
    } else {
      // The top four bits of a FAT32 entry are reserved and must not make a free cluster look
      // used.
      v = Le(img, fat + c * 4, 4) & 0x0FFFFFFF;
    }
    if (v != 0) continue;
    // Cluster 2 is the first one in the data area, hence c - 2. The last factor turns volume
    // sectors into 512-byte ones, so a 2048-byte sector counts as 4.
    const std::int64_t sector = (dataStart + (c - 2) * spc) * (bps / 512);
    const std::int64_t len = spc * (bps / 512);
    // A free cluster that begins where the last extent ends makes that extent longer, so
    // neighbours never appear as two entries.
    if (!out.free.empty() && out.free.back().start + out.free.back().length == sector)
      out.free.back().length += len;
    else
      out.free.push_back({sector, len});
  }
  return out;
}

// "  1 234 567 bytes free" from mdir's last line.
std::uint64_t MtoolsFreeBytes(const std::string& image) {
  const std::string text = vstest::ShellOutput("MTOOLS_SKIP_CHECK=1 mdir -i '" + image + "' ::");
  const auto at = text.rfind("bytes free");
  std::uint64_t v = 0, scale = 1;
  // Reads the number from its last digit backwards, so scale grows tenfold with each digit. Spaces
  // between digit groups are skipped, and the first other character ends the number.
  for (std::size_t i = at; i-- > 0 && (std::isdigit(text[i]) || text[i] == ' ');) {
    if (text[i] == ' ') continue;
    v += static_cast<std::uint64_t>(text[i] - '0') * scale;
    scale *= 10;
  }
  return v;
}

// Copies files of mixed sizes, deletes some and copies more into the holes,
// so that free space and files are fragmented.
void FillAndFragment(const std::string& dir, const std::string& image, std::uint64_t clusterBytes,
                     int files) {
  // The file count is also the seed, so a given count produces the same sizes on each run.
  std::mt19937 rng(files);
  const std::string m = "MTOOLS_SKIP_CHECK=1 ";
  Shell(m + "mmd -i '" + image + "' ::SUB");
  for (int i = 0; i < files; ++i) {
    // Sizes run from 1 byte to 12 whole clusters and are never 0. With 2048-byte clusters the
    // largest is 24576 bytes.
    const std::uint64_t size = clusterBytes * (1 + rng() % 12) - rng() % clusterBytes;
    const std::string local = dir + "/f" + std::to_string(i);
    Shell("head -c " + std::to_string(size) + " /dev/urandom > '" + local + "'");
    // Every fourth file goes into the subdirectory. The delete loop below must use the same test
    // to find the files again.
    const std::string target = (i % 4 == 0 ? "::SUB/F" : "::F") + std::to_string(i);
    Shell(m + "mcopy -i '" + image + "' '" + local + "' " + target);
  }
  for (int i = 0; i < files; i += 3)
    Shell(m + "mdel -i '" + image + "' " + (i % 4 == 0 ? "::SUB/F" : "::F") + std::to_string(i));
  // Each new file needs 2 to 6 clusters.
  for (int i = 0; i < files / 4; ++i) {
    const std::string local = dir + "/g" + std::to_string(i);
    Shell("head -c " + std::to_string(clusterBytes * (2 + i % 5)) + " /dev/urandom > '" + local +
          "'");
    Shell(m + "mcopy -i '" + image + "' '" + local + "' ::G" + std::to_string(i));
  }
}

struct FatCase {
  int bits;
  int sectorSize;
  int sectorsPerCluster;
  // Passed to truncate as text, so it uses that command's size suffixes.
  const char* imageSize;
};

// GoogleTest finds this function by its argument type and uses it to name the parameter in its
// messages.
void PrintTo(const FatCase& c, std::ostream* os) {
  *os << "FAT" << c.bits << " " << c.sectorSize << "-byte sectors";
}

class FatVolumes : public ::testing::TestWithParam<FatCase> {};

TEST_P(FatVolumes, MapMatchesTheFatExtentByExtent) {
  const FatCase c = GetParam();
  vstest::TempDir dir;
  const std::string image = dir.file("vol.img");
  Shell("truncate -s " + std::string(c.imageSize) + " '" + image + "'");
  Shell("mkfs.fat -F " + std::to_string(c.bits) + " -S " + std::to_string(c.sectorSize) + " -s " +
        std::to_string(c.sectorsPerCluster) + " '" + image + "' >/dev/null 2>&1");
  const std::uint64_t clusterBytes = std::uint64_t(c.sectorSize) * c.sectorsPerCluster;
  FillAndFragment(dir.path(), image, clusterBytes, 40);

  const auto img = vstest::ReadFile(image);
  const FatLayout expected = ReadFatPlainly(img, c.bits);
  // With only a few free extents the comparison below would prove little about splitting and
  // merging.
  ASSERT_GT(expected.free.size(), 5u) << "free space should be fragmented";

  // Given to the tool as standard input. The check of stdinLeft further down expects all of it to
  // be unread.
  const std::string pending = "-1 -o 0 -b 512 -l 1024\n";
  const auto run = vstest::RunTool({image}, pending);
  vstest::ParsedMap map;
  ASSERT_TRUE(vstest::ParseMap(run, &map));
  EXPECT_EQ(map.blockSizeLine, "VDB,blockSize," + std::to_string(expected.blockSize));
  EXPECT_EQ(map.totalBlocksLine, "VDB,totalBlocks," + std::to_string(expected.clusters));
  EXPECT_EQ(map.embeddedLine, "VDB,embedded_start,0");
  EXPECT_EQ(map.extents, expected.free);
  EXPECT_EQ(run.stdinLeft, pending) << "the tool must leave its input alone";

  std::uint64_t freeSectors = 0;
  for (const Extent& e : map.extents) {
    EXPECT_GT(e.length, 0);
    // An extent may end exactly at the end of the image but not beyond it.
    EXPECT_LE(static_cast<std::uint64_t>(e.start + e.length) * 512, img.size());
    freeSectors += static_cast<std::uint64_t>(e.length);
  }
  // This total comes from mtools, so it can catch a mistake that the tool and ReadFatPlainly have
  // in common.
  EXPECT_EQ(freeSectors * 512, MtoolsFreeBytes(image));

  // The block-size argument, given or empty, changes nothing.
  EXPECT_EQ(vstest::RunTool({image, "4096"}).output, run.output);
  EXPECT_EQ(vstest::RunTool({image, ""}).output, run.output);
}

// The sizes keep each volume in the cluster range that defines its type. 3M with 1024-byte
// clusters has at most 3072, below the 4085 where FAT16 begins; 400M with 4096-byte clusters has
// about 102400, above the 65525 where FAT32 begins.
INSTANTIATE_TEST_SUITE_P(Kinds, FatVolumes,
                         ::testing::Values(FatCase{12, 512, 4, "2M"}, FatCase{12, 1024, 1, "3M"},
                                           FatCase{16, 512, 4, "32M"}, FatCase{16, 2048, 1, "64M"},
                                           FatCase{32, 512, 1, "64M"},
                                           FatCase{32, 4096, 1, "400M"}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores and must be
                           // unique. Type and sector size together tell the cases apart.
                           return "FAT" + std::to_string(info.param.bits) + "_" +
                                  std::to_string(info.param.sectorSize);
                         });

TEST(FatVolume, FullVolumeHasAnEmptyTable) {
  vstest::TempDir dir;
  const std::string image = dir.file("full.img");
  Shell("truncate -s 1M '" + image + "' && mkfs.fat -F 12 -s 1 '" + image + "' >/dev/null");
  // One file of exactly the free space fills every cluster.
  const std::uint64_t room = MtoolsFreeBytes(image);
  Shell("head -c " + std::to_string(room) + " /dev/urandom > '" + dir.file("big") + "'");
  Shell("MTOOLS_SKIP_CHECK=1 mcopy -i '" + image + "' '" + dir.file("big") + "' ::BIG");
  // Confirms that the volume really is full before the tool is asked about it.
  ASSERT_TRUE(ReadFatPlainly(vstest::ReadFile(image), 12).free.empty());
  vstest::ParsedMap map;
  ASSERT_TRUE(vstest::ParseMap(vstest::RunTool({image}), &map));
  EXPECT_TRUE(map.extents.empty());
  EXPECT_EQ(map.tableLine, "VDB,Blankspace00000000000000000000");
}

TEST(FatVolume, BootSectorWithoutJumpInstruction) {
  vstest::TempDir dir;
  const std::string image = dir.file("nojump.img");
  Shell("truncate -s 16M '" + image + "' && mkfs.fat -F 16 -s 4 '" + image + "' >/dev/null");
  // 2048 is the 4 sectors per cluster given to mkfs.fat times 512 bytes; the two must be changed
  // together.
  FillAndFragment(dir.path(), image, 2048, 12);
  const auto withJump = vstest::RunTool({image});
  ASSERT_EQ(withJump.exitStatus, 0);
  auto bytes = vstest::ReadFile(image);
  // Only the three jump bytes change, so the output must match the earlier run exactly.
  bytes[0] = bytes[1] = bytes[2] = 0;
  vstest::WriteFile(image, bytes);
  EXPECT_EQ(vstest::RunTool({image}).output, withJump.output);
}

}  // namespace
