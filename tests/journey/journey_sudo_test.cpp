// The first run and an expert scan against Debian's real sudo, as a
// throw-away account in the sudo group (the driver program does the
// journey). Needs root (to create the account) and sudo. Every location
// lies in a scratch folder, never in the machine's own.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "carvelight/real_fixtures.h"
#include "support/sudo_account_test.h"

namespace {

using namespace sudotest;

constexpr SuiteNames kNames{"glmjour", "/etc/sudoers.d/glm-journey-test",
                            "/tmp/glm-journey-sudo-XXXXXX"};

class JourneyRealSudo : public SudoSuite<kNames> {
 protected:
  // Builds everything the driver expects in its work folder, then hands it to the account. The
  // order matters: SudoSuite::SetUp has to provide the folder and the account name first, and
  // ownership is passed on only after the last file has been written.
  void SetUp() override {
    SudoSuite::SetUp();
    // With an empty `work` the paths below would be relative to the current folder, so nothing is
    // written.
    if (work.empty()) return;
    WriteSecret();
    ::chmod((work / "secret").c_str(), 0600);
    fs::create_directories(work / "run");
    std::string image(2 << 20, '\0');
    std::uint64_t at = 65536;
    for (const auto& f : RealFixtures()) {
      // Overwrites zeros with the same number of bytes, so the image stays at 2 MiB. Files start
      // at 65536, 131072, 196608 and so on; one longer than 65536 bytes would lose its tail to the
      // next.
      image.replace(at, f.bytes.size(), f.bytes);
      // The key carries the dot because it is compared with path().extension(), which keeps it.
      files.insert({"." + std::string(f.ext), f.bytes});
      at += 65536;
    }
    // The stream is a temporary, so the image is flushed and closed at the end of this statement,
    // before the chown.
    std::ofstream(work / "card.img", std::ios::binary) << image;
    // The driver runs as the account and must be able to read and write here. A runtime folder
    // named by XDG_RUNTIME_DIR has to be private to its user, hence mode 700.
    System("chown -R " + name + " " + work.string() + " && chmod 700 " + work.string() + " " +
           (work / "run").string());
  }
  // Returns the driver's event lines. If staging fails the result is empty, and the test then
  // fails on the first event it looks for.
  std::string Drive() {
    const StagedBundle& bundle = Stage(GLM_JOURNEY_DRIVER);
    if (!bundle.ok()) return {};
    return RunAs(name, "XDG_RUNTIME_DIR=" + (work / "run").string() + " " +
                           bundle.Program().string() + " " + work.string());
  }

  // A multiset, so two samples with equal extension and bytes must also be recovered twice.
  std::multiset<std::pair<std::string, std::string>> files;
};

TEST_F(JourneyRealSudo, FirstRunInstallsThenAScanRecoversEveryFile) {
  const std::string out = Drive();
  EXPECT_EQ(out.find(password), std::string::npos) << "the password in the output";
  EXPECT_EQ(ReadFile(work / "log.txt").find(password), std::string::npos)
      << "the password in the log";
  EXPECT_NE(out.find("INSTALL_WINDOWS 1"), std::string::npos) << out;
  EXPECT_NE(out.find("QUIT_FLAG 0"), std::string::npos) << out;
  EXPECT_EQ(out.find("PASSWORD_DIALOGS 0"), std::string::npos) << "the password was asked for";
  const fs::path tools = work / "home/opt/Brambletide";
  for (const char* n : {"Voidscout", "Carvelight", "CarvelightKinds", "CarvelightMotifs"}) {
    struct stat st;
    // lstat judges a link itself and not its target. The assertion stops the test on failure
    // because `st` would be unset below.
    ASSERT_EQ(::lstat((tools / n).c_str(), &st), 0) << n << "\n" << out;
    EXPECT_EQ(st.st_uid, 0u) << n;
    // The mask 07777 keeps the set-user-ID, set-group-ID and sticky bits, so a tool with mode
    // 04755 fails too.
    EXPECT_EQ(st.st_mode & 07777, 0755u) << n;
  }
  EXPECT_NE(out.find("LISTED disk"), std::string::npos) << out;
  EXPECT_NE(out.find("FOUND " + std::to_string(files.size())), std::string::npos)
      << out << ReadFile(work / "log.txt").substr(0, 20000);
  const fs::path folder = After(out, "RECOVERED ");
  ASSERT_FALSE(folder.empty()) << out;
  EXPECT_EQ(folder.parent_path(), work / "out");
  std::multiset<std::pair<std::string, std::string>> got;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) got.insert({e.path().extension().string(), ReadFile(e.path())});
  // Recovered names are ignored; extension and bytes must match, and both a missing and a surplus
  // file fail.
  EXPECT_EQ(got, files);
  // The scanner ran from the installed folder through sudo.
  EXPECT_NE(ReadFile(work / "log.txt").find("sudo nice -n -10 " + tools.string() + "/Carvelight"),
            std::string::npos);
  EXPECT_NE(out.find("RC 0"), std::string::npos) << out;
}

}  // namespace
