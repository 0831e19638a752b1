// The format window's built-in listing against Debian's real sudo, run as a
// throw-away account in the sudo group. Needs root (to create it) and sudo.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/staged_bundle.h"
#include "support/sudo_account.h"

namespace fs = std::filesystem;
using namespace sudotest;

namespace {

// sudo reads the rule files in this folder but skips names that hold a dot or end in '~', so the
// name has to keep clear of both.
constexpr const char* kRuleFile = "/etc/sudoers.d/glm-formats-test";

class RealSudoListing : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP leaves SetUp at once, yet TearDown still runs, so the clean-up has to cope with
    // an account, rule and folder that were never made.
    if (!CanMakeAccounts()) GTEST_SKIP() << "needs root, sudo and useradd";
    ASSERT_TRUE(account.Create("glmfmt"));
    user = account.name;
    password = account.password;
    rule.Add(kRuleFile);
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/glm-formats-sudo-XXXXXX";
    work = mkdtemp(tmpl);
    HandOverWork(work, user, password);
  }
  void TearDown() override {
    account.Remove();
    rule.Remove();
    std::error_code ec;
    // work is empty when SetUp stopped early. The error_code overload keeps a failed removal from
    // throwing out of TearDown.
    if (!work.empty()) fs::remove_all(work, ec);
  }

  Account account;
  SudoGroupRule rule;
  std::string user, password;
  fs::path work;
};

TEST_F(RealSudoListing, ScannerRunsAsRootAndItsFormatsAreListed) {
  const StagedBundle bundle(GLM_FORMATS_SUDO_DRIVER, GLM_RESOURCES_DIR);
  ASSERT_TRUE(bundle.ok()) << bundle.error();
  const std::string out = RunAs(user, bundle.Program().string() + " " + work.string());
  EXPECT_NE(out.find("LISTED 1"), std::string::npos) << out;
  // The driver prints the last real user ID it saw on a running scanner, and 0 is root. If it saw
  // none the line ends after the space and this fails too.
  EXPECT_NE(out.find("SCANNER_UID 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("SCANNER_GONE 1"), std::string::npos) << out;
  std::vector<std::string> rows;
  // The 4 is the length of "ROW ". With a match at 20 and the line end at 27, substr(24, 3) takes
  // the three-letter name.
  for (size_t at = out.find("ROW "); at != std::string::npos; at = out.find("ROW ", at + 1))
    rows.push_back(out.substr(at + 4, out.find('\n', at) - at - 4));
  EXPECT_GE(rows.size(), 10u) << out;
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }));
  EXPECT_NE(out.find("CHOSEN " + std::to_string(rows.size())), std::string::npos) << out;
  const std::string log = ReadFile(work / "log.txt");
  // Checked first, so that a log without the password can't come merely from a run that never sent
  // one.
  EXPECT_NE(log.find("Password sent"), std::string::npos) << log;
  EXPECT_EQ(log.find(password), std::string::npos) << "the password in the log";
  EXPECT_EQ(out.find(password), std::string::npos);
}

}  // namespace
