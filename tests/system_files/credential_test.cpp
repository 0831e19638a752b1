// The credential store against a real secret service: a private session bus
// and a keyring daemon started for the test (skipped when they cannot start),
// and the "unavailable" answers where no service runs. Each case runs its
// store calls in a child process, because GLib keeps one session bus per process.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "system/credential_store.h"

namespace sys {
namespace {

// Asks the shell, whose `command -v` exits with 0 when it finds the program, so nothing is started
// just to learn whether it is installed.
bool OnPath(const char* program) {
  std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Runs fn in a child with its own GLib state; the child's failures fail the test.
void RunInChild(const std::function<void()>& fn) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    fn();
    // Failures recorded in the child stay in its own memory, so the exit code carries them to the
    // parent. A failed ASSERT inside fn merely returns from fn and still ends here with 1. _exit
    // skips the exit handlers and stdio buffers inherited from the test process.
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal has no exit code, so WIFEXITED is tested before the status is read.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child failed, see above";
}

// Starts argv with `input` as its standard input and both output streams in `log`. The result is
// the pid, which the caller has to reap, or -1 when no pipe could be made. A program that cannot
// be executed is not visible here: its child ends with 127.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& input,
            const std::string& log) {
  int in[2];
  if (pipe(in) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    close(in[0]);
    // The child must drop its own copy of the write end, or reading standard input would never
    // reach the end of the file.
    close(in[1]);
    FILE* out = fopen(log.c_str(), "w");
    if (out) {
      dup2(fileno(out), 1);
      dup2(fileno(out), 2);
    }
    // The pointers lead into the strings of argv, which live until execvp replaces the process;
    // the list has to end with a null pointer.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  if (!input.empty()) (void)!write(in[1], input.data(), input.size());
  // Closing the write end marks the end of the input, which a daemon reading its password from
  // standard input waits for.
  close(in[1]);
  return pid;
}

// SetUp brings up the private bus and points the environment at it; a test that needs the secret
// service calls StartKeyring itself. Both daemons are children of the test process and are stopped
// in TearDown, which also runs when SetUp skips.
class SecretServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("dbus-daemon") || !OnPath("gnome-keyring-daemon"))
      GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon not installed";
    // mkdtemp writes the final name over the X characters, so it needs a writable array and not a
    // literal.
    char pattern[] = "/tmp/glm-keyring-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::create_directories(dir_ + "/run");
    std::filesystem::permissions(dir_ + "/run", std::filesystem::perms::owner_all);
    std::filesystem::create_directories(dir_ + "/data");
    // A bus without service activation, so only the daemon started here serves.
    std::ofstream(dir_ + "/bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:path="
        << dir_ << "/run/bus</listen><policy context=\"default\">"
        << "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
        << "<allow own=\"*\"/></policy></busconfig>\n";
    // With --nofork the returned pid is the bus itself, so TearDown signals and reaps the right
    // process.
    bus_ = Spawn({"dbus-daemon", "--config-file=" + dir_ + "/bus.conf", "--nofork"}, "",
                 dir_ + "/bus.log");
    if (!WaitFor(dir_ + "/run/bus")) GTEST_SKIP() << "the session bus did not start";
    // These are set before the keyring is spawned and before RunInChild forks, because both take
    // their environment from this process.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir_ + "/run/bus").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
    setenv("HOME", dir_.c_str(), 1);
    unsetenv("DISPLAY");
  }

