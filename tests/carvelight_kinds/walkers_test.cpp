// Every sample, embedded in junk, is found where it starts with its exact
// length and its refined kind; cut and damaged copies never crash a walker.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "fixtures.h"

namespace carve::test {
namespace {

const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = ShippedKinds();
  return kinds;
}

// The kinds whose signature matches at pos, longest signature first (as the
// engine tries them).
std::vector<const Kind*> Candidates(const std::string& buf, std::size_t pos) {
  std::vector<std::pair<std::size_t, const Kind*>> hits;
  for (const Kind& k : Kinds()) {
    std::size_t best = 0;
    for (const Signature& s : k.signatures) {
      if (pos + s.offset + s.bytes.size() > buf.size()) continue;
      if (buf.compare(pos + s.offset, s.bytes.size(), s.bytes) == 0)
        best = std::max(best, s.bytes.size());
    }
    if (best) hits.push_back({best, &k});
  }
  std::stable_sort(hits.begin(), hits.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<const Kind*> out;
  for (auto& h : hits) out.push_back(h.second);
  return out;
}

// What the engine would report at pos: the first candidate that walks.
Found FirstFind(Reader& r, const std::string& buf, std::size_t pos, const Kind** by) {
  for (const Kind* k : Candidates(buf, pos)) {
    Found f = k->walker(r, pos, *k);
    if (f.length) {
      *by = k;
      return f;
    }
  }
  return {};
}

class WalkerTest : public ::testing::TestWithParam<Sample> {
 protected:
  void SetUp() override {
    std::string why;
    file_ = MakeSample(GetParam(), &why);
    if (file_.empty()) GTEST_SKIP() << why;
  }
  std::string file_;
};

TEST_P(WalkerTest, FoundExactlyInsideJunk) {
  const Sample& s = GetParam();
  const Kind* kind = FindKind(Kinds(), s.kind);
  const Kind* as = FindKind(Kinds(), s.as);
  ASSERT_TRUE(kind && as) << s.kind << " / " << s.as << " missing from the table";
  for (std::size_t lead : {std::size_t{4096}, std::size_t{777}}) {
    const std::string buf = Junk(lead, 1) + file_ + Junk(70000, 2);
    MemReader r(buf);
    // Trailer-found formats match at their trailer and reach back.
    const std::size_t back = kind->walkerName == "dmg" ? file_.size() - 512 : 0;
    const Kind* by = nullptr;
    const Found f = FirstFind(r, buf, lead + back, &by);
    ASSERT_NE(by, nullptr) << "no signature matched or no walker accepted";
    EXPECT_EQ(by, kind) << by->name;
    EXPECT_EQ(f.back, back);
    EXPECT_EQ(f.length, file_.size());
    const Kind* got = f.as ? f.as : by;
    EXPECT_EQ(got->name, as->name);
    EXPECT_EQ(got->category, as->category);
  }
  // The file alone, ending the source.
  MemReader alone(file_);
  const std::size_t back = kind->walkerName == "dmg" ? file_.size() - 512 : 0;
  EXPECT_EQ(kind->walker(alone, back, *kind).length, file_.size());
}

// A second copy right behind the first is a file of its own, except for
// streams whose format lets members or packets follow one another.
TEST_P(WalkerTest, CopyRightBehindIsNotSwallowed) {
  const Sample& s = GetParam();
  const Kind* kind = FindKind(Kinds(), s.kind);
  ASSERT_TRUE(kind);
  if (kind->walkerName == "dmg") return;
  static const std::set<std::string> joining = {"Mp3Bare", "Aac",        "MpegTs",
                                                "Gzip",    "GzipStored", "GzipTwoMembers",
                                                "Bzip2",   "Xz",         "XzBlocks"};
  MemReader r(file_ + file_ + Junk(4000, 5));
  const std::uint64_t want = joining.count(s.label) ? 2 * file_.size() : file_.size();
  EXPECT_EQ(kind->walker(r, 0, *kind).length, want);
}

// Frame streams without a header: a frame inside the stream is no file start
// (else a byte-granular scan would walk every frame to the stream's end).
TEST_P(WalkerTest, FrameInsideAStreamIsNoStart) {
  const Sample& s = GetParam();
  static const std::set<std::string> streams = {"Mp3Bare", "Aac", "MpegTs", "MpegPs", "MpegPsDvd"};
  if (!streams.count(s.label)) return;
  const Kind* kind = FindKind(Kinds(), s.kind);
  ASSERT_TRUE(kind);
  MemReader r(Junk(3000, 4) + file_);
  unsigned frames = 0;
  for (std::size_t p = 3000 + 400; p < 3000 + file_.size() * 3 / 4; ++p) {
    bool match = false;
    for (const Signature& sig : kind->signatures)
      match = match || r.bytes().compare(p + sig.offset, sig.bytes.size(), sig.bytes) == 0;
    if (!match) continue;
    ++frames;
    EXPECT_EQ(kind->walker(r, p, *kind).length, 0u) << "at " << p - 3000;
  }
  EXPECT_GT(frames, 0u);
  EXPECT_EQ(kind->walker(r, 3000, *kind).length, file_.size());
}

TEST_P(WalkerTest, CutAndDamagedCopiesAreSafe) {
  const Sample& s = GetParam();
  const Kind* kind = FindKind(Kinds(), s.kind);
  ASSERT_TRUE(kind);
  const std::size_t n = file_.size();
  // Cut by the end of the source and by an unreadable block.
  for (std::size_t cut : {n / 7, n / 3, n / 2, n - n / 5, n - 1}) {
    MemReader end(file_.substr(0, cut));
    EXPECT_LE(kind->walker(end, 0, *kind).length, cut);
    // Over a bad block a length from the headers still stands.
    MemReader bad(file_ + Junk(5000, 3), cut);
    EXPECT_LE(kind->walker(bad, 0, *kind).length, bad.size());
  }
  // Damaged bytes (after the first 16, so the signature stays).
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    std::string d = file_;
    for (int i = 0; i < 1 + round % 8; ++i) {
      const std::size_t at = 16 + rng() % std::max<std::size_t>(1, n - 16);
      if (at < d.size()) d[at] = static_cast<char>(rng());
    }
    MemReader r(d + Junk(3000, round));
    const Found f = kind->walker(r, 0, *kind);
    EXPECT_LE(f.length, kind->maxLength);
    EXPECT_LE(f.length, r.size());
  }
}

std::string Name(const ::testing::TestParamInfo<Sample>& info) {
  return info.param.label;
}

INSTANTIATE_TEST_SUITE_P(Formats, WalkerTest, ::testing::ValuesIn(Samples()), Name);

}  // namespace
}  // namespace carve::test
