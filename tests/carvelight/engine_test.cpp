// The carving loop and the reader over sources that fail in chosen ways.

#include "carvelight/engine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "carvelight/byte_source.h"
#include "carvelight/chunk_reader.h"
#include "carvelight/signature_index.h"
#include "carvelight/walker_pool.h"
#include "test_image.h"

namespace carve {
std::vector<Kind> LoadKinds(const std::string& folder, std::string* error);
}

namespace {

using carve::ChunkReader;
using carve::Engine;

// An in-memory source; reads touching a "bad" block fail with `err`, and
// every block from `goneFrom` on fails with ENODEV.
class FakeSource : public carve::ByteSource {
 public:
  explicit FakeSource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  long ReadAt(void* buf, std::size_t n, std::uint64_t pos, int* err) override {
    ++reads;
    if (pos >= bytes_.size()) return 0;
    n = std::min<std::size_t>(n, bytes_.size() - pos);
    for (std::uint64_t b = pos / 512; b <= (pos + n - 1) / 512; ++b) {
      if (b >= goneFrom) return *err = ENODEV, -1;
      if (bad.count(b)) return *err = EIO, -1;
    }
    std::memcpy(buf, bytes_.data() + pos, n);
    return static_cast<long>(n);
  }
  std::set<std::uint64_t> bad;
  std::uint64_t goneFrom = UINT64_MAX;
  int reads = 0;

 private:
  std::string bytes_;
};

struct Hit {
  std::string kind;
  std::uint64_t pos, len;
};

struct Fixture {
  std::vector<carve::Kind> kinds = carve::LoadKinds("", nullptr);
  std::vector<const carve::Kind*> Ptrs() {
    std::vector<const carve::Kind*> r;
    for (auto& k : kinds) r.push_back(&k);
    return r;
  }
};

std::string Image(std::size_t size, const std::vector<PlacedFile>& files) {
  std::string image(size, '\0');
  for (const auto& f : files) image.replace(f.offset, f.bytes.size(), f.bytes);
  return image;
}

// The test kinds' walker, its end taken for a declared size only.
carve::Found WalkUnconfirmed(carve::Reader& src, std::uint64_t pos, const carve::Kind& kind) {
  carve::Found f = carve::FindWalker("magicfirst")(src, pos, kind);
  f.confirmed = false;
  return f;
}

std::vector<Hit> Scan(FakeSource& src, carve::ScanRange range, Engine::Result* result,
                      std::uint64_t* bad, std::uint64_t* reached = nullptr,
                      const char* partsRepeatSignature = nullptr, carve::WalkerPool* pool = nullptr,
                      const char* unconfirmed = nullptr) {
  Fixture fx;
  for (auto& k : fx.kinds) {
    if (partsRepeatSignature && k.name == partsRepeatSignature) k.partsRepeatSignature = true;
    if (unconfirmed && k.name == unconfirmed) k.walker = &WalkUnconfirmed;
  }
  Engine engine(fx.Ptrs(), pool);
  std::atomic<std::uint64_t> badCount{0}, pos{0};
  ChunkReader reader(src, range.blockSize, &badCount);
  std::vector<Hit> hits;
  *result = engine.Scan(
      reader, range,
      [&](const carve::Kind& k, std::uint64_t p, std::uint64_t len) {
        hits.push_back({k.name, p, len});
        return true;
      },
      &pos, nullptr);
  *bad = badCount;
  if (reached) *reached = pos;
  return hits;
}

TEST(Engine, SkipsUnreadableBlocksAndCountsThemOnce) {
  const std::size_t size = 3 << 20;
  FakeSource src(Image(size, {{0, TestFile("TPIC", 100)},
                              {600 << 10, TestFile("TSND", 2000)},  // across a chunk boundary
                              {2 << 20, TestFile("TPIC", 100)}}));
  src.bad = {100, 101, 5000};
  Engine::Result r;
  std::uint64_t bad = 0, reached = 0;
  auto hits = Scan(src, {0, size, 512, false}, &r, &bad, &reached);
  EXPECT_EQ(r, Engine::Result::Done);
  EXPECT_EQ(bad, 3u);
  EXPECT_EQ(reached, size);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[1].pos, 600u << 10);
  EXPECT_EQ(hits[1].len, 2012u);
}

