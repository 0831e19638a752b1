// The install and uninstall windows against Debian's real sudo, run as a
// throw-away account in the sudo group. Needs root (to create it) and sudo.
// The tool folder lies in a scratch folder, never in the machine's own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/sudo_account_test.h"

namespace fs = std::filesystem;
using namespace sudotest;

namespace {

// Missing parent folders are made first, and an existing file is overwritten. The mode is set by a
// separate chmod, so the umask of the test process cannot narrow it.
void WriteFile(const fs::path& p, const std::string& data, int mode) {
  fs::create_directories(p.parent_path());
  // The temporary stream is destroyed at the end of this statement, so the data is written out and
  // the file closed before its mode changes.
  std::ofstream(p, std::ios::binary) << data;
  ::chmod(p.c_str(), mode);
}

// The defaults describe an entry that does not exist and are chosen to fail ExpectInstalled: uid
// and gid 1 are not root's 0, -1 equals no mode, and -1 & 0022 is 0022 rather than 0.
struct Entry {
  uid_t uid = 1;
  gid_t gid = 1;
  int mode = -1;
};

// Looks at a link itself, not at its target. The mask drops the file type and keeps the permission
// bits: 0100755 becomes 0755.
Entry Stat(const fs::path& p) {
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0) return {};
  return {st.st_uid, st.st_gid, static_cast<int>(st.st_mode & 07777)};
}

const std::vector<std::string> kTools = {"Voidscout", "Carvelight", "CarvelightKinds",
                                         "CarvelightMotifs"};

// Must be a constant expression, because it is the template argument of the suite below.
constexpr SuiteNames kNames{"glminst", "/etc/sudoers.d/glm-install-test",
                            "/tmp/glm-install-XXXXXX"};

// Each test runs the driver program as the account, once per scenario, and judges it by the event
// lines it prints and by the owners and modes found on disk. What one run leaves in the work
// folder is what the next one starts from, so the order of the Drive calls matters.
class InstallRealSudo : public SudoSuite<kNames> {
 protected:
  void SetUp() override {
    SudoSuite::SetUp();
    // A skip in the base set-up returns only from that function. Without this line the rest would
    // go on to write files and run chown for a suite that was not set up.
    if (IsSkipped()) return;
    tools = work / "home/opt/Brambletide";
    resources = work / "Resources";
    WriteFile(work / "secret", password + "\n", 0600);
    WriteFile(resources / "Voidscout", "#!/bin/sh\necho voidscout\n", 0700);
    WriteFile(resources / "Carvelight", "#!/bin/sh\necho carvelight\n", 0700);
    WriteFile(resources / "CarvelightMotifs", "#!/bin/sh\necho motifs\n", 0700);
    WriteFile(resources / "CarvelightKinds/jpeg.kind", "jpeg", 0600);
    WriteFile(resources / "CarvelightKinds/archives/zip.kind", "zip", 0600);
    WriteFile(resources / "installation.conf",
              "PrefsKey=QWERTYUIOPASDFGH\nFormatsKey=01234567890123456789012345678901\n", 0600);
    // Has to follow the last WriteFile: the files above are made by root with modes 0600 and 0700,
    // so the account could not read them until they are its own.
    System("chown -R " + name + " " + work.string() + " && chmod 700 " + work.string());
  }

  // Runs one scenario and returns its output, checking after each run that the password shows up
  // neither there nor in the log. The wrongpass scenario uses "wrong-" plus the password, so
  // printing that one would be caught too.
  std::string Drive(const std::string& scenario) {
    const std::string out = RunAs(
        name, Stage(GLM_INSTALL_DRIVER).Program().string() + " " + scenario + " " + work.string());
    EXPECT_EQ(out.find(password), std::string::npos) << "the password in the output";
    EXPECT_EQ(ReadFile(work / "log.txt").find(password), std::string::npos)
        << "the password in the log";
    return out;
  }

  // Every installed entry is root's, 0755 (the settings file 0644), with
  // the Resources copy's content.
  void ExpectInstalled() {
    for (const auto& n : kTools) {
      SCOPED_TRACE(n);
      const Entry e = Stat(tools / n);
      EXPECT_EQ(e.uid, 0u);
      EXPECT_EQ(e.gid, 0u);
      EXPECT_EQ(e.mode, 0755);
    }
    EXPECT_EQ(ReadFile(tools / "Carvelight"), ReadFile(resources / "Carvelight"));
    // These files are 0600 in Resources, so 0755 here can only come from the recursive chmod and
    // not from the copy.
    for (const std::string inner : {"jpeg.kind", "archives", "archives/zip.kind"}) {
      const Entry e = Stat(tools / "CarvelightKinds" / inner);
      EXPECT_EQ(e.uid, 0u) << inner;
      EXPECT_EQ(e.mode, 0755) << inner;
    }
    EXPECT_EQ(ReadFile(tools / "CarvelightKinds/archives/zip.kind"), "zip");
    const Entry conf = Stat(tools / "installation.conf");
    EXPECT_EQ(conf.uid, 0u);
    EXPECT_EQ(conf.mode, 0644);
    const Entry folder = Stat(tools);
    EXPECT_EQ(folder.uid, 0u) << "the tool folder is made by root";
    // Only the write bits of group and others are tested: 0755 & 0022 is 0, while 0775 & 0022
    // would be 0020.
    EXPECT_EQ(folder.mode & 0022, 0) << "and only root may write in it";
  }

