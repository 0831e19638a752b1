#pragma once
// Writes HFS Plus / HFSX volumes for the tests: a volume header, an
// allocation file in scattered pieces (some of them reached only through the
// extents overflow B-tree), and a random pattern of blocks in use. Only the
// metadata is written; data blocks stay sparse.

#include <cstdint>
#include <string>
#include <vector>

#include "blankspace/blankspace.h"

namespace vstest {

struct HfsPlusLayout {
  std::uint16_t signature = 0x482B;  // "H+", or 0x4858 "HX"
  std::uint32_t blockSize = 4096;
  std::uint32_t totalBlocks = 4096;
  int headerPieces = 1;              // allocation-file extents in the volume header (1..8)
  std::vector<int> overflowRecords;  // extents per overflow record, one leaf node each
  double usedShare = 0.5;            // share of the other blocks marked in use
  bool alternating = false;          // instead: every even block in use
  unsigned seed = 1;
};

struct HfsPlusVolume {
  std::vector<bool> used;                   // per block, as written to the allocation file
  std::uint64_t bytes = 0;                  // totalBlocks * blockSize
  std::uint64_t headerOffset;               // of the volume header, from the file's start
  std::uint64_t bitmapOffsets[2] = {0, 0};  // file offsets of the first two allocation pieces
  std::uint64_t treeOffset = 0;             // file offset of the extents overflow file
  std::uint32_t nodeSize = 0;
};

// Writes the volume at byte base of the file at path (created or extended).
HfsPlusVolume WriteHfsPlus(const std::string& path, std::uint64_t base, const HfsPlusLayout& l);

// Writes an HFS wrapper around an HFS Plus volume: wrapper blocks of
// wrapperBlockSize from sector firstBlockSector, the embedded volume from
// wrapper block embedBlock. Returns the embedded volume's sector offset.
std::uint64_t WriteHfsWrapper(const std::string& path, std::uint16_t firstBlockSector,
                              std::uint32_t wrapperBlockSize, std::uint16_t embedBlock,
                              const HfsPlusLayout& inner, HfsPlusVolume* innerOut);

// Free extents of a block pattern, in 512-byte sectors from firstSector.
std::vector<blankspace::Extent> FreeExtents(const std::vector<bool>& used, std::uint64_t blockSize,
                                            std::uint64_t firstSector);

}  // namespace vstest
