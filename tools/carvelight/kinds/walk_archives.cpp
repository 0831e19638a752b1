// Walkers of archives, compressed streams, databases and executables.
#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "byteorder/byte_order.h"
#include "carvelight/kinds/walk_crc.h"
#include "carvelight/kinds/walk_deflate.h"
#include "carvelight/kinds/walk_view.h"
#include "carvelight/kinds/walkers.h"

namespace carve::walk {

// RAR 1.5-4: blocks by their header and data sizes up to the end block.
// RAR 5: blocks by their variable-length sizes up to the end-of-archive block.
Found WalkRar(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  if (v.is(0, std::string_view("Rar!\x1A\x07\x00", 7))) {
    std::uint64_t off = 7;
    unsigned blocks = 0;
    while (true) {
      const unsigned char* p = v.at(off, 7);
      if (!p) return blocks ? v.cut() : Found{};
      const unsigned type = p[2], flags = byteorder::Le16(p + 3), size = byteorder::Le16(p + 5);
      if (type < 0x72 || type > 0x7B || size < 7) return blocks ? Len(off) : Found{};
      std::uint64_t total = size;
      if (flags & 0x8000) {
        total += v.u32le(off + 7);
        if (type == 0x74 && (flags & 0x100)) total += std::uint64_t{v.u32le(off + 32)} << 32;
        if (!v.ok() || total > v.limit()) return v.cut();
      }
      off += total;
      ++blocks;
      if (type == 0x7B) break;
      if (off > v.limit()) return v.cut();
    }
    if (off > v.limit()) return v.cut();
    return End(off);
  }
  if (!v.is(0, std::string_view("Rar!\x1A\x07\x01\x00", 8))) return {};
  auto vint = [&](std::uint64_t& at) -> std::uint64_t {
    std::uint64_t x = 0;
    for (unsigned shift = 0; shift < 64; shift += 7) {
      const unsigned b = v.u8(at++);
      if (!v.ok()) return 0;
      x |= std::uint64_t{b & 0x7Fu} << shift;
      if (!(b & 0x80)) return x;
    }
    v.fail();
    return 0;
  };
  std::uint64_t off = 8;
  unsigned blocks = 0;
  while (true) {
    std::uint64_t at = off + 4;
    const std::uint64_t hsize = vint(at);
    const std::uint64_t hstart = at;
    const std::uint64_t type = vint(at);
    const std::uint64_t flags = vint(at);
    if (flags & 1) vint(at);
    const std::uint64_t data = (flags & 2) ? vint(at) : 0;
    if (!v.ok()) return blocks ? v.cut() : Found{};
    if (type < 1 || type > 5 || hsize < 2 || hsize > (2u << 20)) return blocks ? Len(off) : Found{};
    if (data > v.limit()) return v.cut();
    // The header CRC covers the size field and the header.
    if (const unsigned char* h =
            v.at(off + 4, static_cast<std::size_t>(hstart - off - 4 + hsize))) {
      if (Crc32(h, static_cast<std::size_t>(hstart - off - 4 + hsize)) != v.u32le(off))
        return blocks ? Len(off) : Found{};
    }
    off = hstart + hsize + data;
    ++blocks;
    if (type == 5) break;
    if (off > v.limit()) return v.cut();
  }
  if (off > v.limit()) return v.cut();
  return End(off);
}

// 7z: the start header (checked by its CRC) gives the next header's offset
// and size; the archive ends after that header, whose CRC confirms it.
Found Walk7z(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  const unsigned char* p = v.at(0, 32);
  if (!p || std::memcmp(p, "7z\xBC\xAF\x27\x1C", 6) != 0 || p[6] != 0) return {};
  if (Crc32(p + 12, 20) != byteorder::Le32(p + 8)) return {};
  const std::uint64_t next = v.u64le(12), size = v.u64le(20);
  if (!v.ok() || size == 0 || next > v.limit() || size > v.limit()) return v.cut();
  const std::uint64_t end = 32 + next + size;
  if (end > v.limit()) return v.cut();
  const std::uint32_t want = v.u32le(28);
  std::uint32_t crc = 0;
  for (std::uint64_t k = 32 + next; k < end;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(View::kWindow, end - k));
    const unsigned char* d = v.at(k, n);
    if (!d) return v.cut();
    crc = Crc32(d, n, crc);
    k += n;
  }
  return crc == want ? End(end) : Len(end);
}

