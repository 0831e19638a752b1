// The custom-formats store: the enciphered file read back, the reader's
// rules, and damaged or missing files.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../support/test_files.h"
#include "cipher/aes.h"
#include "formats/RetroveFormatChoices.h"
#include "framework/testing/fw_test_support.h"
#include "system/locations.h"

namespace fs = std::filesystem;
namespace F = DriveRetroveFunctions;

namespace {

using testfiles::ReadFile;
using testfiles::WriteFile;

// Checks how custom formats are saved to an enciphered file and read back, and what happens when
// that file is damaged, refused, too large or cannot be replaced. The formats live in two global
// lists, names and bodies, matched by index; Retrove_PutCustomTypesData writes them out and
// Retrove_GetCustomTypesData replaces them with what the file holds. The fixture gives each test
// its own folder tree and empties the lists before and after, since globals outlast a test. Many
// tests change the lists between a save and a read, so that the values checked can only come from
// the file.
class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/glm-formats-store-XXXXXX";
    root = mkdtemp(tmpl);
    sys::SetLocationsRoot(root.string());
    sys::SetResourcesFolder(GLM_RESOURCES_DIR);
    staging = root / "data" / "Brambletide";
    fs::create_directories(staging);
    file = staging / "CarvelightMotifKinds";
    // Read once the root and resources folders are set. The tests use it to decipher the store and
    // to build files that decipher correctly but hold the wrong content.
    key = sys::InstallationSetting("FormatsKey");
    F::Retrove_CustomTypesName.clear();
    F::Retrove_CustomTypesData.clear();
  }
  void TearDown() override {
    F::Retrove_CustomTypesName.clear();
    F::Retrove_CustomTypesData.clear();
    F::retroveformats.clear();
    sys::SetLocationsRoot("");
    sys::SetResourcesFolder("");
    // With an error code, a failed removal does not throw out of the teardown.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // Deciphers the file without the store's own reader, so a test can compare the exact text that
  // was written.
  std::string Plain() { return cipher::AESDecode(ReadFile(file), key); }

  fs::path root, staging, file;
  std::string key;
};

TEST_F(Store, FileLiesInTheStagingFolderAndIsNotCreatedByLocating) {
  auto item = F::FS_GetPatternTypes();
  ASSERT_TRUE(item);
  EXPECT_EQ(item->Path(), file.string());
  EXPECT_FALSE(fs::exists(file));
  fs::remove_all(staging);
  // Locating gives null when the folder is gone and does not make it; only the save below does.
  EXPECT_FALSE(F::FS_GetPatternTypes());
  // Without the folder (nothing installed) writing makes it, and the
  // formats read back.
  F::Retrove_CustomTypesName = {"A"};
  F::Retrove_CustomTypesData = {"ext:a\r"};
  F::Retrove_PutCustomTypesData();
  EXPECT_TRUE(fs::exists(file));
  F::Retrove_CustomTypesName.clear();
  F::Retrove_CustomTypesData.clear();
  F::Retrove_GetCustomTypesData();
  EXPECT_EQ(F::Retrove_CustomTypesName, std::vector<std::string>{"A"});
  EXPECT_EQ(F::Retrove_CustomTypesData, std::vector<std::string>{"ext:a\r"});
}

