/*
 * Builds HFS Plus volumes byte by byte, bare or inside an HFS wrapper, so that tests know exactly
 * which blocks are free. WriteHfsPlus first places the metadata in a block map that refuses
 * overlaps, then fills the rest with used runs, and only then writes bitmap, headers and overflow
 * tree from that one map. WriteHfsWrapper calls it with an offset and puts the outer structures in
 * front. FreeExtents turns the resulting map into the sector extents a reader should report.
 * Failed layouts and writes throw.
 */
#include "HfsPlusImage.h"

#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <stdexcept>

namespace vstest {
namespace {

// Big-endian, as HFS and HFS Plus store their numbers. Only the low 16 bits of `v` are kept, and
// the buffer must already be large enough.
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, v >> 16);
  Put16(b, at + 2, v & 0xFFFF);
}
void Put64(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v) {
  Put32(b, at, static_cast<std::uint32_t>(v >> 32));
  Put32(b, at + 4, static_cast<std::uint32_t>(v));
}

// A run of allocation blocks, counted from the start of the volume and not of the image file.
struct Piece {
  std::uint32_t start, count;
};

void WriteAt(int fd, std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
  // A short write counts as a failure too. pwrite takes its own offset, so the structures can be
  // written in any order.
  if (pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) !=
      static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("pwrite failed");
}

class Blocks {
 public:
  explicit Blocks(std::uint32_t n) : used(n, false) {}
  // Marks [start, start + count) as metadata; throws on overlap.
  void take(std::uint32_t start, std::uint32_t count) {
    for (std::uint32_t b = start; b < start + count; ++b) {
      // Running past the volume's end is reported in the same way as an overlap.
      if (b >= used.size() || used[b]) throw std::runtime_error("layout overlap");
      used[b] = true;
    }
  }
  std::vector<bool> used;
};

}  // namespace

