// Walkers of audio formats: MPEG audio, ADTS AAC, FLAC, MIDI.
#include <algorithm>

#include "byteorder/byte_order.h"
#include "carvelight/kinds/walk_view.h"
#include "carvelight/kinds/walkers.h"

namespace carve::walk {
namespace {

struct MpegFrame {
  unsigned length = 0;
  unsigned key = 0;  // version, layer and sample rate: equal in every frame
};

MpegFrame ParseMpegFrame(const unsigned char* p) {
  static constexpr unsigned short kRates[3][4] = {
      {11025, 12000, 8000, 0}, {22050, 24000, 16000, 0}, {44100, 48000, 32000, 0}};
  static constexpr unsigned short kBitrates[2][3][16] = {
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
  MpegFrame f;
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return f;
  const unsigned version = (p[1] >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
  const unsigned layer = (p[1] >> 1) & 3;    // 1: III, 2: II, 3: I
  const unsigned bri = p[2] >> 4, sri = (p[2] >> 2) & 3, pad = (p[2] >> 1) & 1;
  if (version == 1 || layer == 0 || bri == 0 || bri == 15 || sri == 3) return f;
  const unsigned rate = kRates[version == 3 ? 2 : version == 2 ? 1 : 0][sri];
  const unsigned kbps = kBitrates[version == 3 ? 0 : 1][3 - layer][bri];
  if (layer == 3)
    f.length = (12 * kbps * 1000 / rate + pad) * 4;
  else if (layer == 1 && version != 3)
    f.length = 72 * kbps * 1000 / rate + pad;
  else
    f.length = 144 * kbps * 1000 / rate + pad;
  f.key = (p[1] & 0x1E) << 8 | (p[2] & 0x0C);
  return f;
}

// True when a frame of the same stream ends exactly at pos: pos is then
// inside a stream, not the start of a file (this keeps a byte-granular scan
// from walking every frame of a stream to its end).
bool MpegFrameEndsAt(Reader& src, std::uint64_t pos, const unsigned char* here) {
  const MpegFrame f = ParseMpegFrame(here);
  unsigned char h[4] = {here[0], here[1], here[2], here[3]};
  for (unsigned bri = 1; bri < 15; ++bri) {
    for (unsigned pad = 0; pad < 2; ++pad) {
      h[2] = static_cast<unsigned char>((here[2] & 0x0D) | bri << 4 | pad << 1);
      const unsigned len = ParseMpegFrame(h).length;
      if (!len || len > pos) continue;
      unsigned char prev[4];
      if (src.read(pos - len, prev, 4) != 4) continue;
      const MpegFrame g = ParseMpegFrame(prev);
      if (g.length == len && g.key == f.key) return true;
    }
  }
  return false;
}

}  // namespace

// MPEG audio: an optional ID3v2 tag by its size, frames by the lengths their
// headers give, then an APE tag and an ID3v1 tag when present.
Found WalkMp3(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  std::uint64_t off = 0;
  bool tagged = false;
  if (v.is(0, "ID3")) {
    const unsigned char* p = v.at(0, 10);
    if (!p || p[3] < 2 || p[3] > 4 || ((p[6] | p[7] | p[8] | p[9]) & 0x80)) return {};
    off = 10 + (p[6] << 21 | p[7] << 14 | p[8] << 7 | p[9]) + ((p[5] & 0x10) ? 10 : 0);
    tagged = true;
  } else if (const unsigned char* h = v.at(0, 4)) {
    unsigned char here[4] = {h[0], h[1], h[2], h[3]};
    if (ParseMpegFrame(here).length && MpegFrameEndsAt(src, pos, here)) return {};
  }
  unsigned frames = 0, key = 0;
  while (true) {
    const unsigned char* p = v.at(off, 4);
    if (!p) {
      if (frames >= 1 && off < v.limit()) return v.cut();
      break;
    }
    const MpegFrame f = ParseMpegFrame(p);
    if (!f.length || (frames && f.key != key)) break;
    if (off + f.length > v.limit()) return frames ? v.cut() : Found{};
    key = f.key;
    off += f.length;
    ++frames;
  }
  if (frames < (tagged ? 1u : 4u)) return {};
  // Frames end where the next is no frame: only a trailing tag confirms it.
  bool trailer = false;
  if (v.is(off, "APETAGEX")) {
    const std::uint32_t size = v.u32le(off + 12);
    if (v.ok() && size >= 32 && size < (16u << 20)) off += 32 + size, trailer = true;
  }
  if (v.is(off, "TAG")) off += 128, trailer = true;
  if (off > v.limit()) return v.cut();
  return trailer ? End(off) : Len(off);
}

// ADTS AAC: frames by the 13-bit length in each header. A position where
// the previous frame of the stream ends is not a file's start.
Found WalkAdts(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  if (pos >= 7) {
    unsigned char back[8192];
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(pos, sizeof back));
    const std::size_t got = src.read(pos - n, back, n);
    if (got == n) {
      for (std::size_t i = 0; i + 7 <= n; ++i) {
        const void* q = std::memchr(back + i, 0xFF, n - 6 - i);
        if (!q) break;
        i = static_cast<const unsigned char*>(q) - back;
        const unsigned char* f = back + i;
        if ((f[1] & 0xF6) != 0xF0) continue;
        const unsigned len = (f[3] & 3) << 11 | f[4] << 3 | f[5] >> 5;
        if (len == n - i) return {};
      }
    }
  }
  std::uint64_t off = 0;
  unsigned frames = 0, key = 0;
  while (true) {
    const unsigned char* p = v.at(off, 7);
    if (!p) {
      if (frames >= 4 && off < v.limit()) return v.cut();
      break;
    }
    if (p[0] != 0xFF || (p[1] & 0xF6) != 0xF0) break;
    const unsigned len = (p[3] & 3) << 11 | p[4] << 3 | p[5] >> 5;
    const unsigned k = (p[1] & 0x08) << 16 | (p[2] & 0xFC) << 8 | (p[3] & 0xC0);
    if (len < 7 || ((p[2] >> 2) & 0xF) > 12 || (frames && k != key)) break;
    key = k;
    off += len;
    ++frames;
  }
  if (frames < 4) return {};
  if (v.is(off, "TAG")) off += 128;
  if (off > v.limit()) return v.cut();
  return Len(off);
}

namespace {

unsigned Crc8(const unsigned char* p, std::size_t n) {
  unsigned c = 0;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int b = 0; b < 8; ++b) c = (c & 0x80) ? ((c << 1) ^ 0x07) & 0xFF : (c << 1) & 0xFF;
  }
  return c;
}

struct Crc16Table {
  unsigned short t[256];
  Crc16Table() {
    for (unsigned i = 0; i < 256; ++i) {
      unsigned c = i << 8;
      for (int b = 0; b < 8; ++b) c = (c & 0x8000) ? (c << 1) ^ 0x8005 : c << 1;
      t[i] = static_cast<unsigned short>(c);
    }
  }
};
const Crc16Table kCrc16;

struct FlacHeader {
  unsigned block = 0;   // samples; 0: no frame header here
  unsigned length = 0;  // bytes, with its CRC-8
  unsigned channels = 0, assignment = 0, bps = 0;
};

// A FLAC frame header at off.
FlacHeader FlacFrameHeader(View& v, std::uint64_t off, unsigned streamBps) {
  FlacHeader fh;
  const unsigned char* p = v.at(off, 16);
  if (!p) {
    p = v.at(off, 6);
    if (!p) return fh;
  }
  if (p[0] != 0xFF || (p[1] & 0xFE) != 0xF8) return fh;
  const unsigned bs = p[2] >> 4, sr = p[2] & 0xF, ch = p[3] >> 4, ss = (p[3] >> 1) & 7;
  if (bs == 0 || sr == 15 || ch > 10 || ss == 3 || (p[3] & 1)) return fh;
  unsigned n = 4;
  // Frame or sample number, UTF-8 style.
  unsigned extra = 0;
  if ((p[4] & 0x80) == 0)
    extra = 0;
  else if ((p[4] & 0xE0) == 0xC0)
    extra = 1;
  else if ((p[4] & 0xF0) == 0xE0)
    extra = 2;
  else if ((p[4] & 0xF8) == 0xF0)
    extra = 3;
  else if ((p[4] & 0xFC) == 0xF8)
    extra = 4;
  else if ((p[4] & 0xFE) == 0xFC)
    extra = 5;
  else if (p[4] == 0xFE)
    extra = 6;
  else
    return fh;
  n += 1 + extra;
  unsigned block;
  if (bs == 1)
    block = 192;
  else if (bs <= 5)
    block = 576u << (bs - 2);
  else if (bs == 6 || bs == 7)
    block = 0;
  else
    block = 256u << (bs - 8);
  const unsigned char* h = v.at(off, n + 5);
  if (!h) return fh;
  for (unsigned i = 0; i < extra; ++i)
    if ((h[5 + i] & 0xC0) != 0x80) return fh;
  if (bs == 6) block = h[n] + 1, n += 1;
  if (bs == 7) block = byteorder::Be16(h + n) + 1, n += 2;
  if (sr == 12) n += 1;
  if (sr == 13 || sr == 14) n += 2;
  if (Crc8(h, n) != h[n]) return fh;
  static constexpr unsigned kBps[8] = {0, 8, 12, 0, 16, 20, 24, 32};
  fh.bps = ss ? kBps[ss] : streamBps;
  if (fh.bps == 0 || fh.bps > 32) return fh;
  fh.block = block;
  fh.length = n + 1;
  fh.assignment = ch;
  fh.channels = ch < 8 ? ch + 1 : 2;
  return fh;
}

// Big-endian bit reading at an absolute bit position.
struct MsbBits {
  View& v;
  std::uint64_t bp;
  bool bad = false;