// GZIP: header, the deflate stream followed to its final block, then CRC and
// size (which must match what the stream produces); members that follow
// directly belong to the file.
Found WalkGzip(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  std::uint64_t off = 0;
  unsigned members = 0;
  while (v.is(off, "\x1F\x8B\x08")) {
    const unsigned flags = v.u8(off + 3);
    if (!v.ok() || (flags & 0xE0)) break;
    std::uint64_t at = off + 10;
    if (flags & 4) at += 2 + v.u16le(at);
    for (unsigned bit : {8u, 16u}) {
      if (!(flags & bit)) continue;
      const std::uint64_t z = v.findByte(at, std::min(v.limit(), at + 65536), 0);
      if (z == npos) return members ? End(off) : v.cut();
      at = z + 1;
    }
    if (flags & 2) at += 2;
    if (!v.ok()) return members ? End(off) : v.cut();
    std::uint64_t produced = 0;
    bool cut = false;
    const std::uint64_t end = SkipDeflate(v, at, &produced, &cut);
    if (end == npos) return members ? End(off) : cut ? v.cut() : Found{};
    const std::uint32_t isize = v.u32le(end + 4);
    if (!v.ok()) return members ? End(off) : v.cut();
    if (isize != static_cast<std::uint32_t>(produced)) return members ? End(off) : Found{};
    off = end + 8;
    ++members;
  }
  // Each member ends where its stream decodes to its end and its size checks.
  if (!members) return {};
  return End(off);
}

namespace {

// A bzip2 marker (48 bits, at any bit position): the end of the stream, or
// the start of a block. For the marker ending s bits before the end of byte
// j, bytes j-5..j-1 hold five of its bytes: a multi-pattern Horspool search
// over those finds candidates.
struct Bzip2Marker {
  static constexpr std::uint64_t kMask = (1ull << 48) - 1;
  std::uint64_t kEos;
  unsigned char pat[8][5];
  unsigned char lastShifts[256] = {};  // bit s: pat[s][4] is this byte
  unsigned char skip[256];
  explicit Bzip2Marker(std::uint64_t marker) : kEos(marker) {
    for (unsigned s = 0; s < 8; ++s)
      for (unsigned i = 0; i < 5; ++i)
        pat[s][i] = static_cast<unsigned char>(((kEos << s) >> (8 * (5 - i))) & 0xFF);
    for (auto& k : skip) k = 5;
    for (unsigned s = 0; s < 8; ++s) {
      lastShifts[pat[s][4]] |= static_cast<unsigned char>(1u << s);
      for (unsigned i = 0; i < 4; ++i)
        skip[pat[s][i]] =
            std::min<unsigned char>(skip[pat[s][i]], static_cast<unsigned char>(4 - i));
    }
  }
  // The first j in [from, n) (from >= 5) whose bytes j-6..j (bytes before p
  // read as zero) hold the marker ending s bits before the end of byte j,
  // the smallest such s; n when none.
  std::size_t find(const unsigned char* p, std::size_t n, std::size_t from, unsigned* shift) const {
    if (n < 1) return n;
    std::size_t e = from - 1;
#ifdef __SSE2__
    // Sixteen positions e at a time: only where bytes e-1 and e are the
    // marker's last two whole bytes for some shift can it end in byte e+1.
    __m128i third[8], fourth[8];
    for (unsigned s = 0; s < 8; ++s) {
      third[s] = _mm_set1_epi8(static_cast<char>(pat[s][3]));
      fourth[s] = _mm_set1_epi8(static_cast<char>(pat[s][4]));
    }
    for (; e + 17 <= n; e += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + e - 1));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + e));
      __m128i any = _mm_setzero_si128();
      for (unsigned s = 0; s < 8; ++s)
        any = _mm_or_si128(
            any, _mm_and_si128(_mm_cmpeq_epi8(a, third[s]), _mm_cmpeq_epi8(b, fourth[s])));
      for (unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(any)); bits; bits &= bits - 1) {
        const std::size_t at = e + static_cast<std::size_t>(__builtin_ctz(bits));
        if (const std::size_t j = at + 1; Ends(p, j, lastShifts[p[at]], shift)) return j;
      }
    }
