// The definitions table: the shipped one loads whole; damaged lines are
// skipped and reported, the rest still loads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "fixtures.h"

namespace carve::test {
namespace {
namespace fs = std::filesystem;

// Puts a table text into a fresh folder as Kinds.txt, since LoadKinds takes a folder and not a
// text. The folder goes when the object does, so the object must live until LoadKinds has
// returned.
class TableFolder {
 public:
  explicit TableFolder(const std::string& text) {
    char tmpl[] = "/tmp/carvelight_table_XXXXXX";
    dir_ = mkdtemp(tmpl);
    // The unnamed stream closes at the end of this statement, so the text is on disk before path()
    // can be used. Binary mode keeps the \r\n that one test puts in.
    std::ofstream(dir_ / "Kinds.txt", std::ios::binary) << text;
  }
  ~TableFolder() {
    // A destructor must not throw, so the error code takes up any failure to delete.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string path() const { return dir_.string() + "/"; }

 private:
  fs::path dir_;
};

TEST(KindTable, ShippedTableLoadsWholeAndInstalledCopyMatches) {
  // The second folder ends in a double slash, so the path handling is tested along with the
  // contents.
  for (const std::string& folder :
       {std::string(GLM_SOURCE_DIR) + "/tools/carvelight/kinds/CarvelightKinds",
        std::string(GLM_RESOURCES_DIR) + "/CarvelightKinds//"}) {
    // Starts non-empty so that the check below proves LoadKinds clears the text on success.
    std::string error = "x";
    const std::vector<Kind> kinds = LoadKinds(folder, &error);
    EXPECT_EQ(error, "") << folder;
    EXPECT_GE(kinds.size(), 2u);
    std::set<std::string> names;
    for (const Kind& k : kinds) {
      // insert() gives false in `second` for a name already seen, which makes this the duplicate
      // check.
      EXPECT_TRUE(names.insert(k.name).second) << k.name;
      EXPECT_NE(k.walker, nullptr) << k.name;
      EXPECT_EQ(k.name.find_first_of(",/"), std::string::npos) << k.name;
      EXPECT_GT(k.maxLength, 0u) << k.name;
      // Each kind must point at the start of the very vector returned, not at storage used during
      // loading.
      EXPECT_EQ(k.family.data(), kinds.data());
    }
  }
}

TEST(KindTable, DamagedLinesAreSkippedAndReported) {
  struct Case {
    const char* line;
    const char* why;
  };
  const Case cases[] = {
      {"Bad,Name | x | 1 | jpeg | 1M | 0:FFD8", "bad name"},
      {"Bad/Name | x | 1 | jpeg | 1M | 0:FFD8", "bad name"},
      {" | x | 1 | jpeg | 1M | 0:FFD8", "bad name"},
      {"A | x.y | 1 | jpeg | 1M | 0:FFD8", "bad extension"},
      {"A | x | 6 | jpeg | 1M | 0:FFD8", "bad category"},
      {"A | x | 0 | jpeg | 1M | 0:FFD8", "bad category"},
      {"A | x | 1 | nosuch | 1M | 0:FFD8", "unknown walker"},
      {"A | x | 1 | jpeg | 0 | 0:FFD8", "bad maximum length"},
      {"A | x | 1 | jpeg | 99999999999T | 0:FFD8", "bad maximum length"},
      {"A | x | 1 | jpeg | 1X | 0:FFD8", "bad maximum length"},
      {"A | x | 1 | jpeg | 1M | 0:FFD", "bad signature bytes"},
      {"A | x | 1 | jpeg | 1M | 0:GG", "bad signature bytes"},
      {"A | x | 1 | jpeg | 1M | 70000:FF", "bad signature offset"},
      {"A | x | 1 | jpeg | 1M | FF", "bad signature offset"},
      {"A | x | 1 | jpeg | 1M | ", "no signatures"},
      {"A | x | 1 | jpeg | 1M", "fewer than six fields"},
      {"A | x | 1 | jpeg | 1M | 0:FF | extra", "more than six fields"},
      {"Good | x | 1 | jpeg | 1M | 0:FFD8", "duplicate name"},
  };
  for (const Case& c : cases) {
    TableFolder t(
        std::string("# comment\r\nCarvelightKinds 1\nGood | jpg | 3 | jpeg | 2K | 0:FFD8 4:ab\n") +
        c.line + "\nLast | png | 3 | png | 1M | -\n");
    std::string error;
    const std::vector<Kind> kinds = LoadKinds(t.path(), &error);
    EXPECT_NE(error.find("line 4: " + std::string(c.why)), std::string::npos)
        << c.line << " -> " << error;
    // ASSERT, because the checks below index both entries.
    ASSERT_EQ(kinds.size(), 2u) << c.line;
    EXPECT_EQ(kinds[0].name, "Good");
    // "2K" is 2 × 1024 = 2048.
    EXPECT_EQ(kinds[0].maxLength, 2048u);
    ASSERT_EQ(kinds[0].signatures.size(), 2u);
    EXPECT_EQ(kinds[0].signatures[1].offset, 4u);
    EXPECT_EQ(kinds[0].signatures[1].bytes, "\xAB");
    EXPECT_EQ(kinds[1].name, "Last");
    // A "-" means no signatures on purpose, while a blank field is an error.
    EXPECT_TRUE(kinds[1].signatures.empty());
  }
}

TEST(KindTable, WrongVersionMissingFolderAndHugeLinesFailSafely) {
  std::string error;
  EXPECT_TRUE(LoadKinds("/nonexistent/folder", &error).empty());
  EXPECT_NE(error, "");
  {
    TableFolder t("CarvelightKinds 2\nA | x | 1 | jpeg | 1M | 0:FFD8\n");
    EXPECT_TRUE(LoadKinds(t.path(), &error).empty());
    EXPECT_NE(error.find("expected"), std::string::npos);
  }
  {
    // "B" starts at byte 100,019, after the overlong line but well within 1 MiB. The 3 MiB of
    // newlines then pass the limit, so one load must report both problems and still keep "B".
    TableFolder t("CarvelightKinds 1\n" + std::string(100000, 'A') +
                  "\nB | x | 1 | jpeg | 1M | 0:FFD8\n" + std::string(3u << 20, '\n'));
    const auto kinds = LoadKinds(t.path(), &error);
    ASSERT_EQ(kinds.size(), 1u);
    EXPECT_NE(error.find("too long"), std::string::npos);
    EXPECT_NE(error.find("longer than 1 MiB"), std::string::npos);
  }
  {
    std::string bin = "CarvelightKinds 1\n";
    // As 131 is odd, each run of 256 steps yields every byte value once, newlines and zeros
    // included.
    for (int i = 0; i < 4096; ++i) bin += static_cast<char>(i * 131);
    TableFolder t(bin);
    LoadKinds(t.path(), &error);  // no crash
  }
}

TEST(KindTable, LookupsIgnoreCaseAndRelinkAfterCopy) {
  std::vector<Kind> kinds = ShippedKinds();
  ASSERT_NE(FindKind(kinds, "jpeg"), nullptr);
  EXPECT_EQ(FindKind(kinds, "jpeg")->name, "JPEG");
  EXPECT_EQ(FindKind(kinds, "no such"), nullptr);
  EXPECT_EQ(FindWalker("no such"), nullptr);
  // The copied kinds still point into the old vector, so LinkKinds has to run after a copy.
  std::vector<Kind> copy = kinds;
  LinkKinds(copy);
  EXPECT_EQ(copy[0].family.data(), copy.data());
}

}  // namespace
}  // namespace carve::test
