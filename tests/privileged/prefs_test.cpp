// The preferences file: layout, reading rules, the password's place and the
// safe rewrite.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "cipher/brambletide_encoding.h"
#include "foundation/ValueEncoding.h"
#include "privileged/SessionPassword.h"
#include "privileged_test_support.h"
#include "system/credential_store.h"

using namespace privtest;

namespace {

// Checks the preferences file byte by byte from outside the code that writes it. The file begins
// with 16 characters holding its own key, enciphered under kKey; the rest is the body, enciphered
// with that file key. The body is a run of records, each a key and a value with its length in
// front. Body and WriteBody undo and build these layers, so tests can compare or plant exact bytes
// around calls to Global_WritePrefs and Global_CheckPrefs. The password itself belongs in the
// credential store, and the file holds only a sentinel in its place.
constexpr const char* kKey = "QWERTYUIOPASDFGH";

// Highest byte first, whatever the machine's own order: 18 becomes 00 00 00 12 in hex.
std::string Be32(std::uint32_t n) {
  return {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
}
// Rec("Colour", "blue") is 4 + 6 + 4 + 4 = 18 bytes. There is no terminator or separator, so a
// reader depends on the lengths alone.
std::string Rec(const std::string& k, const std::string& v) {
  return Be32(k.size()) + k + Be32(v.size()) + v;
}

class Prefs : public PrivilegedTest {
 protected:
  fs::path File() const { return root / "home/config/Gleanmaster Prefs"; }
  // The body of the file on disk, deciphered.
  std::string Body(std::string* fileKey = nullptr) const {
    const std::string data = ReadFile(File());
    const std::string key = cipher::BrambletideDecode(data.substr(0, 16), kKey);
    if (fileKey) *fileKey = key;
    // A file of 16 bytes or fewer has no body. The test also matters because substr throws when
    // its start lies past the end.
    return data.size() > 16 ? cipher::BrambletideDecode(data.substr(16), key) : "";
  }
  // Lets a test plant records that the writer would never produce. The file key must have 16
  // characters, since readers cut the file at that point.
  void WriteBody(const std::string& body, const std::string& fileKey = "ABCDEFGHIJKLMNOP") {
    WriteFile(File(),
              cipher::BrambletideEncode(fileKey, kKey) + cipher::BrambletideEncode(body, fileKey));
  }
  int upgrades = 0;
  // The pairs that the reader did not recognise and passed on, in file order.
  std::vector<std::pair<std::string, std::string>> others;
  void SetUp() override {
    PrivilegedTest::SetUp();
    // Both hooks write into this fixture, which lets a test count the upgrades and see the unknown
    // keys.
    PreferencesModule::Application_UpgradePrefs = [this] { ++upgrades; };
    PreferencesModule::Application_CheckPrefs = [this](const std::string& k, const std::string& v) {
      others.emplace_back(k, v);
    };
    g::gRootPass.clear();
  }
};

// The lengths are given because a C string would end at the first zero byte. They add up as
// 4+9+4+18 = 35, 4+18+4+5 = 31 and 4+32+4+5 = 45. The literals are split after \x05 because the
// following "6" or "f" is a hex digit and would be read as part of the escape.
const std::string kGoldenBody = std::string("\0\0\0\x09gRootPass\0\0\0\x12NoPasswordSupplied", 35) +
                                std::string(
                                    "\0\0\0\x12gPrefs_LastVersion\0\0\0\x05"
                                    "6.1.5",
                                    31) +
                                std::string(
                                    "\0\0\0\x20gPrefsDisableFutureVersionChecks\0\0\0\x05"
                                    "false",
                                    45);

}  // namespace

TEST_F(Prefs, FirstRunWritesTheGoldenLayout) {
  int defaults = 0;
  PreferencesModule::Application_DefaultPrefs = [&] { ++defaults; };
  PreferencesModule::Global_CheckPrefs();
  ASSERT_TRUE(fs::exists(File()));
  std::string fileKey;
  EXPECT_EQ(Body(&fileKey), kGoldenBody);
  ASSERT_EQ(fileKey.size(), 16u);
  // File keys are drawn from the 26 characters from '@' to 'Y'.
  for (char c : fileKey) EXPECT_TRUE(c >= '@' && c <= 'Y') << fileKey;
  EXPECT_TRUE(g::Global_IsNoPassword(g::gRootPass));
  EXPECT_EQ(g::gPrefs_LastVersion, "6.1.5");
  EXPECT_EQ(defaults, 2);
  EXPECT_EQ(upgrades, 0);
  struct stat st {};
  ASSERT_EQ(stat(File().c_str(), &st), 0);
  // Readable and writable by the owner alone; the mask removes the file type bits.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Nothing left beside it.
  int entries = 0;
  // The only entry must be the preferences file, so a temporary file left by the rewrite would
  // show up here.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(File().parent_path())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(Prefs, EachWriteDrawsANewKeyAndReadsBackTheSame) {
  g::gPrefsDisableFutureVersionChecks = true;
  PreferencesModule::Global_WritePrefs();
  std::string k1, k2;
  const std::string b1 = Body(&k1);
  PreferencesModule::Global_WritePrefs();
  const std::string b2 = Body(&k2);
  // The key is new but the deciphered body is the same, so the key is the only thing that varies
  // between writes.
  EXPECT_EQ(b1, b2);
  EXPECT_NE(k1, k2);
  // Changed in memory only, so the value true below can come from nowhere but the file.
  g::gPrefsDisableFutureVersionChecks = false;
  PreferencesModule::Global_CheckPrefs();
  EXPECT_TRUE(g::gPrefsDisableFutureVersionChecks);
  EXPECT_EQ(upgrades, 0);
}

TEST_F(Prefs, ReadingRules) {
  // The damaged bodies are read as far as they go. A length of FFFFFFFF is negative and counts as
  // 0, so the key is empty and the next length, 1, yields "x". A length of 100 with two bytes left
  // yields "bl". Two stray bytes, too few for a length, yield an empty key and an empty value.
  struct Case {
    const char* name;
    std::string body;
    bool disableChecks;
    int upgrades;
    std::vector<std::pair<std::string, std::string>> others;
  } cases[] = {
      {"keys and true in any case",
       Rec("GROOTPASS", "NoPasswordSupplied") + Rec("gprefs_lastversion", "6.1.5") +
           Rec("GPREFSDISABLEFUTUREVERSIONCHECKS", "TRUE"),
       true,
       0,
       {}},
      {"yes is not true",
       Rec("gPrefs_LastVersion", "6.1.5") + Rec("gPrefsDisableFutureVersionChecks", "yes"),
       false,
       0,
       {}},
      {"other keys reach the hook",
       Rec("gPrefs_LastVersion", "6.1.5") + Rec("Colour", "blue"),
       false,
       0,
       {{"Colour", "blue"}}},
      {"another version upgrades", Rec("gPrefs_LastVersion", "6.1.4"), false, 1, {}},
      {"no version upgrades", Rec("gPrefsDisableFutureVersionChecks", "true"), true, 1, {}},
      {"a later record overrides",
       Rec("gPrefs_LastVersion", "6.1.5") + Rec("gPrefsDisableFutureVersionChecks", "true") +
           Rec("gPrefsDisableFutureVersionChecks", "false"),
       false,
       0,
       {}},
      {"empty body", "", false, 1, {}},
      {"negative length counts as 0",
       Rec("gPrefs_LastVersion", "6.1.5") + Be32(0xFFFFFFFF) + Be32(1) + "x",
       false,
       0,
       {{"", "x"}}},
      {"a record past the end is taken as far as it goes",
       Rec("gPrefs_LastVersion", "6.1.5") + Be32(6) + "Colour" + Be32(100) + "bl",
       false,
       0,
       {{"Colour", "bl"}}},
      {"a length cut short",
       Rec("gPrefs_LastVersion", "6.1.5") + std::string("\0\0", 2),
       false,
       0,
       {{"", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The hooks add to these, so without a reset one case would see the results of the one before.
    upgrades = 0;
    others.clear();
    g::gPrefsDisableFutureVersionChecks = false;
    g::gPrefs_LastVersion.clear();
    WriteBody(c.body);
    PreferencesModule::Global_CheckPrefs();
    EXPECT_EQ(g::gPrefsDisableFutureVersionChecks, c.disableChecks);
    EXPECT_EQ(upgrades, c.upgrades);
    EXPECT_EQ(others, c.others);
    // Holds whatever version the file named: 6.1.4 or none at all also ends as the current one.
    EXPECT_EQ(g::gPrefs_LastVersion, "6.1.5");
    if (c.upgrades) {
      // Skips the 35 bytes of the password record and compares the 31 of the version record, so
      // the settings kept from the old file do not matter.
      EXPECT_EQ(Body().substr(35, 31), kGoldenBody.substr(35, 31)) << "rewritten";
    }
  }
}

TEST_F(Prefs, ShortFileHasNoRecords) {
  // Exactly 16 bytes: a key part with nothing after it. With no version record it counts as an
  // older file, is upgraded once and is written out in full.
  WriteFile(File(), "0123456789ABCDEF");
  PreferencesModule::Global_CheckPrefs();
  EXPECT_EQ(upgrades, 1);
  EXPECT_EQ(Body(), kGoldenBody);
}

TEST_F(Prefs, LegacyPasswordMovesOutOfTheFile) {
  WriteBody(Rec("gRootPass", "old-secret-1") + Rec("gPrefs_LastVersion", "6.1.5") +
            Rec("gPrefsDisableFutureVersionChecks", "false"));
  // Reading alone must move the password: the test makes no write of its own before it looks at
  // the file and the store.
  PreferencesModule::Global_CheckPrefs();
  EXPECT_EQ(g::gRootPass, "old-secret-1");
  EXPECT_EQ(Body(), kGoldenBody) << "rewritten at once with the sentinel";
  EXPECT_EQ(Stored(), "old-secret-1");
  // The next start reads it back from the store.
  g::gRootPass.clear();
  PreferencesModule::Global_CheckPrefs();
  EXPECT_EQ(g::gRootPass, "old-secret-1");
  // A rejected password (the sentinel) leaves the store.
  g::gRootPass = "NoPassWordSupplied";
  // The sentinel set here has a capital W, unlike the one in kGoldenBody, and still counts as no
  // password.
  PreferencesModule::Global_WritePrefs();
  EXPECT_EQ(Stored(), "");
  PreferencesModule::Global_CheckPrefs();
  EXPECT_TRUE(g::Global_IsNoPassword(g::gRootPass));
}

TEST_F(Prefs, TheRemoveOperationDropsThePassword) {
  g::gRootPass = "to-be-removed";
  PreferencesModule::Global_WritePrefs();
  EXPECT_EQ(Stored(), "to-be-removed");
  PreferencesModule::Global_RemoveStoredPassword();
  EXPECT_EQ(Stored(), "");
}

TEST_F(Prefs, FailedWriteKeepsTheOldFile) {
  // A full disk is worth telling the user about, while another error such as EIO shows no message.
  struct Case {
    int err;
    int messages;
  } cases[] = {{ENOSPC, 1}, {EIO, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    messages.clear();
    // The fault of the previous case must be off, so that this write succeeds and leaves a file to
    // compare with.
    PreferencesModule::WriteFaultHook = nullptr;
    PreferencesModule::Global_WritePrefs();
    const std::string before = ReadFile(File());
    // The number returned is taken as the error of the write.
    PreferencesModule::WriteFaultHook = [&] { return c.err; };
    g::gPrefsDisableFutureVersionChecks = true;
    EXPECT_EQ(PreferencesModule::Global_WritePrefs(), 0);
    // Each write draws a new key, so even a rewrite of the same settings would change these bytes.
    EXPECT_EQ(ReadFile(File()), before);
    ASSERT_EQ(static_cast<int>(messages.size()), c.messages);
    if (c.messages) {
      EXPECT_EQ(messages[0], "The disk is full.");
    }
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(File().parent_path())) ++entries;
    EXPECT_EQ(entries, 1) << "temporary file removed";
    g::gPrefsDisableFutureVersionChecks = false;
  }
}

TEST_F(Prefs, MissingOrMalformedKeyCountsAsUnreadable) {
  // No key at all, one that is too short, and one that has 16 letters but in lower case.
  for (const char* conf : {"", "PrefsKey=SHORT\n", "PrefsKey=abcdefghijklmnop\n"}) {
    SCOPED_TRACE(conf);
    WriteFile(resources / "installation.conf", conf);
    EXPECT_EQ(PreferencesModule::Global_PrefsKey(), "");
    // Some other value, so that the sentinel found below must have been set by the reading.
    g::gRootPass = "x";
    PreferencesModule::Global_CheckPrefs();
    EXPECT_TRUE(g::Global_IsNoPassword(g::gRootPass));
    EXPECT_EQ(g::gPrefs_LastVersion, "6.1.5");
    // Without a usable key nothing is written either, not even the defaults of a first run.
    EXPECT_FALSE(fs::exists(File()));
  }
}

TEST(SessionPasswordHolder, HoldsReplacesAndWipes) {
  SessionPassword holder;
  std::string out;
  EXPECT_FALSE(holder.Get(&out));
  holder.Set("first");
  // Replaces the first value without a Clear in between.
  holder.Set("second");
  ASSERT_TRUE(holder.Get(&out));
  EXPECT_EQ(out, "second");
  holder.Clear();
  EXPECT_FALSE(holder.Held());
  // After Clear, Get must report failure again, just as it does on a new holder.
  EXPECT_FALSE(holder.Get(&out));
}
