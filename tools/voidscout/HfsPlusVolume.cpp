/*
 * Maps the free blocks of an HFS Plus or HFSX volume from its allocation file, a bitmap that is
 * itself stored in extents. MapHfsPlusVolume checks the volume header and takes the bitmap's first
 * extents from it; if they are too few, ReadOverflowRecords collects the others from the extents
 * overflow B-tree and they are joined in file order. A ForkReader over the full list then feeds
 * ScanBitmap, which drives a FreeExtentBuilder. Extents pass CheckExtents before they are read
 * through, and the map is touched only when the list is complete.
 */
#include "HfsPlusVolume.h"

#include <map>
#include <vector>

#include "BitmapScan.h"
#include "FreeExtentBuilder.h"
#include "StopFlag.h"
#include "VolumeMap.h"
#include "VolumeSource.h"
#include "byteorder/byte_order.h"

namespace voidscout {
namespace {

constexpr std::uint32_t kAllocationFileId = 6;
constexpr std::uint8_t kDataFork = 0x00;
constexpr std::size_t kVolumeHeaderOffset = 1024;
// A fork's description in the header takes 80 bytes, so the second starts at 112 + 80 = 192. Its
// eight extents begin 16 bytes in, after the sizes.
constexpr std::size_t kAllocationForkOffset = 112;
constexpr std::size_t kExtentsForkOffset = 192;
constexpr std::int8_t kLeafNode = -1;
constexpr std::int8_t kHeaderNode = 1;

bool Fail(std::string* error, const std::string& text) {
  *error = text;
  return false;
}

struct FileExtent {
  // Both come from 32-bit fields but are held in 64 bits, so that multiplying them by the block
  // size does not wrap.
  std::uint64_t startBlock;  // volume block
  std::uint64_t blockCount;
};

// Appends the non-empty extents of an 8-extent record (64 bytes).
void AppendRecord(const std::uint8_t* record, std::vector<FileExtent>* out) {
  for (int i = 0; i < 8; ++i) {
    const std::uint32_t start = byteorder::Be32(record + 8 * i);
    const std::uint32_t count = byteorder::Be32(record + 8 * i + 4);
    if (count != 0) out->push_back({start, count});
  }
}

std::uint64_t BlocksIn(const std::vector<FileExtent>& extents) {
  std::uint64_t n = 0;
  for (const FileExtent& e : extents) n += e.blockCount;
  return n;
}

// Reads bytes of a file laid out in extents of the volume.
class ForkReader {
 public:
  // The extents must be in file order and already checked against the volume; the volume must
  // outlive the reader.
  ForkReader(VolumeSource& volume, std::uint64_t blockSize, std::vector<FileExtent> extents)
      : volume_(volume), blockSize_(blockSize), extents_(std::move(extents)) {}

  // Walks the extents, copying the part of each that overlaps the request. With 4096-byte blocks
  // and extents of 2 and 3 blocks, 100 bytes from offset 8100 take 92 from the end of the first
  // and 8 from the start of the second.
  bool read(std::uint64_t offset, std::span<std::uint8_t> out, std::string* error) const {
    std::uint64_t fileBlock = 0;  // first file block of the current extent
    std::size_t done = 0;
    for (const FileExtent& e : extents_) {
      if (done == out.size()) break;
      const std::uint64_t extentBegin = fileBlock * blockSize_;
      const std::uint64_t extentBytes = e.blockCount * blockSize_;
      fileBlock += e.blockCount;
      const std::uint64_t want = offset + done;
      // The wanted byte lies beyond this extent; fileBlock has already moved on to the next one.
      if (want >= extentBegin + extentBytes) continue;
      const std::uint64_t within = want - extentBegin;
      const std::uint64_t n = std::min<std::uint64_t>(extentBytes - within, out.size() - done);
      if (!volume_.read(e.startBlock * blockSize_ + within, out.subspan(done, n), error))
        return false;
      done += n;
    }
    if (done != out.size()) return Fail(error, "read past the end of a file's extents");
    return true;
  }

