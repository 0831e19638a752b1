// Damaged and cut-short volumes: one clear line, a non-zero exit, no block
// map; and random damage never crashes the readers or yields an extent
// outside the source.

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "VolumeMap.h"
#include "VolumeSource.h"
#include "support/HfsPlusImage.h"
#include "support/ToolRun.h"

namespace {

using Bytes = std::vector<unsigned char>;
using vstest::Shell;

// Little-endian, for the FAT fields: 300 is stored as 2C 01. Bits above the low 16 are dropped,
// and `at + 1` must lie inside the buffer.
void Le16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = (v >> 8) & 0xFF;
}
void Le32(Bytes& b, std::size_t at, std::uint32_t v) {
  Le16(b, at, v & 0xFFFF);
  Le16(b, at + 2, v >> 16);
}
// Big-endian, for the HFS and HFS Plus fields: 0xFFF0 is stored as FF F0.
void Be16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = (v >> 8) & 0xFF;
  b[at + 1] = v & 0xFF;
}
// The high half goes first, so 1000 becomes 00 00 03 E8.
void Be32(Bytes& b, std::size_t at, std::uint32_t v) {
  Be16(b, at, v >> 16);
  Be16(b, at + 2, v & 0xFFFF);
}

// Base volumes, made once.
struct Bases {
  Bytes fat16, fat32, hfs, plus, wrapped;
  vstest::HfsPlusVolume plusInfo;
  // Counted in 512-byte sectors, not bytes. For the wrapper made below it is 12 + 2 * 2048 / 512 =
  // 20, which puts the embedded volume header at byte 20 * 512 + 1024 = 11264.
  std::uint64_t wrappedOffset = 0;
};

// Formatting is slow, so the images are built on the first call and kept in memory. The temporary
// directory is gone once the lambda returns. Callers get a const reference and must copy what they
// want to damage.
const Bases& GetBases() {
  static const Bases bases = [] {
    Bases b;
    vstest::TempDir dir;
    // Tells mtools to skip its own geometry checks, which could otherwise refuse these images.
    const std::string m = "MTOOLS_SKIP_CHECK=1 ";
    Shell("head -c 70000 /dev/urandom > '" + dir.file("data") + "'");
    Shell("truncate -s 16M '" + dir.file("f16") + "' && mkfs.fat -F 16 -s 4 '" + dir.file("f16") +
          "' >/dev/null && " + m + "mcopy -i '" + dir.file("f16") + "' '" + dir.file("data") +
          "' ::A");
    // FAT32 needs at least 65525 clusters. 40 MiB holds 81920 sectors, so with one sector per
    // cluster enough remain after the FATs.
    Shell("truncate -s 40M '" + dir.file("f32") + "' && mkfs.fat -F 32 -s 1 '" + dir.file("f32") +
          "' >/dev/null 2>&1 && " + m + "mcopy -i '" + dir.file("f32") + "' '" + dir.file("data") +
          "' ::A");
    // hformat notes the current volume in a file under HOME, so HOME points into the temporary
    // directory and the user's own stays untouched.
    Shell("truncate -s 4M '" + dir.file("hfs") + "' && HOME='" + dir.path() + "' hformat '" +
          dir.file("hfs") + "' >/dev/null");
    vstest::HfsPlusLayout l;
    l.blockSize = 512;
    l.totalBlocks = 30000;
    // 30000 blocks need 3750 bitmap bytes, or 8 blocks, which WriteHfsPlus cuts into pieces of 2,
    // 2, 1 and 3. The header lists the first three, and the last can be found only through the
    // overflow record.
    l.headerPieces = 3;
    l.overflowRecords = {1};
    b.plusInfo = vstest::WriteHfsPlus(dir.file("plus"), 0, l);
    vstest::HfsPlusLayout w;
    w.totalBlocks = 3000;
    vstest::HfsPlusVolume inner;
    b.wrappedOffset = vstest::WriteHfsWrapper(dir.file("wrapped"), 12, 2048, 2, w, &inner);
    b.fat16 = vstest::ReadFile(dir.file("f16"));
    b.fat32 = vstest::ReadFile(dir.file("f32"));
    b.hfs = vstest::ReadFile(dir.file("hfs"));
    b.plus = vstest::ReadFile(dir.file("plus"));
    b.wrapped = vstest::ReadFile(dir.file("wrapped"));
    return b;
  }();
  return bases;
}

