// The queue against Debian's real sudo, run as throw-away accounts: one in
// the sudo group and one without rights. Needs root (to create them) and sudo.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/staged_bundle.h"
#include "support/sudo_account.h"

namespace fs = std::filesystem;
using namespace sudotest;

namespace {

class RealSudo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!CanMakeAccounts()) return;
    RemoveLeftoverAccounts("glmsudo");
    RemoveLeftoverAccounts("glmplain");
    ready = admin.Create("glmsudo");
    ready &= plain.Create("glmplain", false);
    // sudo's lecture on every use, to see that its lines pass through.
    std::ofstream(kLectureFile) << "Defaults:" << admin.name << " lecture=always\n";
    chmod(kLectureFile, 0440);
    if (System(std::string("visudo -c -f ") + kLectureFile + " >/dev/null") != 0)
      unlink(kLectureFile);
    rule.Add(kRuleFile);
  }

  static void TearDownTestSuite() {
    admin.Remove();
    plain.Remove();
    rule.Remove();
    unlink(kLectureFile);
  }

  void SetUp() override {
    if (!ready) GTEST_SKIP() << "needs root, sudo and useradd";
  }

  void TearDown() override {
    std::error_code ec;
    if (!work.empty()) fs::remove_all(work, ec);
  }

  // Runs the driver as the account and returns its output; meanwhile every
  // process's command line is watched for the password.
  std::string Drive(const Account& a, const std::string& scenario) {
    char tmpl[] = "/tmp/glm-sudo-XXXXXX";
    work = mkdtemp(tmpl);
    HandOverWork(work, a.name, a.password);
    const StagedBundle bundle(GLM_SUDO_DRIVER, GLM_RESOURCES_DIR);
    if (!bundle.ok()) {
      ADD_FAILURE() << bundle.error();
      return {};
    }
    std::atomic<bool> running{true}, seen{false};
    std::thread watcher([&] {
      while (running) {
        if (AnyCommandLineHolds(a.password)) seen = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    const std::string out =
        RunAs(a.name, bundle.Program().string() + " " + scenario + " " + work.string());
    running = false;
    watcher.join();
    EXPECT_FALSE(seen) << "the password was on a command line";
    EXPECT_EQ(out.find(a.password), std::string::npos) << "the password in the output";
    log = ReadFile(work / "log.txt");
    EXPECT_EQ(log.find(a.password), std::string::npos) << "the password in the log";
    const fs::path prefs = work / "home/config/Gleanmaster Prefs";
    if (fs::exists(prefs)) {
      EXPECT_EQ(ReadFile(prefs).find(a.password), std::string::npos);
    }
    EXPECT_NE(out.find("LEAKED 0"), std::string::npos) << out;
    return out;
  }

  static std::vector<std::string> Lines(const std::string& out) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t nl; (nl = out.find('\n', from)) != std::string::npos; from = nl + 1)
      lines.push_back(out.substr(from, nl - from));
    return lines;
  }

  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  static constexpr const char* kRuleFile = "/etc/sudoers.d/glm-privileged-test";
  static constexpr const char* kLectureFile = "/etc/sudoers.d/glm-privileged-lecture";
  static inline Account admin, plain;
  static inline SudoGroupRule rule;
  static inline bool ready = false;
  fs::path work;
  std::string log;
};

}  // namespace

TEST_F(RealSudo, RightPasswordRunsThreeCommandsInOrder) {
  const std::string out = Drive(admin, "right");
  std::vector<std::string> order;
  for (const auto& l : Lines(out))
    if (l == "LINE 0" || l == "LINE second" || l == "LINE third" || l == "LINE ALLDONE")
      order.push_back(l);
  // "id -u" is the line typed ahead at AUTHENTICATED; it ran as root.
  EXPECT_EQ(order,
            (std::vector<std::string>{"LINE 0", "LINE second", "LINE third", "LINE ALLDONE"}))
      << out;
  EXPECT_NE(out.find("RC 0"), std::string::npos) << out;
  // The handshake, then the first command after its "sudo -k"; the ticket covers the rest.
  EXPECT_EQ(Count(log, "Password sent"), 2) << log;
  EXPECT_EQ(out.find("READY"), std::string::npos);
  if (fs::exists(kLectureFile)) {
    EXPECT_NE(out.find("LINE We trust you have received the usual lecture"), std::string::npos)
        << out;
  }
}

TEST_F(RealSudo, WrongPasswordGoesThroughTheDialog) {
  const std::string out = Drive(admin, "wrong");
  EXPECT_EQ(Count(out, "DIALOG"), 1) << out;
  EXPECT_EQ(out.find("MESSAGE"), std::string::npos) << out;
  EXPECT_NE(log.find("Sorry, try again."), std::string::npos) << log;
  EXPECT_NE(log.find("Authenticate window opened"), std::string::npos);
  EXPECT_NE(out.find("LINE ALLDONE"), std::string::npos) << out;
  EXPECT_NE(out.find("LINE second"), std::string::npos);
  EXPECT_NE(out.find("RC 0"), std::string::npos) << out;
}

// No password held: the dialog asks, a wrong one is typed first. sudo's
// rejection (and its check before it) is no foreign question: the dialog
// asks again and the right password lets the queue run.
TEST_F(RealSudo, AWrongPasswordTypedFirstIsAskedAgain) {
  const std::string out = Drive(admin, "typedwrong");
  EXPECT_EQ(Count(out, "DIALOG"), 1) << out;
  EXPECT_NE(out.find("ASKED AGAIN"), std::string::npos) << out;
  EXPECT_EQ(out.find("ASKED A THIRD TIME"), std::string::npos) << out;
  EXPECT_EQ(out.find("MESSAGE"), std::string::npos) << out;
  EXPECT_NE(log.find("Sorry, try again."), std::string::npos) << log;
  EXPECT_NE(out.find("LINE ALLDONE"), std::string::npos) << out;
  EXPECT_NE(out.find("LINE 0"), std::string::npos) << out;
  EXPECT_NE(out.find("RC 0"), std::string::npos) << out;
}

TEST_F(RealSudo, AccountWithoutRightsGetsTheMessageAndQuits) {
  const std::string out = Drive(plain, "nosudoers");
  EXPECT_NE(out.find("MESSAGE This operation requires admin access."), std::string::npos) << out;
  EXPECT_NE(out.find("QUIT"), std::string::npos);
  EXPECT_NE(out.find("FAILED 1 DOQUIT 1"), std::string::npos) << out;
  EXPECT_NE(log.find("is not in the sudoers file"), std::string::npos) << log;
}

TEST_F(RealSudo, KillYourselfEndsARunningSudoSleep) {
  const std::string out = Drive(admin, "kill");
  EXPECT_NE(out.find("DONE 1 RUNNING 0"), std::string::npos) << out;
  EXPECT_NE(out.find("SLEEP_GONE 1"), std::string::npos) << out;
  EXPECT_NE(out.find("DONE_AFTER 1"), std::string::npos) << out;
}
