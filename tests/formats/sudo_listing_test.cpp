// The format window's built-in listing against Debian's real sudo, run as a
// throw-away account in the sudo group. Needs root (to create it) and sudo.
#include <gtest/gtest.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int System(const std::string& cmd) {
  return std::system(cmd.c_str());
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string RandomText(int n) {
  static const char letters[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string out;
  while (static_cast<int>(out.size()) < n) {
    unsigned char b;
    if (getrandom(&b, 1, 0) == 1 && b < 228) out += letters[b % 57];
  }
  return out;
}

constexpr const char* kRuleFile = "/etc/sudoers.d/glm-formats-test";

class RealSudoListing : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0 ||
        System("command -v sudo >/dev/null && command -v useradd >/dev/null") != 0)
      GTEST_SKIP() << "needs root, sudo and useradd";
    user = "glmfmt" + std::to_string(getpid());
    password = RandomText(20);
    ASSERT_EQ(System("useradd -m -s /bin/bash -G sudo " + user), 0);
    FILE* p = popen("chpasswd", "w");
    ASSERT_TRUE(p);
    fprintf(p, "%s:%s\n", user.c_str(), password.c_str());
    ASSERT_EQ(pclose(p), 0);
    if (System("grep -qsE '^%sudo[[:space:]]' /etc/sudoers /etc/sudoers.d/*") != 0) {
      std::ofstream(kRuleFile) << "%sudo ALL=(ALL:ALL) ALL\n";
      chmod(kRuleFile, 0440);
      addedRule = true;
    }
    char tmpl[] = "/tmp/glm-formats-sudo-XXXXXX";
    work = mkdtemp(tmpl);
    std::ofstream(work / "secret") << password << "\n";
    System("chown -R " + user + " " + work.string() + " && chmod 700 " + work.string() +
           " && chmod 600 " + (work / "secret").string());
  }
  void TearDown() override {
    if (!user.empty()) {
      System("pkill -KILL -u " + user + " 2>/dev/null; userdel -r " + user + " 2>/dev/null");
      System("rm -rf /run/sudo/ts/" + user + " /var/lib/sudo/lectured/" + user + " /tmp/runtime-" +
             user);
    }
    if (addedRule) unlink(kRuleFile);
    std::error_code ec;
    if (!work.empty()) fs::remove_all(work, ec);
  }

  std::string user, password;
  bool addedRule = false;
  fs::path work;
};

TEST_F(RealSudoListing, ScannerRunsAsRootAndItsFormatsAreListed) {
  const std::string cmd = "runuser -u " + user + " -- env -i PATH=/usr/bin:/bin HOME=/home/" +
                          user + " USER=" + user + " " + GLM_FORMATS_SUDO_DRIVER + " " +
                          work.string() + " 2>&1";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  EXPECT_NE(out.find("LISTED 1"), std::string::npos) << out;
  EXPECT_NE(out.find("SCANNER_UID 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("SCANNER_GONE 1"), std::string::npos) << out;
  std::vector<std::string> rows;
  for (size_t at = out.find("ROW "); at != std::string::npos; at = out.find("ROW ", at + 1))
    rows.push_back(out.substr(at + 4, out.find('\n', at) - at - 4));
  EXPECT_GE(rows.size(), 10u) << out;
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }));
  EXPECT_NE(out.find("CHOSEN " + std::to_string(rows.size())), std::string::npos) << out;
  const std::string log = ReadFile(work / "log.txt");
  EXPECT_NE(log.find("Password sent"), std::string::npos) << log;
  EXPECT_EQ(log.find(password), std::string::npos) << "the password in the log";
  EXPECT_EQ(out.find(password), std::string::npos);
}

}  // namespace
