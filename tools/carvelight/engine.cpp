#include "carvelight/engine.h"

#include <algorithm>

namespace carve {

Engine::Result Engine::Scan(ChunkReader& reader, const ScanRange& range, const OnFound& onFound,
                            std::atomic<std::uint64_t>* reached, const std::atomic<bool>* stop) {
  const std::uint64_t start = range.start;
  const std::uint64_t end = std::min(range.end, reader.size());
  const std::uint64_t b = std::max<std::uint64_t>(range.blockSize, 1);
  const std::uint64_t r = start % b;
  const bool embedded = range.embedded;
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

  std::uint64_t pos = start;
  std::uint64_t p = next(start);
  while (pos < end) {
    if (stop && stop->load(std::memory_order_relaxed)) return Result::Stopped;
    const std::uint64_t chunkEnd = std::min<std::uint64_t>(pos + ChunkReader::kChunk, end);
    if (p >= chunkEnd) {  // skipped past this chunk inside a found file
      pos = std::min(p, end);
      report(pos);
      continue;
    }
    if (index_.empty()) {
      pos = chunkEnd;
      report(pos);
      continue;
    }
    if (reader.Fill(p, chunkEnd + reach) == ChunkReader::Status::Fatal) {
      report(std::max(pos, std::min(reader.bufEnd(), end)));
      return Result::Fatal;
    }
    const unsigned char* base = reader.data();
    const std::uint64_t bufStart = reader.bufStart();
    const std::uint64_t bufEnd = reader.bufEnd();
    if (embedded) {
      // Every byte: gather the candidates of the chunk in one pass.
      index_.Candidates(base, bufStart, bufEnd, p, chunkEnd, &candidates_);
      for (std::uint64_t c : candidates_) {
        index_.Match(base + (c - bufStart), bufEnd - c, &matches_);
        for (const Kind* k : matches_) {
          Found f = k->walker(reader, c, *k);
          if (f.length == 0) continue;
          std::uint64_t len = std::min<std::uint64_t>(f.length, reader.size() - c);
          if (!onFound(f.as ? *f.as : *k, c, len)) {
            report(c);
            return Result::Aborted;
          }
          break;
        }
        if (stop && stop->load(std::memory_order_relaxed)) return Result::Stopped;
      }
      p = chunkEnd;
    }
    while (p < chunkEnd) {
      const unsigned char* q = base + (p - bufStart);
      if (!index_.MayMatch(q, bufEnd - p)) {
        p = next(p + 1);
        continue;
      }
      index_.Match(q, bufEnd - p, &matches_);
      std::uint64_t skipTo = 0;
      for (const Kind* k : matches_) {
        Found f = k->walker(reader, p, *k);
        if (f.length == 0) continue;
        std::uint64_t len = std::min<std::uint64_t>(f.length, reader.size() - p);
        const Kind& as = f.as ? *f.as : *k;
        if (!onFound(as, p, len)) {
          report(p);
          return Result::Aborted;
        }
        if (!embedded) skipTo = p + len;
        break;
      }
      p = next(std::max(p + 1, skipTo));
      if (stop && stop->load(std::memory_order_relaxed)) return Result::Stopped;
    }
    pos = std::min(std::max(chunkEnd, p), end);
    report(pos);
  }
  report(end);
  return Result::Done;
}

}  // namespace carve