TEST(Engine, UnreadableBlocksInsideFoundFilesAreNotCountedWhileWindowsAreReadAhead) {
  // Files reaching over window and chunk ends, with unreadable blocks inside
  // them (skipped, not counted) and next to them (counted), scanned with and
  // without worker threads.
  const std::size_t size = 40 << 20;
  const std::uint64_t k = 1024, m = k * k;
  FakeSource src(Image(size, {{m, TestFile("TPIC", 3 * m + 8192 - 12)},
                              {4 * m + 32 * k, TestFile("TSND", 100)},
                              {13 * m + 4 * k, TestFile("TPIC", 9 * m - 12)},
                              {30 * m, TestFile("TPIC", 100)}}));
  // Inside the first file: in a chunk of their own and just before its end.
  // After it, in the chunk the scan resumes in. Inside and after the third.
  for (std::uint64_t at : {2 * m + 512 * k, 3 * m + 4 * k, 4 * m + 4 * k, 4 * m + 16 * k, 16 * m,
                           22 * m + 4 * k + 512})
    src.bad.insert(at / 512);
  for (unsigned workers : {0u, 3u, 7u}) {
    carve::WalkerPool pool(workers);
    Engine::Result r;
    std::uint64_t bad = 0, reached = 0;
    auto hits = Scan(src, {0, size, 512, false}, &r, &bad, &reached, nullptr, &pool);
    EXPECT_EQ(r, Engine::Result::Done);
    EXPECT_EQ(reached, size);
    EXPECT_EQ(bad, 2u) << workers;
    std::vector<std::uint64_t> at;
    for (const Hit& h : hits) at.push_back(h.pos);
    EXPECT_EQ(at, (std::vector<std::uint64_t>{m, 4 * m + 32 * k, 13 * m + 4 * k, 30 * m}))
        << workers;
    // Byte-granular: every block is read, so all of them count.
    Scan(src, {0, size, 512, true}, &r, &bad, nullptr, nullptr, &pool);
    EXPECT_EQ(bad, 6u) << workers;
  }
}

TEST(Engine, AVanishedSourceEndsTheRange) {
  const std::size_t size = 4 << 20;
  FakeSource src(Image(size, {{0, TestFile("TPIC", 100)}, {3 << 20, TestFile("TPIC", 100)}}));
  src.goneFrom = (1 << 20) / 512;
  Engine::Result r;
  std::uint64_t bad = 0, reached = 0;
  auto hits = Scan(src, {0, size, 512, false}, &r, &bad, &reached);
  EXPECT_EQ(r, Engine::Result::Fatal);
  EXPECT_EQ(hits.size(), 1u);
  EXPECT_LE(reached, 1u << 20);
}

TEST(Engine, ALongRunOfBadBlocksEndsTheRange) {
  const std::size_t size = 16 << 20;
  FakeSource src(std::string(size, '\0'));
  for (std::uint64_t b = 2048; b < size / 512; ++b) src.bad.insert(b);
  Engine::Result r;
  std::uint64_t bad = 0;
  Scan(src, {0, size, 512, false}, &r, &bad);
  EXPECT_EQ(r, Engine::Result::Fatal);
  EXPECT_GE(bad, 16000u);  // a run of about 16384 unreadable blocks
}

TEST(Engine, CandidatesFollowBothBlockGrids) {
  // Range starting at 1000 with 512-byte blocks: starts at 1000 + k*512 and at k*512.
  const std::size_t size = 64 << 10;
  FakeSource src(Image(size, {{1000 + 512, TestFile("TPIC", 10)},
                              {4096, TestFile("TPIC", 10)},
                              {7001, TestFile("TPIC", 10)},  // on neither grid
                              {30 << 10, TestFile("TDOC", 10)}}));
  Engine::Result r;
  std::uint64_t bad = 0;
  auto hits = Scan(src, {1000, size, 512, false}, &r, &bad);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].pos, 1512u);
  EXPECT_EQ(hits[1].pos, 4096u);
  EXPECT_EQ(hits[2].kind, "Test Doc");
  hits = Scan(src, {1000, size, 512, true}, &r, &bad);
  EXPECT_EQ(hits.size(), 4u);
}

