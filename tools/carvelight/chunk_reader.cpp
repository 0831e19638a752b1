/*
 * Reads a source that may have unreadable blocks. Fill loads one span into the main buffer through
 * ReadBlocks, which puts zeros in place of bad blocks and counts them. Reads at other positions
 * use that buffer when they can, and otherwise small windows loaded by ReadDirect, which stops at
 * a bad block instead. WorkerReader adds a window of its own on top of the shared reader's buffer
 * and those of other chunks.
 */
#include "carvelight/chunk_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace carve {
namespace {

constexpr std::size_t kWindow = 1u << 20;
constexpr std::uint64_t kAlign = 4096;

bool Vanished(int err) {
  return err == ENODEV || err == ENXIO || err == ENOMEDIUM;
}

}  // namespace

// block_ is used as a divisor, so the clamp also matters for a blockSize of 0, which becomes 512.
ChunkReader::ChunkReader(ByteSource& src, std::uint64_t blockSize,
                         std::atomic<std::uint64_t>* badBlocks)
    : src_(src),
      block_(std::clamp<std::uint64_t>(blockSize, 512, 1u << 20)),
      badBlocks_(badBlocks) {}

// False means a fatal condition, with the reason in fatal_. True with *got below n means the
// source ended. *got covers the bytes read and the zeroed blocks passed over.
bool ChunkReader::ReadBlocks(std::uint64_t pos, unsigned char* out, std::size_t n,
                             std::size_t* got) {
  std::size_t done = 0;
  while (done < n) {
    int err = 0;
    long r = src_.ReadAt(out + done, n - done, pos + done, &err);
    if (r > 0) {
      done += static_cast<std::size_t>(r);
      badRun_ = 0;
      leadOpen_ = false;
      continue;
    }
    if (r == 0) break;  // end of source
    if (Vanished(err)) {
      fatal_ = std::string("the source is gone: ") + std::strerror(err);
      *got = done;
      return false;
    }
    // Fall back to one block at a time: retry once, then skip it.
    std::uint64_t at = pos + done;
    // With 4096-byte blocks, a failure at 5000 tries only up to 8192, at most 3192 bytes.
    std::uint64_t blockEnd = (at / block_ + 1) * block_;
    std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(blockEnd - at, n - done));
    long r2 = src_.ReadAt(out + done, len, at, &err);
    if (r2 < 0) r2 = src_.ReadAt(out + done, len, at, &err);
    if (r2 > 0) {
      done += static_cast<std::size_t>(r2);
      badRun_ = 0;
      leadOpen_ = false;
      continue;
    }
    if (r2 == 0) break;
    if (Vanished(err)) {
      fatal_ = std::string("the source is gone: ") + std::strerror(err);
      *got = done;
      return false;
    }
    // Zeros hold the block's place so that the bytes after it keep their offsets; zeroed_ records
    // that some bytes are not real data.
    std::memset(out + done, 0, len);
    zeroed_ = true;
    const std::uint64_t blockStart = at - at % block_;
    // A block counts only when its start lies in the count range, and countedUpTo_ keeps a second
    // pass over the same bytes from counting it again.
    if (at >= countedUpTo_ && blockStart >= countFrom_ && blockStart < countBelow_) {
      if (badBlocks_) badBlocks_->fetch_add(1);
      if (badAt_) badAt_->push_back(blockStart);
      countedUpTo_ = at + len;
    }
    if (leadOpen_) ++badLead_;
    if (++badRun_ >= kMaxBadRun) {
      fatal_ = "too many unreadable blocks in a row";
      *got = done;
      return false;
    }
    done += len;
  }
  *got = done;
  return true;
}

