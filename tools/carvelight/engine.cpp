#include "carvelight/engine.h"

#include <algorithm>

#include "carvelight/kinds/walk_text.h"

namespace carve {
namespace {
// Bytes read to match signatures away from the current chunk.
constexpr std::size_t kHead = 1024;
// Candidates a chunk may hold in byte-granular search (memory bound).
constexpr std::size_t kMaxPerChunk = 16384;
// Candidates of a window put in order of cost before they are decided.
constexpr std::size_t kMaxOrdered = 65536;
// Chunks of a full window; two windows are held at a time (memory bound).
constexpr std::size_t kWindowChunks = 24;
// Found files held back behind an open one (memory bound): beyond this the
// oldest is reported as its walker decided.
constexpr std::size_t kMaxPending = 4096;
}  // namespace

namespace {
// Reads straight from a chunk reader's source (a few bytes at a chunk start).
class ChunkSourceReader : public Reader {
 public:
  explicit ChunkSourceReader(ChunkReader& cr) : cr_(cr) {}
  std::uint64_t size() const override { return cr_.size(); }
  std::size_t read(std::uint64_t pos, void* buf, std::size_t n) override {
    int err = 0;
    const long got = cr_.source().ReadAt(buf, n, pos, &err);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }

 private:
  ChunkReader& cr_;
};
}  // namespace

Engine::Engine(const std::vector<const Kind*>& kinds, WalkerPool* pool)
    : index_(kinds), pool_(pool) {
  for (const Kind* k : kinds) {
    if (!k->byContent) continue;
    bool seen = false;
    for (const Kind* o : byContent_) seen = seen || o->walker == k->walker;
    if (!seen) byContent_.push_back(k);
  }
}

bool Engine::TextAt(Reader& r, std::uint64_t x) const {
  if (byContent_.empty() || !OnGrid(x)) return false;
  unsigned char buf[2 * walk::kTextProbe];
  const std::uint64_t from = x - std::min<std::uint64_t>(x - std::min(x, start_), walk::kTextProbe);
  const std::size_t nBefore = static_cast<std::size_t>(x - from);
  const std::size_t got = r.read(from, buf, nBefore + walk::kTextProbe);
  if (got <= nBefore) return false;
  return walk::TextStart(buf + nBefore, got - nBefore, buf, nBefore);
}

bool Engine::OnGrid(std::uint64_t x) const {
  return x % block_ == 0 || (x >= start_ && (x - start_) % block_ == 0);
}

void Engine::CutAt(std::uint64_t s) {
  for (Pending& f : pending_) {
    if (f.open && f.start < s && s - f.start < f.length) {
      f.length = s - f.start;
      f.open = false;
    }
  }
  for (Inside& f : inside_)
    if (!f.confirmed && f.start < s && s < f.end) f.end = s;
}

void Engine::CloseBelow(std::uint64_t x) {
  for (Pending& f : pending_)
    if (f.open && f.start + f.length <= x) f.open = false;
}

bool Engine::Flush(const OnFound& onFound, bool all) {
  while (!pending_.empty() && (all || !pending_.front().open || pending_.size() > kMaxPending)) {
    const Pending f = pending_.front();
    pending_.pop_front();
    if (!onFound(*f.kind, f.start, f.length)) return false;
  }
  return true;
}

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
    return {f.as ? f.as : k, s, std::min<std::uint64_t>(f.length, size - s), f.confirmed};
  }
  // No signature's walker took it: text, where text starts.
  if (!byContent_.empty() && TextAt(r, c)) {
    for (const Kind* k : byContent_) {
      Found f = k->walker(r, c, *k);
      if (f.length == 0) continue;
      return {f.as ? f.as : k, c, std::min<std::uint64_t>(f.length, size - c), f.confirmed};
    }
  }
  return {};
}

void Engine::Decide(ChunkReader& reader, const std::vector<std::uint64_t>& at, bool embedded,
                    std::size_t sideJobs, const std::function<void(std::size_t)>& side) {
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
  const std::size_t n = at.size();
  // Jobs n.. are the side jobs.
  auto any = [&](std::size_t k, unsigned slot) {
    if (k < n) {
      job(k, slot);
    } else {
      side(k - n);
    }
  };
  // A walker's cost grows with the file it follows, and files mostly reach
  // up to the next candidate: the widest gaps go first, so no long walk is
  // left to start last. A side job reads and searches one chunk, costing
  // about as much as a walk over a chunk.
  if (pool_ && pool_->size() > 1 && n + sideJobs > 1 && n <= kMaxOrdered) {
    order_.resize(n);
    for (std::size_t i = 0; i < n; ++i) order_[i] = i;
    auto gap = [&](std::size_t i) { return i + 1 < n ? at[i + 1] - at[i] : UINT64_MAX; };
    std::sort(order_.begin(), order_.end(),
              [&](std::size_t a, std::size_t b) { return gap(a) > gap(b); });
    auto cut = std::partition_point(order_.begin(), order_.end(),
                                    [&](std::size_t i) { return gap(i) > ChunkReader::kChunk; });
    std::vector<std::size_t> sides(sideJobs);
    for (std::size_t j = 0; j < sideJobs; ++j) sides[j] = n + j;
    order_.insert(cut, sides.begin(), sides.end());
    RunAll(order_.size(), [&](std::size_t k, unsigned slot) { any(order_[k], slot); });
    return;
  }
  // Unordered: the side jobs first, as they are long next to most walks.
  RunAll(n + sideJobs,
         [&](std::size_t k, unsigned slot) { any(k < sideJobs ? n + k : k - sideJobs, slot); });
}

