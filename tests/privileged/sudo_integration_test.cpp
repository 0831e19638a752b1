// The queue against Debian's real sudo, run as throw-away accounts: one in
// the sudo group and one without rights. Needs root (to create them) and sudo.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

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

// A process can end while its command line is read; libstdc++ then throws
// from the stream buffer (ESRCH), which would end this watcher thread's process.
std::string CommandLineOf(const fs::path& proc) {
  try {
    return ReadFile(proc / "cmdline");
  } catch (const std::exception&) {
    return {};
  }
}

bool AnyCommandLineHolds(const std::string& secret) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (CommandLineOf(e.path()).find(secret) != std::string::npos) return true;
  }
  return false;
}

struct Account {
  std::string name, password;
};

class RealSudo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (geteuid() != 0 ||
        System("command -v sudo >/dev/null && command -v useradd >/dev/null") != 0)
      return;
    RemoveLeftovers();
    const std::string tag = std::to_string(getpid());
    admin = {"glmsudo" + tag, RandomText(20)};
    plain = {"glmplain" + tag, RandomText(20)};
    ready = true;
    ready &= System("useradd -m -s /bin/bash -G sudo " + admin.name) == 0;
    ready &= System("useradd -m -s /bin/bash " + plain.name) == 0;
    for (const auto* a : {&admin, &plain}) {
      FILE* p = popen("chpasswd", "w");
      ready &= p != nullptr;
      if (!p) continue;
      fprintf(p, "%s:%s\n", a->name.c_str(), a->password.c_str());
      ready &= pclose(p) == 0;
    }
    // sudo's lecture on every use, to see that its lines pass through.
    std::ofstream(kLectureFile) << "Defaults:" << admin.name << " lecture=always\n";
    chmod(kLectureFile, 0440);
    if (System(std::string("visudo -c -f ") + kLectureFile + " >/dev/null") != 0)
      unlink(kLectureFile);
    // The sudo group's rule, where the system has none.
    if (System("grep -qsE '^%sudo[[:space:]]' /etc/sudoers /etc/sudoers.d/*") != 0) {
      std::ofstream(kRuleFile) << "%sudo ALL=(ALL:ALL) ALL\n";
      chmod(kRuleFile, 0440);
      addedRule = true;
    }
  }

  // Accounts of earlier runs that ended before their clean-up.
  static void RemoveLeftovers() {
    std::ifstream passwd("/etc/passwd");
    std::string line;
    while (std::getline(passwd, line)) {
      const std::string name = line.substr(0, line.find(':'));
      for (const std::string prefix : {"glmsudo", "glmplain"}) {
        if (name.rfind(prefix, 0) != 0) continue;
        const std::string pid = name.substr(prefix.size());
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        if (fs::exists("/proc/" + pid)) continue;
        System("pkill -KILL -u " + name + " 2>/dev/null; userdel -r " + name + " 2>/dev/null");
        System("rm -rf /tmp/runtime-" + name);
      }
    }
  }

  static void TearDownTestSuite() {
    for (const auto* a : {&admin, &plain}) {
      if (a->name.empty()) continue;
      System("pkill -KILL -u " + a->name + " 2>/dev/null; userdel -r " + a->name + " 2>/dev/null");
      System("rm -rf /run/sudo/ts/" + a->name + " /var/lib/sudo/lectured/" + a->name +
             " /tmp/runtime-" + a->name);
    }
    if (addedRule) unlink(kRuleFile);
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
    std::ofstream(work / "secret") << a.password << "\n";
    System("chown -R " + a.name + " " + work.string() + " && chmod 700 " + work.string() +
           " && chmod 600 " + (work / "secret").string());
    std::atomic<bool> running{true}, seen{false};
    std::thread watcher([&] {
      while (running) {
        if (AnyCommandLineHolds(a.password)) seen = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    const std::string cmd = "runuser -u " + a.name + " -- env -i PATH=/usr/bin:/bin HOME=/home/" +
                            a.name + " USER=" + a.name + " " + GLM_SUDO_DRIVER + " " + scenario +
                            " " + work.string() + " 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      pclose(p);
    }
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
  static inline bool ready = false, addedRule = false;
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
  EXPECT_NE(log.find("Sorry, try again."), std::string::npos) << log;
  EXPECT_NE(log.find("Authenticate window opened"), std::string::npos);
  EXPECT_NE(out.find("LINE ALLDONE"), std::string::npos) << out;
  EXPECT_NE(out.find("LINE second"), std::string::npos);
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
