#pragma once
// Sequential reading of a source in large chunks, with bad-block handling,
// plus random access for the format walkers (carve::Reader).

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "carvelight/byte_source.h"
#include "carvelight/kinds/kind.h"

namespace carve {

class ChunkReader final : public Reader {
 public:
  // blockSize: the unit skipped and counted when unreadable.
  ChunkReader(ByteSource& src, std::uint64_t blockSize, std::atomic<std::uint64_t>* badBlocks);

  enum class Status { Ok, Fatal };
  // Makes [pos, end) available (end clipped to the source). Unreadable blocks
  // read as zeros and are counted once; a vanished source or a long run of
  // unreadable blocks gives Fatal with fatalReason() set.
  // Only unreadable blocks starting in [countFrom, countBelow) are counted,
  // so readers sharing a source in adjacent spans count each block once.
  Status Fill(std::uint64_t pos, std::uint64_t end, std::uint64_t countFrom = 0,
              std::uint64_t countBelow = UINT64_MAX);
  // Forgets the held bytes and what was counted, so the next Fill reads and
  // counts afresh.
  void Drop() {
    bufLen_ = 0;
    countedUpTo_ = 0;
  }
  // Also notes where each counted block starts (nullptr: not).
  void NoteBadBlocks(std::vector<std::uint64_t>* at) { badAt_ = at; }
  const unsigned char* data() const { return buf_.data(); }
  std::uint64_t bufStart() const { return bufStart_; }
  std::uint64_t bufEnd() const { return bufStart_ + bufLen_; }
  const std::string& fatalReason() const { return fatal_; }
  // True when the held bytes came from the source as they are (no
  // unreadable block read as zeros).
  bool clean() const { return !zeroed_; }
  // Runs of unreadable blocks in the last Fill: at its start, at its end,
  // and whether no block was readable at all.
  std::uint64_t badLead() const { return badLead_; }
  std::uint64_t badTail() const { return badRun_; }
  bool allBad() const { return leadOpen_; }
  // Consecutive unreadable blocks after which the source counts as failed.
  static constexpr std::uint64_t kMaxBadRun = 16384;

  // Reader: random access in source coordinates; short over unreadable
  // blocks and at the end.
  std::uint64_t size() const override { return src_.Size(); }
  std::size_t read(std::uint64_t pos, void* out, std::size_t n) override;
  // Reads bypassing every cache (thread-safe).
  long ReadDirect(std::uint64_t pos, void* out, std::size_t n) const;

  // Reads for copying out: unreadable blocks become zeros (and are counted).
  // Returns the bytes delivered, short only where the source ended or failed
  // for good (then *failed is set, with fatalReason()).
  std::size_t ReadCopy(std::uint64_t pos, void* out, std::size_t n, bool* failed);

  static constexpr std::size_t kChunk = 512u << 10;
  ByteSource& source() { return src_; }
  std::uint64_t blockSize() const { return block_; }
  std::atomic<std::uint64_t>* badCounter() const { return badBlocks_; }

 private:
  struct Window {
    std::uint64_t start = UINT64_MAX;
    std::size_t len = 0;
    std::vector<unsigned char> bytes;
    std::uint64_t used = 0;
  };
  // Reads [pos, pos + n) into out with the block fallback. False when fatal.
  bool ReadBlocks(std::uint64_t pos, unsigned char* out, std::size_t n, std::size_t* got);

  ByteSource& src_;
  std::uint64_t block_;
  std::atomic<std::uint64_t>* badBlocks_;
  std::vector<std::uint64_t>* badAt_ = nullptr;
  std::vector<unsigned char> buf_;
  std::uint64_t bufStart_ = 0;
  std::size_t bufLen_ = 0;
  std::uint64_t countedUpTo_ = 0;  // bad blocks below this were counted
  std::uint64_t countFrom_ = 0, countBelow_ = UINT64_MAX;
  std::uint64_t badRun_ = 0;
  bool zeroed_ = false;
  std::uint64_t badLead_ = 0;
  bool leadOpen_ = false;
  std::string fatal_;
  Window windows_[2];
  std::uint64_t tick_ = 0;
};

// A walker's view of the source on a worker thread: the bytes of a
// ChunkReader's current chunk (read-only while workers run), else its own
// windows read from the source.
class WorkerReader final : public Reader {
 public:
  explicit WorkerReader(const ChunkReader& shared) : shared_(shared) {}
  std::uint64_t size() const override { return shared_.size(); }
  std::size_t read(std::uint64_t pos, void* out, std::size_t n) override;
  const unsigned char* held(std::uint64_t pos, std::size_t* avail) override;
  // Also serves bytes from these readers' buffers (read-only while workers
  // run): chunk i was filled from first + i * ChunkReader::kChunk. Readers
  // holding zeros for unreadable blocks are passed over.
  void UseChunks(const std::vector<const ChunkReader*>* chunks, std::uint64_t first) {
    chunks_ = chunks;
    chunksFirst_ = first;
  }

 private:
  const ChunkReader* ChunkHolding(std::uint64_t at) const;

  const ChunkReader& shared_;
  const std::vector<const ChunkReader*>* chunks_ = nullptr;
  std::uint64_t chunksFirst_ = 0;
  std::vector<unsigned char> window_;
  std::uint64_t start_ = 0;
  std::size_t len_ = 0;
};

}  // namespace carve
