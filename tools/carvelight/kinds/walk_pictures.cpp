// Walkers of picture formats.
#include <algorithm>

#include "carvelight/kinds/walk_view.h"
#include "carvelight/kinds/walkers.h"

namespace carve::walk {
namespace {

bool JpegMarkerValid(unsigned m) {
  return (m >= 0xC0 && m <= 0xFE && m != 0xD8) || m == 0x01;
}

// End of the images listed by an MPF index (APP2 "MPF\0") whose segment
// data starts at seg; 0 when there is none.
std::uint64_t MpfEnd(View& v, std::uint64_t seg, std::uint64_t segLen) {
  if (segLen < 4 + 8 + 2 || !v.is(seg, std::string_view("MPF\0", 4))) return 0;
  const std::uint64_t base = seg + 4;
  bool le;
  if (v.is(base, std::string_view("II*\0", 4)))
    le = true;
  else if (v.is(base, std::string_view("MM\0*", 4)))
    le = false;
  else
    return 0;
  const std::uint64_t ifd = base + v.u32(base + 4, le);
  const unsigned count = v.u16(ifd, le);
  if (!v.ok() || count > 64) return 0;
  std::uint64_t end = 0;
  for (unsigned i = 0; i < count; ++i) {
    const std::uint64_t e = ifd + 2 + 12 * i;
    if (v.u16(e, le) != 0xB002) continue;
    const std::uint32_t n = v.u32(e + 4, le) / 16;
    const std::uint64_t list = base + v.u32(e + 8, le);
    for (std::uint32_t j = 0; j < n && j < 64 && v.ok(); ++j) {
      const std::uint32_t size = v.u32(list + 16 * j + 4, le);
      const std::uint32_t at = v.u32(list + 16 * j + 8, le);
      if (at == 0) continue;  // the primary image
      const std::uint64_t start = base + at;
      const unsigned char* p = v.at(start, 3);
      if (!p || p[0] != 0xFF || p[1] != 0xD8 || p[2] != 0xFF) continue;
      end = std::max(end, start + size);
    }
    break;
  }
  return v.ok() ? end : 0;
}

}  // namespace

// SOI, then marker segments by their lengths (embedded thumbnails sit inside
// APPn segments and are skipped whole); entropy-coded data after SOS runs to
// the next marker; EOI ends the file, or the last picture an MPF index lists.
Found WalkJpeg(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  const unsigned char* p = v.at(0, 4);
  if (!p || p[0] != 0xFF || p[1] != 0xD8 || p[2] != 0xFF || !JpegMarkerValid(p[3])) return {};
  std::uint64_t off = 2, mpfEnd = 0;
  bool scanned = false;
  while (true) {
    p = v.at(off, 2);
    if (!p) return scanned ? v.cut() : Found{};
    if (p[0] != 0xFF) return scanned ? Len(off) : Found{};
    std::uint64_t m = off + 1;
    while (v.u8(m) == 0xFF) ++m;
    if (!v.ok()) return scanned ? v.cut() : Found{};
    const unsigned marker = v.u8(m);
    if (!JpegMarkerValid(marker)) return scanned ? Len(off) : Found{};
    off = m + 1;
    if (marker == 0xD9) {
      const std::uint64_t end = std::max(off, mpfEnd);
      if (end > v.limit()) return v.cut();
      return Len(end);
    }
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;
    const std::uint32_t len = v.u16be(off);
    if (!v.ok()) return scanned ? v.cut() : Found{};
    if (len < 2) return scanned ? Len(off - 2) : Found{};
    if (marker == 0xE2 && !mpfEnd) mpfEnd = MpfEnd(v, off + 2, len - 2);
    off += len;
    if (marker != 0xDA) continue;
    scanned = true;
    // Entropy-coded data: FF 00 is a stuffed byte and FF D0-D7 a restart.
    while (true) {
      const std::uint64_t q = v.findByte(off, v.limit(), 0xFF);
      if (q == npos) return v.cut();
      const unsigned b = v.u8(q + 1);
      if (!v.ok()) return v.cut();
      if (b == 0x00 || (b >= 0xD0 && b <= 0xD7)) {
        off = q + 2;
        continue;
      }
      off = q;
      break;
    }
  }
}

// Signature, IHDR first, then chunks by their lengths up to IEND.
Found WalkPng(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  if (!v.is(0, "\x89PNG\r\n\x1a\n")) return {};
  std::uint64_t off = 8;
  bool first = true;
  while (true) {
    const unsigned char* p = v.at(off, 8);
    if (!p) return first ? Found{} : v.cut();
    const std::uint32_t len = p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3];
    for (int i = 4; i < 8; ++i) {
      const unsigned char c = p[i] | 0x20;
      if (c < 'a' || c > 'z') return first ? Found{} : Len(off);
    }
    if (len > 0x7FFFFFFF) return first ? Found{} : Len(off);
    const std::string_view type(reinterpret_cast<const char*>(p + 4), 4);
    if (first) {
      if (!((type == "IHDR" && len == 13) || type == "CgBI")) return {};
      first = type == "CgBI";
    }
    off += 12 + std::uint64_t{len};
    if (type == "IEND") return off <= v.eod() ? Len(off) : v.cut();
    if (off > v.limit()) return v.cut();
  }
}

}  // namespace carve::walk