// Loads [pos, end) into the buffer, starting at the 4096-byte boundary at or below pos. The count
// range is kept for ReadBlocks and stays in force until the next Fill.
ChunkReader::Status ChunkReader::Fill(std::uint64_t pos, std::uint64_t end, std::uint64_t countFrom,
                                      std::uint64_t countBelow) {
  countFrom_ = countFrom;
  countBelow_ = countBelow;
  const std::uint64_t size = src_.Size();
  end = std::min(end, size);
  if (pos >= end) {
    bufStart_ = pos;
    bufLen_ = 0;
    return Status::Ok;
  }
  // Keep the bytes already held when the new span overlaps the old one.
  std::uint64_t start = pos - pos % kAlign;
  std::size_t keep = 0;
  // If the buffer holds [0, 12288) and the new span is [8192, 20480), 4096 bytes are kept and
  // reading resumes at 12288.
  if (bufLen_ && start >= bufStart_ && start < bufStart_ + bufLen_) {
    keep = static_cast<std::size_t>(bufStart_ + bufLen_ - start);
    if (keep > end - start) keep = static_cast<std::size_t>(end - start);
  }
  std::size_t want = static_cast<std::size_t>(end - start);
  if (buf_.size() < want) buf_.resize(want);
  if (keep) std::memmove(buf_.data(), buf_.data() + (start - bufStart_), keep);
  // Kept bytes may include zeroed blocks, so the flag is cleared only when nothing is kept.
  if (!keep) zeroed_ = false;
  badRun_ = 0;
  badLead_ = 0;
  leadOpen_ = true;
  std::size_t got = 0;
  bool ok = ReadBlocks(start + keep, buf_.data() + keep, want - keep, &got);
  bufStart_ = start;
  bufLen_ = keep + got;
  if (!ok) return Status::Fatal;
  if (bufLen_ < want) {
    fatal_ = "the source ended early at byte " + std::to_string(start + bufLen_);
    return Status::Fatal;
  }
  std::uint64_t ahead = std::min<std::uint64_t>(kChunk, size - end);
  if (ahead) src_.WillNeed(end, ahead);
  return Status::Ok;
}

// Data from outside the buffer is never zero-filled: when a block cannot be read, the returned
// count stops in front of it.
std::size_t ChunkReader::read(std::uint64_t pos, void* out, std::size_t n) {
  const std::uint64_t size = src_.Size();
  if (pos >= size || n == 0) return 0;
  if (n > size - pos) n = static_cast<std::size_t>(size - pos);
  auto* dst = static_cast<unsigned char*>(out);
  if (pos >= bufStart_ && pos + n <= bufStart_ + bufLen_) {
    std::memcpy(dst, buf_.data() + (pos - bufStart_), n);
    return n;
  }
  std::size_t done = 0;
  while (done < n) {
    std::uint64_t at = pos + done;
    if (at >= bufStart_ && at < bufStart_ + bufLen_) {
      std::size_t len =
          static_cast<std::size_t>(std::min<std::uint64_t>(bufStart_ + bufLen_ - at, n - done));
      std::memcpy(dst + done, buf_.data() + (at - bufStart_), len);
      done += len;
      continue;
    }
    Window* w = nullptr;
    for (auto& cand : windows_)
      if (cand.len && at >= cand.start && at < cand.start + cand.len) w = &cand;
    if (!w) {
      // The smaller tick marks the window used longer ago, so that one is replaced.
      w = windows_[0].used <= windows_[1].used ? &windows_[0] : &windows_[1];
      w->start = at - at % kAlign;
      w->bytes.resize(kWindow);
      std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, size - w->start));
      long r = ReadDirect(w->start, w->bytes.data(), want);
      w->len = r > 0 ? static_cast<std::size_t>(r) : 0;
      // With 512-byte blocks, at = 1536 rounds down to 0, and a bad block at 512 would hide the
      // readable bytes at 1536; the second read starts right there.
      if (at >= w->start + w->len && w->start < at) {
        // An unreadable block between the aligned start and `at`.
        w->start = at;
        want = static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, size - at));
        r = ReadDirect(at, w->bytes.data(), want);
        w->len = r > 0 ? static_cast<std::size_t>(r) : 0;
      }
      if (at >= w->start + w->len) return done;  // unreadable here
    }
    w->used = ++tick_;
    std::size_t len =
        static_cast<std::size_t>(std::min<std::uint64_t>(w->start + w->len - at, n - done));
    std::memcpy(dst + done, w->bytes.data() + (at - w->start), len);
    done += len;
  }
  return done;
}

// Changes no member, so a WorkerReader can call it on the shared reader without disturbing its
// buffer or windows. An error on the very first block gives 0, not -1.
long ChunkReader::ReadDirect(std::uint64_t pos, void* out, std::size_t n) const {
  // Up to the first unreadable block: a failed large read is retried block
  // by block.
  std::size_t done = 0;
  auto* dst = static_cast<unsigned char*>(out);
  bool blockwise = false;
  while (done < n) {
    int err = 0;
    std::size_t want = n - done;
    if (blockwise) {
      std::uint64_t at = pos + done;
      want =
          static_cast<std::size_t>(std::min<std::uint64_t>((at / block_ + 1) * block_ - at, want));
    }
    long r = src_.ReadAt(dst + done, want, pos + done, &err);
    if (r < 0 && !blockwise) {
      blockwise = true;
      continue;
    }
    if (r <= 0) break;
    done += static_cast<std::size_t>(r);
  }
  return static_cast<long>(done);
}