 private:
  VolumeSource& volume_;
  std::uint64_t blockSize_;
  std::vector<FileExtent> extents_;
};

bool CheckExtents(const std::vector<FileExtent>& extents, std::uint64_t totalBlocks,
                  const char* what, std::string* error) {
  // The count is compared with the room left after the start: of 100 blocks, an extent at 90 may
  // have 10 blocks but not 11.
  for (const FileExtent& e : extents)
    if (e.startBlock >= totalBlocks || e.blockCount > totalBlocks - e.startBlock)
      return Fail(error, std::string("damaged HFS Plus volume: an extent of the ") + what +
                             " lies outside the volume");
  return true;
}

// Overflow extent records of the allocation file's data fork, keyed by their
// first file block, from the leaf nodes of the extents overflow B-tree.
bool ReadOverflowRecords(VolumeSource& volume, std::uint64_t blockSize, std::uint64_t totalBlocks,
                         const std::uint8_t* header,
                         std::map<std::uint64_t, std::vector<FileExtent>>* records,
                         std::string* error) {
  const std::string bad = "damaged extents overflow file: ";
  std::vector<FileExtent> treeExtents;
  // The overflow file's own extents all fit in the header: the format does not let this file
  // overflow into itself.
  AppendRecord(header + kExtentsForkOffset + 16, &treeExtents);
  if (treeExtents.empty())
    return Fail(error,
                "the allocation file continues past its extents but the volume has no "
                "extents overflow file");
  if (!CheckExtents(treeExtents, totalBlocks, "extents overflow file", error)) return false;
  const std::uint64_t treeBytes = BlocksIn(treeExtents) * blockSize;
  ForkReader tree(volume, blockSize, treeExtents);

  std::uint8_t head[512];
  if (!tree.read(0, head, error)) return false;
  if (static_cast<std::int8_t>(head[8]) != kHeaderNode)
    return Fail(error, bad + "node 0 is not a header node");
  // The header record follows the 14-byte node descriptor; 10, 18 and 22 are offsets within that
  // record.
  const std::uint32_t firstLeaf = byteorder::Be32(head + 14 + 10);
  const std::uint32_t nodeSize = byteorder::Be16(head + 14 + 18);
  const std::uint32_t totalNodes = byteorder::Be32(head + 14 + 22);
  if (nodeSize < 512 || nodeSize > 32768 || (nodeSize & (nodeSize - 1)) != 0)
    return Fail(error, bad + "node size " + std::to_string(nodeSize) + " is not valid");
  // The smaller of the count the tree claims and what its extents can hold, so that a false count
  // cannot stretch the walk below.
  const std::uint64_t nodes = std::min<std::uint64_t>(totalNodes, treeBytes / nodeSize);

  std::vector<std::uint8_t> node(nodeSize);
  std::uint64_t current = firstLeaf;
  // Each node is visited at most once along the leaf chain; a longer walk is a loop.
  for (std::uint64_t visited = 0; current != 0; ++visited) {
    if (StopRequested()) return Fail(error, "stopped");
    if (visited >= nodes || current >= nodes)
      return Fail(error, bad + "the leaf chain leaves the tree");
    if (!tree.read(current * nodeSize, node, error)) return false;
    if (static_cast<std::int8_t>(node[8]) != kLeafNode)
      return Fail(error, bad + "node " + std::to_string(current) + " is not a leaf node");
    const std::uint32_t recordCount = byteorder::Be16(node.data() + 10);
    // The record offsets, two bytes each, are stored backwards from the end of the node and must
    // not run into the descriptor at its start.
    if (14 + 2 * std::uint64_t{recordCount} > nodeSize)
      return Fail(error, bad + "node " + std::to_string(current) + " has too many records");
    for (std::uint32_t r = 0; r < recordCount; ++r) {
      // In a 4096-byte node, record 0 has its offset at byte 4094 and record 1 at 4092.
      const std::uint32_t at = byteorder::Be16(node.data() + nodeSize - 2 * (r + 1));
      if (at < 14 || at + 2 > nodeSize)
        return Fail(error, bad + "a record offset lies outside its node");
      const std::uint32_t keyLength = byteorder::Be16(node.data() + at);
      // The key needs 10 bytes after its length field: fork type, a pad byte, and four bytes each
      // for file ID and start block. The 64 bytes of extents follow it.
      if (keyLength < 10 || std::uint64_t{at} + 2 + keyLength + 64 > nodeSize)
        return Fail(error, bad + "a record runs past the end of its node");
      const std::uint8_t* key = node.data() + at + 2;
      // The tree serves the whole volume; records of other files and of resource forks are passed
      // over.
      if (key[0] != kDataFork || byteorder::Be32(key + 2) != kAllocationFileId) continue;
      std::vector<FileExtent>& rec = (*records)[byteorder::Be32(key + 6)];
      // A later record with the same start block replaces the earlier one, so their extents do not
      // mix.
      rec.clear();
      AppendRecord(key + keyLength, &rec);
    }
    current = byteorder::Be32(node.data());  // forward link
  }
  return true;
}

}  // namespace

bool MapHfsPlusVolume(VolumeSource& volume, std::uint64_t firstSector, VolumeMap* map,
                      std::string* error) {
  std::uint8_t header[512];
  if (volume.size() < kVolumeHeaderOffset + sizeof header)
    return Fail(error, "the source ends inside the HFS Plus volume header");
  if (!volume.read(kVolumeHeaderOffset, header, error)) return false;
  const std::uint16_t signature = byteorder::Be16(header);
  if (signature != kHfsPlusSignature && signature != kHfsxSignature)
    return Fail(error, "no HFS Plus volume header at byte 1024");

  const std::string bad = "damaged HFS Plus volume header: ";
  const std::uint64_t blockSize = byteorder::Be32(header + 40);
  const std::uint64_t totalBlocks = byteorder::Be32(header + 44);
  // The upper bound keeps later products in range: a 32-bit block count times at most 2^30 stays
  // below 2^62.
  if (blockSize < 512 || (blockSize & (blockSize - 1)) != 0 || blockSize > (1u << 30))
    return Fail(error, bad + "block size " + std::to_string(blockSize) +
                           " is not a power of two of at least 512");
  if (totalBlocks == 0) return Fail(error, bad + "the volume has no blocks");

  const std::uint8_t* fork = header + kAllocationForkOffset;
  const std::uint64_t logicalSize = byteorder::Be64(fork);
  const std::uint64_t bitmapBytes = (totalBlocks + 7) / 8;
  if (logicalSize < bitmapBytes)
    return Fail(error, bad + "the allocation file (" + std::to_string(logicalSize) +
                           " bytes) is too small for " + std::to_string(totalBlocks) + " blocks");
  // Both divisions round up: 1,000,000 blocks need 125,000 bitmap bytes, which take 31 blocks of
  // 4096 bytes.
  const std::uint64_t neededBlocks = (bitmapBytes + blockSize - 1) / blockSize;

  std::vector<FileExtent> extents;
  AppendRecord(fork + 16, &extents);
  if (!CheckExtents(extents, totalBlocks, "allocation file", error)) return false;
  if (BlocksIn(extents) < neededBlocks) {
    std::map<std::uint64_t, std::vector<FileExtent>> records;
    if (!ReadOverflowRecords(volume, blockSize, totalBlocks, header, &records, error)) return false;
    // Each record is keyed by the file block it continues from, so the number of blocks gathered
    // so far is the key to look up next. Empty extents were dropped on reading, so every turn adds
    // at least one block and the loop ends.
    for (std::uint64_t have = BlocksIn(extents); have < neededBlocks;) {
      auto it = records.find(have);
      if (it == records.end() || it->second.empty())
        return Fail(error, "damaged extents overflow file: no extents for block " +
                               std::to_string(have) + " of the allocation file");
      if (!CheckExtents(it->second, totalBlocks, "allocation file", error)) return false;
      for (const FileExtent& e : it->second) {
        extents.push_back(e);
        have += e.blockCount;
      }
      records.erase(it);
    }
  }

  map->kind = signature == kHfsxSignature ? "HFSX" : "HFS+";
  map->blockSize = blockSize;
  map->totalBlocks = totalBlocks;
  map->embeddedStart = firstSector;
  map->extents.clear();
  std::uint64_t end = totalBlocks * blockSize;
  // Blocks past the end of a shortened source are not reported.
  if (end > volume.size()) end = volume.size();
  // firstSector shifts both the start and the limit, so extents count from the beginning of what
  // surrounds the volume: with 4096-byte blocks and a first sector of 100, block 3 starts at 100 +
  // 3 * 8 = 124.
  FreeExtentBuilder builder(&map->extents, firstSector, blockSize / 512, firstSector + end / 512);
  ForkReader bitmap(volume, blockSize, std::move(extents));
  return ScanBitmap(
      totalBlocks,
      [&](std::uint64_t offset, std::span<std::uint8_t> out, std::string* err) {
        return bitmap.read(offset, out, err);
      },
      builder, error);
}

}  // namespace voidscout