  // Starts the keyring with an unlocked login collection.
  bool StartKeyring() {
    // The daemon takes the unlock password from standard input, and --foreground keeps it under
    // the pid returned here. The keyring file shows that the login collection exists; the wait
    // gives up after 600 x 50 ms, 30 seconds.
    keyring_ = Spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                     "test-password", dir_ + "/keyring.log");
    for (int i = 0; i < 600; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (std::filesystem::exists(dir_ + "/data/keyrings/login.keyring")) return true;
    }
    return false;
  }

  // Polls for at most 1500 x 20 ms, 30 seconds, and reports false when the path has not appeared.
  static bool WaitFor(const std::string& path) {
    for (int i = 0; i < 1500; ++i) {
      if (std::filesystem::exists(path)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  void TearDown() override {
    // The keyring goes first because it is a client of the bus. Skipping -1 matters: kill(-1)
    // would signal every process this user may reach.
    for (pid_t pid : {keyring_, bus_}) {
      if (pid <= 0) continue;
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (!dir_.empty()) {
      // The error code overload keeps a failed removal from throwing out of TearDown.
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }

  std::string dir_;
  pid_t bus_ = -1;
  pid_t keyring_ = -1;
};

TEST_F(SecretServiceTest, StoreReadReplaceRemove) {
  if (!StartKeyring()) GTEST_SKIP() << "the keyring daemon did not start";
  RunInChild([] {
    // The daemon writes its keyring file before it takes its bus name.
    bool available = false;
    for (int i = 0; i < 600 && !available; ++i) {
      available = CredentialStoreAvailable();
      if (!available) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(available);
    // The old text shows that a failed read empties the output string instead of leaving it alone.
    std::string secret = "unchanged";
    EXPECT_EQ(ReadCredential("admin", &secret), CredentialStatus::NotFound);
    EXPECT_EQ(secret, "");
    EXPECT_EQ(StoreCredential("admin", "first p\xc3\xa4ss"), CredentialStatus::Ok);
    EXPECT_EQ(StoreCredential("admin", "second pass"), CredentialStatus::Ok);
    EXPECT_EQ(StoreCredential("other", "other pass"), CredentialStatus::Ok);
    EXPECT_EQ(ReadCredential("admin", &secret), CredentialStatus::Ok);
    EXPECT_EQ(secret, "second pass");
    EXPECT_EQ(RemoveCredential("admin"), CredentialStatus::Ok);
    EXPECT_EQ(ReadCredential("admin", &secret), CredentialStatus::NotFound);
    // Removing an account that is already gone still counts as success.
    EXPECT_EQ(RemoveCredential("admin"), CredentialStatus::Ok);
    EXPECT_EQ(ReadCredential("other", &secret), CredentialStatus::Ok);
    EXPECT_EQ(secret, "other pass");
  });
  // Nothing of the secret lands in a plain file outside the keyring.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_)) {
    // "other" is still stored at this point, so the search has something to find. Sockets such as
    // run/bus are passed over because they cannot be read as files.
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string content(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(content.find("other pass"), std::string::npos) << entry.path();
  }
}

TEST_F(SecretServiceTest, BusWithoutSecretServiceIsUnavailable) {
  RunInChild([] {
    EXPECT_FALSE(CredentialStoreAvailable());
    std::string secret;
    EXPECT_EQ(StoreCredential("admin", "pw"), CredentialStatus::Unavailable);
    EXPECT_EQ(ReadCredential("admin", &secret), CredentialStatus::Unavailable);
    EXPECT_EQ(RemoveCredential("admin"), CredentialStatus::Unavailable);
  });
}

TEST(CredentialStoreTest, NoSessionBusIsUnavailable) {
  RunInChild([] {
    // GLib can find a session bus by this variable, by a socket in the runtime folder or by
    // autolaunch through the display, so all three are blocked. The changes stay in the child.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("DISPLAY");
    setenv("XDG_RUNTIME_DIR", "/nonexistent-runtime-dir", 1);
    EXPECT_FALSE(CredentialStoreAvailable());
    std::string secret = "x";
    EXPECT_EQ(StoreCredential("admin", "pw"), CredentialStatus::Unavailable);
    EXPECT_EQ(ReadCredential("admin", &secret), CredentialStatus::Unavailable);
    EXPECT_EQ(secret, "");
    EXPECT_EQ(RemoveCredential("admin"), CredentialStatus::Unavailable);
  });
}

}  // namespace
}  // namespace sys
