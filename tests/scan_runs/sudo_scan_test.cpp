// A scan and a recovery through Debian's real sudo, as a throw-away account
// in the sudo group, with the tools installed root-owned in the tool folder.
// Needs root (to create the account) and sudo.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "carvelight/real_fixtures.h"
#include "support/sudo_account_test.h"
#include "support/tool_staging.h"

namespace fs = std::filesystem;
using namespace sudotest;

namespace {

constexpr SuiteNames kNames{"glmscan", "/etc/sudoers.d/glm-scan-runs-test",
                            "/tmp/glm-scansudo-XXXXXX"};

class ScanThroughSudo : public SudoSuite<kNames> {};

TEST_F(ScanThroughSudo, ScanAndRecoveryRunTheInstalledToolsAsRoot) {
  // The disk: the real fixtures at 8 KiB steps.
  const auto fixtures = RealFixtures();
  WriteSecret();
  // And a FAT volume with one deleted GIF between two kept JPEG files.
  ASSERT_TRUE(WriteFixtureImages(work, 10000));
  // A short silent wave file for the end sound.
  fs::create_directories(work / "artwork");
  std::ofstream(work / "artwork" / "sound_169.wav", std::ios::binary) << SilentWave();
  // A results archive naming a root-only file (which the recovery, as root,
  // could read) and a file the account may read.
  const fs::path secretFile = work / "root-only", readable = work / "readable";
  std::ofstream(readable) << "anyone's";
  fs::permissions(readable, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
  auto record = [](const std::string& key, const std::string& value) {
    auto be = [](std::size_t n) {
      std::string b(4, '\0');
      for (int i = 0; i < 4; ++i)
        b[static_cast<std::size_t>(3 - i)] = static_cast<char>(n >> (8 * i));
      return b;
    };
    return be(key.size()) + key + be(value.size()) + value;
  };
  auto group = [&](const fs::path& source, int start) {
    const std::string digits = std::to_string(start);
    return record("array_extension", "txt") + record("array_type", "Text") +
           record("array_start", std::string(32 - digits.size(), '0') + digits) +
           record("array_length", std::string(31, '0') + "6") +
           record("array_source", source.string());
  };
  std::ofstream(work / "foreign.dat", std::ios::binary)
      << group(secretFile, 0) + group(readable, 512);
  fs::permissions(work / "foreign.dat", fs::perms::owner_read | fs::perms::owner_write |
                                            fs::perms::group_read | fs::perms::others_read);
  // The tools, installed as root in the tool folder below the locations root.
  const StagedBundle& bundle = Stage(GLM_SCAN_SUDO_DRIVER);
  ASSERT_TRUE(bundle.ok());
  ASSERT_TRUE(StageRootOwnedTools(work, name, bundle.Resources()));
  const fs::path tools = ToolFolder(work);
  // Made after the staging, which hands the work folder to the account.
  std::ofstream(secretFile) << "root's";
  ASSERT_EQ(::chown(secretFile.c_str(), 0, 0), 0);
  fs::permissions(secretFile, fs::perms::owner_read | fs::perms::owner_write,
                  fs::perm_options::replace);

  const std::string out = RunAs(name, bundle.Program().string() + " " + work.string());
  const std::string log = ReadFile(work / "log.txt");
  EXPECT_NE(out.find("SUDO [sudo ] ROOT [nice -n -10 " + tools.string() + "/]"), std::string::npos)
      << out;
  EXPECT_NE(out.find("FOUND " + std::to_string(fixtures.size())), std::string::npos) << out << log;
  EXPECT_NE(out.find("RECOVERED " + std::to_string(fixtures.size())), std::string::npos) << out;
  EXPECT_NE(out.find("RC 0"), std::string::npos) << out;
  EXPECT_NE(out.find("ARCHIVE " + readable.string() + " \n"), std::string::npos)
      << "only the file the account may read is filed: " << out;
  EXPECT_NE(out.find("were not loaded"), std::string::npos) << out;
  EXPECT_NE(out.find(" EXTENTS, GIF \n"), std::string::npos) << "only the deleted file: " << out;
  EXPECT_NE(log.find("/Voidscout "), std::string::npos);
  EXPECT_EQ(out.find(password), std::string::npos) << "the password in the output";
  EXPECT_EQ(log.find(password), std::string::npos) << "the password in the log";

  const auto previewAt = out.find("PREVIEW ");
  ASSERT_NE(previewAt, std::string::npos) << out;
  const fs::path preview = out.substr(previewAt + 8, out.find('\n', previewAt) - previewAt - 8);
  EXPECT_EQ(preview.filename(), "789012347891." + std::string(fixtures[1].ext));
  EXPECT_EQ(ReadFile(work / "preview.copy"), fixtures[1].bytes) << preview;

  const auto opened = out.find("OUT ");
  ASSERT_NE(opened, std::string::npos) << out;
  const fs::path dated = out.substr(opened + 4, out.find('\n', opened) - opened - 4);
  EXPECT_EQ(dated.parent_path(), work / "out");
  struct stat user {};
  ASSERT_EQ(::stat((work / "secret").c_str(), &user), 0);
  for (std::size_t i = 0; i < fixtures.size(); ++i) {
    const fs::path file = dated / (std::to_string(i + 1) + "." + fixtures[i].ext);
    SCOPED_TRACE(file.string());
    EXPECT_EQ(ReadFile(file), fixtures[i].bytes);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, user.st_uid) << "the recovered file belongs to the user";
  }
}

}  // namespace
