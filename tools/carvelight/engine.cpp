#include "carvelight/engine.h"

#include <algorithm>

namespace carve {
namespace {
// Bytes read to match signatures away from the current chunk.
constexpr std::size_t kHead = 1024;
// Candidates a chunk may hold in byte-granular search (memory bound).
constexpr std::size_t kMaxPerChunk = 16384;
// Candidates of a window put in order of cost before they are decided.
constexpr std::size_t kMaxOrdered = 65536;
}  // namespace

Engine::Decided Engine::DecideOne(ChunkReader& reader, std::uint64_t c, unsigned slot,
                                  bool deferChained, const std::vector<Walker>& skip,
                                  bool* deferred) {
  std::vector<const Kind*>& m = matches_[slot];
  Reader& r = *readers_[slot];
  const std::uint64_t size = reader.size();
  if (c >= reader.bufStart() && c < reader.bufEnd()) {
    index_.Match(reader.data() + (c - reader.bufStart()), reader.bufEnd() - c, &m);
  } else {
    thread_local std::vector<unsigned char> head;
    head.resize(std::max<std::size_t>(index_.reach(), kHead));
    std::size_t got = r.read(c, head.data(), std::min<std::uint64_t>(head.size(), size - c));
    index_.Match(head.data(), got, &m);
  }
  if (deferChained) {
    for (const Kind* k : m)
      if (k->partsRepeatSignature) return *deferred = true, Decided{};
  }
  for (const Kind* k : m) {
    if (std::find(skip.begin(), skip.end(), k->walker) != skip.end()) continue;
    Found f = k->walker(r, c, *k);
    if (f.length == 0 || f.back > c) continue;
    const std::uint64_t s = c - f.back;
    return {f.as ? f.as : k, s, std::min<std::uint64_t>(f.length, size - s)};
  }
  return {};
}

void Engine::Decide(ChunkReader& reader, const std::vector<std::uint64_t>& at, bool embedded) {
  const unsigned slots = pool_ ? pool_->size() : 1;
  if (matches_.size() < slots) matches_.resize(slots);
  if (readers_.size() < slots) {
    readers_.clear();
    for (unsigned i = 0; i < slots; ++i) readers_.push_back(std::make_unique<WorkerReader>(reader));
  }
  for (auto& r : readers_) r->UseChunks(&held_, heldFirst_);
  decided_.assign(at.size(), Decided{});
  deferred_.assign(at.size(), 0);
  static const std::vector<Walker> none;
  // In the search for embedded files, candidates of walkers whose files
  // repeat their signature inside are decided later, in order, once it is
  // known whether they lie inside such a file.
  auto job = [&](std::size_t i, unsigned slot) {
    bool deferred = false;
    decided_[i] = DecideOne(reader, at[i], slot, embedded, none, &deferred);
    deferred_[i] = deferred;
  };
  // A walker's cost grows with the file it follows, and files mostly reach
  // up to the next candidate: the widest gaps go first, so no long walk is
  // left to start last.
  if (pool_ && pool_->size() > 1 && at.size() > 1 && at.size() <= kMaxOrdered) {
    order_.resize(at.size());
    for (std::size_t i = 0; i < at.size(); ++i) order_[i] = i;
    auto gap = [&](std::size_t i) { return i + 1 < at.size() ? at[i + 1] - at[i] : UINT64_MAX; };
    std::sort(order_.begin(), order_.end(),
              [&](std::size_t a, std::size_t b) { return gap(a) > gap(b); });
    RunAll(at.size(), [&](std::size_t k, unsigned slot) { job(order_[k], slot); });
    return;
  }
  RunAll(at.size(), job);
}

void Engine::RunAll(std::size_t count, const std::function<void(std::size_t, unsigned)>& job) {
  if (pool_ && count > 1) {
    pool_->Run(count, job);
  } else {
    for (std::size_t i = 0; i < count; ++i) job(i, 0);
  }
}

Engine::Result Engine::Scan(ChunkReader& reader, const ScanRange& range, const OnFound& onFound,
                            std::atomic<std::uint64_t>* reached, const std::atomic<bool>* stop) {
  readers_.clear();  // bound to the reader of the last scan
  gatherers_.clear();
  fatalReason_.clear();
  badRun_ = 0;
  runEnd_ = range.start;
  inside_.clear();
  const std::uint64_t start = range.start;
  const std::uint64_t end = std::min(range.end, reader.size());
  const std::uint64_t b = std::max<std::uint64_t>(range.blockSize, 1);
  const std::uint64_t r = start % b;
  const bool embedded = range.embedded;
  // Candidate positions: block starts counted from byte 0 and from the
  // range's start, or every byte.
  auto next = [&](std::uint64_t x) -> std::uint64_t {
    if (embedded) return x;
    std::uint64_t a = (x + b - 1) / b * b;
    if (r == 0) return a;
    std::uint64_t c = x <= start ? start : start + (x - start + b - 1) / b * b;
    return std::min(a, c);
  };
  const std::uint64_t reach = std::max<std::uint64_t>(index_.reach(), 16);
  auto report = [&](std::uint64_t at) {
    if (reached) reached->store(std::min(at, range.end) - start, std::memory_order_relaxed);
  };

  // Candidates are gathered over a window of chunks, decided side by side,
  // then taken in order (skipping those inside a found file).
  constexpr std::uint64_t kWindow = 32 * ChunkReader::kChunk;
  std::uint64_t pos = start;
  std::uint64_t p = next(start);
  while (pos < end) {
    if (stop && stop->load(std::memory_order_relaxed)) return Result::Stopped;
    std::uint64_t windowEnd = std::min<std::uint64_t>(pos + kWindow, end);
    if (p >= windowEnd || index_.empty()) {  // inside a found file, or nothing to look for
      pos = index_.empty() ? windowEnd : std::min(p, end);
      report(pos);
      continue;
    }
    // Chunks of the window are read and searched side by side; each chunk
    // has its own reader, so the walkers find the window's bytes there.
    const std::size_t chunks =
        static_cast<std::size_t>((windowEnd - p + ChunkReader::kChunk - 1) / ChunkReader::kChunk);
    while (gatherers_.size() < chunks)
      gatherers_.push_back(
          std::make_unique<ChunkReader>(reader.source(), reader.blockSize(), reader.badCounter()));
    gathered_.resize(chunks);
    const std::uint64_t first = p;
    RunAll(chunks, [&](std::size_t i, unsigned) {
      Gathered& g = gathered_[i];
      g.at.clear();
      g.fatal = false;
      const std::uint64_t q0 = first + i * ChunkReader::kChunk;
      const std::uint64_t q1 = std::min<std::uint64_t>(q0 + ChunkReader::kChunk, windowEnd);
      ChunkReader& cr = *gatherers_[i];
      g.stop = q1;
      if (cr.Fill(q0, q1 + reach, q0, q1) == ChunkReader::Status::Fatal) {
        g.fatal = true;
        g.reason = cr.fatalReason();
        return;
      }
      const unsigned char* base = cr.data();
      const std::uint64_t bufStart = cr.bufStart();
      const std::uint64_t bufEnd = cr.bufEnd();
      // Pathological bytes (a signature repeated end to end) would make the
      // lists huge: a chunk stops early and the window ends there.
      if (embedded) {
        g.stop = index_.Candidates(base, bufStart, bufEnd, q0, q1, &g.at, kMaxPerChunk);
      } else {
        for (std::uint64_t q = next(q0); q < q1; q = next(q + 1))
          if (index_.MayMatch(base + (q - bufStart), bufEnd - q)) g.at.push_back(q);
      }
    });
    candidates_.clear();
    if (first > runEnd_ + b) badRun_ = 0;  // a run does not go on over bytes skipped
    bool fatal = false;
    std::uint64_t fatalAt = windowEnd;
    for (std::size_t i = 0; i < chunks; ++i) {
      if (gathered_[i].fatal) {
        fatal = true;
        fatalReason_ = gathered_[i].reason;
        fatalAt = first + i * ChunkReader::kChunk;
        break;
      }
      // Runs of unreadable blocks go on from chunk to chunk.
      const ChunkReader& cr = *gatherers_[i];
      badRun_ += cr.badLead();
      if (!cr.allBad()) {
        if (badRun_ < ChunkReader::kMaxBadRun) badRun_ = cr.badTail();
      }
      if (badRun_ >= ChunkReader::kMaxBadRun) {
        fatal = true;
        fatalReason_ = "too many unreadable blocks in a row";
        fatalAt = first + i * ChunkReader::kChunk;
        break;
      }
      runEnd_ = std::min<std::uint64_t>(first + (i + 1) * ChunkReader::kChunk, windowEnd);
      candidates_.insert(candidates_.end(), gathered_[i].at.begin(), gathered_[i].at.end());
      if (gathered_[i].stop <
          std::min<std::uint64_t>(first + (i + 1) * ChunkReader::kChunk, windowEnd)) {
        windowEnd = gathered_[i].stop;
        break;
      }
    }
    held_.clear();
    for (std::size_t i = 0; i < chunks; ++i) held_.push_back(gatherers_[i].get());
    heldFirst_ = first;
    Decide(reader, candidates_, embedded);
    if (stop && stop->load(std::memory_order_relaxed)) return held_.clear(), Result::Stopped;
    std::uint64_t skipTo = 0;
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
      const std::uint64_t c = candidates_[i];
      if (c < skipTo) continue;
      if (deferred_[i]) {
        // Not the walker of a file of that kind this candidate lies in.
        std::erase_if(inside_, [&](const Inside& f) { return f.end <= c; });
        skipWalkers_.clear();
        for (const Inside& f : inside_)
          if (f.start < c) skipWalkers_.push_back(f.walker);
        bool again = false;
        decided_[i] = DecideOne(reader, c, 0, false, skipWalkers_, &again);
      }
      const Decided& d = decided_[i];
      if (!d.kind) continue;
      if (!onFound(*d.kind, d.start, d.length)) {
        report(c);
        held_.clear();
        return Result::Aborted;
      }
      if (!embedded) skipTo = std::max(skipTo, d.start + d.length);
      if (embedded && d.kind->partsRepeatSignature)
        inside_.push_back({d.kind->walker, d.start, d.start + d.length});
    }
    held_.clear();
    if (fatal) {
      report(std::max(pos, fatalAt));
      return Result::Fatal;
    }
    p = next(std::max(windowEnd, skipTo));
    pos = std::min(std::max(windowEnd, p), end);
    report(pos);
  }
  report(end);
  return Result::Done;
}

}  // namespace carve
