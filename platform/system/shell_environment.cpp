/*
 * Settles what a child bash starts with: its path, environment, descriptors and signal state.
 * ExecImage prepares the argument and environment arrays beforehand, so that Exec has no strings
 * to build between fork and execve. Spawn and Exec give the program default signals, an empty mask
 * and no descriptors above 2; Spawn also creates the session and connects input and output, which
 * Exec leaves to its caller.
 */
#include "system/shell_environment.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "devicemap/devicemap.h"
#include "system/locations.h"

extern char** environ;

namespace sys::shellenv {
namespace {

bool Overridden(const std::string& entry) {
  // The "=" belongs to the match, so "PATH=" does not catch "PATHEXT=". LANGUAGE and
  // PROMPT_COMMAND are dropped without a replacement.
  static const char* const kNames[] = {
      "PATH=", "LC_ALL=", "LANGUAGE=", "TERM=", "PS1=", "PS2=", "HISTFILE=", "PROMPT_COMMAND="};
  for (const char* name : kNames)
    if (entry.rfind(name, 0) == 0) return true;
  return false;
}

}  // namespace

std::string StandInCommandsFolder() {
  return LocationPath(Location::Resources) + "/bin";
}

const std::string& BashPath() {
  static const std::string path = [] {
    for (const char* p : {"/bin/bash", "/usr/bin/bash", "/usr/local/bin/bash"})
      if (::access(p, X_OK) == 0) return std::string(p);
    return std::string("/bin/bash");
  }();
  return path;
}

std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  std::string path;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    if (entry.rfind("PATH=", 0) == 0) path = entry.substr(5);
    if (!Overridden(entry)) env.push_back(std::move(entry));
  }
  if (path.empty()) path = "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";
  env.push_back("PATH=" + StandInCommandsFolder() + ":" + path);
  // sudo and the tools are translated; their messages are matched literally.
  env.push_back("LC_ALL=C.UTF-8");
  // bash prints bracketed-paste sequences around its prompt on other terminals.
  env.push_back("TERM=dumb");
  env.push_back("PS1=");
  env.push_back("PS2=");
  env.push_back("HISTFILE=");
  return env;
}

devmap::UniqueFd AboveStdio(int fd) {
  devmap::UniqueFd owned(fd);
  if (fd < 0 || fd > 2) return owned;
  // Asks for the lowest free number from 3 up; a failed descriptor was already passed through
  // above.
  return devmap::UniqueFd(fcntl(fd, F_DUPFD_CLOEXEC, 3));
}

void BeforeSynchronousCommand() {
  devmap::RefreshDeviceFolder();
}

ExecImage::ExecImage(std::vector<std::string> args, std::vector<std::string> env)
    : args_(std::move(args)), env_(std::move(env)) {
  // These pointers lead into the strings of args_ and env_, which must therefore stay unchanged as
  // long as the image is used.
  for (auto& a : args_) argv_.push_back(a.data());
  argv_.push_back(nullptr);
  for (auto& e : env_) envp_.push_back(e.data());
  envp_.push_back(nullptr);
}

pid_t ExecImage::Spawn(int in, int out) const {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  if (posix_spawnattr_init(&attr) != 0) return -1;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    posix_spawnattr_destroy(&attr);
    return -1;
  }
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  // The signal sets above take effect only through these flags. SETSID makes the pid the group
  // number too, so kill(-pid) reaches the group.
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  // The actions run in this order, so out must not be 0, or the first one would overwrite it.
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, out, 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv_[0], &actions, &attr, argv_.data(), envp_.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    // posix_spawn returns its error instead of setting errno.
    errno = rc;
    return -1;
  }
  return pid;
}

void ExecImage::Exec() const {
  // Dispositions set to "ignore" survive exec; a child ignoring SIGINT could
  // not be interrupted from the terminal.
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
#ifdef SYS_close_range
  if (syscall(SYS_close_range, 3u, ~0u, 0u) != 0)
#endif
  {
    // Runs when close_range is unavailable or fails; the cap keeps a huge descriptor limit from
    // making the loop long.
    long max = sysconf(_SC_OPEN_MAX);
    if (max < 0 || max > 65536) max = 65536;
    for (int fd = 3; fd < max; ++fd) close(fd);
  }
  execve(argv_[0], argv_.data(), envp_.data());
  // Unlike exit, this neither runs the parent's exit handlers nor flushes its copied stdio
  // buffers.
  _exit(127);
}

}  // namespace sys::shellenv
