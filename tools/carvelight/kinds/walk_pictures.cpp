// Walkers of picture formats.
#include <algorithm>

#include "byteorder/byte_order.h"
#include "carvelight/kinds/walk_crc.h"
#include "carvelight/kinds/walk_view.h"
#include "carvelight/kinds/walkers.h"

namespace carve::walk {
namespace {

bool JpegMarkerValid(unsigned m) {
  return (m >= 0xC0 && m <= 0xFE && m != 0xD8) || m == 0x01;
}

// Markers that may follow entropy-coded data: tables, the next scan, the
// end, a comment, the line count. Anything else there is not this picture.
bool JpegAfterScan(unsigned m) {
  return m == 0xC4 || m == 0xCC || m == 0xD9 || m == 0xDA || m == 0xDB || m == 0xDC || m == 0xDD ||
         m == 0xFE || (m >= 0xE0 && m <= 0xEF);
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
// Only EOI after well-formed segments confirms the end: a walk that meets
// bytes of no segment ends there, unconfirmed.
Found WalkJpeg(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  const unsigned char* p = v.at(0, 4);
  if (!p || p[0] != 0xFF || p[1] != 0xD8 || p[2] != 0xFF || !JpegMarkerValid(p[3])) return {};
  std::uint64_t off = 2, mpfEnd = 0;
  // No picture's coded data is larger than a few bytes per sample: past
  // that (from the frame header's size) the walk ends, unconfirmed.
  std::uint64_t cap = v.limit();
  bool scanned = false;
  while (true) {
    p = v.at(off, 2);
    if (!p) return scanned ? v.cut() : Found{};
    if (p[0] != 0xFF) return scanned ? Len(off) : Found{};
    std::uint64_t m = off + 1;
    while (v.u8(m) == 0xFF) ++m;
    if (!v.ok()) return scanned ? v.cut() : Found{};
    const unsigned marker = v.u8(m);
    if (!JpegMarkerValid(marker) || (scanned && !JpegAfterScan(marker)))
      return scanned ? Len(off) : Found{};
    const std::uint64_t at = off;
    off = m + 1;
    if (marker == 0xD9) {
      if (!scanned) return {};
      const std::uint64_t end = std::max(off, mpfEnd);
      if (end > v.limit()) return v.cut();
      return End(end);
    }
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;
    const std::uint32_t len = v.u16be(off);
    if (!v.ok()) return scanned ? v.cut() : Found{};
    if (len < 2) return scanned ? Len(at) : Found{};
    if (marker == 0xDA) {
      // The scan header: 1-4 components, two bytes each.
      const unsigned ns = v.u8(off + 2);
      if (!v.ok()) return scanned ? v.cut() : Found{};
      if (ns < 1 || ns > 4 || len != 6 + 2 * ns) return scanned ? Len(at) : Found{};
    }
    if (marker == 0xE2 && !mpfEnd) mpfEnd = MpfEnd(v, off + 2, len - 2);
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC &&
        len >= 8) {
      const std::uint64_t h = v.u16be(off + 3), w = v.u16be(off + 5), n = v.u8(off + 7);
      if (v.ok() && h && w)
        cap = std::min(cap, off + len + h * w * std::max<std::uint64_t>(n, 1) * 4 + (1u << 20));
      v.clearFail();
    }
    off += len;
    if (marker != 0xDA) continue;
    scanned = true;
    // Entropy-coded data: FF 00 is a stuffed byte and FF D0-D7 a restart.
    while (true) {
      const std::uint64_t q = v.findByte(off, cap, 0xFF);
      if (q == npos) return cap < v.limit() && cap < v.eod() ? Len(cap) : v.cut();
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

// Signature, IHDR first, then chunks by their lengths up to IEND. Chunks up
// to kCrcChecked bytes must match their CRC: a chunk that does not (or one
// reaching past the readable data) ends the file before it, unconfirmed.
// IEND with its CRC after good chunks confirms the end.
Found WalkPng(Reader& src, std::uint64_t pos, const Kind& kind) {
  constexpr std::uint32_t kCrcChecked = 1u << 20;
  View v(src, pos, kind.maxLength);
  if (!v.is(0, "\x89PNG\r\n\x1a\n")) return {};
  std::uint64_t off = 8, biggest = UINT64_MAX;
  bool first = true;
  while (true) {
    const unsigned char* p = v.at(off, 8);
    if (!p) return first ? Found{} : v.cut();
    const std::uint32_t len = byteorder::Be32(p);
    for (int i = 4; i < 8; ++i) {
      const unsigned char c = p[i] | 0x20;
      if (c < 'a' || c > 'z') return first ? Found{} : Len(off);
    }
    if (len > 0x7FFFFFFF) return first ? Found{} : Len(off);
    const std::string type(reinterpret_cast<const char*>(p + 4), 4);
    if (first) {
      if (!((type == "IHDR" && len == 13) || type == "CgBI")) return {};
      first = type == "CgBI";
      if (type == "IHDR") {
        // No chunk is larger than the raw rows (8 bytes a pixel at most)
        // and some slack: a larger one is no part of this picture.
        const std::uint64_t w = v.u32be(off + 8), h = v.u32be(off + 12);
        if (v.ok() && w && h) biggest = h * (1 + w * 8) + h / 8 + (16u << 20);
        v.clearFail();
      }
    } else if (len > biggest) {
      return Len(off);
    }
    const std::uint64_t next = off + 12 + std::uint64_t{len};
    if (next > v.limit()) return first ? Found{} : v.cut();
    if (len <= kCrcChecked) {
      std::uint32_t crc = 0;
      for (std::uint64_t k = off + 4; k < next - 4;) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(View::kWindow, next - 4 - k));
        const unsigned char* d = v.at(k, n);
        if (!d) return off > 8 ? v.cut() : Found{};
        crc = Crc32(d, n, crc);
        k += n;
      }
      const std::uint32_t stored = v.u32be(next - 4);
      if (!v.ok()) return off > 8 ? v.cut() : Found{};
      if (crc != stored) return off > 8 ? Len(off) : Found{};
    }
    off = next;
    if (type == "IEND") return off <= v.eod() ? End(off) : v.cut();
  }
}

// Header, screen descriptor and colour table, then extension and image
// blocks (each a chain of sub-blocks) up to the trailer.
Found WalkGif(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  if (!v.is(0, "GIF87a") && !v.is(0, "GIF89a")) return {};
  const unsigned flags = v.u8(10);
  if (!v.ok()) return {};
  std::uint64_t off = 13;
  if (flags & 0x80) off += 3u << ((flags & 7) + 1);
  bool image = false;
  auto skipSubBlocks = [&]() {
    while (true) {
      const unsigned n = v.u8(off);
      if (!v.ok()) return false;
      off += 1 + n;
      if (n == 0) return true;
    }
  };
  while (true) {
    const unsigned b = v.u8(off);
    if (!v.ok()) return image ? v.cut() : Found{};
    if (b == 0x3B) return image ? End(off + 1) : Len(off + 1);
    if (b == 0x21) {
      off += 2;
      if (!skipSubBlocks()) return image ? v.cut() : Found{};
    } else if (b == 0x2C) {
      const unsigned f = v.u8(off + 9);
      if (!v.ok()) return image ? v.cut() : Found{};
      off += 10;
      if (f & 0x80) off += 3u << ((f & 7) + 1);
      const unsigned lzw = v.u8(off);
      if (!v.ok()) return image ? v.cut() : Found{};
      if (lzw < 1 || lzw > 12) return image ? Len(off) : Found{};
      off += 1;
      if (!skipSubBlocks()) return image ? v.cut() : Found{};
      image = true;
    } else {
      return image ? Len(off) : Found{};
    }
  }
}

// The file header's size, checked against what the bitmap header needs:
// header, palette and rows (or, compressed, the image size) must account for
// it, give or take a few bytes of padding. A size that does not fit is no
// bitmap. The end is a declared size, never confirmed.
Found WalkBmp(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  if (!v.is(0, "BM")) return {};
  const std::uint32_t fileSize = v.u32le(2);
  const std::uint32_t reserved = v.u32le(6);
  const std::uint32_t dataAt = v.u32le(10);
  const std::uint32_t hdr = v.u32le(14);
  if (!v.ok() || reserved != 0) return {};
  if (hdr != 12 && hdr != 16 && hdr != 40 && hdr != 52 && hdr != 56 && hdr != 64 && hdr != 108 &&
      hdr != 124)
    return {};
  if (dataAt < 14 + hdr || dataAt > fileSize) return {};
  std::uint64_t width, height;
  unsigned planes, bpp, compression = 0;
  if (hdr == 12) {
    width = v.u16le(18);
    height = v.u16le(20);
    planes = v.u16le(22);
    bpp = v.u16le(24);
  } else {
    const std::int32_t w = static_cast<std::int32_t>(v.u32le(18));
    const std::int32_t h = static_cast<std::int32_t>(v.u32le(22));
    if (w <= 0 || h == 0 || h == INT32_MIN) return {};
    width = static_cast<std::uint64_t>(w);
    height = static_cast<std::uint64_t>(h < 0 ? -static_cast<std::int64_t>(h) : h);
    planes = v.u16le(26);
    bpp = v.u16le(28);
    compression = hdr >= 40 ? v.u32le(30) : 0;
  }
  if (!v.ok() || planes != 1) return {};
  if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return {};
  if (compression > 6 || width > (1u << 20) || height > (1u << 20)) return {};
  // A palette (of at least two colours) lies between the headers and the
  // pixels.
  const std::uint64_t masks = hdr == 40 && (compression == 3 || compression == 6) ? 12 : 0;
  if (bpp <= 8 && dataAt < 14 + hdr + masks + 2 * (hdr == 12 ? 3 : 4)) return {};
  const std::uint64_t raw = (width * bpp + 31) / 32 * 4 * height;
  std::uint64_t need = dataAt;
  if (compression == 0 || compression == 3 || compression == 6) {
    need += raw;
  } else {
    // Compressed: the image size field, when given, within what the
    // encoding can take (run-length data at most about twice the rows).
    const std::uint32_t image = hdr >= 40 ? v.u32le(34) : 0;
    if (!v.ok()) return {};
    if (image) need += image;
    if ((compression == 1 || compression == 2) && fileSize - dataAt > 2 * raw + 2 * height + 64)
      return {};
  }
  std::uint64_t length = need;
  if (hdr >= 124) {  // an ICC profile may follow the pixels
    const std::uint32_t profAt = v.u32le(14 + 112), profLen = v.u32le(14 + 116);
    if (v.ok() && profLen && profAt)
      length = std::max<std::uint64_t>(length, 14 + std::uint64_t{profAt} + profLen);
  }
  if (!v.ok()) return {};
  // The declared size: at least what the headers need, at most a little
  // padding more (0: not filled in).
  if (fileSize != 0) {
    if (fileSize < length || fileSize - length > 4) return {};
    length = fileSize;
  }
  if (length > v.limit()) return v.cut();
  return Len(length);
}

// Directory of images (each a PNG or a bitmap without file header): the end
// of the furthest image.
Found WalkIco(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  const unsigned type = v.u16le(2);
  const unsigned count = v.u16le(4);
  if (!v.ok() || v.u16le(0) != 0 || (type != 1 && type != 2) || count == 0 || count > 256)
    return {};
  const std::uint64_t dirEnd = 6 + 16 * std::uint64_t{count};
  std::uint64_t end = dirEnd;
  for (unsigned i = 0; i < count; ++i) {
    const std::uint64_t e = 6 + 16 * i;
    const unsigned res = v.u8(e + 3);
    const unsigned planes = v.u16le(e + 4), bpp = v.u16le(e + 6);
    const std::uint32_t size = v.u32le(e + 8), at = v.u32le(e + 12);
    if (!v.ok()) return {};
    if (res != 0 || size < 40 || at < dirEnd) return {};
    if (type == 1 && (planes > 1 || (bpp != 0 && bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 &&
                                     bpp != 24 && bpp != 32)))
      return {};
    const unsigned char* p = v.at(at, 8);
    if (!p) return i ? v.cut() : Found{};
    const bool png = std::memcmp(p, "\x89PNG", 4) == 0;
    const bool dib = p[0] == 40 && !p[1] && !p[2] && !p[3];
    if (!png && !dib) return {};
    end = std::max<std::uint64_t>(end, std::uint64_t{at} + size);
  }
  if (end > v.limit()) return v.cut();
  return Len(end);
}

// Header, then the colour-mode, resources and layer sections by their
// lengths, then the merged image: raw, or RLE with its table of row lengths.
Found WalkPsd(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  if (!v.is(0, "8BPS")) return {};
  const unsigned version = v.u16be(4);
  const unsigned channels = v.u16be(12);
  const std::uint64_t height = v.u32be(14), width = v.u32be(18);
  const unsigned depth = v.u16be(22), mode = v.u16be(24);
  if (!v.ok() || (version != 1 && version != 2) || channels < 1 || channels > 56) return {};
  if (height == 0 || width == 0 || height > 300000 || width > 300000) return {};
  if (depth != 1 && depth != 8 && depth != 16 && depth != 32) return {};
  if (mode > 9) return {};
  std::uint64_t off = 26;
  off += 4 + std::uint64_t{v.u32be(off)};  // colour mode data
  off += 4 + std::uint64_t{v.u32be(off)};  // image resources
  if (version == 1)
    off += 4 + std::uint64_t{v.u32be(off)};  // layers and masks
  else
    off += 8 + std::min(v.u64be(off), v.limit());
  const unsigned compression = v.u16be(off);
  if (!v.ok()) return v.cut();
  off += 2;
  const std::uint64_t rows = height * channels;
  const std::uint64_t rowBytes = (width * depth + 7) / 8;
  if (compression == 0) {
    off += rows * rowBytes;
  } else if (compression == 1) {
    const unsigned w = version == 1 ? 2 : 4;
    if (off + rows * w > v.limit()) return v.cut();
    std::uint64_t sum = 0;
    for (std::uint64_t i = 0; i < rows; ++i) {
      sum += w == 2 ? v.u16be(off + 2 * i) : v.u32be(off + 4 * i);
      if (!v.ok()) return v.cut();
    }
    off += rows * w + sum;
  } else {
    return {};
  }
  if (off > v.limit()) return v.cut();
  return Len(off);
}

}  // namespace carve::walk