  // 64 bits from bp, MSB first, zero beyond the data; *valid: how many are real.
  std::uint64_t peek(unsigned* valid) {
    const std::uint64_t byte = bp >> 3;
    const unsigned shift = bp & 7;
    std::uint64_t x = 0;
    unsigned got = 0;
    if (const unsigned char* p = v.at(byte, 8)) {
      for (int i = 0; i < 8; ++i) x = x << 8 | p[i];
      got = 8;
    } else {
      for (; got < 8; ++got) {
        const unsigned char* q = v.at(byte + got, 1);
        if (!q) break;
        x |= std::uint64_t{*q} << (56 - 8 * got);
      }
    }
    *valid = got * 8 > shift ? got * 8 - shift : 0;
    return x << shift;
  }
  std::uint32_t get(unsigned k) {  // k <= 32
    if (k == 0) return 0;
    unsigned valid;
    const std::uint64_t x = peek(&valid);
    if (valid < k) return bad = true, 0;
    bp += k;
    return static_cast<std::uint32_t>(x >> (64 - k));
  }
  void skip(std::uint64_t k) { bp += k; }
  // Zeros up to the next one bit (which is consumed).
  std::uint32_t unary() {
    std::uint32_t q = 0;
    while (!bad) {
      unsigned valid;
      const std::uint64_t x = peek(&valid);
      if (valid == 0) return bad = true, 0;
      const unsigned lz = x ? static_cast<unsigned>(__builtin_clzll(x)) : 64;
      if (lz < valid) {
        bp += lz + 1;
        return q + lz;
      }
      q += valid;
      bp += valid;
      if (q > (1u << 24)) bad = true;
    }
    return 0;
  }
};

// Skips n Rice codes of parameter k from bit position *bp; false when the
// data ends first.
bool SkipRice(View& v, std::uint64_t* bp, unsigned n, unsigned k) {
  constexpr std::size_t kChunk = 8192;
  while (n) {
    const std::uint64_t byte = *bp >> 3;
    const unsigned char* p = v.at(byte, kChunk);
    if (!p) {  // near the end of the data: one code at a time
      MsbBits b{v, *bp};
      for (; n && !b.bad; --n) {
        b.unary();
        b.bp += k;
      }
      *bp = b.bp;
      return !b.bad;
    }
    std::uint64_t local = *bp - byte * 8;
    const std::uint64_t maxBits = (kChunk - 16) * 8;
    while (n && local < maxBits) {
      std::uint64_t x;
      std::memcpy(&x, p + (local >> 3), 8);
      x = __builtin_bswap64(x) << (local & 7);
      const unsigned lz = x ? static_cast<unsigned>(__builtin_clzll(x)) : 64;
      if (lz >= 57) {  // a long run of zeros: the code goes on
        local += 57;
        continue;
      }
      local += lz + 1 + k;
      --n;
    }
    *bp = byte * 8 + local;
  }
  return true;
}

// Follows a frame's subframes (residuals included) to its end: the offset
// just past its CRC-16, or npos.
std::uint64_t FlacFrameEnd(View& v, std::uint64_t off, const FlacHeader& fh) {
  MsbBits b{v, (off + fh.length) * 8};
  const std::uint64_t limitBits = v.limit() * 8;
  for (unsigned c = 0; c < fh.channels && !b.bad; ++c) {
    unsigned bps = fh.bps;
    if ((fh.assignment == 8 && c == 1) || (fh.assignment == 9 && c == 0) ||
        (fh.assignment == 10 && c == 1))
      ++bps;
    if (b.get(1) != 0) return npos;
    const unsigned type = b.get(6);
    if (b.get(1)) {
      const unsigned k = b.unary() + 1;
      if (k >= bps) return npos;
      bps -= k;
    }
    unsigned order = 0;
    if (type == 0) {
      b.skip(bps);
      continue;
    }
    if (type == 1) {
      b.skip(std::uint64_t{fh.block} * bps);
      continue;
    }
    if (type >= 8 && type <= 12) {
      order = type - 8;
      b.skip(std::uint64_t{order} * bps);
    } else if (type >= 32) {
      order = type - 31;
      b.skip(std::uint64_t{order} * bps);
      const unsigned prec = b.get(4) + 1;
      if (prec == 16) return npos;
      b.skip(5 + std::uint64_t{order} * prec);
    } else {
      return npos;
    }
    // Rice-coded residual.
    const unsigned method = b.get(2);
    if (method > 1) return npos;
    const unsigned pbits = method ? 5 : 4, escape = method ? 31 : 15;
    const unsigned porder = b.get(4);
    const unsigned parts = 1u << porder;
    if ((fh.block % parts) || (fh.block >> porder) < order) return npos;
    for (unsigned part = 0; part < parts && !b.bad; ++part) {
      const unsigned n = (fh.block >> porder) - (part == 0 ? order : 0);
      const unsigned param = b.get(pbits);
      if (param == escape) {
        b.skip(std::uint64_t{n} * b.get(5));
      } else {
        if (!SkipRice(v, &b.bp, n, param)) return npos;
      }
      if (b.bp > limitBits) return npos;
    }
  }
  if (b.bad || b.bp > limitBits) return npos;
  return (b.bp + 7) / 8 + 2;
}

bool FlacCrcOk(View& v, std::uint64_t from, std::uint64_t to) {
  unsigned crc = 0;
  for (std::uint64_t x = from; x < to;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(4096, to - x));
    const unsigned char* p = v.at(x, n);
    if (!p) return false;
    for (std::size_t i = 0; i < n; ++i)
      crc = ((crc << 8) ^ kCrc16.t[((crc >> 8) ^ p[i]) & 0xFF]) & 0xFFFF;
    x += n;
  }
  return crc == 0;
}

}  // namespace

