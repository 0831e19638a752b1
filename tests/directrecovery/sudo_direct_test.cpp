// A whole-disk and a free-space direct recovery through Debian's real sudo,
// as a throw-away account in the sudo group, with the tools installed
// root-owned in the tool folder. Needs root (to create the account) and sudo.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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

// The line after `marker` in the driver's output ("" when absent).
std::string After(const std::string& out, const std::string& marker) {
  const auto at = out.find(marker);
  if (at == std::string::npos) return {};
  return out.substr(at + marker.size(), out.find('\n', at) - at - marker.size());
}

constexpr const char* kPrefix = "glmdirect";
constexpr const char* kRuleFile = "/etc/sudoers.d/glm-direct-recovery-test";

class DirectThroughSudo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (geteuid() != 0 ||
        System("command -v sudo >/dev/null && command -v useradd >/dev/null") != 0)
      return;
    // Accounts of earlier runs that ended before their clean-up.
    std::ifstream passwd("/etc/passwd");
    for (std::string line; std::getline(passwd, line);) {
      const std::string name = line.substr(0, line.find(':'));
      if (name.rfind(kPrefix, 0) != 0) continue;
      const std::string pid = name.substr(std::string(kPrefix).size());
      if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
      if (fs::exists("/proc/" + pid)) continue;
      System("pkill -KILL -u " + name + " 2>/dev/null; userdel -r " + name + " 2>/dev/null");
    }
    name = kPrefix + std::to_string(getpid());
    password = RandomText(20);
    ready = System("useradd -m -s /bin/bash -G sudo " + name) == 0;
    if (FILE* p = popen("chpasswd", "w")) {
      fprintf(p, "%s:%s\n", name.c_str(), password.c_str());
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
    if (!name.empty()) {
      System("pkill -KILL -u " + name + " 2>/dev/null; userdel -r " + name + " 2>/dev/null");
      System("rm -rf /run/sudo/ts/" + name + " /var/lib/sudo/lectured/" + name);
    }
    if (addedRule) unlink(kRuleFile);
  }
  void SetUp() override {
    if (!ready) GTEST_SKIP() << "needs root, sudo and useradd";
    char tmpl[] = "/tmp/glm-directsudo-XXXXXX";
    work = mkdtemp(tmpl);
  }
  void TearDown() override {
    std::error_code ec;
    if (!work.empty()) fs::remove_all(work, ec);
  }

  static inline std::string name, password;
  static inline bool ready = false, addedRule = false;
  fs::path work;
};

TEST_F(DirectThroughSudo, WholeDiskAndFreeSpaceRunTheInstalledToolsAsRoot) {
  const auto fixtures = RealFixtures();
  std::string disk(1 << 20, '\0');
  std::size_t at = 4096;
  for (const auto& f : fixtures) {
    disk.replace(at, f.bytes.size(), f.bytes);
    at += 8192;
  }
  std::ofstream(work / "disk.img", std::ios::binary) << disk;
  std::ofstream(work / "secret") << password << "\n";
  // A FAT volume with one deleted GIF between two kept JPEG files.
  const std::string fat = (work / "fat.img").string(), m = "MTOOLS_SKIP_CHECK=1 ";
  std::string kept = fixtures[2].bytes;
  kept.resize(20000, 'k');
  std::ofstream(work / "kept", std::ios::binary) << kept;
  std::ofstream(work / "gone", std::ios::binary) << fixtures[0].bytes;
  ASSERT_EQ(
      System("truncate -s 16M " + fat + " && mkfs.fat -F 16 -s 4 " + fat + " >/dev/null && " + m +
             "mcopy -i " + fat + " " + (work / "kept").string() + " ::K1 && " + m + "mcopy -i " +
             fat + " " + (work / "gone").string() + " ::G && " + m + "mcopy -i " + fat + " " +
             (work / "kept").string() + " ::K2 && " + m + "mdel -i " + fat + " ::G"),
      0);
  fs::create_directories(work / "run");
  fs::create_directories(work / "out");
  fs::create_directories(work / "artwork");
  fs::create_directories(work / "Resources");
  for (const auto& e : fs::directory_iterator(GLM_RESOURCES_DIR))
    if (e.path().extension() != ".app")
      fs::create_symlink(e.path(), work / "Resources" / e.path().filename());
  const fs::path tools = work / "home" / "opt" / "Brambletide";
  fs::create_directories(tools);
  ASSERT_EQ(System("chown -R " + name + " " + work.string() + " && chmod 700 " + work.string() +
                   " " + (work / "run").string()),
            0);
  for (const char* item : {"Carvelight", "Voidscout", "CarvelightKinds", "installation.conf"})
    ASSERT_EQ(System(std::string("cp -a ") + GLM_RESOURCES_DIR + "/" + item + " " + tools.string()),
              0);
  ASSERT_EQ(System("chown -R root:root " + (work / "home" / "opt").string() + " && chmod -R go-w " +
                   (work / "home" / "opt").string()),
            0);

  const std::string cmd = "runuser -u " + name + " -- env -i PATH=/usr/bin:/bin HOME=/home/" +
                          name + " USER=" + name + " " + GLM_DIRECT_SUDO_DRIVER + " " +
                          work.string() + " 2>&1";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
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
