// The sudo strings and tool paths, and the start-up install check.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTimer>

#include "install/gInstallWindow.h"
#include "privileged/ShellModule.h"
#include "privileged_test_support.h"
#include "system/shell.h"

using namespace privtest;

namespace {

// Checks how start-up builds the command prefixes for the tools and decides whether they must be
// installed. Lay writes two trees, the Resources copies and the installed ones, with fixed dates;
// a test then changes one thing and calls Global_CheckInstalls. A hook stands in for the install
// window and counts its openings, and the outcome is read from that count, gFirstRun, gDoQuit and
// gCheckAuth. The check may leave a password test running in gCheckAuth, which has to be killed
// before the next round. Some cases change file owners, which takes root rights.
void SetTime(const fs::path& p, std::time_t t) {
  struct timespec ts[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << p;
}

class InstallCheck : public PrivilegedTest {
 protected:
  void SetUp() override {
    PrivilegedTest::SetUp();
    // Lay makes the first two as files and the last two as folders.
    g::gInstallCLI = {"Voidscout", "Carvelight", "CarvelightKinds", "CarvelightMotifs"};
    tools = root / "home/opt/Brambletide";
    ShellModule::InstallWindowOpener = [this] {
      ++windows;
      // Stands for the outcome of the install window: false means it was closed without
      // installing, which makes the check ask the application to quit.
      return windowSucceeds;
    };
  }
  void TearDown() override {
    // The running shell is ended before its object is let go. The opener refers to this fixture
    // and the list is global, so both are cleared as well before the base class cleans up.
    if (ShellModule::gCheckAuth) ShellModule::gCheckAuth->KillYourself();
    ShellModule::gCheckAuth.reset();
    ShellModule::InstallWindowOpener = nullptr;
    g::gInstallCLI.clear();
    PrivilegedTest::TearDown();
  }
  // Resources copies dated 1000; installed copies dated as given (0: missing),
  // root's alone as an install leaves them.
  void Lay(const std::vector<std::time_t>& installed) {
    fs::remove_all(tools);
    fs::create_directories(tools);
    for (std::size_t i = 0; i < g::gInstallCLI.size(); ++i) {
      const std::string name = g::gInstallCLI[i];
      const bool folder = name == "CarvelightKinds" || name == "CarvelightMotifs";
      for (const auto& base : {resources, tools}) {
        if (base == tools && installed[i] == 0) continue;
        if (folder) {
          fs::create_directories(base / name);
          WriteFile(base / name / "inner", "x");
          SetTime(base / name / "inner", 5000);  // contents are not dated
        } else {
          WriteFile(base / name, "tool");
        }
        // Must come after "inner" is written, because adding a file to a folder renews the
        // folder's own date.
        SetTime(base / name, base == tools ? installed[i] : 1000);
      }
    }
    // The settings file installed with the tools, current.
    fs::copy_file(resources / "installation.conf", tools / "installation.conf",
                  fs::copy_options::overwrite_existing);
    SetTime(resources / "installation.conf", 1000);
    SetTime(tools / "installation.conf", 1000);
    // Whatever the umask: writable by root alone.
    for (const auto& e : fs::recursive_directory_iterator(tools))
      ::chmod(e.path().c_str(), e.is_directory() ? 0755 : 0644);
    // The folders above the tools are judged as well, so their modes are fixed too. chmod leaves
    // modification dates alone, so those set above still hold.
    for (const auto& folder : {root / "home", tools.parent_path(), tools})
      ::chmod(folder.c_str(), 0755);
  }
  fs::path tools;
  int windows = 0;
  bool windowSucceeds = true;
};

}  // namespace

TEST_F(InstallCheck, SudoStringsNormalAndBootDisc) {
  // An empty root gives the real system paths, so the strings can be compared literally.
  sys::SetLocationsRoot("");
  ShellModule::Global_SetSudoStrings();
  EXPECT_FALSE(g::gCDBuild);
  EXPECT_EQ(g::gSudo, "sudo ");
  EXPECT_EQ(g::gSudoKill, " ; sudo -k ; exit");
  EXPECT_EQ(g::gCLIRoot, "nice -n -10 /opt/Brambletide/");
  EXPECT_EQ(ShellModule::gCLIPath, "/opt/Brambletide/");
  EXPECT_EQ(g::gSudo + g::gCLIRoot + "Carvelight", "sudo nice -n -10 /opt/Brambletide/Carvelight");

  // Root: the tools in the application's own Resources folder, whose path
  // has a blank and a quote here, so the shell prefix is escaped.
  const fs::path odd = root / "My App's/Resources";
  fs::create_directories(odd);
  WriteFile(odd / "Carvelight", "#!/bin/sh\necho \"ran $1\"\n");
  fs::permissions(odd / "Carvelight", fs::perms::owner_all);
  sys::SetResourcesFolder(odd.string());
  sys::SetBootDiscOverride(true);
  ShellModule::Global_SetSudoStrings();
  EXPECT_TRUE(g::gCDBuild);
  EXPECT_EQ(g::gSudo, "");
  EXPECT_EQ(g::gSudoKill, " ; exit");
  EXPECT_EQ(ShellModule::gCLIPath, odd.string() + "/");
  // rfind with position 0 tests for a prefix: the path must begin with the shell's $'...' quoting,
  // since a plain path would break at the blank.
  EXPECT_EQ(g::gCLIRoot.rfind("$'", 0), 0u) << g::gCLIRoot;
  sys::Shell sh;
  // Running the command shows that the escaped path really reaches the script. gSudo is empty
  // here, so no sudo takes part.
  sh.Execute(g::gSudo + g::gCLIRoot + "Carvelight ok");
  // The newline that echo writes arrives in Result as a carriage return.
  EXPECT_EQ(sh.Result(), "ran ok\r");
}

TEST_F(InstallCheck, ComparesByExistenceAndDate) {
  // The Resources copies are dated 1000. An equal or later date counts as current, while 999, one
  // second older, is enough to open the window.
  struct Case {
    const char* name;
    std::vector<std::time_t> installed;
    int windows;
  } cases[] = {
      {"all current", {1000, 1000, 1000, 1000}, 0},
      {"installed newer", {2000, 1000, 3000, 1000}, 0},
      {"one missing", {1000, 0, 1000, 1000}, 1},
      {"one older", {1000, 1000, 999, 1000}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Lay(c.installed);
    // The counter and the flags outlive a pass, so each case starts them afresh.
    windows = 0;
    g::gFirstRun = false;
    g::gDoQuit = false;
    ShellModule::Global_CheckInstalls();
    EXPECT_EQ(windows, c.windows);
    EXPECT_EQ(g::gFirstRun, c.windows > 0);
    EXPECT_FALSE(g::gDoQuit);
    // Expected in every case, whether or not the window was opened.
    ASSERT_TRUE(ShellModule::gCheckAuth) << "the start-up password test runs";
    EXPECT_TRUE(ShellModule::gCheckAuth->IsRunning());
    ShellModule::gCheckAuth->KillYourself();
  }
}

TEST_F(InstallCheck, ComparesTheSettingsFileToo) {
  struct Case {
    const char* name;
    std::time_t installed;  // 0: missing
    int windows;
  } cases[] = {{"current", 1000, 0}, {"missing", 0, 1}, {"older", 999, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All tools are current here, so only the settings file can cause the window to open.
    Lay({1000, 1000, 1000, 1000});
    if (c.installed)
      SetTime(tools / "installation.conf", c.installed);
    else
      fs::remove(tools / "installation.conf");
    windows = 0;
    g::gFirstRun = false;
    ShellModule::Global_CheckInstalls();
    EXPECT_EQ(windows, c.windows);
    if (ShellModule::gCheckAuth) ShellModule::gCheckAuth->KillYourself();
  }
}

TEST_F(InstallCheck, WindowClosedWithoutInstallingQuitsButTestsThePassword) {
  // With all four tools missing the window still opens just once, not once for each tool.
  Lay({0, 0, 0, 0});
  windowSucceeds = false;
  ShellModule::Global_CheckInstalls();
  EXPECT_EQ(windows, 1);
  EXPECT_TRUE(g::gDoQuit);
  ASSERT_TRUE(ShellModule::gCheckAuth);
}

TEST_F(InstallCheck, BootDiscNeitherInstallsNorTests) {
  Lay({0, 0, 0, 0});
  sys::SetBootDiscOverride(true);
  // As root the installed copies are the Resources copies themselves.
  ShellModule::Global_CheckInstalls();
  EXPECT_EQ(windows, 0);
  EXPECT_FALSE(ShellModule::gCheckAuth);
  EXPECT_FALSE(g::gDoQuit);
}

TEST_F(InstallCheck, StartupItemsAreNotInstalledHere) {
  // This system installs tools and helpers only; such a list is not looked at.
  g::gInstallCLI.clear();
  // No such item exists anywhere, so a check that did look at this list would open the window.
  g::gInstallStartup = {"Missing"};
  ShellModule::Global_CheckInstalls();
  // TearDown does not clear this global list, so it is emptied here.
  g::gInstallStartup.clear();
  EXPECT_FALSE(g::gFirstRun);
  EXPECT_EQ(windows, 0);
  EXPECT_FALSE(ShellModule::gCheckAuth);
}

// The tools run as root: current dates are not enough.
TEST_F(InstallCheck, RefusesAToolFolderThatOthersCanChange) {
  // The dates are current in every case, so a window can only come from an owner, a mode or a
  // link. The sticky folder passes although others can write to it, because its sticky bit keeps
  // them from renaming or deleting entries they do not own.
  struct Case {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"as installed", [] {}},
      {"tool folder writable by its group", [this] { ::chmod(tools.c_str(), 0775); }},
      {"a tool writable by others", [this] { ::chmod((tools / "Voidscout").c_str(), 0757); }},
      {"a file deep inside writable by others",
       [this] { ::chmod((tools / "CarvelightKinds/inner").c_str(), 0646); }},
      {"a tool not owned by root",
       [this] { ASSERT_EQ(::lchown((tools / "Carvelight").c_str(), 65534, 65534), 0); }},
      {"a link in the tool folder",
       [this] { fs::create_symlink(root / "elsewhere", tools / "CarvelightKinds/link"); }},
      {"a folder above not owned by root",
       [this] { ASSERT_EQ(::chown(tools.parent_path().c_str(), 65534, 65534), 0); }},
      {"a folder above writable by others", [this] { ::chmod(tools.parent_path().c_str(), 0777); }},
      {"a sticky folder above, as /tmp", [this] { ::chmod(tools.parent_path().c_str(), 01777); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Lay({1000, 1000, 1000, 1000});
    // Lay rebuilds the tool folder but not the one above it, so the owner changed by an earlier
    // case has to be put back.
    ASSERT_EQ(::chown(tools.parent_path().c_str(), 0, 0), 0);
    c.change();
    windows = 0;
    g::gFirstRun = false;
    ShellModule::Global_CheckInstalls();
    // The two cases that must not open the window are picked by their names, so renaming one in
    // the table means changing it here too.
    const bool safe = c.name == std::string("as installed") ||
                      c.name == std::string("a sticky folder above, as /tmp");
    EXPECT_EQ(windows, safe ? 0 : 1);
    if (ShellModule::gCheckAuth) ShellModule::gCheckAuth->KillYourself();
  }
}

TEST_F(InstallCheck, OpensTheInstallWindow) {
  Lay({1000, 0, 1000, 1000});
  ShellModule::InstallWindowOpener = gInstallWindow::OpenModal;
  bool seen = false;
  // Scheduled before the check, because that call blocks in the window's modal loop and the shot
  // has to fire inside it.
  QTimer::singleShot(200, [&] {
    auto w = std::dynamic_pointer_cast<gInstallWindow>(fw::FrontWindow());
    seen = w && w->IsModal();
    if (w) w->Close();
  });
  ShellModule::Global_CheckInstalls();
  EXPECT_TRUE(seen);
  EXPECT_TRUE(g::gDoQuit) << "closed without installing";
}

TEST_F(InstallCheck, AFirstRunWithoutAnInstallWindowQuits) {
  Lay({1000, 0, 1000, 1000});
  // Having no opener counts the same as a window closed without installing.
  ShellModule::InstallWindowOpener = nullptr;
  ShellModule::Global_CheckInstalls();
  EXPECT_TRUE(g::gFirstRun);
  EXPECT_TRUE(g::gDoQuit) << "nothing could install the missing tool";
}
