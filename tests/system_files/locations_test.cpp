/*
 * Checks where the folder lookup leads and how its overrides change it: a root for all writable
 * places, a resources folder and the boot disc flag. These overrides belong to the process, so the
 * fixture resets them after each test and the tests do not depend on their order. Tests of the
 * temporary folder remove it themselves, because it is made once and then remembered.
 */
#include "system/locations.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "support/scoped_env.h"
#include "test_folder.h"

namespace sys {
namespace {

class LocationsTest : public TempDirTest {
 protected:
  void TearDown() override {
    SetLocationsRoot("");
    SetResourcesFolder("");
    SetBootDiscOverride(std::nullopt);
    TempDirTest::TearDown();
  }
};

std::string User() {
  // The account must have a passwd entry, since the result of getpwuid is used directly.
  return getpwuid(geteuid())->pw_name;
}

TEST_F(LocationsTest, TableUnderTheOverrideRoot) {
  SetLocationsRoot(dir_);
  // Normalising strips the program name. For /x/T.app/Contents/MacOS/T this gives
  // /x/T.app/Contents/MacOS, so Resources is /x/T.app/Contents/Resources and Applications is /x.
  // Both ignore the override root.
  const std::string exe_folder = NormalisePath(ExecutablePath() + "/..");
  struct Case {
    Location location;
    std::string path;
  } cases[] = {
      {Location::Preferences, dir_ + "/config"},
      {Location::ApplicationSupport, dir_ + "/data"},
      {Location::ToolFolder, dir_ + "/opt/Brambletide"},
      {Location::Trash, dir_ + "/data/Trash/files"},
      {Location::TrashInfo, dir_ + "/data/Trash/info"},
      {Location::Volumes, dir_ + "/media/" + User()},
      {Location::Resources, NormalisePath(exe_folder + "/../Resources")},
      {Location::Applications, NormalisePath(exe_folder + "/../../..")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LocationPath(c.location), c.path) << static_cast<int>(c.location);
    EXPECT_EQ(SpecialFolder(c.location)->Path(), c.path);
  }
  EXPECT_EQ(AdminGroupName(), "root");
  EXPECT_EQ(DiskArbitrationDaemon(), "udisksd");
}

TEST_F(LocationsTest, RealTableFollowsXdgVariables) {
  struct Case {
    const char* variable;
    Location location;
    std::string suffix;
  } cases[] = {
      {"XDG_CONFIG_HOME", Location::Preferences, ""},
      {"XDG_DATA_HOME", Location::ApplicationSupport, ""},
      {"XDG_DATA_HOME", Location::Trash, "/Trash/files"},
  };
  for (const auto& c : cases) {
    // Restores the variable at the end of the pass, which also undoes the setenv below.
    const testsupport::ScopedEnv keep(c.variable, (dir_ + "/xdg").c_str());
    EXPECT_EQ(LocationPath(c.location), dir_ + "/xdg" + c.suffix) << c.variable;
    // A relative value is ignored, as the base-directory rules say.
    setenv(c.variable, "relative", 1);
    std::string home = getenv("HOME") ? getenv("HOME") : "/";
    // rfind with position 0 tests for a prefix: the path must lie below the home folder.
    EXPECT_EQ(LocationPath(c.location).rfind(NormalisePath(home), 0), 0u) << c.variable;
  }
  EXPECT_EQ(LocationPath(Location::ToolFolder), "/opt/Brambletide");
}

TEST_F(LocationsTest, TemporaryIsPrivateAndMadeOncePerRun) {
  SetLocationsRoot(dir_);
  std::string tmp = LocationPath(Location::Temporary);
  EXPECT_EQ(tmp.rfind(dir_ + "/cache/Gleanmaster/tmp-", 0), 0u) << tmp;
  struct stat st;
  ASSERT_EQ(stat(tmp.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(LocationPath(Location::Temporary), tmp);
  // Also makes the process forget the path, so that the next test gets a folder below its own
  // root.
  RemoveTemporaryFolder();
  EXPECT_NE(stat(tmp.c_str(), &st), 0);
}

TEST_F(LocationsTest, StaleTemporaryFoldersOfEndedRunsAreRemoved) {
  SetLocationsRoot(dir_);
  // pid 999999999 is above pid_max, so no process has it.
  const std::string stale = dir_ + "/cache/Gleanmaster/tmp-999999999-abcdef";
  std::filesystem::create_directories(stale + "/inner");
  // Asking for the temporary folder is what sweeps out the leftovers; the number in the name is
  // the pid that tells whether a run has ended.
  std::string mine = LocationPath(Location::Temporary);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(mine));
  RemoveTemporaryFolder();
}

TEST_F(LocationsTest, BootDiscFollowsEuidUnlessOverridden) {
  // The default has to be checked first, because an override set in this test lasts until
  // TearDown.
  EXPECT_EQ(IsBootDisc(), geteuid() == 0);
  SetBootDiscOverride(false);
  EXPECT_FALSE(IsBootDisc());
  SetBootDiscOverride(true);
  EXPECT_TRUE(IsBootDisc());
}

TEST_F(LocationsTest, InstallationSettingPrefersTheToolFolder) {
  SetLocationsRoot(dir_);
  std::filesystem::create_directories(dir_ + "/res");
  std::filesystem::create_directories(dir_ + "/opt/Brambletide");
  SetResourcesFolder(dir_ + "/res");
  WriteFile("res/installation.conf",
            "# comment\nPrefsKey=ABCDEFGHIJKLMNOP\r\n FormatsKey = 123 \n");
  EXPECT_EQ(InstallationSetting("PrefsKey"), "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(InstallationSetting("FormatsKey"), "123");
  EXPECT_EQ(InstallationSetting("Missing"), "");
  WriteFile("opt/Brambletide/installation.conf", "PrefsKey=INSTALLEDKEYVALUE\n");
  EXPECT_EQ(InstallationSetting("PrefsKey"), "INSTALLEDKEYVALUE");
  // The installed file replaces the bundled one as a whole: a key it lacks is empty and is not
  // looked up in the resources.
  EXPECT_EQ(InstallationSetting("FormatsKey"), "");
}

TEST_F(LocationsTest, BundledInstallationConfHasBothKeys) {
  SetLocationsRoot(dir_);  // no installed tools here
  SetResourcesFolder(GLM_RESOURCES_DIR);
  // The lengths alone are checked, so the values can change as long as they keep 16 and 32
  // characters.
  EXPECT_EQ(InstallationSetting("PrefsKey").size(), 16u);
  EXPECT_EQ(InstallationSetting("FormatsKey").size(), 32u);
}

}  // namespace
}  // namespace sys
