// A day's worth of the poller's work in a few seconds: synchronous commands,
// terminal shells and a full drive-list build leave no descriptor, thread or
// child process behind.

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>

#include "devices/gDriveFunctions.h"
#include "devices_test_support.h"
#include "foundation/ShellCommand.h"
#include "fw_test_support.h"
#include "system/shell.h"

namespace {

namespace g = gBrambletideGlobals1;
namespace D = gDriveFunctions;

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> out;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") out.insert(n);
    }
    ::closedir(d);
  }
  return out;
}

// What this process holds: descriptors (the one reading the folder left
// out by comparing sets), threads, and live children of any of its threads.
struct Holdings {
  std::set<std::string> fds;
  std::size_t threads = 0;
  std::set<std::string> children;

  static Holdings Now() {
    Holdings h;
    h.fds = Entries("/proc/self/fd");
    const auto tasks = Entries("/proc/self/task");
    h.threads = tasks.size();
    for (const auto& t : tasks) {
      // A thread or child may end while it is read: a missing file is no child.
      std::ifstream in("/proc/self/task/" + t + "/children");
      std::string pid;
      while (in >> pid) {
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto p = line.rfind(')');
        if (p != std::string::npos && p + 2 < line.size() && line[p + 2] != 'Z')
          h.children.insert(pid);
      }
    }
    return h;
  }
};

std::string Describe(const Holdings& h) {
  std::string s = std::to_string(h.fds.size()) + " descriptors (";
  for (const auto& fd : h.fds) {
    char target[256] = {};
    const ssize_t n = ::readlink(("/proc/self/fd/" + fd).c_str(), target, sizeof target - 1);
    s += fd + "=" + (n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "?") + " ";
  }
  s += "), " + std::to_string(h.threads) + " threads, " + std::to_string(h.children.size()) +
       " children";
  return s;
}

class LongRun : public ::testing::Test {
 protected:
  void SetUp() override {
    env = std::make_unique<devtest::DeviceEnvironment>(std::vector<std::string>{"# empty"});
    ASSERT_TRUE(devtest::MakeMbrImage(env->dir() + "/disk.img", 2, 4));
    env->SetFixture({"disk 1 disk.img model=\"Fixture\""});
    if (D::Drive_DeviceFolder().empty()) GTEST_SKIP() << "no device folder";
  }
  void TearDown() override {
    env.reset();
    fwtest::ResetFramework();
  }

  static void SynchronousCommand() {
    sys::Shell shell;
    shell.Execute("ls / >/dev/null; echo done");
    EXPECT_EQ(shell.Result(), "done\r");
  }

  // Half of the shells end by themselves, half are closed while bash idles.
  static void TerminalShell(bool close) {
    sys::Shell shell;
    shell.SetMode(2);
    std::string seen;
    bool completed = false;
    shell.DataAvailable = [&](sys::Shell& s) { seen += s.ReadAll(); };
    shell.Completed = [&](sys::Shell&) { completed = true; };
    shell.Execute("bash");
    shell.WriteCommandLine("echo ready");
    ASSERT_TRUE(fwtest::RunUntil([&] { return seen.find("ready") != std::string::npos; }, 30000));
    if (close) {
      shell.Close();
      return;
    }
    shell.WriteCommandLine("exit");
    ASSERT_TRUE(fwtest::RunUntil([&] { return completed; }, 30000));
  }

  static bool Build() {
    auto b = devtest::MainWindowBuilder();
    return devtest::RunBuild(*b);
  }

  std::unique_ptr<devtest::DeviceEnvironment> env;
};

TEST_F(LongRun, CommandsShellsAndABuildLeaveNothingBehind) {
  // Once each first: Qt and the device map open what they keep for good.
  SynchronousCommand();
  TerminalShell(true);
  TerminalShell(false);
  ASSERT_TRUE(Build());
  fwtest::RunFor(100);
  const Holdings before = Holdings::Now();

  for (int i = 0; i < 200; ++i) SynchronousCommand();
  for (int i = 0; i < 50; ++i) TerminalShell(i % 2 == 0);
  ASSERT_TRUE(Build());
  EXPECT_NE(D::gDrives->GetItem("disk1s2"), nullptr);

  // Retired notifiers go with the next pass of the event loop.
  Holdings after;
  const bool settled = fwtest::RunUntil(
      [&] {
        after = Holdings::Now();
        return after.fds == before.fds && after.threads <= before.threads && after.children.empty();
      },
      30000);
  EXPECT_TRUE(settled) << "before: " << Describe(before) << "\nafter: " << Describe(after);
  EXPECT_TRUE(before.children.empty());
}

}  // namespace
