/*
 * Holds one pending run of free blocks and extends it while addFree continues it; a gap or finish
 * sends it through flush, which converts it to sectors, clips it and appends it to the list. The
 * last run reaches the list only through finish.
 */
#include "FreeExtentBuilder.h"

#include <limits>

namespace voidscout {

FreeExtentBuilder::FreeExtentBuilder(std::vector<blankspace::Extent>* out,
                                     std::uint64_t firstSector, std::uint64_t sectorsPerBlock,
                                     std::uint64_t limitSector)
    : out_(out), firstSector_(firstSector), sectorsPerBlock_(sectorsPerBlock) {
  // Sector numbers must fit the signed table entries.
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  limitSector_ = limitSector < kMax ? limitSector : kMax;
}

void FreeExtentBuilder::addFree(std::uint64_t block, std::uint64_t count) {
  if (count == 0) return;
  if (runCount_ != 0 && block == runStart_ + runCount_) {
    runCount_ += count;
    return;
  }
  flush();
  runStart_ = block;
  runCount_ = count;
}

void FreeExtentBuilder::finish() {
  flush();
}

void FreeExtentBuilder::flush() {
  if (runCount_ == 0) return;
  using Wide = unsigned __int128;
  // Worked out in 128 bits, so that a large block number times the block size cannot wrap round to
  // a small sector before it is clipped.
  const Wide start = Wide(firstSector_) + Wide(runStart_) * sectorsPerBlock_;
  Wide end = start + Wide(runCount_) * sectorsPerBlock_;
  // Cleared ahead of the early returns, so a clipped run is not flushed again.
  runCount_ = 0;
  if (start >= limitSector_) return;
  if (end > limitSector_) end = limitSector_;
  if (!out_->empty()) {
    blankspace::Extent& last = out_->back();
    // Joins the run to an extent it touches, including one already in the list before this
    // builder.
    if (Wide(last.start) + Wide(last.length) == start) {
      last.length = static_cast<std::int64_t>(end - Wide(last.start));
      return;
    }
  }
  out_->push_back({static_cast<std::int64_t>(start), static_cast<std::int64_t>(end - start)});
}

}  // namespace voidscout