// `base` is the byte offset of the volume in the file, 0 for a bare one. The returned offsets
// include it, so tests can damage the image directly.
HfsPlusVolume WriteHfsPlus(const std::string& path, std::uint64_t base, const HfsPlusLayout& l) {
  HfsPlusVolume out;
  const std::uint32_t bs = l.blockSize, total = l.totalBlocks;
  out.bytes = std::uint64_t{bs} * total;
  out.headerOffset = base + 1024;
  Blocks blocks(total);
  // 1024 bytes of boot blocks and the 512-byte header, rounded up: 3 blocks of 512 bytes, or 1 of
  // 4096.
  const std::uint32_t headBlocks = (1536 + bs - 1) / bs;
  blocks.take(0, headBlocks);
  // The last 1024 bytes hold the alternate header and a reserved sector.
  const std::uint32_t tailBlocks = (1024 + bs - 1) / bs;
  blocks.take(total - tailBlocks, tailBlocks);

  // The extents overflow file: a header node and one leaf per overflow record.
  const std::uint32_t nodeSize = 1024;
  out.nodeSize = nodeSize;
  // One leaf exists even without overflow records, because the tree still carries records of other
  // files.
  const std::uint32_t leaves =
      static_cast<std::uint32_t>(l.overflowRecords.empty() ? 1 : l.overflowRecords.size());
  const std::uint32_t nodes = 1 + leaves;
  const std::uint32_t treeBlocks = (nodes * nodeSize + bs - 1) / bs;
  const std::uint32_t treeStart = headBlocks + 3;
  blocks.take(treeStart, treeBlocks);
  out.treeOffset = base + std::uint64_t{treeStart} * bs;

  // The allocation file, cut into pieces spread over the volume.
  const std::uint64_t bitmapBytes = (total + 7) / 8;
  const std::uint32_t bitmapBlocks = static_cast<std::uint32_t>((bitmapBytes + bs - 1) / bs);
  int pieceCount = l.headerPieces;
  for (int n : l.overflowRecords) pieceCount += n;
  // A piece needs at least one block.
  if (bitmapBlocks < static_cast<std::uint32_t>(pieceCount))
    throw std::runtime_error("bitmap too small for its pieces");
  std::vector<Piece> pieces;
  std::uint32_t left = bitmapBlocks;
  for (int i = 0; i < pieceCount; ++i) {
    // Each piece gets one block plus a third of what is spare once the remaining pieces have one
    // each, and the last takes the rest. 8 blocks in 4 pieces give 2, 2, 1 and 3. At least one
    // block is thus left for each later piece.
    const std::uint32_t count = i + 1 == pieceCount ? left : 1 + (left - (pieceCount - i)) / 3;
    left -= count;
    // After the first, pieces lie in reverse order on the disk.
    const std::uint32_t slot = static_cast<std::uint32_t>((pieceCount - i) % pieceCount + 1);
    // Slots are spaced evenly behind the tree. With 30000 blocks of 512 bytes and 4 pieces, the
    // first lands at block 5994 and the second at 23943.
    const std::uint32_t start =
        treeStart + treeBlocks + 2 +
        static_cast<std::uint32_t>(std::uint64_t{slot} *
                                   (total - treeStart - 2 * bitmapBlocks - 64) / (pieceCount + 1));
    blocks.take(start, count);
    pieces.push_back({start, count});
  }
  out.bitmapOffsets[0] = base + std::uint64_t{pieces[0].start} * bs;
  if (pieces.size() > 1) out.bitmapOffsets[1] = base + std::uint64_t{pieces[1].start} * bs;

  // Random runs of blocks in use among the rest.
  std::mt19937 rng(l.seed);
  // Starts from the metadata, so the filling below can only add used blocks and never frees one of
  // these.
  out.used = blocks.used;
  for (std::uint32_t b = 0; l.alternating && b < total; b += 2) out.used[b] = true;
  for (std::uint32_t b = 0; !l.alternating && b < total;) {
    // Runs are 1 to 40 blocks long. Neighbouring runs may draw the same state and so form a longer
    // one.
    const std::uint32_t run = 1 + rng() % 40;
    const bool inUse = std::uniform_real_distribution<>(0, 1)(rng) < l.usedShare;
    for (std::uint32_t i = 0; i < run && b < total; ++i, ++b)
      if (inUse) out.used[b] = true;
  }
  std::uint32_t freeBlocks = 0;
  for (bool u : out.used) freeBlocks += !u;

  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  // The file is stretched to full size at once, and parts of a new file that are never written
  // read as zeros.
  if (::ftruncate(fd, static_cast<off_t>(base + out.bytes)) != 0) {
    ::close(fd);
    throw std::runtime_error("ftruncate failed");
  }

  // Bitmap bytes, most significant bit first; bits past the last block are
  // left clear so that a reader which runs on would see them as free.
  std::vector<std::uint8_t> bitmap(std::uint64_t{bitmapBlocks} * bs, 0);
  // Block 10, for example, is byte 1, bit 0x80 >> 2 = 0x20.
  for (std::uint32_t b = 0; b < total; ++b)
    if (out.used[b]) bitmap[b / 8] |= static_cast<std::uint8_t>(0x80 >> (b % 8));
  // Position in the bitmap as a file. It advances in file order while the pieces lie elsewhere on
  // the disk.
  std::uint64_t at = 0;
  for (const Piece& p : pieces) {
    std::vector<std::uint8_t> part(
        bitmap.begin() + static_cast<std::ptrdiff_t>(at),
        bitmap.begin() + static_cast<std::ptrdiff_t>(at) + std::uint64_t{p.count} * bs);
    WriteAt(fd, base + std::uint64_t{p.start} * bs, part);
    at += std::uint64_t{p.count} * bs;
  }

  // Volume header.
  std::vector<std::uint8_t> vh(512, 0);
  Put16(vh, 0, l.signature);
  Put16(vh, 2, l.signature == 0x4858 ? 5 : 4);
  Put32(vh, 4, 0x00000100);  // unmounted cleanly
  Put32(vh, 8, 0x31302E30);  // "10.0"
  Put32(vh, 40, bs);
  Put32(vh, 44, total);
  Put32(vh, 48, freeBlocks);
  // The allocation file's fork: size, total blocks, then the extents. The total counts all pieces,
  // but only `headerPieces` extents are listed, and that gap sends a reader to the overflow tree.
  Put64(vh, 112, std::uint64_t{bitmapBlocks} * bs);
  Put32(vh, 112 + 12, bitmapBlocks);
  // The fork has room for 8 extents. A ninth would land at 192, in the fork that follows.
  for (int i = 0; i < l.headerPieces; ++i) {
    Put32(vh, 112 + 16 + 8 * i, pieces[i].start);
    Put32(vh, 112 + 20 + 8 * i, pieces[i].count);
  }
  Put64(vh, 192, std::uint64_t{nodes} * nodeSize);
  Put32(vh, 192 + 12, treeBlocks);
  Put32(vh, 192 + 16, treeStart);
  Put32(vh, 192 + 20, treeBlocks);
  WriteAt(fd, base + 1024, vh);
  WriteAt(fd, base + out.bytes - 1024, vh);  // alternate header

  // Extents overflow B-tree: header node 0, leaves 1..leaves chained by forward links.
  std::vector<std::uint8_t> tree(std::uint64_t{treeBlocks} * bs, 0);
  auto node = [&](std::uint32_t n) { return std::size_t{n} * nodeSize; };
  std::uint32_t leafRecords = 0;
  // Pieces continue where the header stopped, and `fileBlock` becomes the first file block the
  // header does not cover. With header pieces of 2, 2 and 1 blocks that is 5.
  int piece = l.headerPieces;
  std::uint32_t fileBlock = 0;
  for (int i = 0; i < l.headerPieces; ++i) fileBlock += pieces[i].count;
  for (std::uint32_t leaf = 1; leaf <= leaves; ++leaf) {
    const std::size_t n0 = node(leaf);
    std::vector<std::uint8_t> nd(nodeSize, 0);
    // A link of 0 ends the chain in either direction.
    Put32(nd, 0, leaf < leaves ? leaf + 1 : 0);
    Put32(nd, 4, leaf > 1 ? leaf - 1 : 0);
    nd[8] = 0xFF;  // leaf
    nd[9] = 1;
    struct Rec {
      std::uint8_t fork;
      std::uint32_t file, start;
      std::vector<Piece> ext;
    };
    std::vector<Rec> recs;
    // Records of other forks around the allocation file's, in key order.
    if (leaf == 1) recs.push_back({0x00, 4, 0, {{total + 5, 3}}});
    if (leaf - 1 < l.overflowRecords.size()) {
      // File 6 is the allocation file, and the key holds the file block at which this record's
      // extents begin. A reader must match file, fork and start together, since the neighbouring
      // records differ in one or more of them.
      Rec r{0x00, 6, fileBlock, {}};
      for (int k = 0; k < l.overflowRecords[leaf - 1]; ++k, ++piece) {
        r.ext.push_back(pieces[piece]);
        fileBlock += pieces[piece].count;
      }
      recs.push_back(r);
    }
    if (leaf == 1) recs.push_back({0xFF, 6, 0, {{total + 9, 1}}});
    if (leaf == leaves) recs.push_back({0x00, 7, 0, {{1, 1}}});
    // Records begin after the 14-byte node descriptor.
    std::size_t off = 14;
    for (std::size_t r = 0; r < recs.size(); ++r) {
      Put16(nd, nodeSize - 2 * (r + 1), static_cast<std::uint32_t>(off));
      // The key length doesn't count its own two bytes, so the extents start at 12. Room for 8
      // extents follows, 64 bytes, and unused ones stay zero. Records thus lie 76 bytes apart: 14,
      // 90, 166.
      Put16(nd, off, 10);
      nd[off + 2] = recs[r].fork;
      Put32(nd, off + 4, recs[r].file);
      Put32(nd, off + 8, recs[r].start);
      for (std::size_t k = 0; k < recs[r].ext.size(); ++k) {
        Put32(nd, off + 12 + 8 * k, recs[r].ext[k].start);
        Put32(nd, off + 16 + 8 * k, recs[r].ext[k].count);
      }
      off += 12 + 64;
    }
    // One offset more than there are records, marking where the node's free space begins.
    Put16(nd, nodeSize - 2 * (recs.size() + 1), static_cast<std::uint32_t>(off));
    Put16(nd, 10, static_cast<std::uint32_t>(recs.size()));
    leafRecords += static_cast<std::uint32_t>(recs.size());
    std::copy(nd.begin(), nd.end(), tree.begin() + static_cast<std::ptrdiff_t>(n0));
  }
  {
    std::vector<std::uint8_t> hd(nodeSize, 0);
    hd[8] = 1;  // header node
    Put16(hd, 10, 3);
    Put16(hd, 14, 1);            // depth
    // Root and first leaf both name node 1. No index level is written, and further leaves are
    // reached through the forward links.
    Put32(hd, 16, 1);            // root
    Put32(hd, 20, leafRecords);  // leaf records
    Put32(hd, 24, 1);            // first leaf
    Put32(hd, 28, leaves);       // last leaf
    Put16(hd, 32, nodeSize);
    Put16(hd, 34, 10);  // max key length
    Put32(hd, 36, nodes);
    Put32(hd, 40, 0);
    Put32(hd, 14 + 38, 6);  // big keys, variable index keys
    // Offsets of the header record, the user data and the node map, then of the free space: 14,
    // 120, 248 and 376, stored backwards from the node's end.
    Put16(hd, nodeSize - 2, 14);
    Put16(hd, nodeSize - 4, 120);
    Put16(hd, nodeSize - 6, 248);
    Put16(hd, nodeSize - 8, 248 + 128);
    std::copy(hd.begin(), hd.end(), tree.begin());
  }
  WriteAt(fd, base + std::uint64_t{treeStart} * bs, tree);
  ::close(fd);
  return out;
}

