// A whole-disk and a free-space direct recovery through Debian's real sudo,
// as a throw-away account in the sudo group, with the tools installed
// root-owned in the tool folder. Needs root (to create the account) and sudo.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "carvelight/real_fixtures.h"
#include "support/sudo_account_test.h"
#include "support/tool_staging.h"

namespace fs = std::filesystem;
using namespace sudotest;

namespace {

constexpr SuiteNames kNames{"glmdirect", "/etc/sudoers.d/glm-direct-recovery-test",
                            "/tmp/glm-directsudo-XXXXXX"};

class DirectThroughSudo : public SudoSuite<kNames> {};

TEST_F(DirectThroughSudo, WholeDiskAndFreeSpaceRunTheInstalledToolsAsRoot) {
  const auto fixtures = RealFixtures();
  WriteSecret();
  // The disk, and a FAT volume with one deleted GIF between two kept JPEG files.
  ASSERT_TRUE(WriteFixtureImages(work));
  const StagedBundle& bundle = Stage(GLM_DIRECT_SUDO_DRIVER);
  ASSERT_TRUE(bundle.ok());
  ASSERT_TRUE(StageRootOwnedTools(work, name, bundle.Resources()));
  const fs::path tools = ToolFolder(work);

  const std::string out = RunAs(name, bundle.Program().string() + " " + work.string());
  const std::string log = ReadFile(work / "log.txt");
  EXPECT_NE(out.find("SUDO [sudo ] ROOT [nice -n -10 " + tools.string() + "/]"), std::string::npos)
      << out;
  EXPECT_NE(out.find("RC 0"), std::string::npos) << out;
  EXPECT_NE(log.find("/Voidscout "), std::string::npos);
  EXPECT_EQ(out.find(password), std::string::npos) << "the password in the output";
  EXPECT_EQ(log.find(password), std::string::npos) << "the password in the log";

  struct stat user {};
  ASSERT_EQ(::stat((work / "secret").c_str(), &user), 0);
  auto filesIn = [](const fs::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
      if (e.is_regular_file()) files[e.path().extension().string()] = ReadFile(e.path());
    return files;
  };
  // Whole disk, photos only: each one byte for byte, owned by the user.
  const fs::path dated = After(out, "OUT ");
  ASSERT_EQ(dated.parent_path(), work / "out") << out;
  const auto photos = filesIn(dated);
  EXPECT_EQ(photos.size(), 4u) << out << log;
  for (const auto& f : fixtures) {
    SCOPED_TRACE(f.type);
    if (std::string(f.ext) == "pdf")
      EXPECT_EQ(photos.count(".pdf"), 0u);
    else
      EXPECT_EQ(photos.count("." + std::string(f.ext)) ? photos.at("." + std::string(f.ext)) : "",
                f.bytes);
  }
  for (const auto& e : fs::recursive_directory_iterator(dated)) {
    struct stat st {};
    ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, user.st_uid) << e.path() << ": the recovered file belongs to the user";
  }
  // Free space: only the deleted GIF.
  const fs::path free = After(out, "FREE ");
  ASSERT_FALSE(free.empty()) << out;
  const auto undeleted = filesIn(free);
  ASSERT_EQ(undeleted.size(), 1u) << out << log;
  EXPECT_EQ(undeleted.begin()->first, ".gif");
  EXPECT_EQ(undeleted.begin()->second, fixtures[0].bytes);
}

}  // namespace
