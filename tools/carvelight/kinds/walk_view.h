#pragma once
// Bounded, cached random access for walkers: offsets are relative to the
// candidate's start, and nothing at or past min(maxLength, source end) is read.
// A short read (end of the source, an unreadable block) ends the readable data.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "byteorder/byte_order.h"
#include "carvelight/kinds/kind.h"

namespace carve::walk {

inline constexpr std::uint64_t npos = UINT64_MAX;

class View {
 public:
  static constexpr std::size_t kWindow = 64 * 1024;
  static constexpr std::size_t kFirstWindow = 4096;

  View(Reader& r, std::uint64_t pos, std::uint64_t maxLength) : r_(r), pos_(pos) {
    const std::uint64_t size = r.size();
    limit_ = pos >= size ? 0 : std::min(maxLength, size - pos);
    eod_ = limit_;
    max_ = maxLength;
  }
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // Bytes that may be looked at, and the end of what proved readable.
  std::uint64_t limit() const { return limit_; }
  std::uint64_t eod() const { return eod_; }
  std::uint64_t pos() const { return pos_; }

  // A file whose walk ran into the end of the readable data is cut short:
  // its length is what can be read. One that reached the maximum length is
  // no file (0).
  Found cut() const {
    if (eod_ < max_ && eod_ > 0) return Found{eod_, nullptr, 0, false};
    return Found{};
  }

  // n bytes at off (n <= kWindow), or nullptr when not all are readable.
  const unsigned char* at(std::uint64_t off, std::size_t n) {
    if (off >= winStart_ && off - winStart_ <= winLen_ && n <= winLen_ - (off - winStart_))
      return data_ + (off - winStart_);
    return fill(off, n);
  }
  bool has(std::uint64_t off, std::size_t n) { return at(off, n) != nullptr; }
  // Like at(off, n), and *avail gets the bytes readable in one piece from off
  // (at least n).
  const unsigned char* span(std::uint64_t off, std::size_t n, std::size_t* avail) {
    const unsigned char* p = at(off, n);
    if (p) *avail = winLen_ - static_cast<std::size_t>(off - winStart_);
    return p;
  }

  // Sticky failure flag for the number readers below.
  bool ok() const { return ok_; }
  void fail() { ok_ = false; }
  void clearFail() { ok_ = true; }

  unsigned u8(std::uint64_t off) {
    const unsigned char* p = at(off, 1);
    if (!p) return ok_ = false, 0;
    return p[0];
  }
  std::uint32_t u16le(std::uint64_t off) { return Number<2, byteorder::Le16>(off); }
  std::uint32_t u16be(std::uint64_t off) { return Number<2, byteorder::Be16>(off); }
  std::uint32_t u24be(std::uint64_t off) { return Number<3, byteorder::Be24>(off); }
  std::uint32_t u32le(std::uint64_t off) { return Number<4, byteorder::Le32>(off); }
  std::uint32_t u32be(std::uint64_t off) { return Number<4, byteorder::Be32>(off); }
  std::uint64_t u64le(std::uint64_t off) {
    std::uint64_t lo = u32le(off);
    return lo | std::uint64_t{u32le(off + 4)} << 32;
  }
  std::uint64_t u64be(std::uint64_t off) {
    std::uint64_t hi = u32be(off);
    return hi << 32 | u32be(off + 4);
  }
  std::uint32_t u16(std::uint64_t off, bool le) { return le ? u16le(off) : u16be(off); }
  std::uint32_t u32(std::uint64_t off, bool le) { return le ? u32le(off) : u32be(off); }
  std::uint64_t u64(std::uint64_t off, bool le) { return le ? u64le(off) : u64be(off); }

  // True when the bytes at off equal s.
  bool is(std::uint64_t off, std::string_view s) {
    const unsigned char* p = at(off, s.size());
    return p && std::memcmp(p, s.data(), s.size()) == 0;
  }

  // First occurrence of needle starting in [from, to); npos when absent.
  std::uint64_t find(std::uint64_t from, std::uint64_t to, std::string_view needle);
  // First occurrence of byte b in [from, to); npos when absent.
  std::uint64_t findByte(std::uint64_t from, std::uint64_t to, unsigned char b);

 private:
  const unsigned char* fill(std::uint64_t off, std::size_t n);
  // N bytes at off decoded, or 0 with the failure flag set.
  template <std::size_t N, auto Decode>
  std::uint32_t Number(std::uint64_t off) {
    const unsigned char* p = at(off, N);
    if (!p) return ok_ = false, 0;
    return Decode(p);
  }

  Reader& r_;
  std::uint64_t pos_;
  std::uint64_t limit_ = 0;
  std::uint64_t eod_ = 0;
  std::uint64_t max_ = 0;
  std::uint64_t winStart_ = 0;
  std::size_t winLen_ = 0;
  std::size_t grow_ = kFirstWindow;
  bool ok_ = true;
  const unsigned char* data_ = win_;  // win_, or bytes the reader holds
  unsigned char win_[kWindow];
};

// Kind of the same family called `name` (for Found::as), nullptr when absent.
const Kind* Refined(const Kind& kind, std::string_view name);

// A length the structure does not confirm (a declared size, the end of a
// walk that stopped on bytes of no part).
inline Found Len(std::uint64_t n, const Kind* as = nullptr) {
  return Found{n, as, 0, false};
}
// A length confirmed by an end marker or record, or by parts that fit
// to the last byte.
inline Found End(std::uint64_t n, const Kind* as = nullptr) {
  return Found{n, as, 0, true};
}

}  // namespace carve::walk