// FLAC: metadata blocks by their lengths; then frames, whose ends are found
// by their CRC-16 and the next frame's header, up to the stream's sample
// count.
Found WalkFlac(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  if (!v.is(0, "fLaC")) return {};
  std::uint64_t off = 4;
  std::uint64_t total = 0;
  unsigned bps = 0;
  std::uint32_t maxFrame = 0;
  for (unsigned i = 0;; ++i) {
    const unsigned char* p = v.at(off, 4);
    if (!p) return {};
    const unsigned type = p[0] & 0x7F;
    const std::uint32_t len = byteorder::Be24(p + 1);
    if (i == 0) {
      if (type != 0 || len != 34) return {};
      const unsigned char* s = v.at(off + 4, 34);
      if (!s) return {};
      maxFrame = byteorder::Be24(s + 7);
      bps = ((s[12] >> 4) | (s[11] & 1) << 4) + 1;
      total = std::uint64_t{s[13] & 0x0Fu} << 32 | std::uint64_t{s[14]} << 24 | s[15] << 16 |
              s[16] << 8 | s[17];
    } else if (type > 6) {
      return {};
    }
    off += 4 + std::uint64_t{len};
    if (p[0] & 0x80) break;
    if (i > 1000) return {};
  }
  if (off > v.limit()) return v.cut();
  std::uint64_t samples = 0;
  unsigned frames = 0;
  const std::uint64_t frameCap = maxFrame ? maxFrame + 16 : (16u << 20);
  while (true) {
    const FlacHeader fh = FlacFrameHeader(v, off, bps);
    if (!fh.block) break;
    const bool last = total && samples + fh.block >= total;
    // The subframes say where the frame ends; the next frame's header, or
    // for the last frame its CRC-16, confirms it.
    std::uint64_t next = FlacFrameEnd(v, off, fh);
    if (next != npos && (next > v.limit() || (!(!last && FlacFrameHeader(v, next, bps).block) &&
                                              !FlacCrcOk(v, off, next))))
      next = npos;
    if (next == npos) {
      // Not decodable here: the first place where the CRC-16 comes out 0
      // and the next frame (or the stream's end) follows.
      unsigned crc = 0;
      std::uint64_t x = off;
      const std::uint64_t stop = std::min(v.limit(), off + frameCap);
      while (x < stop && next == npos) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(4096, stop - x));
        const unsigned char* p = v.at(x, n);
        if (!p) {  // near the end of the data: byte by byte
          n = 1;
          p = v.at(x, 1);
          if (!p) break;
        }
        for (std::size_t i = 0; i < n; ++i) {
          crc = ((crc << 8) ^ kCrc16.t[((crc >> 8) ^ p[i]) & 0xFF]) & 0xFFFF;
          if (crc != 0 || x + i + 1 - off <= 8) continue;
          const std::uint64_t e = x + i + 1;
          if (last || FlacFrameHeader(v, e, bps).block) {
            next = e;
            break;
          }
          p = v.at(x, n);  // the header check may have moved the window
          if (!p) break;
        }
        x += n;
      }
    }
    if (next == npos) {
      if (frames && v.eod() < v.limit()) return v.cut();
      break;
    }
    off = next;
    samples += fh.block;
    ++frames;
    if (last) break;
  }
  if (!frames) return {};
  // The stream's sample count reached by frames that check confirms it.
  return total && samples >= total ? End(off) : Len(off);
}

// MIDI: the header chunk, then as many track chunks as it announces; every
// track ending with its end-of-track event confirms the end.
Found WalkMidi(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  if (!v.is(0, std::string_view("MThd\0\0\0\x06", 8))) return {};
  const unsigned format = v.u16be(8), tracks = v.u16be(10);
  if (!v.ok() || format > 2 || tracks == 0) return {};
  std::uint64_t off = 14;
  bool ended = true;
  for (unsigned seen = 0; seen < tracks;) {
    const unsigned char* p = v.at(off, 8);
    if (!p) return seen ? v.cut() : Found{};
    for (int i = 0; i < 4; ++i)
      if (p[i] < 0x20 || p[i] > 0x7E) return seen ? Len(off) : Found{};
    const bool track = std::memcmp(p, "MTrk", 4) == 0;
    const std::uint64_t size = v.u32be(off + 4);
    off += 8 + size;
    if (off > v.limit()) return v.cut();
    if (track) {
      ++seen;
      ended = ended && size >= 3 && v.is(off - 3, std::string_view("\xFF\x2F\x00", 3));
      v.clearFail();
    }
  }
  return ended ? End(off) : Len(off);
}

}  // namespace carve::walk
