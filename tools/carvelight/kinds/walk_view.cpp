#include "carvelight/kinds/walk_view.h"

namespace carve::walk {

const unsigned char* View::fill(std::uint64_t off, std::size_t n) {
  if (n > kWindow || off >= eod_ || eod_ - off < n) return nullptr;
  // Bytes the reader holds are used where they lie.
  std::size_t avail = 0;
  if (const unsigned char* h = r_.held(pos_ + off, &avail); h && avail >= n) {
    data_ = h;
    winStart_ = off;
    winLen_ = static_cast<std::size_t>(std::min<std::uint64_t>(avail, eod_ - off));
    return data_;
  }
  // Most candidates are refused after a few bytes, and walkers that jump by
  // sizes look at a few bytes per place: windows start small and grow while
  // the reads go on where the last window ended.
  if (winLen_ && off >= winStart_ && off <= winStart_ + winLen_)
    grow_ = std::min(grow_ * 4, kWindow);
  else
    grow_ = kFirstWindow;
  const std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(std::max(grow_, n), eod_ - off));
  const std::size_t got = r_.read(pos_ + off, win_, want);
  data_ = win_;
  winStart_ = off;
  winLen_ = std::min(got, want);
  if (winLen_ < want) eod_ = off + winLen_;  // unreadable from here on
  if (winLen_ < n) return nullptr;
  return win_;
}

std::uint64_t View::findByte(std::uint64_t from, std::uint64_t to, unsigned char b) {
  to = std::min(to, limit_);
  while (from < to) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, to - from));
    const unsigned char* p = at(from, 1);
    if (!p) return npos;
    const std::size_t avail = std::min<std::size_t>(n, winLen_ - (from - winStart_));
    if (const void* q = std::memchr(p, b, avail))
      return from + (static_cast<const unsigned char*>(q) - p);
    from += avail;
  }
  return npos;
}

std::uint64_t View::find(std::uint64_t from, std::uint64_t to, std::string_view needle) {
  if (needle.empty()) return from;
  const unsigned char first = static_cast<unsigned char>(needle[0]);
  to = std::min(to, limit_);
  while (from < to) {
    const std::uint64_t hit = findByte(from, to, first);
    if (hit == npos) return npos;
    if (is(hit, needle)) return hit;
    if (!has(hit, needle.size()) && hit + needle.size() <= limit_ && hit + needle.size() > eod_)
      return npos;
    from = hit + 1;
  }
  return npos;
}

const Kind* Refined(const Kind& kind, std::string_view name) {
  if (kind.name == name) return &kind;
  return FindKind(kind.family, name);
}

}  // namespace carve::walk
