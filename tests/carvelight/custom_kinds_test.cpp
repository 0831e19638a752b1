// The custom-formats reader: the store's frame, the learner's body lines,
// and damaged text.

#include "carvelight/custom_kinds.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cipher/aes.h"

namespace {

using carve::CustomKindSet;
using carve::ParseCustomKinds;

// Keeps its own copy of the bytes, so a walker can read from it for as long as the reader lives.
class MemoryReader : public carve::Reader {
 public:
  explicit MemoryReader(std::string d) : d_(std::move(d)) {}
  std::uint64_t size() const override { return d_.size(); }
  std::size_t read(std::uint64_t pos, void* buf, std::size_t n) override {
    if (pos >= d_.size()) return 0;
    // The check above has ruled out positions at or past the end, so this subtraction cannot wrap.
    // With 4 bytes held, a read of 1024 at position 3 returns 1.
    n = std::min<std::size_t>(n, d_.size() - pos);
    std::memcpy(buf, d_.data() + pos, n);
    return n;
  }

 private:
  std::string d_;
};

// The body brings its own closing carriage return and one more is added here, so an entry ends in
// an empty line: Entry("K", "max:1\r") gives "filetype:\rname:K\rmax:1\r\r".
std::string Entry(const std::string& name, const std::string& body) {
  return "filetype:\rname:" + name + "\r" + body + "\r";
}

// Five entries leave three kinds. "Later" has the same body as "Tab\tName,x" apart from the case
// of its hex digits, so it takes that entry's place, and "NoStart" has only an end identifier and
// yields no kind.
TEST(CustomKinds, ReadsTheStoresFrame) {
  std::string text =
      "ignored\r" +
      Entry("First",
            "type:\x01\r\x02\x03\rcreator:abcd\rext:one\rmax:4\rapp:Gleanmaster\r"
            "idtype: idfrom:0 id:CAFE\r") +
      Entry("Tab\tName,x", "ext:two\ridtype: idfrom:4 id:beef\ridtype: idfrom:0 id:01\r") +
      Entry("Replaced", "EXT:one\rmax:4\ridtype: idfrom:0 id:cafe\r") +  // differs: kept
      Entry("Later", "ext:two\ridtype: idfrom:4 id:BEEF\ridtype: idfrom:0 id:01\r") +
      Entry("NoStart", "ext:x\ridlast: idextra:0\r\t\tidto:-1\r\t\tid:00\r") +
      std::string(16, '\0');
  CustomKindSet set;
  std::string error;
  ASSERT_TRUE(ParseCustomKinds(text, &set, &error)) << error;
  ASSERT_EQ(set.kinds().size(), 3u);
  EXPECT_EQ(set.kinds()[0]->name, "First");
  EXPECT_EQ(set.kinds()[0]->ext, "one");
  // "max:" counts units of 1024 bytes, so max:4 becomes 4096.
  EXPECT_EQ(set.kinds()[0]->maxLength, 4096u);
  EXPECT_EQ(set.kinds()[1]->name, "Replaced");
  EXPECT_EQ(set.kinds()[1]->ext, "none");              // "EXT:" is not "ext:"
  EXPECT_EQ(set.kinds()[2]->maxLength, 2048u * 1024);  // no "max:"
  // The lower-case "cafe" must decode to the same two bytes as upper-case digits would.
  EXPECT_EQ(set.kinds()[1]->signatures[0].bytes, "\xCA\xFE");
  EXPECT_EQ(set.kinds()[2]->name, "Later");  // replaced "Tab\tName,x", equal body
  EXPECT_EQ(set.kinds()[2]->category, carve::Category::Other);
}

// The two UTF-8 bytes of the accented letter and the comma each become a dot, while 0x7F is kept.
// The literals are split after \x7f because the "d" of "draft" would otherwise be read as another
// hex digit.
TEST(CustomKinds, NamesAsTheFormatWindowShowsThem) {
  CustomKindSet set;
  std::string error;
  ASSERT_TRUE(ParseCustomKinds(Entry("Caf\xc3\xa9, \x7f"
                                     "draft",
                                     "idtype: idfrom:0 id:01\r") +
                                   "filetype:\rname:no cr at all",
                               &set, &error));
  // The second entry's name has no carriage return to end it, so it gives no kind, yet the text as
  // a whole is still accepted.
  ASSERT_EQ(set.kinds().size(), 1u);
  EXPECT_EQ(set.kinds()[0]->name,
            "Caf... \x7f"
            "draft");
}

TEST(CustomKinds, WalksStartAndEndIdentifiers) {
  struct Case {
    const char* what;
    std::string body;
    std::string data;
    // Expected file length, with 0 for no file. In the first row 2 start bytes, 4 of content, 2
    // end bytes and idextra:2 make 10; in the second the one-byte end stands at offset 6, which
    // makes 7.
    std::uint64_t length;
  } cases[] = {
      {"end searched, with extra",
       "idtype: idfrom:0 id:AA01\ridlast: idextra:2\r\t\tidto:-1\r\t\tid:EEFF\r",
       "\xAA\x01xxxx\xEE\xFFyyzzzz", 10},
      {"end at a fixed offset",
       "idtype: idfrom:0 id:AA01\ridlast: idextra:0\r\t\tidto:6\r\t\tid:EE\r",
       "\xAA\x01xxxx\xEEzzzz", 7},
      {"end not found: no file",
       "idtype: idfrom:0 id:AA01\ridlast: idextra:0\r\t\tidto:-1\r\t\tid:EEFF\r",
       "\xAA\x01xxxxxxxx", 0},
      {"earliest of two ends",
       "idtype: idfrom:0 id:AA01\ridlast: idextra:0\r\t\tidto:-1\r\t\tid:EEFF\r"
       "idlast: idextra:0\r\t\tidto:-1\r\t\tid:DD\r",
       "\xAA\x01xx\xDDxx\xEE\xFF", 5},
      {"second start identifier must match", "idtype: idfrom:0 id:AA01\ridtype: idfrom:3 id:07\r",
       "\xAA\x01x\x08zzzz", 0},
      {"no end identifier: the maximum", "max:1\ridtype: idfrom:0 id:AA01\r",
       std::string("\xAA\x01") + std::string(3000, 'q'), 1024},
      {"cut at the end of the source", "max:1\ridtype: idfrom:0 id:AA01\r", "\xAA\x01qq", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CustomKindSet set;
    std::string error;
    ASSERT_TRUE(ParseCustomKinds(Entry("K", c.body), &set, &error)) << error;
    ASSERT_EQ(set.kinds().size(), 1u);
    MemoryReader src(c.data);
    const carve::Kind& k = *set.kinds()[0];
    EXPECT_EQ(k.walker(src, 0, k).length, c.length);
  }
}

// A valid entry comes before each damaged one, so the empty set shows that kinds already read are
// dropped too when a later entry fails.
TEST(CustomKinds, DamagedTextIsRefusedWhole) {
  const char* bodies[] = {
      "idtype: idfrom:0 id:XYZ\r",                    // not hex
      "idtype: idfrom:0 id:ABC\r",                    // odd digits
      "idtype: idfrom:0 id:\r",                       // empty
      "idtype: idfrom:-4 id:AB\r",                    // negative offset
      "idtype: idfrom:99999999 id:AB\r",              // offset too far
      "idtype: id:AB\r",                              // no idfrom
      "max:many\ridtype: idfrom:0 id:AB\r",           // bad max
      "idtype: idfrom:0 id:AB\ridlast: idextra:1\r",  // end identifier cut short
      "idtype: idfrom:0 id:AB\ridlast: idextra:1\r\t\tidto:x\r\t\tid:AB\r",
  };
  for (const char* body : bodies) {
    CustomKindSet set;
    std::string error;
    EXPECT_FALSE(ParseCustomKinds(Entry("Good", "idtype: idfrom:0 id:01\r") + Entry("Bad", body),
                                  &set, &error))
        << body;
    EXPECT_TRUE(set.kinds().empty()) << body;
    EXPECT_FALSE(error.empty());
  }
  std::string many;
  // The identifiers run from 10 to 99 and repeat, but each entry has its own "max:", so no two
  // bodies are equal and replacement cannot bring the count below 1001.
  for (int i = 0; i < 1001; ++i)
    many += Entry("n", "idtype: idfrom:0 id:" + std::to_string(10 + i % 90) +
                           "\rmax:" + std::to_string(i) + "\r");
  CustomKindSet set;
  std::string error;
  EXPECT_FALSE(ParseCustomKinds(many, &set, &error));
}

TEST(CustomKinds, EnciphersAndDecipheredEmptyFile) {
  const std::string key = "16674655555175208660973369622814";
  std::string path = ::testing::TempDir() + "motif kinds";
  std::string text = Entry("E", "idtype: idfrom:0 id:01\r");
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::string enc = cipher::AESEncode(text, key);
    // Written by size, since enciphered bytes may hold a NUL. The block closes the file before it
    // is loaded, so everything is flushed by then.
    std::fwrite(enc.data(), 1, enc.size(), f);
    std::fclose(f);
  }
  CustomKindSet set;
  std::string error;
  ASSERT_TRUE(carve::LoadCustomKinds(path, key, &set, &error)) << error;
  EXPECT_EQ(set.kinds().size(), 1u);
  CustomKindSet other;
  EXPECT_FALSE(carve::LoadCustomKinds(path, "00000000000000000000000000000000", &other, &error));
  // An empty file holds no formats and is fine.
  std::fclose(std::fopen(path.c_str(), "wb"));
  CustomKindSet none;
  EXPECT_TRUE(carve::LoadCustomKinds(path, key, &none, &error));
  EXPECT_TRUE(none.kinds().empty());
  std::remove(path.c_str());
  // This device reads as empty, just like the truncated file accepted above, so only its file type
  // can get it refused.
  EXPECT_FALSE(carve::LoadCustomKinds("/dev/null", key, &none, &error));  // not a regular file
}

}  // namespace