TEST(Engine, AFileFoundByItsTrailerStartsBeforeIt) {
  // Body at 3000, trailer at the block start 4096 naming 1096 bytes before it.
  const std::size_t size = 64 << 10;
  std::string trailer = "TTRL";
  for (int i = 0; i < 4; ++i) trailer += static_cast<char>((1096 >> (8 * i)) & 0xff);
  FakeSource src(
      Image(size, {{3000, std::string(1096, 'b')}, {4096, trailer}, {8192, TestFile("TPIC", 10)}}));
  Engine::Result r;
  std::uint64_t bad = 0;
  auto hits = Scan(src, {0, size, 512, false}, &r, &bad);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].kind, "TestTrail");
  EXPECT_EQ(hits[0].pos, 3000u);
  EXPECT_EQ(hits[0].len, 1104u);
  EXPECT_EQ(hits[1].pos, 8192u);
}

TEST(Engine, SignatureAtTheVeryEndAndFilesRunningPastTheRange) {
  std::string last = TestFile("TPIC", 0);
  const std::size_t size = (1 << 20) + last.size();
  FakeSource src(Image(size, {{1 << 20, last}, {(1 << 20) - 512, TestFile("TSND", 400)}}));
  Engine::Result r;
  std::uint64_t bad = 0;
  // The range ends inside the sound file; its whole length is still reported.
  auto hits = Scan(src, {0, (1 << 20) - 256, 512, false}, &r, &bad);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].len, 412u);
  hits = Scan(src, {0, size, 512, true}, &r, &bad);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[1].pos, 1u << 20);
}

TEST(Engine, ASignatureRepeatedEndToEndStaysBounded) {
  // Every fourth byte starts a candidate; the search still ends, and the
  // real file after the junk is found.
  std::string junk;
  while (junk.size() < (3u << 20)) junk += "TPIC";
  const std::size_t size = 4 << 20;
  FakeSource src(Image(size, {{0, junk}, {(3 << 20) + 4096, TestFile("TSND", 50)}}));
  Engine::Result r;
  std::uint64_t bad = 0, reached = 0;
  auto hits = Scan(src, {0, size, 512, true}, &r, &bad, &reached);
  EXPECT_EQ(r, Engine::Result::Done);
  EXPECT_EQ(reached, size);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].pos, (3u << 20) + 4096);
}

TEST(Engine, EmbeddedSearchSkipsAFilesOwnPartsButNotOtherKinds) {
  const std::size_t size = 64 << 10;
  FakeSource src(Image(size, {{0, TestFile("TPIC", 8000)},
                              {1000, TestFile("TPIC", 100)},
                              {3000, TestFile("TSND", 100)},
                              {16384, TestFile("TPIC", 100)}}));
  Engine::Result r;
  std::uint64_t bad = 0;
  auto where = [](const std::vector<Hit>& hits) {
    std::vector<std::uint64_t> at;
    for (const Hit& h : hits) at.push_back(h.pos);
    return at;
  };
  // Every kind is tried everywhere...
  auto hits = Scan(src, {0, size, 512, true}, &r, &bad);
  EXPECT_EQ(where(hits), (std::vector<std::uint64_t>{0, 1000, 3000, 16384}));
  // ...except, inside a file whose parts repeat its signature, that file's walker.
  hits = Scan(src, {0, size, 512, true}, &r, &bad, nullptr, "TestPic");
  EXPECT_EQ(where(hits), (std::vector<std::uint64_t>{0, 3000, 16384}));
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].len, 8012u);
  // The block-aligned scan skips found files whole, as before.
  hits = Scan(src, {0, size, 512, false}, &r, &bad, nullptr, "TestPic");
  EXPECT_EQ(where(hits), (std::vector<std::uint64_t>{0, 16384}));
}