void Engine::RunAll(std::size_t count, const std::function<void(std::size_t, unsigned)>& job) {
  if (pool_ && count > 1) {
    pool_->Run(count, job);
  } else {
    for (std::size_t i = 0; i < count; ++i) job(i, 0);
  }
}

std::uint64_t Engine::GridNext(std::uint64_t x) const {
  const std::uint64_t b = block_;
  std::uint64_t a = (x + b - 1) / b * b;
  if (gridOffset_ == 0) return a;
  std::uint64_t c = x <= start_ ? start_ : start_ + (x - start_ + b - 1) / b * b;
  return std::min(a, c);
}

std::uint64_t Engine::Next(std::uint64_t x) const {
  return embedded_ ? x : GridNext(x);
}

void Engine::Prepare(Window& w, ChunkReader& reader, std::uint64_t first, std::uint64_t end) {
  w.first = first;
  w.end = end;
  w.chunks =
      static_cast<std::size_t>((end - first + ChunkReader::kChunk - 1) / ChunkReader::kChunk);
  while (w.slots.size() < w.chunks) {
    auto s = std::make_unique<Slot>();
    s->reader = std::make_unique<ChunkReader>(reader.source(), reader.blockSize(), nullptr);
    s->reader->NoteBadBlocks(&s->bad);
    w.slots.push_back(std::move(s));
  }
  w.ready = false;
}

void Engine::Gather(Window& w, std::size_t i, std::uint64_t from, std::uint64_t countBelow) {
  Slot& s = *w.slots[i];
  Gathered& g = s.g;
  g.at.clear();
  g.fatal = false;
  const std::uint64_t q1 = std::min<std::uint64_t>(w.first + (i + 1) * ChunkReader::kChunk, w.end);
  ChunkReader& cr = *s.reader;
  g.stop = q1;
  s.bad.clear();
  cr.Drop();
  if (cr.Fill(from, q1 + reach_, from, countBelow) == ChunkReader::Status::Fatal) {
    g.fatal = true;
    g.reason = cr.fatalReason();
    return;
  }
  const unsigned char* base = cr.data();
  const std::uint64_t bufStart = cr.bufStart();
  const std::uint64_t bufEnd = cr.bufEnd();
  // Pathological bytes (a signature repeated end to end) would make the
  // lists huge: a chunk stops early and the window ends there.
  // Text starts: the bytes before q are in the chunk, except at its start.
  auto text = [&](std::uint64_t q) {
    // Most blocks fail on their first bytes.
    if (byContent_.empty() || !walk::MayStartText(base + (q - bufStart), bufEnd - q)) return false;
    if (q - bufStart < walk::kTextProbe && q > start_) {
      ChunkSourceReader r(cr);
      return TextAt(r, q);
    }
    const std::size_t nBefore =
        static_cast<std::size_t>(std::min<std::uint64_t>(q - bufStart, walk::kTextProbe));
    return walk::TextStart(base + (q - bufStart), bufEnd - q, base + (q - bufStart) - nBefore,
                           nBefore);
  };
  if (embedded_) {
    g.stop = index_.Candidates(base, bufStart, bufEnd, from, q1, &g.at, kMaxPerChunk);
    if (!byContent_.empty()) {
      // Text starts on the block grid, merged in.
      const std::size_t had = g.at.size();
      for (std::uint64_t q = GridNext(from); q < g.stop; q = GridNext(q + 1))
        if (text(q)) g.at.push_back(q);
      std::inplace_merge(g.at.begin(), g.at.begin() + static_cast<std::ptrdiff_t>(had), g.at.end());
      g.at.erase(std::unique(g.at.begin(), g.at.end()), g.at.end());
    }
  } else {
    for (std::uint64_t q = Next(from); q < q1; q = Next(q + 1))
      if (index_.MayMatch(base + (q - bufStart), bufEnd - q) || text(q)) g.at.push_back(q);
  }
}

