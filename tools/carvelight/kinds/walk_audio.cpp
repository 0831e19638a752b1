// Walkers of audio formats: MPEG audio, ADTS AAC, FLAC, MIDI.
#include <algorithm>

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
  if (v.is(off, "APETAGEX")) {
    const std::uint32_t size = v.u32le(off + 12);
    if (v.ok() && size >= 32 && size < (16u << 20)) off += 32 + size;
  }
  if (v.is(off, "TAG")) off += 128;
  if (off > v.limit()) return v.cut();
  return Len(off);
}

// ADTS AAC: frames by the 13-bit length in each header.
Found WalkAdts(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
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

// A FLAC frame header at off: its block size in samples, or 0.
unsigned FlacFrameHeader(View& v, std::uint64_t off, unsigned streamBlock) {
  const unsigned char* p = v.at(off, 16);
  if (!p) {
    p = v.at(off, 6);
    if (!p) return 0;
  }
  if (p[0] != 0xFF || (p[1] & 0xFE) != 0xF8) return 0;
  const unsigned bs = p[2] >> 4, sr = p[2] & 0xF, ch = p[3] >> 4, ss = (p[3] >> 1) & 7;
  if (bs == 0 || sr == 15 || ch > 10 || ss == 3 || ss == 7 || (p[3] & 1)) return 0;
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
    return 0;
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
  if (!h) return 0;
  for (unsigned i = 0; i < extra; ++i)
    if ((h[5 + i] & 0xC0) != 0x80) return 0;
  if (bs == 6) block = h[n] + 1, n += 1;
  if (bs == 7) block = (h[n] << 8 | h[n + 1]) + 1, n += 2;
  if (sr == 12) n += 1;
  if (sr == 13 || sr == 14) n += 2;
  if (Crc8(h, n) != h[n]) return 0;
  (void)streamBlock;
  return block;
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
  unsigned maxBlock = 0;
  std::uint32_t maxFrame = 0;
  for (unsigned i = 0;; ++i) {
    const unsigned char* p = v.at(off, 4);
    if (!p) return {};
    const unsigned type = p[0] & 0x7F;
    const std::uint32_t len = p[1] << 16 | p[2] << 8 | p[3];
    if (i == 0) {
      if (type != 0 || len != 34) return {};
      const unsigned char* s = v.at(off + 4, 34);
      if (!s) return {};
      maxBlock = s[2] << 8 | s[3];
      maxFrame = s[7] << 16 | s[8] << 8 | s[9];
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
    const unsigned block = FlacFrameHeader(v, off, maxBlock);
    if (!block) break;
    const bool last = total && samples + block >= total;
    // Run the CRC-16 over the frame; where it is 0 the frame may end.
    unsigned crc = 0;
    std::uint64_t x = off, next = npos;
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
        if (last || FlacFrameHeader(v, e, maxBlock)) {
          next = e;
          break;
        }
        p = v.at(x, n);  // the header check may have moved the window
        if (!p) break;
      }
      x += n;
    }
    if (next == npos) {
      if (frames && v.eod() < v.limit()) return v.cut();
      break;
    }
    off = next;
    samples += block;
    ++frames;
    if (last) break;
  }
  if (!frames) return {};
  return Len(off);
}

// MIDI: the header chunk, then as many track chunks as it announces.
Found WalkMidi(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  if (!v.is(0, std::string_view("MThd\0\0\0\x06", 8))) return {};
  const unsigned format = v.u16be(8), tracks = v.u16be(10);
  if (!v.ok() || format > 2 || tracks == 0) return {};
  std::uint64_t off = 14;
  for (unsigned seen = 0; seen < tracks;) {
    const unsigned char* p = v.at(off, 8);
    if (!p) return seen ? v.cut() : Found{};
    for (int i = 0; i < 4; ++i)
      if (p[i] < 0x20 || p[i] > 0x7E) return seen ? Len(off) : Found{};
    if (std::memcmp(p, "MTrk", 4) == 0) ++seen;
    off += 8 + std::uint64_t{v.u32be(off + 4)};
    if (off > v.limit()) return v.cut();
  }
  return Len(off);
}

}  // namespace carve::walk