#endif
    while (e + 1 < n) {
      const unsigned char c = p[e];
      if (unsigned m = lastShifts[c]) {
        if (Ends(p, e + 1, m, shift)) return e + 1;
      }
      e += skip[c];
    }
    return n;
  }
  // Whether the marker ends in byte j for one of the shifts in m (the
  // smallest into *shift).
  bool Ends(const unsigned char* p, std::size_t j, unsigned m, unsigned* shift) const {
    std::uint64_t x = 0;
    for (std::size_t k = j >= 6 ? j - 6 : 0; k <= j; ++k) x = x << 8 | p[k];
    for (unsigned s = 0; s < 8; ++s)
      if ((m >> s & 1) && ((x >> s) & kMask) == kEos) return *shift = s, true;
    return false;
  }
};
const Bzip2Marker kBzip2Eos(0x177245385090ull);
const Bzip2Marker kBzip2Block(0x314159265359ull);

// 32 bits from bit position `bit` (most significant first); false when not
// all are readable.
bool Bits32(View& v, std::uint64_t bit, std::uint32_t* out) {
  const unsigned char* p = v.at(bit / 8, 5);
  if (!p) return false;
  std::uint64_t x = 0;
  for (int i = 0; i < 5; ++i) x = x << 8 | p[i];
  *out = static_cast<std::uint32_t>(x >> (8 - bit % 8));
  return true;
}

}  // namespace

// BZIP2: blocks are not byte-aligned, so the stream ends after the
// end-of-stream marker (found at any bit position), its CRC and the padding
// to a byte; streams that follow directly belong to the file. Block markers
// are followed too: no block is longer than the level allows, and the
// stream's CRC must combine the blocks' CRCs, which confirms the end. A
// stream that does not ends where its blocks could still reach, unconfirmed.
Found WalkBzip2(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  std::uint64_t off = 0;
  unsigned streams = 0;
  while (v.is(off, "BZh")) {
    const unsigned level = v.u8(off + 3);
    if (level < '1' || level > '9') break;
    if (!v.is(off + 4, "1AY&SY") && !v.is(off + 4, "\x17\x72\x45\x38\x50\x90")) break;
    // A block of level * 100 kB, at worst a little larger compressed.
    const std::uint64_t maxBlock = (level - '0') * 100000ull * 5 / 4 + 4096;
    // Spans of the stream from off + 4 on, each overlapping the last by six
    // bytes, are searched for the byte j that a marker ends in.
    std::uint64_t base = off + 4, end = npos, last = off + 4;
    std::uint32_t combined = 0;
    bool good = true;
    std::size_t from = 5;
    while (end == npos && base < v.limit()) {
      std::size_t n = static_cast<std::size_t>(
          std::min<std::uint64_t>({View::kWindow, v.limit() - base, last + maxBlock - base}));
      const unsigned char* p = v.at(base, n);
      if (!p && v.eod() > base) {
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, v.eod() - base));
        p = v.at(base, n);
      }
      if (!p || n <= from) break;
      unsigned se = 0, sb = 0;
      const std::size_t je = kBzip2Eos.find(p, n, from, &se);
      const std::size_t jb = kBzip2Block.find(p, n, from, &sb);
      const std::uint64_t be = je < n ? (base + je + 1) * 8 - se : UINT64_MAX;
      const std::uint64_t bb = jb < n ? (base + jb + 1) * 8 - sb : UINT64_MAX;
      if (be == UINT64_MAX && bb == UINT64_MAX) {
        if (base + n >= v.limit() || n < View::kWindow) break;
        base += n - 6;
        from = 6;
        continue;
      }
      // The marker ends at bit be or bb; the CRC's 32 bits follow.
      std::uint32_t crc = 0;
      if (!Bits32(v, std::min(be, bb), &crc)) break;
      if (be < bb) {
        good = good && crc == combined;
        end = (be + 32 + 7) / 8;
        break;
      }
      combined = (combined << 1 | combined >> 31) ^ crc;
      last = bb / 8;
      base += jb + 1 - 6;
      from = 6;
    }
    if (end == npos) {
      if (streams) return End(off);
      if (v.eod() < v.limit() && v.eod() < last + maxBlock) return v.cut();
      return Len(std::min(last + maxBlock, v.limit()));
    }
    if (end > v.limit()) return streams ? End(off) : v.cut();
    if (!good) return streams ? End(off) : Len(end);
    off = end;
    ++streams;
  }
  if (!streams) return {};
  return End(off);
}

