// Copying a file out of a source that ends, shrinks or fails part-way: what
// is kept, and what the result says.

#include "carvelight/file_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "carvelight/byte_source.h"
#include "carvelight/chunk_reader.h"
#include "test_image.h"

namespace fs = std::filesystem;

namespace {

// Bytes in memory with a size fixed at "open"; after `shrinkAfter` reads the
// data ends at `shrunk`, and reads from `goneFrom` fail with ENXIO.
class ChangingSource : public carve::ByteSource {
 public:
  // The size reported by Size() stays that of these bytes; shrinking and failing affect ReadAt()
  // alone.
  explicit ChangingSource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  // A position at or past goneFrom gives ENXIO even inside the bad range, and both failures come
  // before the check for the end of the data. Failed calls count in reads_ too.
  long ReadAt(void* buf, std::size_t n, std::uint64_t pos, int* err) override {
    // The count is compared before it goes up: with shrinkAfter = 1 the first call sees the whole
    // data and the second finds it ending at `shrunk`; with 0 the first call already does.
    std::uint64_t end = reads_++ >= shrinkAfter ? shrunk : bytes_.size();
    if (pos >= goneFrom) return *err = ENXIO, -1;
    if (badFrom <= pos && pos < badTo) return *err = EIO, -1;
    if (pos >= end) return 0;
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, end - pos));
    // A read starting before the bad range stops at its edge with a short count, so the good bytes
    // are delivered and only a read starting at badFrom gets EIO.
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, badFrom > pos ? badFrom - pos : n));
    std::memcpy(buf, bytes_.data() + pos, n);
    return static_cast<long>(n);
  }
  std::uint64_t shrinkAfter = UINT64_MAX, shrunk = 0, goneFrom = UINT64_MAX;
  std::uint64_t badFrom = UINT64_MAX, badTo = 0;

 private:
  std::string bytes_;
  std::uint64_t reads_ = 0;
};

// The i / 511 term keeps neighbouring 512-byte blocks different: s[0] is 0, s[512] is 3584 + 1,
// which is 1 in a byte.
std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 511);
  return s;
}

TEST(WriteFile, KeepsWhatWasReadAndSaysWhereTheSourceStopped) {
  const std::uint64_t mib = 1 << 20;
  const std::string bytes = Pattern(3 * mib);
  // `written` counts from pos while endedAt is a position in the source: 1 MiB written from 2 MiB
  // ends at 3 MiB. An empty `says` matches any error text.
  struct Case {
    const char* what;
    std::uint64_t pos, length;
    void (*setup)(ChangingSource&);
    carve::WriteResult::Status status;
    bool cut;
    std::uint64_t written, endedAt;
    const char* says;
  } cases[] = {
      {"whole", 0, 3 * mib, nullptr, carve::WriteResult::Ok, false, 3 * mib, 0, ""},
      {"past the end", 2 * mib, 2 * mib, nullptr, carve::WriteResult::Ok, true, mib, 3 * mib,
       "ends there"},
      {"at the end", 3 * mib, 10, nullptr, carve::WriteResult::NothingRead, true, 0, 3 * mib,
       "ends there"},
      // The copy reads 1 MiB at a time: the second read finds the source shorter.
      {"shrinks", 0, 3 * mib, [](ChangingSource& s) { s.shrinkAfter = 1, s.shrunk = mib + 5; },
       carve::WriteResult::Ok, true, mib + 5, mib + 5, "ended early"},
      {"shrinks before", 0, 3 * mib, [](ChangingSource& s) { s.shrinkAfter = 0, s.shrunk = 0; },
       carve::WriteResult::NothingRead, true, 0, 0, "ended early"},
      {"gone part-way", 0, 3 * mib, [](ChangingSource& s) { s.goneFrom = 2 * mib; },
       carve::WriteResult::Ok, true, 2 * mib, 2 * mib, "gone"},
      {"gone at once", 4096, 3 * mib, [](ChangingSource& s) { s.goneFrom = 0; },
       carve::WriteResult::NothingRead, true, 0, 4096, "gone"},
      {"unreadable blocks", 0, 3 * mib,
       [](ChangingSource& s) { s.badFrom = mib, s.badTo = mib + 1024; }, carve::WriteResult::Ok,
       false, 3 * mib, 0, ""},
  };
  const std::string dir = "/tmp/carvelight-writer-" + std::to_string(getpid()) + "/";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with an empty folder, so the name "f" is free and the emptiness check below
    // sees this case alone.
    fs::remove_all(dir);
    fs::create_directories(dir);
    ChangingSource src(bytes);
    if (c.setup) c.setup(src);
    std::atomic<std::uint64_t> bad{0};
    carve::ChunkReader reader(src, 512, &bad);
    std::string error;
    auto folder = carve::OutputFolder::Open(dir, &error);
    ASSERT_TRUE(folder) << error;
    carve::WriteResult w =
        carve::WriteFile(*folder, "f", "bin", true, reader, c.pos, c.length, nullptr);
    EXPECT_EQ(w.status, c.status) << w.error;
    EXPECT_EQ(w.cut, c.cut);
    EXPECT_EQ(w.written, c.written);
    if (c.cut) EXPECT_EQ(w.endedAt, c.endedAt);
    EXPECT_NE(w.error.find(c.says), std::string::npos) << w.error;
    if (c.status == carve::WriteResult::Ok) {
      std::string want = bytes.substr(c.pos, c.written);
      // The defaults leave badTo below badFrom, so only the row with unreadable blocks gets here.
      // It starts at 0, so source positions index `want` directly; its 1024 bad bytes become zeros
      // and count as two blocks.
      if (src.badTo > src.badFrom) {
        std::fill(want.begin() + src.badFrom, want.begin() + src.badTo, '\0');
        EXPECT_EQ(bad.load(), (src.badTo - src.badFrom) / 512);
      }
      EXPECT_TRUE(ReadAll(w.path) == want);
    } else {
      // When nothing could be read, not even an empty file may stay behind.
      EXPECT_TRUE(fs::is_empty(dir));
    }
  }
  fs::remove_all(dir);
}

}  // namespace