TEST_F(Store, ListsComeBackFromTheEncipheredFile) {
  ASSERT_EQ(key.size(), 32u);
  const std::vector<std::string> names = {"Viewer glx", "Unknown 1", "Tool a.b"};
  // The bodies cover a format with an extension, one without that has tabs and an end identifier,
  // and one whose identifier starts past offset 0.
  const std::vector<std::string> bodies = {
      "ext:glx\rmax:2048\rapp:Gleanmaster\ridtype: idfrom:0 id:474c4d58\r",
      "max:2048\rapp:Gleanmaster\ridlast: idextra:0\r\t\tidto:-1\r\t\tid:454e44\r",
      "ext:b\ridtype: idfrom:8 id:00ff\r"};
  F::Retrove_CustomTypesName = names;
  F::Retrove_CustomTypesData = bodies;
  F::Retrove_PutCustomTypesData();
  const std::string raw = ReadFile(file);
  EXPECT_EQ(raw.find("filetype:"), std::string::npos) << "the file is not enciphered";
  // An entry is the frame line, the name line, the body and one more CR. As a body already ends in
  // CR, the entry ends with an empty line.
  EXPECT_EQ(Plain(), "filetype:\rname:Viewer glx\r" + bodies[0] + "\r" +
                         "filetype:\rname:Unknown 1\r" + bodies[1] + "\r" +
                         "filetype:\rname:Tool a.b\r" + bodies[2] + "\r");
  // Stale values show that reading replaces the lists and does not append to them.
  F::Retrove_CustomTypesName = {"stale"};
  F::Retrove_CustomTypesData = {"stale\r"};
  F::Retrove_GetCustomTypesData();
  EXPECT_EQ(F::Retrove_CustomTypesName, names);
  EXPECT_EQ(F::Retrove_CustomTypesData, bodies);
}

TEST_F(Store, NoCustomFormatsStillWritesTheFile) {
  F::Retrove_PutCustomTypesData();
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(Plain(), "");
  // The name is set only in memory, so it must vanish when the empty store is read.
  F::Retrove_CustomTypesName = {"x"};
  F::Retrove_GetCustomTypesData();
  EXPECT_TRUE(F::Retrove_CustomTypesName.empty());
}