namespace {

// True when the xz index in [ix, footer) checks (its CRC) and its records'
// blocks fill the stream from blocks up to ix exactly.
bool XzIndexFits(View& v, std::uint64_t blocks, std::uint64_t ix, std::uint64_t footer) {
  if (footer < ix + 8 || footer - ix > (64u << 20)) return false;
  std::uint64_t k = ix + 1;
  auto vli = [&]() -> std::uint64_t {
    std::uint64_t x = 0;
    for (unsigned i = 0; i < 9; ++i) {
      const unsigned b = v.u8(k++);
      if (!v.ok()) return 0;
      x |= std::uint64_t{b & 0x7Fu} << (7 * i);
      if (!(b & 0x80)) return x;
    }
    v.fail();
    return 0;
  };
  const std::uint64_t records = vli();
  std::uint64_t sum = 0;
  for (std::uint64_t r = 0; r < records && v.ok() && k < footer; ++r) {
    const std::uint64_t unpadded = vli();
    vli();  // uncompressed size
    sum += (unpadded + 3) / 4 * 4;
  }
  k = (k - ix + 3) / 4 * 4 + ix;
  if (!v.ok() || k + 4 != footer || sum != ix - blocks) return false;
  std::uint32_t crc = 0;
  for (std::uint64_t at = ix; at < k;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(View::kWindow, k - at));
    const unsigned char* p = v.at(at, n);
    if (!p) return false;
    crc = Crc32(p, n, crc);
    at += n;
  }
  return crc == v.u32le(k) && v.ok();
}

// Walks the blocks of the xz stream from `at` (after its header): each block
// header checked by its CRC, then its LZMA2 chunks by their sizes, the
// padding and the check (`check` bytes). Returns where the index starts
// (its indicator byte 0), or npos with *stop at the end of the last whole
// part when the bytes there are no block.
std::uint64_t XzBlocks(View& v, std::uint64_t at, unsigned check, std::uint64_t* stop) {
  std::uint64_t off = at;
  *stop = at;
  for (unsigned blocks = 0; blocks < (1u << 20); ++blocks) {
    const unsigned b = v.u8(off);
    if (!v.ok()) return npos;
    if (b == 0) return off;
    const std::size_t hsize = (b + 1) * 4;
    const unsigned char* h = v.at(off, hsize);
    if (!h || Crc32(h, hsize - 4) != byteorder::Le32(h + hsize - 4)) return npos;
    std::uint64_t k = off + hsize;
    for (;;) {
      const unsigned c = v.u8(k);
      if (!v.ok()) return npos;
      if (c == 0) {
        ++k;
        break;
      }
      if (c == 1 || c == 2) {
        k += 3 + std::uint64_t{v.u16be(k + 1)} + 1;
      } else if (c >= 0x80) {
        k += 5 + (c >= 0xC0 ? 1 : 0) + std::uint64_t{v.u16be(k + 3)} + 1;
      } else {
        return npos;
      }
      if (!v.ok() || k > v.limit()) return npos;
      *stop = std::max(*stop, off);
    }
    k = off + (k - off + 3) / 4 * 4 + check;
    if (k > v.limit()) return npos;
    off = k;
    *stop = off;
  }
  return npos;
}

}  // namespace

