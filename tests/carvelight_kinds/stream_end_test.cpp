// Where compressed streams end: the bzip2 end-of-stream marker at every bit
// position and across the walker's read spans, and deflate streams of every
// block type longer than one read span, whole and cut short.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "fixtures.h"

namespace carve::test {
namespace {

const Kind& KindNamed(const char* name) {
  static const std::vector<Kind> kinds = ShippedKinds();
  const Kind* k = FindKind(kinds, name);
  if (!k) throw std::runtime_error(std::string("no kind ") + name);
  return *k;
}

constexpr std::uint64_t kEos = 0x177245385090ull;

// A bzip2 stream as far as the walker sees it: the header, `filler` bytes
// and `shift` bits free of the marker, the marker, a CRC and the padding.
std::string Bzip2Stream(std::size_t filler, unsigned shift, std::uint32_t seed) {
  std::string bits;  // one char per bit
  auto put = [&](std::uint64_t v, unsigned n) {
    for (unsigned i = n; i-- > 0;) bits += static_cast<char>('0' + (v >> i & 1));
  };
  std::mt19937 rng(seed);
  for (;;) {
    bits.clear();
    for (char c : std::string("BZh91AY&SY")) put(static_cast<unsigned char>(c), 8);
    for (std::size_t i = 0; i < filler * 8 + shift; ++i) put(rng() & 1, 1);
    std::string marker;
    for (unsigned i = 48; i-- > 0;) marker += static_cast<char>('0' + (kEos >> i & 1));
    if (bits.find(marker) == std::string::npos) break;  // a marker by chance: again
  }
  put(kEos, 48);
  put(0x12345678, 32);
  while (bits.size() % 8) bits += '0';
  std::string out(bits.size() / 8, '\0');
  for (std::size_t i = 0; i < bits.size(); ++i)
    if (bits[i] == '1') out[i / 8] = static_cast<char>(out[i / 8] | 0x80 >> (i % 8));
  return out;
}

TEST(StreamEnd, Bzip2MarkerAtEveryBitAndAcrossSpans) {
  const Kind& k = KindNamed("BZIP2");
  // Markers near the start, and straddling the first and second span edges
  // (spans of 64 KiB from byte 4, overlapping by six bytes).
  std::vector<std::size_t> fillers = {0, 1, 2, 5, 9, 1000};
  for (std::size_t edge : {std::size_t{65536}, std::size_t{2 * 65536 - 6}})
    for (std::size_t d = 0; d < 16; ++d) fillers.push_back(edge - 6 - 8 + d);
  for (std::size_t filler : fillers) {
    for (unsigned shift = 0; shift < 8; ++shift) {
      const std::string s =
          Bzip2Stream(filler, shift, static_cast<std::uint32_t>(filler * 8 + shift));
      MemReader r(Junk(512, 3) + s + Junk(3000, 4));
      EXPECT_EQ(k.walker(r, 512, k).length, s.size()) << filler << " bytes, shift " << shift;
      MemReader alone(s);
      EXPECT_EQ(k.walker(alone, 0, k).length, s.size()) << filler << " bytes, shift " << shift;
    }
  }
}

TEST(StreamEnd, Bzip2WithoutMarkerIsCutAtTheEnd) {
  const Kind& k = KindNamed("BZIP2");
  std::string s = Bzip2Stream(200000, 3, 9);
  s.resize(150000);
  MemReader r(s);
  EXPECT_EQ(k.walker(r, 0, k).length, s.size());
}

std::string Gzip(const std::string& in, int level, int strategy) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 31, 8, strategy), Z_OK);
  std::string out(deflateBound(&z, in.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string Text(std::size_t n) {
  std::string t;
  for (std::uint64_t i = 0; t.size() < n; ++i) t += std::to_string(i * 2654435761u % 100003) + " ";
  t.resize(n);
  return t;
}

TEST(StreamEnd, GzipOfEveryBlockTypeWholeAndCut) {
  const Kind& k = KindNamed("GZIP");
  struct Case {
    int level, strategy;
  };
  const Case cases[] = {{0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY},
                        {9, Z_DEFAULT_STRATEGY}, {6, Z_FIXED},
                        {6, Z_HUFFMAN_ONLY},     {6, Z_RLE}};
  for (const std::string& in : {Text(300000), Junk(200000, 8), Text(1), std::string()}) {
    for (const Case& c : cases) {
      const std::string gz = Gzip(in, c.level, c.strategy);
      const std::string what = std::to_string(in.size()) + " bytes, level " +
                               std::to_string(c.level) + ", strategy " + std::to_string(c.strategy);
      MemReader r(Junk(777, 1) + gz + Junk(5000, 2));
      EXPECT_EQ(k.walker(r, 777, k).length, gz.size()) << what;
      // Cut short by the source's end: the file is what is there.
      for (std::size_t cut : {gz.size() / 3, gz.size() - 9, gz.size() - 1}) {
        if (cut < 12) continue;
        MemReader part(gz.substr(0, cut));
        EXPECT_EQ(k.walker(part, 0, k).length, cut) << what << ", cut at " << cut;
      }
    }
  }
}

}  // namespace
}  // namespace carve::test
