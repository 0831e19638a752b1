/*
 * Pins down two ciphers with opposite contracts. The AES pair makes output longer than its input,
 * different on each call, and answers damaged input or a wrong key with an empty string. The
 * Brambletide pair keeps the length and depends only on text and key, so its output can be
 * compared and split. Both are fed from the same byte pattern, which makes failures repeatable.
 */
#include <gtest/gtest.h>

#include <string>

#include "cipher/aes.h"
#include "cipher/brambletide_encoding.h"

namespace {

const std::string kKey = "12345678901234567890123456789012";
const std::string kOtherKey = "12345678901234567890123456789013";

// The factor 131 is odd, so each run of 256 bytes holds every byte value once, zeros included: 7,
// 138, 13 and so on. Code that stops at a NUL would fail the round trip.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + 7) & 0xff);
  return s;
}

TEST(AesTest, RoundTripsAllSizes) {
  // Sizes just below, at and above the 16-byte AES block, then larger ones up to 1 MiB.
  for (size_t n : {size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{1000}, size_t{1} << 20}) {
    SCOPED_TRACE(n);
    std::string plain = Pattern(n);
    std::string enc = cipher::AESEncode(plain, kKey);
    EXPECT_GT(enc.size(), plain.size());
    // A shorter plaintext, one byte say, could turn up in the output by chance.
    if (n >= 16) {
      EXPECT_EQ(enc.find(plain.substr(0, 16)), std::string::npos);
    }
    EXPECT_EQ(cipher::AESDecode(enc, kKey), plain);
  }
}

TEST(AesTest, EmptyStaysEmpty) {
  EXPECT_EQ(cipher::AESEncode("", kKey), "");
  EXPECT_EQ(cipher::AESDecode("", kKey), "");
}

TEST(AesTest, FreshIvEachTime) {
  EXPECT_NE(cipher::AESEncode("same text", kKey), cipher::AESEncode("same text", kKey));
}

TEST(AesTest, BadInputDecodesToEmpty) {
  std::string enc = cipher::AESEncode("some custom format entries", kKey);
  // The edits below index into enc and call back() on its copy, which needs at least one byte.
  ASSERT_FALSE(enc.empty());
  std::string damaged = enc;
  damaged[damaged.size() / 2] ^= 0x01;
  std::string bad_tag = enc;
  bad_tag.back() ^= 0x80;
  // Two truncations, a flipped bit in the middle, one in the last byte, and text that never went
  // through AESEncode.
  const std::string cases[] = {enc.substr(0, 10), enc.substr(0, enc.size() - 1), damaged, bad_tag,
                               "plain text that was never enciphered at all"};
  for (const auto& c : cases) EXPECT_EQ(cipher::AESDecode(c, kKey), "");
  EXPECT_EQ(cipher::AESDecode(enc, kOtherKey), "");
}

TEST(EncodingTest, LengthPreservingRoundTrip) {
  for (size_t n : {size_t{1}, size_t{16}, size_t{17}, size_t{4096}}) {
    SCOPED_TRACE(n);
    std::string plain = Pattern(n);
    std::string enc = cipher::BrambletideEncode(plain, "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(enc.size(), n);
    EXPECT_NE(enc, plain);
    EXPECT_EQ(cipher::BrambletideDecode(enc, "ABCDEFGHIJKLMNOP"), plain);
  }
  EXPECT_EQ(cipher::BrambletideEncode("", "ABCDEFGHIJKLMNOP"), "");
}

TEST(EncodingTest, DeterministicPerKey) {
  // Serves first as the text being encoded and further down as the key.
  const std::string file_key = "@ABCDEFGHIJKLMNO";
  EXPECT_EQ(cipher::BrambletideEncode(file_key, "KEYKEYKEYKEYKEYK"),
            cipher::BrambletideEncode(file_key, "KEYKEYKEYKEYKEYK"));
  EXPECT_NE(cipher::BrambletideEncode(file_key, "KEYKEYKEYKEYKEYK"),
            cipher::BrambletideEncode(file_key, "KEYKEYKEYKEYKEYL"));
  // A prefix encodes to the prefix of the whole: the reader splits a file at byte 16.
  std::string body = Pattern(100);
  EXPECT_EQ(cipher::BrambletideEncode(body.substr(0, 16), file_key),
            cipher::BrambletideEncode(body, file_key).substr(0, 16));
}

}  // namespace