struct Damage {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  // A pointer to member rather than a pointer to bytes: the table is built before main, when no
  // image exists yet, and the volume is picked once GetBases has run.
  const Bytes Bases::*base;
  // Gets a private copy to change, and the bases for offsets that depend on the layout.
  std::function<void(Bytes&, const Bases&)> apply;
  const char* message;  // expected part of the diagnostic
};

// Each entry breaks one thing and names the words the diagnostic must contain. Offsets are
// absolute, so HFS Plus header fields are 1024 plus their place in the header.
// PlusAllocationExtentOutside, for example, writes at 1024 + 128 and moves the first extent, 2
// blocks long, to block 29999, so it ends at 30001 in a volume of 30000.
const Damage kDamages[] = {
    {"EmptySource", &Bases::fat16, [](Bytes& b, const Bases&) { b.clear(); }, "too small"},
    {"FatCutInBootSector", &Bases::fat16, [](Bytes& b, const Bases&) { b.resize(300); },
     "too small"},
    {"FatCutBeforeFat", &Bases::fat16, [](Bytes& b, const Bases&) { b.resize(1000); },
     "FAT lies past the end"},
    {"FatSectorSize300", &Bases::fat16, [](Bytes& b, const Bases&) { Le16(b, 11, 300); },
     "bytes per sector 300"},
    {"FatSectorsPerCluster3", &Bases::fat16, [](Bytes& b, const Bases&) { b[13] = 3; },
     "sectors per cluster 3"},
    {"FatNoReservedSectors", &Bases::fat16, [](Bytes& b, const Bases&) { Le16(b, 14, 0); },
     "no reserved sectors"},
    {"FatNoFats", &Bases::fat16, [](Bytes& b, const Bases&) { b[16] = 0; }, "no FATs"},
    {"FatNoSectors", &Bases::fat16,
     [](Bytes& b, const Bases&) {
       // The count can stand in the 16-bit field at 19 or the 32-bit field at 32, so both are
       // cleared to leave no sector count at all.
       Le16(b, 19, 0);
       Le32(b, 32, 0);
     },
     "total sector count is 0"},
    {"FatTooSmallForClusters", &Bases::fat16, [](Bytes& b, const Bases&) { Le16(b, 22, 1); },
     "cannot hold"},
    {"FatDataPastEnd", &Bases::fat16, [](Bytes& b, const Bases&) { Le16(b, 14, 0xFFFF); },
     "data area starts"},
    {"Fat32NoFatSize", &Bases::fat32, [](Bytes& b, const Bases&) { Le32(b, 36, 0); },
     "FAT size is 0"},
    {"Fat32MissingActiveFat", &Bases::fat32, [](Bytes& b, const Bases&) { Le16(b, 40, 0x85); },
     "active FAT 5"},
    {"Fat32CutInFat", &Bases::fat32, [](Bytes& b, const Bases&) { b.resize(40000); },
     "past the end"},
    {"NtfsBootSector", &Bases::fat16,
     [](Bytes& b, const Bases&) { std::copy_n("NTFS    ", 8, &b[3]); }, "NTFS"},
    {"AllZeros", &Bases::fat16, [](Bytes& b, const Bases&) { std::fill(b.begin(), b.end(), 0); },
     "no FAT, HFS or HFS Plus volume found"},
    {"HfsCutInMdb", &Bases::hfs, [](Bytes& b, const Bases&) { b.resize(1100); },
     "ends inside the HFS master directory block"},
    {"HfsBlockSize1000", &Bases::hfs, [](Bytes& b, const Bases&) { Be32(b, 1024 + 20, 1000); },
     "allocation block size 1000"},
    {"HfsNoBlocks", &Bases::hfs, [](Bytes& b, const Bases&) { Be16(b, 1024 + 18, 0); },
     "no allocation blocks"},
    {"HfsBitmapOverBootBlocks", &Bases::hfs, [](Bytes& b, const Bases&) { Be16(b, 1024 + 14, 1); },
     "overlap the boot blocks"},
    {"HfsBitmapPastEnd", &Bases::hfs, [](Bytes& b, const Bases&) { Be16(b, 1024 + 14, 0xFFF0); },
     "volume bitmap lies past the end"},
    {"HfsCutInBitmap", &Bases::hfs, [](Bytes& b, const Bases&) { b.resize(1536 + 100); },
     "volume bitmap lies past the end"},
    {"PlusCutInHeader", &Bases::plus, [](Bytes& b, const Bases&) { b.resize(1200); },
     "ends inside the HFS Plus volume header"},
    {"PlusBlockSize1000", &Bases::plus, [](Bytes& b, const Bases&) { Be32(b, 1064, 1000); },
     "block size 1000"},
    {"PlusNoBlocks", &Bases::plus, [](Bytes& b, const Bases&) { Be32(b, 1068, 0); }, "no blocks"},
    {"PlusAllocationFileTooSmall", &Bases::plus,
     [](Bytes& b, const Bases&) {
       // The two halves of the allocation file's 64-bit size, at 1024 + 112. 100 bytes describe
       // 800 blocks, far fewer than 30000.
       Be32(b, 1136, 0);
       Be32(b, 1140, 100);
     },
     "too small"},
    {"PlusAllocationExtentOutside", &Bases::plus,
     [](Bytes& b, const Bases&) { Be32(b, 1152, 29999); }, "lies outside the volume"},
    {"PlusCutInBitmap", &Bases::plus,
     [](Bytes& b, const Bases& s) { b.resize(s.plusInfo.bitmapOffsets[1] + 100); }, "past the end"},
    {"PlusNoExtentsFile", &Bases::plus,
     [](Bytes& b, const Bases&) {
       // Start and count of the first extent of the extents overflow file, whose fork begins at
       // 1024 + 192. The allocation file still needs its fourth piece, so the reader has to look
       // there.
       Be32(b, 1232, 0);
       Be32(b, 1236, 0);
     },
     "no extents overflow file"},
    {"PlusTreeHeaderNotHeader", &Bases::plus,
     [](Bytes& b, const Bases& s) { b[s.plusInfo.treeOffset + 8] = 0; }, "not a header node"},
    {"PlusTreeNodeSize100", &Bases::plus,
     [](Bytes& b, const Bases& s) {
       // The node size is a big-endian 16-bit field at byte 32 of the header node, so the two
       // bytes 0 and 100 read as 100.
       b[s.plusInfo.treeOffset + 32] = 0;
       b[s.plusInfo.treeOffset + 33] = 100;
     },
     "node size 100"},
    {"PlusLeafChainLoops", &Bases::plus,
     [](Bytes& b, const Bases& s) { Be32(b, s.plusInfo.treeOffset + s.plusInfo.nodeSize, 1); },
     "leaf chain"},
    {"PlusLeafChainOutside", &Bases::plus,
     [](Bytes& b, const Bases& s) { Be32(b, s.plusInfo.treeOffset + 24, 77777); }, "leaf chain"},
    {"PlusRecordOffsetOutside", &Bases::plus,
     [](Bytes& b, const Bases& s) {
       // Node 0 is the header, so leaf 1 begins one node size further on. Record offsets are
       // stored backwards from the node's end: the last two bytes belong to record 0, the two
       // before them to record 1, which gets an offset far beyond 1024.
       const std::size_t leaf = s.plusInfo.treeOffset + s.plusInfo.nodeSize;
       Be16(b, leaf + s.plusInfo.nodeSize - 4, 0xFFF0);
     },
     "outside its node"},
    {"PlusOverflowRecordMissing", &Bases::plus,
     [](Bytes& b, const Bases& s) {
       // The allocation file's record (the second of leaf 1) now names file 16.
       const std::size_t leaf = s.plusInfo.treeOffset + s.plusInfo.nodeSize;
       // 14 bytes of node descriptor, 76 for the first record, then 4 into the key, where the file
       // number stands.
       Be32(b, leaf + 14 + 76 + 4, 16);
     },
     "no extents for block"},
    {"WrappedEmbedOutside", &Bases::wrapped,
     [](Bytes& b, const Bases&) { Be16(b, 1024 + 128, 0xFFFF); }, "outside the wrapper"},
    {"WrappedNoEmbeddedHeader", &Bases::wrapped,
     [](Bytes& b, const Bases& s) { Be16(b, s.wrappedOffset * 512 + 1024, 0); },
     "embedded volume: no HFS Plus volume header"},
};

