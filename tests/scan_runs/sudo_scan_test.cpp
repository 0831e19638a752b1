// A scan and a recovery through Debian's real sudo, as a throw-away account
// in the sudo group, with the tools installed root-owned in the tool folder.
// Needs root (to create the account) and sudo.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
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

constexpr const char* kPrefix = "glmscan";
constexpr const char* kRuleFile = "/etc/sudoers.d/glm-scan-runs-test";

class ScanThroughSudo : public ::testing::Test {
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
    char tmpl[] = "/tmp/glm-scansudo-XXXXXX";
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

TEST_F(ScanThroughSudo, ScanAndRecoveryRunTheInstalledToolsAsRoot) {
  // The disk: the real fixtures at 8 KiB steps.
  const auto fixtures = RealFixtures();
  std::string disk(1 << 20, '\0');
  std::vector<std::pair<std::size_t, const RealFixture*>> placed;
  std::size_t at = 4096;
  for (const auto& f : fixtures) {
    disk.replace(at, f.bytes.size(), f.bytes);
    placed.push_back({at, &f});
    at += 8192;
  }
  std::ofstream(work / "disk.img", std::ios::binary) << disk;
  std::ofstream(work / "secret") << password << "\n";
  // A FAT volume with one deleted GIF between two kept JPEG files.
  const std::string fat = (work / "fat.img").string(), m = "MTOOLS_SKIP_CHECK=1 ";
  std::string kept = fixtures[2].bytes, gone = fixtures[0].bytes;
  kept.resize(20000, 'k');
  gone.resize(10000, 'd');
  std::ofstream(work / "kept", std::ios::binary) << kept;
  std::ofstream(work / "gone", std::ios::binary) << gone;
  ASSERT_EQ(
      System("truncate -s 16M " + fat + " && mkfs.fat -F 16 -s 4 " + fat + " >/dev/null && " + m +
             "mcopy -i " + fat + " " + (work / "kept").string() + " ::K1 && " + m + "mcopy -i " +
             fat + " " + (work / "gone").string() + " ::G && " + m + "mcopy -i " + fat + " " +
             (work / "kept").string() + " ::K2 && " + m + "mdel -i " + fat + " ::G"),
      0);
  fs::create_directories(work / "run");
  fs::create_directories(work / "out");
  fs::create_directories(work / "artwork");
  // A short silent wave file for the end sound.
  std::ofstream(work / "artwork" / "sound_169.wav", std::ios::binary)
      << "RIFF" << std::string("\x2c\0\0\0", 4) << "WAVEfmt "
      << std::string("\x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x80\x3e\0\0\x02\0\x10\0", 20) << "data"
      << std::string("\x08\0\0\0", 4) << std::string(8, '\0');
  fs::create_directories(work / "Resources");
  for (const auto& e : fs::directory_iterator(GLM_RESOURCES_DIR))
    if (e.path().extension() != ".app")
      fs::create_symlink(e.path(), work / "Resources" / e.path().filename());
  const fs::path tools = work / "home" / "opt" / "Brambletide";
  fs::create_directories(tools);
  ASSERT_EQ(System("chown -R " + name + " " + work.string() + " && chmod 700 " + work.string() +
                   " " + (work / "run").string()),
            0);
  // The tools, installed as root in the tool folder below the locations root.
  for (const char* item : {"Carvelight", "Voidscout", "CarvelightKinds", "installation.conf"})
    ASSERT_EQ(System(std::string("cp -a ") + GLM_RESOURCES_DIR + "/" + item + " " + tools.string()),
              0);
  ASSERT_EQ(System("chown -R root:root " + (work / "home" / "opt").string() + " && chmod -R go-w " +
                   (work / "home" / "opt").string()),
            0);

  const std::string cmd = "runuser -u " + name + " -- env -i PATH=/usr/bin:/bin HOME=/home/" +
                          name + " USER=" + name + " " + GLM_SCAN_SUDO_DRIVER + " " +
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
  EXPECT_NE(out.find("FOUND " + std::to_string(fixtures.size())), std::string::npos) << out << log;
  EXPECT_NE(out.find("RECOVERED " + std::to_string(fixtures.size())), std::string::npos) << out;
  EXPECT_NE(out.find("RC 0"), std::string::npos) << out;
  EXPECT_NE(out.find(" EXTENTS, GIF \n"), std::string::npos) << "only the deleted file: " << out;
  EXPECT_NE(log.find("/Voidscout "), std::string::npos);
  EXPECT_EQ(out.find(password), std::string::npos) << "the password in the output";
  EXPECT_EQ(log.find(password), std::string::npos) << "the password in the log";

  const auto previewAt = out.find("PREVIEW ");
  ASSERT_NE(previewAt, std::string::npos) << out;
  const fs::path preview = out.substr(previewAt + 8, out.find('\n', previewAt) - previewAt - 8);
  EXPECT_EQ(preview.filename(), "789012347891." + std::string(placed[1].second->ext));
  EXPECT_EQ(ReadFile(work / "preview.copy"), placed[1].second->bytes) << preview;

  const auto opened = out.find("OUT ");
  ASSERT_NE(opened, std::string::npos) << out;
  const fs::path dated = out.substr(opened + 4, out.find('\n', opened) - opened - 4);
  EXPECT_EQ(dated.parent_path(), work / "out");
  struct stat user {};
  ASSERT_EQ(::stat((work / "secret").c_str(), &user), 0);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const fs::path file = dated / (std::to_string(i + 1) + "." + placed[i].second->ext);
    SCOPED_TRACE(file.string());
    EXPECT_EQ(ReadFile(file), placed[i].second->bytes);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, user.st_uid) << "the recovered file belongs to the user";
  }
}

}  // namespace