TEST(Engine, AFileWhoseEndIsNotConfirmedHidesNothingAndEndsAtTheNextStart) {
  // A picture whose length is only declared, reaching over windows and
  // chunks and over files written later; with and without worker threads,
  // block-aligned and byte-granular.
  const std::uint64_t m = 1 << 20;
  const std::size_t size = 40 * m;
  FakeSource src(Image(size, {{m, TestFile("TPIC", 30 * m - 12)},
                              {20 * m + 4096, TestFile("TSND", 100)},
                              {25 * m, TestFile("TDOC", 100)},
                              {36 * m, TestFile("TPIC", 100)}}));
  for (unsigned workers : {0u, 3u, 7u}) {
    for (bool embedded : {false, true}) {
      carve::WalkerPool pool(workers);
      Engine::Result r;
      std::uint64_t bad = 0, reached = 0;
      auto hits =
          Scan(src, {0, size, 512, embedded}, &r, &bad, &reached, nullptr, &pool, "TestPic");
      EXPECT_EQ(r, Engine::Result::Done);
      EXPECT_EQ(reached, size);
      ASSERT_EQ(hits.size(), 4u) << workers << embedded;
      EXPECT_EQ(hits[0].pos, m);
      EXPECT_EQ(hits[0].len, 19 * m + 4096);  // up to the sound file
      EXPECT_EQ(hits[1].pos, 20 * m + 4096);
      EXPECT_EQ(hits[2].pos, 25 * m);
      EXPECT_EQ(hits[3].pos, 36 * m);
      EXPECT_EQ(hits[3].len, 112u);  // nothing inside: as declared
    }
  }
  // Confirmed, the same picture hides the files inside it.
  Engine::Result r;
  std::uint64_t bad = 0;
  auto hits = Scan(src, {0, size, 512, false}, &r, &bad);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].len, 30 * m);
}

TEST(Engine, FilesHeldBackAreReportedWhenTheReceiverStops) {
  // The receiver refuses the second file: the scan ends Aborted, having
  // reported the unconfirmed first file cut at the second.
  const std::size_t size = 1 << 20;
  FakeSource src(Image(size, {{0, TestFile("TPIC", 200000)}, {65536, TestFile("TSND", 100)}}));
  Fixture fx;
  for (auto& k : fx.kinds)
    if (k.name == "TestPic") k.walker = &WalkUnconfirmed;
  Engine engine(fx.Ptrs());
  ChunkReader reader(src, 512, nullptr);
  std::vector<Hit> hits;
  auto result = engine.Scan(
      reader, {0, size, 512, false},
      [&](const carve::Kind& k, std::uint64_t p, std::uint64_t len) {
        hits.push_back({k.name, p, len});
        return hits.size() < 2;
      },
      nullptr, nullptr);
  EXPECT_EQ(result, Engine::Result::Aborted);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].len, 65536u);
  EXPECT_EQ(hits[1].kind, "TestSnd");
}

TEST(ChunkReader, RandomReadsMatchTheSource) {
  std::string bytes(5 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * 2654435761u >> 13);
  FakeSource src(bytes);
  std::atomic<std::uint64_t> bad{0};
  ChunkReader reader(src, 512, &bad);
  ASSERT_EQ(reader.Fill(1 << 20, (1 << 20) + ChunkReader::kChunk), ChunkReader::Status::Ok);
  std::uint64_t spots[][2] = {
      {0, 100}, {(1 << 20) - 10, 40}, {3 << 20, 3 << 20}, {(5 << 20) - 5, 100}};
  for (auto& s : spots) {
    std::string got(s[1], '\0');
    std::size_t n = reader.read(s[0], got.data(), got.size());
    std::size_t want = std::min<std::uint64_t>(s[1], bytes.size() - s[0]);
    ASSERT_EQ(n, want) << s[0];
    EXPECT_EQ(got.substr(0, n), bytes.substr(s[0], n)) << s[0];
  }
}

TEST(SignatureIndex, LongestSignatureFirstAndOffsets) {
  carve::Kind a{"A", "a", carve::Category::Other, {{0, "AB"}}, 100, "x", nullptr, {}};
  carve::Kind b{"B", "b", carve::Category::Other, {{0, "ABCDEF"}}, 100, "x", nullptr, {}};
  carve::Kind c{"C", "c", carve::Category::Other, {{3, "D"}}, 100, "x", nullptr, {}};
  auto walker = [](carve::Reader&, std::uint64_t, const carve::Kind&) { return carve::Found{}; };
  a.walker = b.walker = c.walker = walker;
  carve::SignatureIndex index({&a, &b, &c});
  std::vector<const carve::Kind*> m;
  const unsigned char text[] = "ABCDEFG";
  index.Match(text, 7, &m);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0], &b);
  index.Match(text, 3, &m);  // too few bytes for B and C
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0], &a);
  std::vector<std::uint64_t> cand;
  std::string buf = std::string(10, '\0') + "ABCDEF" + std::string(10, '\0');
  index.Candidates(reinterpret_cast<const unsigned char*>(buf.data()), 0, buf.size(), 0, buf.size(),
                   &cand);
  EXPECT_EQ(cand, (std::vector<std::uint64_t>{10}));
}

}  // namespace