std::uint64_t WriteHfsWrapper(const std::string& path, std::uint16_t firstBlockSector,
                              std::uint32_t wrapperBlockSize, std::uint16_t embedBlock,
                              const HfsPlusLayout& inner, HfsPlusVolume* innerOut) {
  // The embedded volume is rounded up to whole wrapper blocks, with two more behind it. The
  // wrapper's counts are 16-bit fields, so a large inner volume needs a larger `wrapperBlockSize`.
  const std::uint64_t innerBytes = std::uint64_t{inner.blockSize} * inner.totalBlocks;
  const std::uint64_t embedCount = (innerBytes + wrapperBlockSize - 1) / wrapperBlockSize;
  const std::uint64_t wrapperBlocks = embedBlock + embedCount + 2;
  const std::uint64_t offsetSectors =
      firstBlockSector + std::uint64_t{embedBlock} * wrapperBlockSize / 512;
  *innerOut = WriteHfsPlus(path, offsetSectors * 512, inner);

  std::vector<std::uint8_t> mdb(512, 0);
  Put16(mdb, 0, 0x4244);
  Put16(mdb, 14, 3);  // volume bitmap at sector 3
  Put16(mdb, 18, static_cast<std::uint32_t>(wrapperBlocks));
  Put32(mdb, 20, wrapperBlockSize);
  Put16(mdb, 28, firstBlockSector);
  // The signature "H+", then first block and block count, tell a reader that an HFS Plus volume is
  // embedded and where.
  Put16(mdb, 124, 0x482B);
  Put16(mdb, 126, embedBlock);
  Put16(mdb, 128, static_cast<std::uint32_t>(embedCount));
  const int fd = ::open(path.c_str(), O_WRONLY);
  // The wrapper marks every block in use; its free space is not the embedded volume's.
  std::vector<std::uint8_t> bitmap(512, 0xFF);
  WriteAt(fd, 1024, mdb);
  WriteAt(fd, 3 * 512, bitmap);
  const std::uint64_t end = firstBlockSector * 512ull + wrapperBlocks * wrapperBlockSize;
  // WriteHfsPlus sized the file to end with the inner volume, so it is extended here to cover the
  // rounding and the two blocks behind.
  if (::ftruncate(fd, static_cast<off_t>(end)) != 0) throw std::runtime_error("ftruncate");
  ::close(fd);
  // In sectors, unlike the byte offsets in HfsPlusVolume.
  return offsetSectors;
}

// Works out the expected answer from the block map alone. With 4096-byte blocks, where blocks 1, 2
// and 4 of 5 are free and `firstSector` is 0, the result is {8, 16} and {32, 8}. `blockSize` must
// be a multiple of 512.
std::vector<blankspace::Extent> FreeExtents(const std::vector<bool>& used, std::uint64_t blockSize,
                                            std::uint64_t firstSector) {
  std::vector<blankspace::Extent> out;
  const auto per = static_cast<std::int64_t>(blockSize / 512);
  for (std::size_t b = 0; b < used.size(); ++b) {
    if (used[b]) continue;
    const auto sector = static_cast<std::int64_t>(firstSector) + static_cast<std::int64_t>(b) * per;
    // A free block that starts where the last extent ends lengthens it, so neighbours come out
    // merged as the tool reports them.
    if (!out.empty() && out.back().start + out.back().length == sector)
      out.back().length += per;
    else
      out.push_back({sector, per});
  }
  return out;
}

}  // namespace vstest
