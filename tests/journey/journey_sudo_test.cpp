// The first run and an expert scan against Debian's real sudo, as a
// throw-away account in the sudo group (the driver program does the
// journey). Needs root (to create the account) and sudo. Every location
// lies in a scratch folder, never in the machine's own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "carvelight/real_fixtures.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int System(const std::string& cmd) {
  return std::system(cmd.c_str());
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

class JourneyRealSudo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (geteuid() != 0 ||
        System("command -v sudo >/dev/null && command -v useradd >/dev/null") != 0)
      return;
    account = "glmjour" + std::to_string(getpid());
    password = RandomText(20);
    ready = System("useradd -m -s /bin/bash -G sudo " + account) == 0;
    if (FILE* p = popen("chpasswd", "w")) {
      fprintf(p, "%s:%s\n", account.c_str(), password.c_str());
      ready &= pclose(p) == 0;
    } else {
      ready = false;
    }
    if (System("grep -qsE '^%sudo[[:space:]]' /etc/sudoers /etc/sudoers.d/*") != 0) {
      std::ofstream(kRuleFile) << "%sudo ALL=(ALL:ALL) ALL\n";
      chmod(kRuleFile, 0440);
      addedRule = true;
    }
  }
  static void TearDownTestSuite() {
    if (!account.empty()) {
      System("pkill -KILL -u " + account + " 2>/dev/null; userdel -r " + account + " 2>/dev/null");
      System("rm -rf /run/sudo/ts/" + account + " /var/lib/sudo/lectured/" + account);
    }
    if (addedRule) unlink(kRuleFile);
  }
  void SetUp() override {
    if (!ready) GTEST_SKIP() << "needs root, sudo and useradd";
    char tmpl[] = "/tmp/glm-journey-sudo-XXXXXX";
    work = mkdtemp(tmpl);
    std::ofstream(work / "secret") << password << "\n";
    ::chmod((work / "secret").c_str(), 0600);
    fs::create_directories(work / "run");
    std::string image(2 << 20, '\0');
    std::uint64_t at = 65536;
    for (const auto& f : RealFixtures()) {
      image.replace(at, f.bytes.size(), f.bytes);
      files.insert({"." + std::string(f.ext), f.bytes});
      at += 65536;
    }
    std::ofstream(work / "card.img", std::ios::binary) << image;
    System("chown -R " + account + " " + work.string() + " && chmod 700 " + work.string() + " " +
           (work / "run").string());
  }
  void TearDown() override {
    std::error_code ec;
    if (!work.empty()) fs::remove_all(work, ec);
  }
  std::string Drive() {
    const std::string cmd = "runuser -u " + account + " -- env -i PATH=/usr/bin:/bin HOME=/home/" +
                            account + " USER=" + account +
                            " XDG_RUNTIME_DIR=" + (work / "run").string() + " " +
                            GLM_JOURNEY_DRIVER + " " + work.string() + " 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      pclose(p);
    }
    return out;
  }

  static constexpr const char* kRuleFile = "/etc/sudoers.d/glm-journey-test";
  static inline std::string account, password;
  static inline bool ready = false, addedRule = false;
  fs::path work;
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
    ASSERT_EQ(::lstat((tools / n).c_str(), &st), 0) << n << "\n" << out;
    EXPECT_EQ(st.st_uid, 0u) << n;
    EXPECT_EQ(st.st_mode & 07777, 0755u) << n;
  }
  EXPECT_NE(out.find("LISTED disk"), std::string::npos) << out;
  EXPECT_NE(out.find("FOUND " + std::to_string(files.size())), std::string::npos)
      << out << ReadFile(work / "log.txt").substr(0, 20000);
  const auto at = out.find("RECOVERED ");
  ASSERT_NE(at, std::string::npos) << out;
  const fs::path folder = out.substr(at + 10, out.find('\n', at) - at - 10);
  EXPECT_EQ(folder.parent_path(), work / "out");
  std::multiset<std::pair<std::string, std::string>> got;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) got.insert({e.path().extension().string(), ReadFile(e.path())});
  EXPECT_EQ(got, files);
  // The scanner ran from the installed folder through sudo.
  EXPECT_NE(ReadFile(work / "log.txt").find("sudo nice -n -10 " + tools.string() + "/Carvelight"),
            std::string::npos);
  EXPECT_NE(out.find("RC 0"), std::string::npos) << out;
}

}  // namespace