// XZ: the blocks (headers checked by their CRCs, LZMA2 chunks followed by
// their sizes) up to the index, then the stream footer (on the 4-byte grid,
// checked by its CRC, its flags equal to the header's, and the index it
// points back to, whose blocks must fill the stream); streams that follow
// directly belong to the file. Blocks that stop on bytes of no block end the
// file after the last whole one, unconfirmed.
Found WalkXz(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  std::uint64_t off = 0;
  unsigned streams = 0;
  while (v.is(off, std::string_view("\xFD"
                                    "7zXZ\0",
                                    6))) {
    const unsigned char* h = v.at(off, 12);
    if (!h || h[6] != 0 || (h[7] & 0xF0)) break;
    const unsigned flags = h[7];
    if (Crc32(h + 6, 2) != byteorder::Le32(h + 8)) break;
    static constexpr unsigned kCheck[16] = {0,  4,  4,  4,  8,  8,  8,  16,
                                            16, 16, 32, 32, 32, 64, 64, 64};
    std::uint64_t stop = 0;
    const std::uint64_t ix = XzBlocks(v, off + 12, kCheck[flags & 0x0F], &stop);
    v.clearFail();
    if (ix == npos) {
      if (streams) return End(off);
      return v.eod() < v.limit() && stop >= v.eod() ? v.cut() : Len(stop);
    }
    // The footer follows the index (at most 64 MiB of it).
    const std::uint64_t searchEnd = std::min(v.limit(), ix + (64u << 20) + 12);
    std::uint64_t k = ix, end = npos;
    while ((k = v.find(k, searchEnd, "YZ")) != npos) {
      if ((k + 2 - off) % 4 == 0 && k >= off + 22) {
        const unsigned char* f = v.at(k - 10, 12);
        if (f && f[8] == 0 && f[9] == flags && Crc32(f + 4, 6) == byteorder::Le32(f)) {
          const std::uint64_t back = (std::uint64_t{byteorder::Le32(f + 4)} + 1) * 4;
          const std::uint64_t footer = k - 10;
          if (back <= footer - off - 12 && v.u8(footer - back) == 0 && v.ok() &&
              XzIndexFits(v, off + 12, footer - back, footer)) {
            end = k + 2;
            break;
          }
          v.clearFail();
        }
      }
      ++k;
    }
    if (end == npos) return streams ? End(off) : v.cut();
    off = end;
    ++streams;
  }
  if (!streams) return {};
  return End(off);
}

