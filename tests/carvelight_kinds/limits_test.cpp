// What walkers answer for damaged heads: a header that fails its own checks
// is no file; an unconfirmed file ends at a plausible limit for its format;
// only a structure that fits confirms the end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "fixtures.h"

namespace {

using carve::test::Junk;
using carve::test::MakeSample;
using carve::test::MemReader;
using carve::test::Samples;
using carve::test::ShippedKinds;

std::string Sample(const std::string& label) {
  std::string why;
  for (const auto& s : Samples())
    if (s.label == label) return MakeSample(s, &why);
  return {};
}

std::string Le32(std::uint32_t x) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(x >> (8 * i));
  return s;
}

TEST(DamagedHeads, NoFileOrAPlausibleLimitNeverConfirmed) {
  const std::string jpeg = Sample("Jpeg"), png = Sample("Png"), wav = Sample("Wav"),
                    bmp = Sample("Bmp");
  if (jpeg.empty() || png.empty() || wav.empty() || bmp.empty()) GTEST_SKIP() << "no samples";
  const std::size_t sos = jpeg.find("\xFF\xDA");
  ASSERT_NE(sos, std::string::npos);
  std::string riff = wav.substr(0, 44);
  riff.replace(4, 4, Le32(0x7FFFFFF0u));
  riff.replace(40, 4, Le32(0x7FFFFFD0u));
  const std::string zipUnset = std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00\0\0\0\0", 14) +
                               Le32(1) + Le32(0xFFFFFFFF) + Le32(0xFFFFFFFF) +
                               std::string("\x05\x00\x00\x00", 4) + "a.jpg";
  struct Case {
    const char* label;
    const char* kind;
    std::string bytes;
    std::uint64_t atMost;  // 0: no file
    bool confirmed;
  } cases[] = {
      // The head of a small picture, then 6 MiB of zeros: its coded data
      // cannot be that long.
      {"jpeg head before zeros", "JPEG", jpeg.substr(0, sos + 200) + std::string(6 << 20, '\0'),
       2u << 20, false},
      {"png idat of 2 GiB", "PNG", png.substr(0, 33) + "\x7F\xFF\xFF\xF0IDAT" + Junk(5000, 1), 33,
       false},
      // Sizes past the end of the source: what can be read, unconfirmed
      // (the next file found inside it ends it).
      {"wav of 2 GiB", "WAV", riff + Junk(5000, 2), 5044, false},
      {"bmp of 2 GiB", "BMP", "BM" + Le32(0x80000000u) + bmp.substr(6) + Junk(5000, 3), 0, false},
      {"zip sizes unset", "ZIP", zipUnset + Junk(5000, 4), 0, false},
      {"intact jpeg", "JPEG", jpeg + Junk(5000, 5), jpeg.size(), true},
      {"intact png", "PNG", png + Junk(5000, 6), png.size(), true},
      {"intact bmp", "BMP", bmp + Junk(5000, 7), bmp.size(), false},
  };
  const auto kinds = ShippedKinds();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const carve::Kind* k = carve::FindKind(kinds, c.kind);
    ASSERT_TRUE(k);
    MemReader r(c.bytes);
    const carve::Found f = k->walker(r, 0, *k);
    if (c.atMost == 0) {
      EXPECT_EQ(f.length, 0u);
      continue;
    }
    EXPECT_GT(f.length, 0u);
    EXPECT_LE(f.length, c.atMost);
    EXPECT_EQ(f.confirmed, c.confirmed);
  }
}

// A source of `size` bytes: `head`, then zeros.
class HeadThenZeros : public carve::Reader {
 public:
  HeadThenZeros(std::string head, std::uint64_t size) : head_(std::move(head)), size_(size) {}
  std::uint64_t size() const override { return size_; }
  std::size_t read(std::uint64_t pos, void* buf, std::size_t n) override {
    if (pos >= size_) return 0;
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - pos));
    std::memset(buf, 0, n);
    if (pos < head_.size())
      std::memcpy(buf, head_.data() + pos, std::min<std::uint64_t>(n, head_.size() - pos));
    return n;
  }

 private:
  std::string head_;
  std::uint64_t size_;
};

std::string Be32(std::uint32_t x) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(x >> (8 * (3 - i)));
  return s;
}

// A movie whose media box has a 32-bit size of 2 GiB or more (cameras
// write those up to 4 GiB) ends where that box does.
TEST(LargeBoxes, MediaBoxSizesFromTwoToFourGiB) {
  const auto kinds = ShippedKinds();
  const carve::Kind* k = carve::FindKind(kinds, "MP4");
  ASSERT_TRUE(k);
  const std::string head = Be32(24) + "ftypisom" + Be32(0x200) + "isomiso2" +  // ftyp
                           Be32(16) + "moov" + Be32(8) + "free";               // moov
  for (const std::uint32_t mdat : {0x7FFFFFF0u, 0x80000000u, 0x90000010u, 0xFFFFFFF0u}) {
    SCOPED_TRACE(mdat);
    HeadThenZeros r(head + Be32(mdat) + "mdat", std::uint64_t{5} << 30);
    const carve::Found f = k->walker(r, 0, *k);
    EXPECT_EQ(f.length, head.size() + mdat);
  }
}

}  // namespace
