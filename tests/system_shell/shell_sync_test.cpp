// Mode 0: bash -c, output with CR line ends, exit status, no terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "system/locations.h"
#include "system/shell.h"
#include "system/shell_environment.h"
#include "test_support.h"

namespace {

// Runs one command in a new shell of the default mode. Execute returns only when the command has
// ended, so result and status can be read at once; code may be null if the status does not matter.
std::string Sh(const std::string& cmd, int* code = nullptr) {
  sys::Shell sh;
  sh.Execute(cmd);
  if (code) *code = sh.ExitCode();
  return sh.Result();
}

struct OutputCase {
  const char* command;
  const char* result;
  int exit_code;
};

TEST(SyncShell, OutputLineEndsAndStatus) {
  const OutputCase cases[] = {
      {"printf 'a\\nb\\n'", "a\rb\r", 0},
      {"printf 'a\\nb'", "a\rb", 0},
      {"printf 'x\\r\\ny\\r\\n'", "x\ry\r", 0},
      {"printf 'cr\\ronly'", "cr\ronly", 0},
      {"printf '\\n\\n'", "\r\r", 0},
      {"echo out; echo err >&2; echo out2", "out\rerr\rout2\r", 0},
      {"exit 3", "", 3},
      {"kill -TERM $$", "", 128 + SIGTERM},
      // bash's $'...' quoting, as the escaped paths use it.
      {"printf '%s' $'a\\40b\\303\\251'", "a b\xc3\xa9", 0},
      // Input is /dev/null: a reader ends at once.
      {"cat; echo rc=$?", "rc=0\r", 0},
      {"", "", 0},
  };
  // LF and CR LF both become one CR, so "x\r\ny\r\n" gives "x\ry\r", while a lone CR stays. Death
  // by a signal counts as 128 plus its number, which makes 143 for SIGTERM.
  for (const auto& c : cases) {
    // A value no case expects, so a status that was never stored would be noticed.
    int code = -2;
    EXPECT_EQ(Sh(c.command, &code), c.result) << c.command;
    EXPECT_EQ(code, c.exit_code) << c.command;
  }
}

TEST(SyncShell, ErrorsOfCommandsAreInTheResult) {
  int code = 0;
  std::string r = Sh("ls /nonexistent-glm-folder", &code);
  EXPECT_EQ(r.rfind("ls:", 0), 0u) << r;
  EXPECT_NE(code, 0);
}

TEST(SyncShell, SameObjectRunsCommandsInTurn) {
  sys::Shell sh;
  sh.Execute("echo one");
  EXPECT_EQ(sh.Result(), "one\r");
  // A second run replaces the first result instead of adding to it.
  sh.Execute("echo two; exit 1");
  EXPECT_EQ(sh.Result(), "two\r");
  EXPECT_EQ(sh.ExitCode(), 1);
}

// A background job keeps the output pipe open; the command ends with bash.
TEST(SyncShell, BackgroundJobDoesNotHoldTheCaller) {
  std::string r = Sh("sleep 100 & echo $!");
  ASSERT_FALSE(r.empty());
  // stoi stops at the CR behind the number.
  pid_t job = std::stoi(r);
  EXPECT_FALSE(glmtest::ProcessGone(job));
  kill(job, SIGKILL);
}

TEST(SyncShell, LargeOutputIsComplete) {
  // 10 MB in 655360 lines of 16 bytes.
  std::string r = Sh("yes 0123456789abcde | head -n 655360");
  ASSERT_EQ(r.size(), 655360u * 16u);
  for (std::size_t i = 0; i < r.size(); i += 16)
    ASSERT_EQ(r.compare(i, 16, "0123456789abcde\r"), 0) << "at " << i;
}

TEST(SyncShell, EventLoopKeepsRunningWhileWaiting) {
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(20);
  EXPECT_EQ(Sh("sleep 0.4; echo done"), "done\r");
  // 400 ms hold about 20 ticks of 20 ms; asking for 5 leaves room for a slow machine.
  EXPECT_GE(ticks, 5);
}

TEST(SyncShell, LocaleAndTerminal) {
  setenv("LANGUAGE", "de", 1);
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  // The shell must replace LC_ALL and remove LANGUAGE altogether: ${LANGUAGE-none} gives "none"
  // only for an unset variable, not for an empty one.
  EXPECT_EQ(Sh("echo \"$LC_ALL|${LANGUAGE-none}|$TERM\""), "C.UTF-8|none|dumb\r");
  unsetenv("LANGUAGE");
  unsetenv("LC_ALL");
}

TEST(SyncShell, NoControllingTerminalAndOwnSession) {
  // Opening /dev/tty fails in a process without a controlling terminal; the subshell keeps that
  // error message out of the result.
  EXPECT_EQ(Sh("( : </dev/tty ) 2>/dev/null && echo has-tty || echo none"), "none\r");
  // Field 6 of the stat file is the session id; it equals the process id only for a session
  // leader.
  EXPECT_EQ(Sh("[ \"$(awk '{print $6}' /proc/$$/stat)\" = $$ ] && echo leader"), "leader\r");
}

// Runs as a throw-away user without sudo rights cached: sudo would have to ask.
TEST(SyncShell, SudoFailsAtOnceWithoutTerminal) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to create a test user";
  if (Sh("command -v sudo >/dev/null && echo yes") != "yes\r") GTEST_SKIP() << "no sudo";
  const std::string user = "glmshelltest";
  // Removes a user left by an interrupted run first, since useradd would fail on an existing name.
  Sh("userdel -r " + user + " 2>/dev/null; useradd -M -s /bin/bash " + user);
  int code = 0;
  std::string r =
      Sh("runuser -u " + user + " -- sudo -k true; runuser -u " + user + " -- sudo true", &code);
  Sh("userdel " + user);
  EXPECT_NE(code, 0) << r;
  EXPECT_NE(r.find("sudo:"), std::string::npos) << r;
  // No prompt may appear, because there is no terminal on which it could be answered.
  EXPECT_EQ(r.find("Password"), std::string::npos) << r;
}

TEST(SyncShell, StandInCommandsComeFirstOnPath) {
  auto dir = std::filesystem::temp_directory_path() / ("glm-shell-res-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "bin");
  {
    // The inner block closes the script before it is run; an executable still open for writing
    // cannot be started.
    std::ofstream f(dir / "bin" / "df");
    f << "#!/bin/bash\necho stand-in df \"$@\"\n";
  }
  chmod((dir / "bin" / "df").c_str(), 0755);
  sys::SetResourcesFolder(dir.string());
  EXPECT_EQ(Sh("df -k /"), "stand-in df -k /\r");
  EXPECT_EQ(sys::shellenv::StandInCommandsFolder(), (dir / "bin").string());
  sys::SetResourcesFolder("");
  std::filesystem::remove_all(dir);
  EXPECT_NE(Sh("df -k / | head -c 9"), "stand-in ");
}

TEST(SyncShell, StandInsDefaultToTheBundlesResources) {
  // The program's folder and Resources are siblings: a program at /x/prog/test leads to
  // /x/Resources/bin.
  auto exe = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(sys::shellenv::StandInCommandsFolder(),
            (exe.parent_path().parent_path() / "Resources" / "bin").string());
}

}  // namespace