namespace {

bool TarNumber(const unsigned char* p, unsigned n, std::uint64_t* out) {
  if (p[0] & 0x80) {  // base-256
    std::uint64_t x = p[0] & 0x7F;
    for (unsigned i = 1; i < n; ++i) {
      if (x >> 55) return false;
      x = x << 8 | p[i];
    }
    *out = x;
    return true;
  }
  std::uint64_t x = 0;
  unsigned i = 0, digits = 0;
  while (i < n && p[i] == ' ') ++i;
  for (; i < n && p[i] >= '0' && p[i] <= '7'; ++i, ++digits) x = x * 8 + (p[i] - '0');
  for (; i < n; ++i)
    if (p[i] != ' ' && p[i] != 0) return false;
  *out = x;
  return digits > 0 || n == 12;
}

bool TarHeader(const unsigned char* h, std::uint64_t* size) {
  std::uint64_t sum = 0, want = 0;
  if (!TarNumber(h + 148, 8, &want)) return false;
  for (unsigned i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : h[i];
  if (sum != want) return false;
  return TarNumber(h + 124, 12, size);
}

bool Zero(const unsigned char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

}  // namespace

// TAR: 512-byte headers (checked by their checksums) and their data, up to
// the two zero blocks; zero padding up to the 10240-byte record follows.
Found WalkTar(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  std::uint64_t off = 0;
  unsigned entries = 0;
  while (true) {
    const unsigned char* h = v.at(off, 512);
    if (!h) return entries ? v.cut() : Found{};
    if (Zero(h, 512)) {
      const unsigned char* z = v.at(off + 512, 512);
      if (!z || !Zero(z, 512) || !entries) return entries ? Len(off) : Found{};
      std::uint64_t end = off + 1024;
      const std::uint64_t record = (end + 10239) / 10240 * 10240;
      while (end < record) {
        const unsigned char* b = v.at(end, 512);
        if (!b || !Zero(b, 512)) break;
        end += 512;
      }
      return End(end == record ? end : off + 1024);
    }
    std::uint64_t size = 0;
    if (!TarHeader(h, &size)) return entries ? Len(off) : Found{};
    if (entries == 0 && !v.is(257, "ustar")) return {};
    if (size > v.limit()) return v.cut();
    const unsigned type = h[156];
    if (type == '1' || type == '2' || type == '3' || type == '4' || type == '5' || type == '6')
      size = type == '1' || type == '2' ? 0 : size;
    off += 512 + (size + 511) / 512 * 512;
    ++entries;
    if (off > v.limit()) return v.cut();
  }
}

// SQLite: page count times page size, from the header (when the header's
// "version valid for" agrees with its change counter).
Found WalkSqlite(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  if (!v.is(0, std::string_view("SQLite format 3\0", 16))) return {};
  std::uint64_t page = v.u16be(16);
  if (page == 1) page = 65536;
  const unsigned wv = v.u8(18), rv = v.u8(19);
  const std::uint32_t counter = v.u32be(24), pages = v.u32be(28), validFor = v.u32be(92);
  if (!v.ok() || page < 512 || (page & (page - 1)) || wv < 1 || wv > 2 || rv < 1 || rv > 2)
    return {};
  if (v.u8(21) != 64 || v.u8(22) != 32 || v.u8(23) != 32) return {};
  if (pages == 0 || validFor != counter) return {};
  const std::uint64_t end = page * pages;
  if (end > v.limit()) return v.cut();
  // The page count is a declared size: nothing at the end confirms it.
  return Len(end);
}

// ELF: the furthest of the header tables and of what program and section
// headers place in the file.
Found WalkElf(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  const unsigned char* h = v.at(0, 20);
  if (!h || std::memcmp(h,
                        "\x7F"
                        "ELF",
                        4) != 0)
    return {};
  const bool b64 = h[4] == 2, le = h[5] == 1;
  if ((h[4] != 1 && h[4] != 2) || (h[5] != 1 && h[5] != 2) || h[6] != 1) return {};
  const unsigned type = v.u16(16, le);
  if (type < 1 || type > 4) return {};
  std::uint64_t phoff, shoff;
  unsigned ehsize, phent, phnum, shent, shnum;
  if (b64) {
    phoff = v.u64(32, le), shoff = v.u64(40, le);
    ehsize = v.u16(52, le), phent = v.u16(54, le), phnum = v.u16(56, le);
    shent = v.u16(58, le), shnum = v.u16(60, le);
  } else {
    phoff = v.u32(28, le), shoff = v.u32(32, le);
    ehsize = v.u16(40, le), phent = v.u16(42, le), phnum = v.u16(44, le);
    shent = v.u16(46, le), shnum = v.u16(48, le);
  }
  if (!v.ok() || ehsize != (b64 ? 64u : 52u)) return {};
  if (phnum && phent != (b64 ? 56u : 32u)) return {};
  if (shnum && shent != (b64 ? 64u : 40u)) return {};
  if (phoff > v.limit() || shoff > v.limit()) return {};
  std::uint64_t end = ehsize;
  end = std::max(end, phoff + std::uint64_t{phnum} * phent);
  end = std::max(end, shoff + std::uint64_t{shnum} * shent);
  for (unsigned i = 0; i < phnum && v.ok(); ++i) {
    const std::uint64_t e = phoff + std::uint64_t{i} * phent;
    const std::uint64_t o = b64 ? v.u64(e + 8, le) : v.u32(e + 4, le);
    const std::uint64_t s = b64 ? v.u64(e + 32, le) : v.u32(e + 16, le);
    if (o <= v.limit() && s <= v.limit()) end = std::max(end, o + s);
  }
  bool sane = shnum > 0;
  for (unsigned i = 0; i < shnum && v.ok(); ++i) {
    const std::uint64_t e = shoff + std::uint64_t{i} * shent;
    const std::uint32_t shType = v.u32(e + 4, le);
    sane = sane && (shType <= 0x13 || shType >= 0x60000000);
    if (shType == 8) continue;  // SHT_NOBITS takes no file space
    const std::uint64_t o = b64 ? v.u64(e + 24, le) : v.u32(e + 16, le);
    const std::uint64_t s = b64 ? v.u64(e + 32, le) : v.u32(e + 20, le);
    if (o <= v.limit() && s <= v.limit()) end = std::max(end, o + s);
  }
  if (!v.ok() || end > v.limit()) return v.cut();
  // A section header table last confirms the end when it is sane: the null
  // section first, the name table a string table starting with 0, and every
  // section before the table.
  const bool last = shnum && shoff + std::uint64_t{shnum} * shent == end;
  if (sane && last) {
    const unsigned strndx = v.u16(b64 ? 62 : 50, le);
    sane = strndx < shnum && v.u32(shoff + 4, le) == 0 && v.u32(shoff + 8, le) == 0;
    const std::uint64_t se = shoff + std::uint64_t{strndx} * shent;
    const std::uint64_t so = b64 ? v.u64(se + 24, le) : v.u32(se + 16, le);
    sane = sane && v.u32(se + 4, le) == 3 && so < shoff && v.u8(so) == 0;
    for (unsigned i = 1; sane && i < shnum && v.ok(); ++i) {
      const std::uint64_t e = shoff + std::uint64_t{i} * shent;
      const std::uint64_t o = b64 ? v.u64(e + 24, le) : v.u32(e + 16, le);
      const std::uint64_t sz = b64 ? v.u64(e + 32, le) : v.u32(e + 20, le);
      sane = v.u32(e + 4, le) == 8 || o + sz <= shoff;
    }
    sane = sane && v.ok();
  }
  return sane && last ? End(end) : Len(end);
}

// Mach-O: the furthest byte that the load commands (segments, symbol and
// string tables, link-edit data) place in the file; a universal file ends
// after its furthest architecture.
Found WalkMachO(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  const std::uint32_t magic = v.u32be(0);
  if (!v.ok()) return {};
  if (magic == 0xCAFEBABE || magic == 0xCAFEBABF) {
    const bool wide = magic == 0xCAFEBABF;
    const std::uint32_t n = v.u32be(4);
    if (!v.ok() || n == 0 || n > 30) return {};
    std::uint64_t end = 8 + std::uint64_t{n} * (wide ? 32 : 20);
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint64_t e = 8 + std::uint64_t{i} * (wide ? 32 : 20);
      const std::uint64_t o = wide ? v.u64be(e + 8) : v.u32be(e + 8);
      const std::uint64_t s = wide ? v.u64be(e + 16) : v.u32be(e + 12);
      if (!v.ok() || o < end || o > v.limit() || s > v.limit()) return {};
      const std::uint32_t m = v.u32be(o);
      if (v.ok() && m != 0xFEEDFACE && m != 0xFEEDFACF && m != 0xCEFAEDFE && m != 0xCFFAEDFE)
        return {};
      v.clearFail();
      end = std::max(end, o + s);
    }
    if (end > v.limit()) return v.cut();
    return Len(end);
  }
  bool le, b64;
  switch (magic) {
    case 0xFEEDFACE:
      le = false, b64 = false;
      break;
    case 0xFEEDFACF:
      le = false, b64 = true;
      break;
    case 0xCEFAEDFE:
      le = true, b64 = false;
      break;
    case 0xCFFAEDFE:
      le = true, b64 = true;
      break;
    default:
      return {};
  }
  const std::uint32_t ftype = v.u32(12, le), ncmds = v.u32(16, le), sizeofcmds = v.u32(20, le);
  if (!v.ok() || ftype == 0 || ftype > 12 || ncmds == 0 || ncmds > 4096 || sizeofcmds > (16u << 20))
    return {};
  const std::uint64_t hdr = b64 ? 32 : 28;
  std::uint64_t end = hdr + sizeofcmds, at = hdr;
  auto grow = [&](std::uint64_t o, std::uint64_t s) {
    if (o <= v.limit() && s <= v.limit()) end = std::max(end, o + s);
  };
  for (std::uint32_t i = 0; i < ncmds; ++i) {
    const std::uint32_t cmd = v.u32(at, le), size = v.u32(at + 4, le);
    if (!v.ok() || size < 8 || at + size > hdr + sizeofcmds) return {};
    switch (cmd) {
      case 0x1:
        grow(v.u32(at + 32, le), v.u32(at + 36, le));
        break;
      case 0x19:
        grow(v.u64(at + 40, le), v.u64(at + 48, le));
        break;
      case 0x2: {
        const std::uint64_t nl = b64 ? 16 : 12;
        grow(v.u32(at + 8, le), std::uint64_t{v.u32(at + 12, le)} * nl);
        grow(v.u32(at + 16, le), v.u32(at + 20, le));
        break;
      }
      case 0x1D:
      case 0x1E:
      case 0x26:
      case 0x29:
      case 0x2B:
      case 0x2E:
      case 0x80000033:
      case 0x80000034:
        grow(v.u32(at + 8, le), v.u32(at + 12, le));
        break;
      default:
        break;
    }
    at += size;
  }
  if (!v.ok() || end > v.limit()) return v.cut();
  return Len(end);
}

// DMG: recognised by its "koly" trailer, whose fork offsets and lengths say
// where the image starts; the file ends after the trailer.
Found WalkDmg(Reader& src, std::uint64_t pos, const Kind& kind) {
  View t(src, pos, 512);
  if (!t.is(0, "koly") || t.u32be(4) != 4 || t.u32be(8) != 512 || !t.ok()) return {};
  const std::uint64_t dataOff = t.u64be(24), dataLen = t.u64be(32);
  const std::uint64_t rsrcOff = t.u64be(40), rsrcLen = t.u64be(48);
  const std::uint64_t xmlOff = t.u64be(216), xmlLen = t.u64be(224);
  if (!t.ok() || !t.has(0, 512)) return {};
  const std::uint64_t cap = kind.maxLength;
  if (dataOff > cap || dataLen > cap || rsrcOff > cap || rsrcLen > cap || xmlOff > cap ||
      xmlLen > cap)
    return {};
  const std::uint64_t back = std::max({dataOff + dataLen, rsrcOff + rsrcLen, xmlOff + xmlLen});
  if (back == 0 || back > pos || back + 512 > cap) return {};
  View v(src, pos - back, back + 512);
  if (xmlLen && !v.is(xmlOff, "<?xml")) return {};
  return Found{back + 512, nullptr, back, true};
}

}  // namespace carve::walk
