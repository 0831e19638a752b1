#pragma once
// The carving loop: walks a byte range of a source in chunks, checks format
// signatures at candidate positions and lets each kind's walker decide the
// file's length.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "carvelight/chunk_reader.h"
#include "carvelight/signature_index.h"
#include "carvelight/walker_pool.h"

namespace carve {

struct ScanRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;          // exclusive, within the source
  std::uint64_t blockSize = 512;  // candidates at block starts from 0 and from `start`
  bool embedded = false;          // every byte, and inside found files too
};

class Engine {
 public:
  // pool: runs the walkers of a chunk's candidates side by side (optional).
  explicit Engine(const std::vector<const Kind*>& kinds, WalkerPool* pool = nullptr);

  enum class Result { Done, Fatal, Stopped, Aborted };
  // Returns false to abandon the range.
  using OnFound = std::function<bool(const Kind& kind, std::uint64_t pos, std::uint64_t length)>;

  // *reached: bytes of the range covered so far (updated as it goes).
  Result Scan(ChunkReader& reader, const ScanRange& range, const OnFound& onFound,
              std::atomic<std::uint64_t>* reached, const std::atomic<bool>* stop);
  // Why the last scan ended Fatal.
  const std::string& fatalReason() const { return fatalReason_; }

 private:
  struct Window;
  // Decides every candidate of a window (in parallel when there is a pool);
  // `side` jobs (reading the next window) run in the same batch.
  // embedded: candidates of walkers whose files repeat their signature are
  // left for later (deferred_).
  void Decide(ChunkReader& reader, const std::vector<std::uint64_t>& at, bool embedded,
              std::size_t sideJobs, const std::function<void(std::size_t)>& side);
  struct Decided;
  // The first kind matching at c whose walker accepts, leaving out the
  // walkers in `skip`; with deferChained, nothing when one of the kinds'
  // files repeat their signature (*deferred set).
  Decided DecideOne(ChunkReader& reader, std::uint64_t c, unsigned slot, bool deferChained,
                    const std::vector<Walker>& skip, bool* deferred);
  void RunAll(std::size_t count, const std::function<void(std::size_t, unsigned)>& job);
  // Candidate positions from x on: block starts counted from byte 0 and from
  // the range's start, or every byte.
  std::uint64_t Next(std::uint64_t x) const;
  // Block starts from x on, whatever the kind of scan.
  std::uint64_t GridNext(std::uint64_t x) const;
  // Sets up w for [first, end) in chunks of ChunkReader::kChunk.
  void Prepare(Window& w, ChunkReader& reader, std::uint64_t first, std::uint64_t end);
  // Reads chunk i of w from `from` (its grid start or later) and lists its
  // candidates; unreadable blocks starting in [from, countBelow) are counted
  // in the chunk's own counter.
  void Gather(Window& w, std::size_t i, std::uint64_t from, std::uint64_t countBelow);

  // True when a text file may start at x (on the block grid, after bytes
  // that are not all text).
  bool TextAt(Reader& r, std::uint64_t x) const;

  SignatureIndex index_;
  WalkerPool* pool_;
  // Kinds found by content (one per walker), tried where text starts.
  std::vector<const Kind*> byContent_;
  std::vector<std::uint64_t> candidates_, scratch_;
  // Per candidate: the kind found, where its file starts (before the
  // candidate for kinds found by a trailer) and its length from there.
  struct Decided {
    const Kind* kind = nullptr;
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    bool confirmed = false;
  };
  std::vector<Decided> decided_;
  std::vector<char> deferred_;
  // Files found so far whose parts repeat their signature, still open.
  struct Inside {
    Walker walker;
    std::uint64_t start, end;
    bool confirmed;
  };
  std::vector<Inside> inside_;
  std::vector<Walker> skipWalkers_;
  std::vector<std::unique_ptr<WorkerReader>> readers_;
  // The chunks of the window being decided, for the walkers' reads.
  std::vector<const ChunkReader*> held_;
  std::uint64_t heldFirst_ = 0;
  std::vector<std::size_t> order_;  // jobs of a batch, costliest first
  std::uint64_t badRun_ = 0;        // unreadable blocks in a row up to runEnd_
  std::uint64_t runEnd_ = 0;
  struct Gathered {
    std::vector<std::uint64_t> at;
    std::uint64_t stop = 0;  // end of the span searched
    bool fatal = false;
    std::string reason;
  };
  // One chunk of a window. Where its unreadable blocks start is noted, and
  // they are counted once the window is decided: blocks inside files found
  // by the block-aligned scan are skipped over, not met, whichever window
  // read them.
  struct Slot {
    std::unique_ptr<ChunkReader> reader;
    std::vector<std::uint64_t> bad;
    Gathered g;
  };
  // Chunks of [first, end): chunk i was read from first + i * kChunk (the
  // one the scan resumes in maybe again from there).
  struct Window {
    std::vector<std::unique_ptr<Slot>> slots;
    std::uint64_t first = 0, end = 0;
    std::size_t chunks = 0;
    bool ready = false;
  };
  // The window being decided and the one read meanwhile.
  Window windows_[2];
  std::size_t span_ = 0;  // chunks of the next window
  // Unreadable blocks of the window being decided, and the files taken from
  // it, to count the blocks outside them.
  std::vector<std::uint64_t> pendingBad_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> taken_;
  std::string fatalReason_;
  // Found files not reported yet, in the order found. One whose end its
  // structure did not confirm is open until a file starts inside it on the
  // block grid (it then ends there) or every start before its end has been
  // decided; the files after it wait, so that the order stays.
  struct Pending {
    const Kind* kind;
    std::uint64_t start, length;
    bool open;
  };
  std::deque<Pending> pending_;
  // Ends the open files that a file starting at s lies in, at s.
  void CutAt(std::uint64_t s);
  // Closes the open files ending at or before x.
  void CloseBelow(std::uint64_t x);
  // Reports the files from the front up to the first still open (all when
  // `all`); false when onFound asked to stop.
  bool Flush(const OnFound& onFound, bool all);
  bool OnGrid(std::uint64_t x) const;
  std::vector<std::vector<const Kind*>> matches_;
  // The current range's parameters.
  std::uint64_t start_ = 0, block_ = 512, gridOffset_ = 0, reach_ = 16;
  bool embedded_ = false;
};

}  // namespace carve