class DamagedVolumes : public ::testing::TestWithParam<Damage> {};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Damage.
// Without it, a failure would print the raw bytes of the struct.
void PrintTo(const Damage& d, std::ostream* os) {
  *os << d.name;
}

TEST_P(DamagedVolumes, OneClearLineAndAFailure) {
  const Damage& d = GetParam();
  const Bases& bases = GetBases();
  // A copy, as the bases are shared by the other cases.
  Bytes bytes = bases.*(d.base);
  d.apply(bytes, bases);
  vstest::TempDir dir;
  const std::string image = dir.file("damaged.img");
  vstest::WriteFile(image, bytes);
  const auto run = vstest::RunTool({image});
  EXPECT_NE(run.exitStatus, 0);
  // By shell convention, 128 and above stand for death by a signal.
  EXPECT_LT(run.exitStatus, 128) << "no crash";
  const auto lines = run.lines();
  ASSERT_EQ(lines.size(), 1u) << run.output;
  EXPECT_EQ(lines[0].rfind("Voidscout: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(d.message), std::string::npos) << lines[0];
  // Not even the start of a block map may come out before the refusal.
  EXPECT_EQ(run.output.find("VDB,"), std::string::npos);
  EXPECT_EQ(run.output.find("COMPLETED"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedVolumes, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// Separate from the table because no image is involved. These run under the plain suite name, the
// table's cases under Cases/DamagedVolumes.
TEST(DamagedVolumes, SourceThatCannotBeOpened) {
  for (const std::string path : {"/nonexistent/rdisk9s9", "/dev/null"}) {
    const auto run = vstest::RunTool({path});
    EXPECT_EQ(run.exitStatus, 1);
    ASSERT_EQ(run.lines().size(), 1u);
    EXPECT_NE(run.output.find("cannot open"), std::string::npos) << run.output;
  }
  // A wrong number of arguments gives 2, distinct from the 1 of a source that can't be opened.
  EXPECT_EQ(vstest::RunTool({}).exitStatus, 2);
  EXPECT_EQ(vstest::RunTool({"a", "b", "c"}).exitStatus, 2);
}

TEST(DamagedVolumes, DataAreaCutShortIsClippedToTheSource) {
  // The allocation structures are whole but the volume claims more than the
  // source holds: free space past the source's end is not reported.
  const Bases& bases = GetBases();
  for (const Bytes* base : {&bases.fat16, &bases.hfs, &bases.plus}) {
    Bytes bytes = *base;
    // Keeps nine tenths, rounded down to a whole sector, plus 100 bytes of a broken one. 16 MiB
    // becomes 15099492 bytes, which is 29491 full sectors, and the partial sector must not be
    // reported.
    bytes.resize(bytes.size() * 9 / 10 / 512 * 512 + 100);
    vstest::TempDir dir;
    vstest::WriteFile(dir.file("cut.img"), bytes);
    vstest::ParsedMap map;
    ASSERT_TRUE(vstest::ParseMap(vstest::RunTool({dir.file("cut.img")}), &map));
    ASSERT_FALSE(map.extents.empty());
    for (const auto& e : map.extents)
      EXPECT_LE(static_cast<std::uint64_t>(e.start + e.length), bytes.size() / 512);
    // These two are free at their ends.
    if (base != &bases.plus) {
      // Extents ascend, so the last one reaches furthest. For the FAT16 image it has to end at
      // exactly 29491.
      const auto& last = map.extents.back();
      EXPECT_EQ(static_cast<std::uint64_t>(last.start + last.length), bytes.size() / 512);
    }
  }
}

// Checks what a successful map promises.
void ExpectSoundMap(const voidscout::VolumeMap& map, std::uint64_t sourceBytes) {
  EXPECT_GE(map.blockSize, 512u);
  // Starts at -1 so that a first extent at sector 0 passes the strict comparison.
  std::int64_t end = -1;
  for (const auto& e : map.extents) {
    ASSERT_GT(e.length, 0);
    // Touching extents fail as well: after one of 10 to 15, a start of 15 should have been merged,
    // and 16 is the lowest allowed.
    ASSERT_GT(e.start, end) << "ascending, merged, not overlapping";
    end = e.start + e.length;
    ASSERT_LE(static_cast<std::uint64_t>(end), sourceBytes / 512);
  }
}

TEST(RandomDamage, ReadersNeverCrashOrLeaveTheSource) {
  const Bases& bases = GetBases();
  struct Target {
    Bytes bytes;
    // Pairs of offset and length that cover the structures the readers interpret. Damage in file
    // contents would rarely change a result.
    std::vector<std::pair<std::size_t, std::size_t>> regions;  // where to damage
  };
  const std::size_t tree = bases.plusInfo.treeOffset;
  std::vector<Target> targets = {
      {bases.fat16, {{0, 512}, {2048, 4096}}},
      {bases.fat32, {{0, 512}, {16384, 4096}}},
      {bases.hfs, {{1024, 162}, {1536, 512}}},
      {bases.plus, {{1024, 512}, {tree, 3 * bases.plusInfo.nodeSize}}},
      {bases.wrapped, {{1024, 162}, {bases.wrappedOffset * 512 + 1024, 512}}},
  };
  // The fixed seed repeats the same sequence of edits in each run.
  std::mt19937 rng(42);
  int mapped = 0, refused = 0;
  for (Target& t : targets) {
    for (int round = 0; round < 1500; ++round) {
      std::vector<std::pair<std::size_t, unsigned char>> saved;
      const int edits = 1 + rng() % 6;
      for (int i = 0; i < edits; ++i) {
        const auto& region = t.regions[rng() % t.regions.size()];
        const std::size_t at = region.first + rng() % region.second;
        saved.push_back({at, t.bytes[at]});
        // About a third of the edits write 0xFF, which drives sizes and counts towards their
        // limits more often than random bytes would.
        t.bytes[at] = (rng() % 3 == 0) ? 0xFF : static_cast<unsigned char>(rng());
      }
      std::size_t size = t.bytes.size();
      // One round in eight also cuts the source short, possibly to nothing.
      if (rng() % 8 == 0) size = rng() % size;
      voidscout::MemoryVolumeSource source(std::span(t.bytes.data(), size));
      voidscout::VolumeMap map;
      std::string error;
      // Either outcome is accepted, but a map must be sound and a refusal must give a reason that
      // fits on one line.
      if (voidscout::MapVolume(source, &map, &error)) {
        ++mapped;
        ExpectSoundMap(map, size);
      } else {
        ++refused;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find('\n'), std::string::npos);
      }
      // Undone in reverse because one offset can be hit twice. If byte 13 went from 4 to 0xFF to
      // 7, the saved values are 4 and 0xFF, and 4 has to be written last.
      for (auto it = saved.rbegin(); it != saved.rend(); ++it) t.bytes[it->first] = it->second;
    }
  }
  // If the damage led to only one of the outcomes, the other branch would have gone unchecked.
  EXPECT_GT(mapped, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