const ChunkReader* WorkerReader::ChunkHolding(std::uint64_t at) const {
  if (!chunks_ || at < chunksFirst_) return nullptr;
  const std::uint64_t i = (at - chunksFirst_) / ChunkReader::kChunk;
  // A chunk's buffer also holds the look-ahead past its span.
  for (std::uint64_t k : {i, i - 1}) {
    // For i = 0, i - 1 wraps to the largest uint64 and is skipped by this test.
    if (k >= chunks_->size()) continue;
    const ChunkReader* c = (*chunks_)[k];
    if (c && c->clean() && at >= c->bufStart() && at < c->bufEnd()) return c;
  }
  return nullptr;
}

// The pointer leads into the chunk's own buffer, so a later Fill on that reader can move or
// overwrite the bytes. *avail is set only when the result is non-null.
const unsigned char* WorkerReader::held(std::uint64_t pos, std::size_t* avail) {
  const ChunkReader* c = ChunkHolding(pos);
  if (!c) return nullptr;
  *avail = static_cast<std::size_t>(c->bufEnd() - pos);
  return c->data() + (pos - c->bufStart());
}

// Tries the shared buffer, then the chunks' buffers, and last its own 256 KiB window. Each pass
// copies what one of them holds, so a request may be pieced together from several.
std::size_t WorkerReader::read(std::uint64_t pos, void* out, std::size_t n) {
  const std::uint64_t size = shared_.size();
  if (pos >= size || n == 0) return 0;
  if (n > size - pos) n = static_cast<std::size_t>(size - pos);
  auto* dst = static_cast<unsigned char*>(out);
  std::size_t done = 0;
  while (done < n) {
    std::uint64_t at = pos + done;
    std::size_t want = n - done;
    if (at >= shared_.bufStart() && at < shared_.bufEnd()) {
      std::size_t len =
          static_cast<std::size_t>(std::min<std::uint64_t>(shared_.bufEnd() - at, want));
      std::memcpy(dst + done, shared_.data() + (at - shared_.bufStart()), len);
      done += len;
      continue;
    }
    if (const ChunkReader* c = ChunkHolding(at)) {
      std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(c->bufEnd() - at, want));
      std::memcpy(dst + done, c->data() + (at - c->bufStart()), len);
      done += len;
      continue;
    }
    if (!(len_ && at >= start_ && at < start_ + len_)) {
      constexpr std::size_t kWin = 256u << 10;
      window_.resize(kWin);
      start_ = at - at % 4096;
      // Not clipped to the size: ReadAt returns 0 at the end, which makes ReadDirect stop short.
      long r = shared_.ReadDirect(start_, window_.data(), kWin);
      len_ = r > 0 ? static_cast<std::size_t>(r) : 0;
      if (at >= start_ + len_ && start_ < at) {
        // An unreadable block between the aligned start and `at`.
        start_ = at;
        r = shared_.ReadDirect(start_, window_.data(), kWin);
        len_ = r > 0 ? static_cast<std::size_t>(r) : 0;
      }
      if (at >= start_ + len_) return done;
    }
    std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(start_ + len_ - at, want));
    std::memcpy(dst + done, window_.data() + (at - start_), len);
    done += len;
  }
  return done;
}

// Outside the buffer this goes through ReadBlocks, so unreadable blocks come back as zeros and
// still affect zeroed_, the run of bad blocks and the counts, against the range set by the last
// Fill. *failed marks a fatal stop; the return value then covers the bytes before it.
std::size_t ChunkReader::ReadCopy(std::uint64_t pos, void* out, std::size_t n, bool* failed) {
  *failed = false;
  const std::uint64_t size = src_.Size();
  if (pos >= size) return 0;
  if (n > size - pos) n = static_cast<std::size_t>(size - pos);
  auto* dst = static_cast<unsigned char*>(out);
  if (pos >= bufStart_ && pos + n <= bufStart_ + bufLen_) {
    std::memcpy(dst, buf_.data() + (pos - bufStart_), n);
    return n;
  }
  std::size_t got = 0;
  *failed = !ReadBlocks(pos, dst, n, &got);
  return got;
}

}  // namespace carve
