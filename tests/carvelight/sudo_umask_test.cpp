// Extraction through Debian's real sudo, run as a throw-away account: the
// recovered file takes 0644 less the umask sudo hands on (the union of the
// account's and its own), and belongs to the account. Needs root and sudo.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/sudo_account_test.h"

namespace fs = std::filesystem;
using namespace sudotest;

namespace {

constexpr SuiteNames kNames{"glmumask", "/etc/sudoers.d/glm-umask-test", "/tmp/glm-umask-XXXXXX"};

class ExtractThroughSudo : public SudoSuite<kNames> {};

TEST_F(ExtractThroughSudo, RecoveredFilesFollowTheUsersUmaskAndNeverExceed0644) {
  const std::string image = (work / "disk.img").string();
  const std::string bytes(70000, 'q');
  { std::ofstream(image, std::ios::binary) << bytes; }
  struct Case {
    const char* umask;
    int mode;
  } cases[] = {{"077", 0600}, {"027", 0640}, {"022", 0644}, {"002", 0644}, {"000", 0644}};
  const fs::path script = work / "run.sh";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.umask);
    const fs::path out = work / ("out " + std::string(c.umask));
    fs::create_directories(out);
    // The script holds the password: the account's own, in its private folder.
    std::ofstream(script, std::ios::trunc)
        << "umask " << c.umask << "\n"
        << "printf '%s\\n' '" << password << "' '-o 0 -f 1 -l 60000 -h JPEG//  -b 512 "
        << "-x 11111 -e disk -p " << out.string() << "///' '-d " << image << "//' q |"
        << " sudo -S -p '' " << SCANNER << "\n";
    System("chown -R " + name + " '" + work.string() + "' && chmod 700 '" + work.string() + "'");
    const std::string said = RunAs(name, "bash " + script.string());
    EXPECT_NE(said.find("Carvetell,0,filefound,60000,"), std::string::npos) << said;
    EXPECT_EQ(said.find(password), std::string::npos);
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(out)) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u) << said;
    struct stat st {};
    ASSERT_EQ(stat(files[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, static_cast<unsigned>(c.mode));
    EXPECT_EQ(st.st_size, 60000);
    struct stat home {};
    ASSERT_EQ(stat(("/home/" + name).c_str(), &home), 0);
    EXPECT_EQ(st.st_uid, home.st_uid);
  }
}

}  // namespace