  fs::path tools, resources;
};

}  // namespace

TEST_F(InstallRealSudo, InstallLeavesRootOwnedToolsThatTheCheckAccepts) {
  const std::string out = Drive("install");
  EXPECT_NE(out.find("SUCCESS 1"), std::string::npos) << out;
  EXPECT_NE(out.find("OPEN 0"), std::string::npos) << out;
  // The driver starts with the right password, so neither a dialog nor a message is expected.
  EXPECT_EQ(out.find("DIALOG"), std::string::npos) << out;
  EXPECT_EQ(out.find("MESSAGE"), std::string::npos) << out;
  ExpectInstalled();
  // The staging copies stay the user's.
  EXPECT_NE(Stat(work / "home/data/Brambletide/Voidscout").uid, 0u);

  // The scratch folders above the tool folder are the account's: it could
  // put other tools in place, so the check calls for an install.
  std::string check = Drive("check");
  // The driver counts the requests for an install window and sets the first-run flag to false
  // beforehand, so FIRSTRUN 1 means that the check itself raised it.
  EXPECT_NE(check.find("CHECK_WINDOWS 1 FIRSTRUN 1"), std::string::npos) << check;
  // Above it only root may write, as for /opt: the check accepts the tools.
  System("chown root:root " + work.string() + " " + (work / "home").string() + " && chmod 755 " +
         work.string() + " " + (work / "home").string());
  check = Drive("check");
  EXPECT_NE(check.find("CHECK_WINDOWS 0 FIRSTRUN 0"), std::string::npos) << check;
  // A tool the account could rewrite is refused again.
  System("chmod o+w " + (tools / "CarvelightKinds/jpeg.kind").string());
  // The loosened file lies inside CarvelightKinds, so the check has to look below the top-level
  // tools to notice it.
  check = Drive("check");
  EXPECT_NE(check.find("CHECK_WINDOWS 1 FIRSTRUN 1"), std::string::npos) << check;
}

TEST_F(InstallRealSudo, WrongPasswordAsksAndThenInstalls) {
  const std::string out = Drive("wrongpass");
  EXPECT_NE(out.find("DIALOG"), std::string::npos) << out;
  EXPECT_NE(out.find("SUCCESS 1"), std::string::npos) << out;
  ExpectInstalled();
  // This is sudo's own wording, which shows that the first password really reached sudo and was
  // refused.
  EXPECT_NE(ReadFile(work / "log.txt").find("Sorry, try again."), std::string::npos);
}

TEST_F(InstallRealSudo, UninstallRemovesExactlyWhatWasInstalled) {
  Drive("install");
  ExpectInstalled();
  // A file outside the tool list keeps the folder from being empty, and rmdir removes only empty
  // folders.
  WriteFile(tools / "not ours", "kept", 0644);
  // The name resembles both CarvelightMotifs and CarvelightKinds, so the staging clean-up must go
  // by whole names to spare it.
  WriteFile(work / "home/data/Brambletide/CarvelightMotifKinds", "custom formats", 0600);
  System("chown " + name + " " + (work / "home/data/Brambletide/CarvelightMotifKinds").string());
  const std::string out = Drive("uninstall");
  // Shows that there was a preferences file to remove; otherwise PREFS_AFTER 0 below would prove
  // nothing.
  EXPECT_NE(out.find("PREFS_BEFORE 1"), std::string::npos) << out;
  EXPECT_NE(out.find("QUIT"), std::string::npos) << out;
  // The driver returns 1 when its wait for the quit runs out.
  EXPECT_NE(out.find("RC 0"), std::string::npos) << out;
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(tools)) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"not ours"}) << "a folder that holds more stays";
  EXPECT_EQ(out.find("MESSAGE"), std::string::npos) << out;
  std::vector<std::string> staged;
  for (const auto& e : fs::directory_iterator(work / "home/data/Brambletide"))
    staged.push_back(e.path().filename());
  EXPECT_EQ(staged, std::vector<std::string>{"CarvelightMotifKinds"});
  // Covers both places the driver asks: the password held for the session and the credential
  // store.
  EXPECT_NE(out.find("STORED 0"), std::string::npos) << out;
  EXPECT_NE(out.find("PREFS_AFTER 0"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(work / "home/config/Gleanmaster Prefs"));
}

TEST_F(InstallRealSudo, UninstallRemovesTheToolFolderWhenNothingElseIsInIt) {
  Drive("install");
  ExpectInstalled();
  const std::string out = Drive("uninstall");
  EXPECT_NE(out.find("QUIT"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(tools)) << out;
  // Only the tool folder itself goes; the folder above it stays even though it is now empty.
  EXPECT_TRUE(fs::exists(tools.parent_path()));
}
