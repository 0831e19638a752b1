// The families the product leaves empty, through the procedures' two
// halves: a running user daemon of an earlier install and a helper
// application, at install and at uninstall.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "foundation/SharedGlobals.h"
#include "install/InstallSteps.h"
#include "install/InstallSupport.h"
#include "install_test_support.h"
#include "system/locations.h"

extern char** environ;

using namespace installtest;
namespace S = InstallSupport;

namespace {

class FamilySteps : public InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    g::gInstallDaemon = {"Nightwatch"};
    g::gInstallDaemonCode = {""};
    g::gInstallApp = {"Lookout.app"};
    g::gInstallAppCode = {""};
    // A loop, so that the shell stays the process that bears the name.
    const std::string script = "#!/bin/sh\nwhile :; do sleep 1; done\n";
    WriteTool("Nightwatch", script + "# this release\n");
    applications = sys::LocationPath(sys::Location::Applications);
    WriteFile(applications / "Lookout.app/Contents/run", "lookout");
    // The daemon of an earlier install, staged and running.
    WriteFile(staging / "Nightwatch", script);
    ::chmod((staging / "Nightwatch").c_str(), 0700);
    const std::string path = (staging / "Nightwatch").string();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    ASSERT_EQ(posix_spawn(&daemon, path.c_str(), nullptr, nullptr, argv, environ), 0);
    ASSERT_TRUE(fwtest::RunUntil(
        [&] {
          return fw::LeadingProcessNumber(S::RunAsUser("ps xww|grep Nightwatch|grep -v grep"));
        },
        30000));
  }
  void TearDown() override {
    if (daemon > 0) {
      ::kill(daemon, SIGKILL);
      ::waitpid(daemon, nullptr, 0);
    }
    // The helper lies beside the test program's bundle folder: leave nothing there.
    std::error_code ec;
    fs::remove_all(applications / "Lookout.app", ec);
    g::gInstallDaemon.clear();
    g::gInstallDaemonCode.clear();
    g::gInstallStartupLine.clear();
    g::gInstallCloseOutLine.clear();
    InstallTest::TearDown();
  }

  std::string Kill() const { return "sudo kill " + std::to_string(daemon); }

  std::vector<std::string> InTrash() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(trash)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path applications;
  pid_t daemon = 0;
};

bool AllDigits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

TEST_F(FamilySteps, InstallEndsTheOldDaemonAsRootAndStagesAFreshOne) {
  g::gInstallStartupLine = {"touch /run/extra"};
  auto resourcesItem = g::FS_GetResourcesFolder();
  auto stagingItem = S::PrepareStaging(resourcesItem);
  ASSERT_TRUE(stagingItem);
  const auto staged = InstallSteps::StageInstall(resourcesItem, stagingItem);
  EXPECT_EQ(staged.kills, std::vector<long>{daemon});
  std::vector<std::string> lines;
  InstallSteps::QueueInstall(staged, lines);
  // The tool lines, then the kill, then the extra line.
  ASSERT_EQ(lines.size(), 2u + 5 * 4 + 2);
  EXPECT_EQ(lines[lines.size() - 2], Kill());
  EXPECT_EQ(lines.back(), "sudo touch /run/extra");
  // The old copy in the Trash as its name and at least seven digits; the
  // fresh one staged, runnable by the user alone to change.
  const auto trashed = InTrash();
  ASSERT_EQ(trashed.size(), 1u) << ::testing::PrintToString(trashed);
  EXPECT_EQ(trashed[0].rfind("Nightwatch", 0), 0u);
  EXPECT_TRUE(AllDigits(trashed[0].substr(10)) && trashed[0].size() >= 17) << trashed[0];
  EXPECT_EQ(ReadFile(staging / "Nightwatch"), ReadFile(resources / "Nightwatch"));
  EXPECT_EQ(Mode(staging / "Nightwatch"), 0744);
  EXPECT_TRUE(fs::exists(applications / "Lookout.app/Contents/run")) << "used where it lies";
}

TEST_F(FamilySteps, UninstallEndsTheDaemonAsRootAndTrashesItAndTheHelper) {
  g::gInstallCloseOutLine = {"launchctl stop first"};
  std::vector<std::string> lines;
  InstallSteps::QueueCloseOut(lines);
  auto resourcesItem = g::FS_GetResourcesFolder();
  const auto staged =
      InstallSteps::UnstageUninstall(resourcesItem, S::PrepareStaging(resourcesItem));
  EXPECT_EQ(staged.kills, std::vector<long>{daemon}) << "the helper was not running";
  InstallSteps::QueueUninstall(staged, lines);
  ASSERT_EQ(lines.size(), 1u + 5 + 1 + 1 + 1);
  EXPECT_EQ(lines.front(), "sudo launchctl stop first");
  EXPECT_EQ(lines[lines.size() - 3], "sudo  rmdir " + tools.string());
  EXPECT_EQ(lines[lines.size() - 2], Kill());
  EXPECT_EQ(lines.back(), "echo DONE ; sudo -k ; exit");
  // The daemon's copy in the Trash under its own name, the helper as its
  // first five bytes and the seconds since 1904.
  const auto trashed = InTrash();
  ASSERT_EQ(trashed.size(), 2u) << ::testing::PrintToString(trashed);
  EXPECT_EQ(trashed[1], "Nightwatch");
  EXPECT_EQ(trashed[0].substr(0, 5), "Looko");
  EXPECT_TRUE(AllDigits(trashed[0].substr(5))) << trashed[0];
  EXPECT_TRUE(fs::exists(trash / trashed[0] / "Contents/run"));
  EXPECT_FALSE(fs::exists(applications / "Lookout.app"));
  EXPECT_FALSE(fs::exists(staging / "Nightwatch"));
}

}  // namespace