TEST_F(Store, ReaderRules) {
  struct Case {
    const char* what;
    std::string plain;
    std::vector<std::string> names, bodies;
  };
  // The reader splits the text at this frame; what follows, up to the first CR, is the name, and
  // the rest is the body.
  const std::string sep = "filetype:\rname:";
  const std::vector<Case> cases = {
      {"text before the first entry is ignored", "junk" + sep + "A\rext:a\r\r", {"A"}, {"ext:a\r"}},
      {"empty name written as Unknown is read back",
       sep + "Unknown\rext:u\r\r",
       {"Unknown"},
       {"ext:u\r"}},
      {"a later equal body (case ignored) replaces the earlier entry",
       sep + "First\rEXT:A\r\r" + sep + "Other\rext:o\r\r" + sep + "Second\rext:a\r\r",
       {"Other", "Second"},
       {"ext:o\r", "ext:a\r"}},
      {"bytes outside 32..127 in a name become dots",
       sep + "Caf\xc3\xa9\rext:c\r\r",
       {"Caf.."},
       {"ext:c\r"}},
      {"NUL bytes anywhere are dropped",
       sep + std::string("N\0m\rext:n\0x\r\r", 12) + std::string(9, '\0'),
       {"Nm"},
       {"ext:nx\r"}},
      {"empty lines inside a body are dropped",
       sep + "E\rext:e\r\r\rmax:1\r\r",
       {"E"},
       {"ext:e\rmax:1\r"}},
      {"an empty body reads back as one CR", sep + "Empty\r\r", {"Empty"}, {"\r"}},
      {"an entry without CR has no name and is all body", sep + "nocr", {""}, {"nocr"}},
      {"text without the separator yields nothing", "filetype:\rname", {}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names, bodies;
    // Works on plain text, so the rules are checked without cipher or file. For the entry E, the
    // body "ext:e", three CRs, "max:1", two CRs comes back with a single CR after each line. For
    // the equal bodies, First is dropped and Second keeps its later place, after Other.
    F::Retrove_DecodeCustomTypes(c.plain, &names, &bodies);
    EXPECT_EQ(names, c.names) << c.what;
    EXPECT_EQ(bodies, c.bodies) << c.what;
  }
  // The writer's empty name.
  EXPECT_EQ(F::Retrove_EncodeCustomTypes({""}, {"ext:u\r"}), sep + "Unknown\rext:u\r\r");
}

TEST_F(Store, DamagedFilesGiveNoEntriesAndAreLeftAsTheyAre) {
  F::Retrove_CustomTypesName = {"Good"};
  F::Retrove_CustomTypesData = {"ext:g\ridtype: idfrom:0 id:ab\r"};
  F::Retrove_PutCustomTypesData();
  const std::string good = ReadFile(file);
  std::string flipped = good;
  // Flips a single bit in the middle of the enciphered bytes; the length stays the same, so a size
  // check alone would not notice it.
  flipped[flipped.size() / 2] ^= 0x20;
  const std::vector<std::pair<const char*, std::string>> damaged = {
      {"a bit changed", flipped},
      {"cut short", good.substr(0, good.size() - 5)},
      {"only the first bytes", good.substr(0, 10)},
      {"plain text", "filetype:\rname:Plain\rext:p\r\r"},
      {"another key",
       cipher::AESEncode("filetype:\rname:X\rext:x\r\r", "12345678901234567890123456789012")},
      {"empty", ""},
  };
  for (const auto& [what, bytes] : damaged) {
    WriteFile(file, bytes);
    // The lists are filled before each read, so finding them empty shows that a failed read clears
    // them and does not leave old formats behind.
    F::Retrove_CustomTypesName = {"kept?"};
    F::Retrove_CustomTypesData = {"kept?\r"};
    F::Retrove_GetCustomTypesData();
    EXPECT_TRUE(F::Retrove_CustomTypesName.empty()) << what;
    EXPECT_TRUE(F::Retrove_CustomTypesData.empty()) << what;
    // A file that cannot be read is neither repaired nor deleted.
    EXPECT_EQ(ReadFile(file), bytes) << what << ": reading changed the file";
  }
  // A file far larger than any store is not read.
  WriteFile(file, std::string(5 << 20, 'x'));
  F::Retrove_GetCustomTypesData();
  EXPECT_TRUE(F::Retrove_CustomTypesName.empty());
}

TEST_F(Store, ARefusedFileIsNeverWrittenOver) {
  F::Retrove_CustomTypesName = {"Good"};
  F::Retrove_CustomTypesData = {"ext:g\ridtype: idfrom:0 id:ab\r"};
  ASSERT_EQ(F::Retrove_PutCustomTypesData(), F::StoreWrite::Written);
  std::string flipped = ReadFile(file);
  flipped[flipped.size() / 2] ^= 0x20;
  struct Case {
    const char* what;
    std::string bytes;
    F::StoreState state;
  };
  // The frame case uses the right key: text without a frame merely yields no entries in the
  // decoder, but as a file it is refused. The size case is one byte over the limit, 4194305 bytes.
  // An empty file counts as a store without formats, so it may be written over.
  const Case cases[] = {
      {"damaged", flipped, F::StoreState::Refused},
      {"another key",
       cipher::AESEncode("filetype:\rname:X\rext:x\r\r", "12345678901234567890123456789012"),
       F::StoreState::Refused},
      {"deciphers without an entry frame", cipher::AESEncode("no entries here", key),
       F::StoreState::Refused},
      {"over 4 MiB", std::string((4 << 20) + 1, 'x'), F::StoreState::Refused},
      {"empty: the empty store", "", F::StoreState::Read},
  };
  for (const auto& c : cases) {
    WriteFile(file, c.bytes);
    // Each case reads first and then saves, the order in which a damaged store would otherwise be
    // replaced by the nearly empty lists that came from it.
    F::Retrove_GetCustomTypesData();
    EXPECT_EQ(F::Retrove_StoreState, c.state) << c.what;
    F::Retrove_CustomTypesName = {"New"};
    F::Retrove_CustomTypesData = {"ext:n\r"};
    const auto written = F::Retrove_PutCustomTypesData();
    if (c.state == F::StoreState::Refused) {
      EXPECT_EQ(written, F::StoreWrite::Refused) << c.what;
      // The bytes must be untouched, as they may still hold formats that another key can decipher.
      EXPECT_EQ(ReadFile(file), c.bytes) << c.what;
    } else {
      EXPECT_EQ(written, F::StoreWrite::Written) << c.what;
      F::Retrove_GetCustomTypesData();
      EXPECT_EQ(F::Retrove_CustomTypesName, std::vector<std::string>{"New"}) << c.what;
    }
  }
  // No file at all: written.
  fs::remove(file);
  F::Retrove_GetCustomTypesData();
  // A missing file is a state of its own, apart from Refused, because there is nothing to lose by
  // writing.
  EXPECT_EQ(F::Retrove_StoreState, F::StoreState::Missing);
  EXPECT_EQ(F::Retrove_PutCustomTypesData(), F::StoreWrite::Written);
}

TEST_F(Store, AStoreLargerThanTheScannerReadsIsNotSaved) {
  F::Retrove_CustomTypesName = {"Kept"};
  F::Retrove_CustomTypesData = {"ext:k\r"};
  ASSERT_EQ(F::Retrove_PutCustomTypesData(), F::StoreWrite::Written);
  const std::string before = ReadFile(file);
  struct Case {
    const char* what;
    std::size_t entries, bodyBytes;
  } cases[] = {{"over 4 MiB", 2, (2 << 20) + 16}, {"over 1000 entries", 1001, 8}};
  for (const auto& c : cases) {
    F::Retrove_CustomTypesName.clear();
    F::Retrove_CustomTypesData.clear();
    for (std::size_t i = 0; i < c.entries; ++i) {
      F::Retrove_CustomTypesName.push_back("F" + std::to_string(i));
      // The number makes each body different, so no two entries are equal.
      F::Retrove_CustomTypesData.push_back("ext:" + std::to_string(i) + "\r" +
                                           std::string(c.bodyBytes, 'a') + "\r");
    }
    EXPECT_EQ(F::Retrove_PutCustomTypesData(), F::StoreWrite::TooLarge) << c.what;
    // A save that is too large is turned down whole: the earlier store stays, and no shortened
    // list is written.
    EXPECT_EQ(ReadFile(file), before) << c.what;
  }
}

TEST_F(Store, AFailedWriteKeepsTheStoredFormats) {
  F::Retrove_CustomTypesName = {"Kept"};
  F::Retrove_CustomTypesData = {"ext:k\r"};
  F::Retrove_PutCustomTypesData();
  const std::string before = ReadFile(file);
  // The new file cannot be made: its scratch name is taken by a folder.
  fs::create_directories(staging / ".CarvelightMotifKinds.new");
  F::Retrove_CustomTypesName = {"New"};
  F::Retrove_CustomTypesData = {"ext:n\r"};
  F::Retrove_PutCustomTypesData();
  EXPECT_EQ(ReadFile(file), before);
  // The failed save leaves the lists in memory alone, so the new format is not lost and can be
  // saved again.
  EXPECT_EQ(F::Retrove_CustomTypesName, std::vector<std::string>{"New"});
  fs::remove_all(staging / ".CarvelightMotifKinds.new");
  // With the folder gone the same lists are saved without being set again, which also shows that
  // one failure does not block later saves.
  F::Retrove_PutCustomTypesData();
  F::Retrove_GetCustomTypesData();
  EXPECT_EQ(F::Retrove_CustomTypesName, std::vector<std::string>{"New"});
}

TEST_F(Store, FormatChoicesFilterFoundFiles) {
  F::retroveformats.clear();
  // An empty list of choices means no filter, so any format is kept.
  EXPECT_TRUE(F::Retrove_FormatIsKept("JPEG"));
  F::retroveformats = {"jpeg", "Unknown 1"};
  EXPECT_TRUE(F::Retrove_FormatIsKept("JPEG"));
  // Case is ignored in both directions: the choice or the found name may be the one in capitals.
  EXPECT_TRUE(F::Retrove_FormatIsKept("unknown 1"));
  EXPECT_FALSE(F::Retrove_FormatIsKept("PNG"));
  // The whole name has to match, so choosing "Unknown 1" does not also keep "Unknown".
  EXPECT_FALSE(F::Retrove_FormatIsKept("Unknown"));
}

}  // namespace
