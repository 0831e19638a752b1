#include "carvelight/kinds/walk_deflate.h"

#include <cstring>

namespace carve::walk {
namespace {

struct Bits {
  View& v;
  std::uint64_t byte;  // offset of the next byte to load
  std::uint64_t buf = 0;
  unsigned n = 0;
  bool eof = false;
  // Bytes from `byte` on that can be loaded eight at a time without a check.
  const unsigned char* p = nullptr;
  const unsigned char* pend = nullptr;

  Bits(View& view, std::uint64_t at) : v(view), byte(at) { seek(at); }

  // Drops the buffered bits and goes on reading at off.
  void seek(std::uint64_t off) {
    byte = off;
    buf = 0;
    n = 0;
    std::size_t avail = 0;
    p = v.span(off, 1, &avail);
    pend = p ? p + avail : nullptr;
  }
  // Buffers at least k bits (k <= 56) when the data has them.
  [[gnu::always_inline]] bool fill(unsigned k) {
    if (n >= k) return true;
    if (pend - p >= 8) {
      // The bits above n stay equal to the bytes that follow, so whole words
      // can be or-ed in.
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      buf |= w << n;
      const unsigned adv = (63 - n) >> 3;
      p += adv;
      byte += adv;
      n |= 56;
      return true;
    }
    return fillSlow(k);
  }
  [[gnu::noinline]] bool fillSlow(unsigned k) {
    while (n < k) {
      const unsigned char* q = v.at(byte, 1);
      if (!q) return false;
      buf |= std::uint64_t{*q} << n;
      n += 8;
      ++byte;
    }
    std::size_t avail = 0;
    p = v.span(byte, 1, &avail);
    pend = p ? p + avail : nullptr;
    return true;
  }
  [[gnu::always_inline]] unsigned get(unsigned k) {
    if (k == 0) return 0;
    if (!fill(k)) return eof = true, 0;
    const unsigned r = static_cast<unsigned>(buf & ((1u << k) - 1));
    buf >>= k;
    n -= k;
    return r;
  }
  std::uint64_t position() const { return byte - n / 8; }
};

constexpr unsigned kFast = 11;
// Fast-table entries hold the code length in their low six bits: x86 shifts
// use only those, so the entry itself is the shift count, one step less
// between one symbol and the next.
constexpr unsigned kLenBits = 6, kLenMask = (1u << kLenBits) - 1;

struct Huffman {
  std::uint16_t count[16] = {};
  std::uint16_t symbol[320] = {};
  std::uint16_t fast[1u << kFast] = {};  // symbol << kLenBits | length; 0: longer code
};

// False when the lengths over-subscribe the code.
bool Build(Huffman& h, const unsigned char* lens, unsigned n) {
  for (auto& c : h.count) c = 0;
  for (unsigned i = 0; i < n; ++i) h.count[lens[i]]++;
  h.count[0] = 0;
  int left = 1;
  for (unsigned len = 1; len < 16; ++len) {
    left <<= 1;
    left -= h.count[len];
    if (left < 0) return false;
  }
  std::uint16_t offs[16];
  offs[1] = 0;
  for (unsigned len = 1; len < 15; ++len) offs[len + 1] = offs[len] + h.count[len];
  for (unsigned i = 0; i < n; ++i)
    if (lens[i]) h.symbol[offs[lens[i]]++] = static_cast<std::uint16_t>(i);
  for (auto& f : h.fast) f = 0;
  unsigned code = 0, index = 0;
  for (unsigned len = 1; len <= kFast; ++len) {
    for (unsigned k = 0; k < h.count[len]; ++k, ++code, ++index) {
      unsigned rev = 0;
      for (unsigned b = 0; b < len; ++b) rev |= ((code >> b) & 1) << (len - 1 - b);
      for (unsigned fill = rev; fill < (1u << kFast); fill += 1u << len)
        h.fast[fill] = static_cast<std::uint16_t>(h.symbol[index] << kLenBits | len);
    }
    code <<= 1;
  }
  return true;
}

// A symbol, or -1 (with b.eof set when the data ran out).
[[gnu::always_inline]] inline int Decode(Bits& b, const Huffman& h) {
  b.fill(15);
  const std::uint16_t e = h.fast[b.buf & ((1u << kFast) - 1)];
  if (e) {
    const unsigned len = e & kLenMask;
    if (len > b.n) return b.eof = true, -1;
    b.buf >>= len;
    b.n -= len;
    return e >> kLenBits;
  }
  int code = 0, first = 0, index = 0;
  for (unsigned len = 1; len < 16; ++len) {
    if (len > b.n) return b.eof = true, -1;
    code |= static_cast<int>((b.buf >> (len - 1)) & 1);
    const int count = h.count[len];
    if (code - count < first) {
      b.buf >>= len;
      b.n -= len;
      return h.symbol[index + (code - first)];
    }
    index += count;
    first += count;
    first <<= 1;
    code <<= 1;
  }
  return -1;
}

constexpr std::uint16_t kLenBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                        15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                        67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

int CheckedMatch(Bits& b, const Huffman& dist, unsigned li, std::uint64_t* out);

// One symbol through the checked path: 1 after a literal or a match, 0 at
// the end of the block, -1 when the data is invalid or ran out (b.eof).
int CheckedSymbol(Bits& b, const Huffman& lit, const Huffman& dist, std::uint64_t* out) {
  const int s = Decode(b, lit);
  if (s < 0) return -1;
  if (s < 256) {
    ++*out;
    return 1;
  }
  if (s == 256) return 0;
  const unsigned li = static_cast<unsigned>(s - 257);
  if (li >= 29) return -1;
  return CheckedMatch(b, dist, li, out);
}

// The rest of a match after its length symbol `li`, through the checked
// path: 1, or -1 when the data is invalid or ran out (b.eof).
int CheckedMatch(Bits& b, const Huffman& dist, unsigned li, std::uint64_t* out) {
  const unsigned len = kLenBase[li] + b.get(kLenExtra[li]);
  const int d = Decode(b, dist);
  if (d < 0 || d >= 30) return -1;
  const std::uint64_t distance = kDistBase[d] + b.get(kDistExtra[d]);
  if (b.eof) return -1;
  if (distance > *out) return -1;
  *out += len;
  return 1;
}

}  // namespace

std::uint64_t SkipDeflate(View& v, std::uint64_t off, std::uint64_t* produced, bool* cut) {
  Bits b(v, off);
  std::uint64_t out = 0;
  Huffman lit, dist;
  *cut = false;
  auto fail = [&]() {
    *cut = b.eof;
    return npos;
  };
  bool last = false;
  while (!last) {
    last = b.get(1);
    const unsigned type = b.get(2);
    if (b.eof) return fail();
    if (type == 0) {
      b.buf >>= b.n % 8;
      b.n -= b.n % 8;
      const std::uint64_t at = b.position();
      const std::uint32_t len = v.u16le(at), nlen = v.u16le(at + 2);
      if (!v.ok()) return b.eof = true, fail();
      if ((len ^ 0xFFFF) != nlen) return fail();
      if (at + 4 + len > v.limit() || !v.has(at + 3 + len, 1)) return b.eof = true, fail();
      b.seek(at + 4 + len);
      out += len;
      continue;
    }
    if (type == 3) return fail();
    if (type == 1) {
      unsigned char lens[320];
      for (unsigned i = 0; i < 144; ++i) lens[i] = 8;
      for (unsigned i = 144; i < 256; ++i) lens[i] = 9;
      for (unsigned i = 256; i < 280; ++i) lens[i] = 7;
      for (unsigned i = 280; i < 288; ++i) lens[i] = 8;
      Build(lit, lens, 288);
      for (unsigned i = 0; i < 30; ++i) lens[i] = 5;
      Build(dist, lens, 30);
    } else {
      const unsigned nlen = b.get(5) + 257, ndist = b.get(5) + 1, ncode = b.get(4) + 4;
      if (b.eof) return fail();
      if (nlen > 286 || ndist > 30) return fail();
      static constexpr unsigned char kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                   11, 4,  12, 3, 13, 2, 14, 1, 15};
      unsigned char lens[320] = {};
      for (unsigned i = 0; i < ncode; ++i) lens[kOrder[i]] = static_cast<unsigned char>(b.get(3));
      if (b.eof) return fail();
      Huffman codes;
      if (!Build(codes, lens, 19)) return fail();
      unsigned char all[320] = {};
      for (unsigned i = 0; i < nlen + ndist;) {
        const int s = Decode(b, codes);
        if (s < 0) return fail();
        if (s < 16) {
          all[i++] = static_cast<unsigned char>(s);
          continue;
        }
        unsigned rep = 0;
        unsigned char val = 0;
        if (s == 16) {
          if (i == 0) return fail();
          val = all[i - 1];
          rep = 3 + b.get(2);
        } else if (s == 17) {
          rep = 3 + b.get(3);
        } else {
          rep = 11 + b.get(7);
        }
        if (b.eof || i + rep > nlen + ndist) return fail();
        while (rep--) all[i++] = val;
      }
      if (all[256] == 0) return fail();
      if (!Build(lit, all, nlen) || !Build(dist, all + nlen, ndist)) return fail();
    }
    // Symbols up to the end of the block. The bits live in locals; when too
    // few are buffered and fewer than eight bytes are left in the span, the
    // rest of a symbol goes through the checked path.
    std::uint64_t bb = b.buf, at = b.byte;
    unsigned bn = b.n;
    const unsigned char* bp = b.p;
    const unsigned char* be = b.pend;
    auto sync = [&] { b.buf = bb, b.n = bn, b.p = bp, b.pend = be, b.byte = at; };
    auto load = [&] { bb = b.buf, bn = b.n, bp = b.p, be = b.pend, at = b.byte; };
    // At least `k` (<= 56) bits buffered, or false.
    auto refill = [&](unsigned k) {
      if (bn >= k) return true;
      if (be - bp < 8) return false;
      std::uint64_t w;
      std::memcpy(&w, bp, 8);
      bb |= w << bn;
      const unsigned adv = (63 - bn) >> 3;
      bp += adv;
      at += adv;
      bn |= 56;
      return true;
    };
    while (true) {
      int s;
      if (!refill(15)) {
        sync();
        const int r = CheckedSymbol(b, lit, dist, &out);
        load();
        if (r < 0) return fail();
        if (r == 0) break;
        continue;
      }
      if (const std::uint16_t e = lit.fast[bb & ((1u << kFast) - 1)]) {
        bb >>= e & kLenMask;
        bn -= e & kLenMask;
        s = e >> kLenBits;
      } else {
        sync();
        s = Decode(b, lit);
        load();
        if (s < 0) return fail();
      }
      if (s < 256) {
        ++out;
        continue;
      }
      if (s == 256) break;
      const unsigned li = static_cast<unsigned>(s - 257);
      if (li >= 29) return fail();
      if (!refill(33)) {
        sync();
        const int r = CheckedMatch(b, dist, li, &out);
        load();
        if (r < 0) return fail();
        continue;
      }
      const unsigned lx = kLenExtra[li];
      const unsigned len = kLenBase[li] + static_cast<unsigned>(bb & ((1u << lx) - 1));
      bb >>= lx;
      bn -= lx;
      int d;
      if (const std::uint16_t e = dist.fast[bb & ((1u << kFast) - 1)]) {
        bb >>= e & kLenMask;
        bn -= e & kLenMask;
        d = e >> kLenBits;
      } else {
        sync();
        d = Decode(b, dist);
        load();
      }
      if (d < 0 || d >= 30) return fail();
      const unsigned dx = kDistExtra[d];
      const std::uint64_t distance = kDistBase[d] + (bb & ((1u << dx) - 1));
      bb >>= dx;
      bn -= dx;
      if (distance > out) return fail();
      out += len;
    }
    sync();
  }
  *produced = out;
  return b.position();
}

}  // namespace carve::walk