Engine::Result Engine::Scan(ChunkReader& reader, const ScanRange& range, const OnFound& onFound,
                            std::atomic<std::uint64_t>* reached, const std::atomic<bool>* stop) {
  readers_.clear();  // bound to the reader of the last scan
  for (Window& w : windows_) w = Window{};
  fatalReason_.clear();
  badRun_ = 0;
  runEnd_ = range.start;
  inside_.clear();
  pending_.clear();
  const std::uint64_t start = range.start;
  const std::uint64_t end = std::min(range.end, reader.size());
  const std::uint64_t b = std::max<std::uint64_t>(range.blockSize, 1);
  const bool embedded = range.embedded;
  start_ = start;
  block_ = b;
  gridOffset_ = start % b;
  embedded_ = embedded;
  reach_ = std::max<std::uint64_t>(index_.reach(), 16);
  auto report = [&](std::uint64_t at) {
    if (reached) reached->store(std::min(at, range.end) - start, std::memory_order_relaxed);
  };
  std::atomic<std::uint64_t>* badCount = reader.badCounter();
  // The unreadable blocks of [from, below) met by the window: those outside
  // the files it took.
  auto note = [&](const Slot& s, std::uint64_t from, std::uint64_t below) {
    for (std::uint64_t x : s.bad)
      if (x >= from && x < below) pendingBad_.push_back(x);
  };
  auto count = [&](std::uint64_t below) {
    std::uint64_t n = 0;
    for (std::uint64_t x : pendingBad_) {
      if (x >= below) continue;
      bool inside = false;
      for (const auto& [s, e] : taken_) inside = inside || (x >= s && x < e);
      n += !inside;
    }
    pendingBad_.clear();
    if (badCount && n) badCount->fetch_add(n);
  };
  constexpr std::uint64_t kChunk = ChunkReader::kChunk;
  auto chunkEnd = [](const Window& w, std::size_t i) {
    return std::min<std::uint64_t>(w.first + (i + 1) * kChunk, w.end);
  };
  // Windows start small, so the workers get going at once, and grow.
  const std::size_t workers = pool_ ? pool_->size() : 1;
  span_ = std::clamp<std::size_t>(workers, 2, kWindowChunks);
  auto windowFrom = [&](std::uint64_t from) {
    const std::uint64_t e = std::min<std::uint64_t>(from + span_ * kChunk, end);
    span_ = std::min(span_ * 2, kWindowChunks);
    return e;
  };

  // Candidates are gathered over a window of chunks, decided side by side
  // while the next window is read and searched, then taken in order
  // (skipping those inside a found file).
  Window* cur = &windows_[0];
  Window* ahead = &windows_[1];
  std::uint64_t pos = start;
  std::uint64_t p = Next(start);
  // Files held back are reported before the scan ends, however it ends.
  auto stopped = [&] {
    Flush(onFound, true);
    return Result::Stopped;
  };
  while (pos < end) {
    if (stop && stop->load(std::memory_order_relaxed)) return stopped();
    if (index_.empty()) {  // nothing to look for
      pos = std::min<std::uint64_t>(pos + kWindowChunks * kChunk, end);
      report(pos);
      continue;
    }
    // A window read ahead that the scan does not resume in is dropped.
    if (cur->ready && (p < cur->first || p >= cur->end)) cur->ready = false;
    if (!cur->ready) {
      Prepare(*cur, reader, p, windowFrom(p));
      RunAll(cur->chunks, [&](std::size_t i, unsigned) {
        Gather(*cur, i, cur->first + i * kChunk, chunkEnd(*cur, i));
      });
      cur->ready = true;
    }
    const std::uint64_t first = p;
    std::uint64_t windowEnd = cur->end;
    const std::size_t i0 = static_cast<std::size_t>((first - cur->first) / kChunk);
    if (first > cur->first + i0 * kChunk) {
      // The scan resumes inside this chunk (past a found file): a chunk
      // holding unreadable blocks is read again from there, so that none
      // before it counts; otherwise only its earlier candidates go.
      Slot& s = *cur->slots[i0];
      if (s.g.fatal || !s.reader->clean()) {
        Gather(*cur, i0, first, chunkEnd(*cur, i0));
      } else {
        s.g.at.erase(s.g.at.begin(), std::lower_bound(s.g.at.begin(), s.g.at.end(), first));
      }
    }
    candidates_.clear();
    pendingBad_.clear();
    taken_.clear();
    if (first > runEnd_ + b) badRun_ = 0;  // a run does not go on over bytes skipped
    bool fatal = false;
    std::uint64_t fatalAt = windowEnd;
    for (std::size_t i = i0; i < cur->chunks; ++i) {
      Slot& s = *cur->slots[i];
      const std::uint64_t c0 = i == i0 ? first : cur->first + i * kChunk;
      const std::uint64_t c1 = chunkEnd(*cur, i);
      if (s.g.fatal) {
        note(s, c0, c1);
        fatal = true;
        fatalReason_ = s.g.reason;
        fatalAt = c0;
        break;
      }
      // A chunk whose search stopped early counts only what lies before
      // that point: the next window starts there.
      note(s, c0, std::min(c1, s.g.stop));
      // Runs of unreadable blocks go on from chunk to chunk.
      const ChunkReader& cr = *s.reader;
      badRun_ += cr.badLead();
      if (!cr.allBad()) {
        if (badRun_ < ChunkReader::kMaxBadRun) badRun_ = cr.badTail();
      }
      if (badRun_ >= ChunkReader::kMaxBadRun) {
        fatal = true;
        fatalReason_ = "too many unreadable blocks in a row";
        fatalAt = c0;
        break;
      }
      runEnd_ = c1;
      candidates_.insert(candidates_.end(), s.g.at.begin(), s.g.at.end());
      if (s.g.stop < c1) {
        // Dense candidates: the next windows start small again, so that
        // little is read past where their search stops.
        windowEnd = s.g.stop;
        span_ = 1;
        break;
      }
      if (candidates_.size() >= kMaxOrdered && i + 1 < cur->chunks) {
        // Enough for one window (memory bound); the next is as large as
        // this one turned out.
        windowEnd = c1;
        span_ = std::max<std::size_t>(1, (i - i0 + 1) / 2);
        break;
      }
    }
    held_.clear();
    for (std::size_t i = 0; i < cur->chunks; ++i) held_.push_back(cur->slots[i]->reader.get());
    heldFirst_ = cur->first;
    // The next window, from where the scan goes on unless a file found here
    // reaches past this window.
    ahead->ready = false;
    std::size_t sideJobs = 0;
    const std::uint64_t next = Next(windowEnd);
    if (!fatal && next < end) {
      Prepare(*ahead, reader, next, windowFrom(next));
      sideJobs = ahead->chunks;
    }
    Decide(reader, candidates_, embedded, sideJobs, [&](std::size_t i) {
      Gather(*ahead, i, ahead->first + i * kChunk, chunkEnd(*ahead, i));
    });
    if (sideJobs) ahead->ready = true;
    if (stop && stop->load(std::memory_order_relaxed)) {
      count(UINT64_MAX);
      held_.clear();
      return stopped();
    }
    // Only a file whose end is confirmed hides the starts inside it; one
    // that is not ends at the next file starting inside it on the grid.
    std::uint64_t skipTo = 0;
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
      const std::uint64_t c = candidates_[i];
      if (c < skipTo) continue;
      CloseBelow(c);
      if (deferred_[i]) {
        // Not the walker of a file of that kind this candidate lies in
        // (where that file's end is not confirmed, only off the grid).
        std::erase_if(inside_, [&](const Inside& f) { return f.end <= c; });
        skipWalkers_.clear();
        for (const Inside& f : inside_)
          if (f.start < c && (f.confirmed || !OnGrid(c))) skipWalkers_.push_back(f.walker);
        bool again = false;
        decided_[i] = DecideOne(reader, c, 0, false, skipWalkers_, &again);
      }
      const Decided& d = decided_[i];
      if (!d.kind) continue;
      if (OnGrid(d.start)) CutAt(d.start);
      pending_.push_back({d.kind, d.start, d.length, !d.confirmed});
      if (!Flush(onFound, false)) {
        count(c);
        report(c);
        held_.clear();
        return Result::Aborted;
      }
      if (!embedded && d.confirmed) {
        skipTo = std::max(skipTo, d.start + d.length);
        if (!pendingBad_.empty()) taken_.emplace_back(d.start, d.start + d.length);
      }
      if (embedded && d.kind->partsRepeatSignature)
        inside_.push_back({d.kind->walker, d.start, d.start + d.length, d.confirmed});
    }
    held_.clear();
    count(UINT64_MAX);
    if (fatal) {
      Flush(onFound, true);
      report(std::max(pos, fatalAt));
      return Result::Fatal;
    }
    p = Next(std::max(windowEnd, skipTo));
    CloseBelow(p);
    if (!Flush(onFound, false)) {
      report(p);
      return Result::Aborted;
    }
    pos = std::min(std::max(windowEnd, p), end);
    report(pos);
    cur->ready = false;
    std::swap(cur, ahead);
  }
  if (!Flush(onFound, true)) return Result::Aborted;
  report(end);
  return Result::Done;
}

}  // namespace carve
