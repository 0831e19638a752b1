#pragma once
// Collects free allocation blocks, in ascending order, into merged extents of
// 512-byte sectors, clipped to a limit.

#include <cstdint>
#include <vector>

#include "blankspace/blankspace.h"

namespace voidscout {

class FreeExtentBuilder {
 public:
  // Block b begins at sector firstSector + b * sectorsPerBlock; nothing at or
  // past limitSector is reported.
  FreeExtentBuilder(std::vector<blankspace::Extent>* out, std::uint64_t firstSector,
                    std::uint64_t sectorsPerBlock, std::uint64_t limitSector);
  // count free blocks from block; calls come in ascending block order.
  void addFree(std::uint64_t block, std::uint64_t count);
  void finish();

 private:
  void flush();

  std::vector<blankspace::Extent>* out_;
  std::uint64_t firstSector_;
  std::uint64_t sectorsPerBlock_;
  std::uint64_t limitSector_;
  std::uint64_t runStart_ = 0;
  std::uint64_t runCount_ = 0;
};

}  // namespace voidscout
