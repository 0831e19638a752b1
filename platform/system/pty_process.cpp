/*
 * Runs a child on a pseudo-terminal and later takes its whole session down. Start opens both
 * terminal sides, sets the line discipline and forks; the child becomes a session leader before it
 * execs, so its pid doubles as the session number. EndSession builds on that: it finds survivors
 * by session in /proc and signals them with growing force. Once exited_ is set, the pid is not
 * waited for again.
 */
#include "system/pty_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

#include "system/shell_environment.h"

namespace sys {
namespace {

// Processes of a session that are still alive (zombies left out).
std::vector<pid_t> SessionMembers(pid_t sid) {
  std::vector<pid_t> out;
  for (const ProcessEntry& p : ProcessTable())
    if (p.session == sid) out.push_back(p.pid);
  return out;
}

}  // namespace

std::vector<ProcessEntry> ProcessTable() {
  std::vector<ProcessEntry> out;
  DIR* dir = opendir("/proc");
  if (!dir) return out;
  while (dirent* e = readdir(dir)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    // Process directories have all-digit names: "self" parses to 0 and "12x" stops at the x, so
    // both are skipped.
    if (pid <= 0 || *end != '\0') continue;
    std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
    std::string stat;
    // A process that has just ended: its file fails to read.
    try {
      stat.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (...) {
      continue;
    }
    // The name may itself hold spaces and parentheses, hence first "(" and last ")": "7 (a) b) S 1
    // 7 7" gives the command "a) b" and leaves " S 1 7 7" for the fields.
    auto open_paren = stat.find('(');
    auto close_paren = stat.rfind(')');
    if (open_paren == std::string::npos || close_paren == std::string::npos ||
        close_paren < open_paren)
      continue;
    std::istringstream fields(stat.substr(close_paren + 1));
    ProcessEntry p;
    long ppid = 0, pgrp = 0, session = 0;
    if (!(fields >> p.state >> ppid >> pgrp >> session)) continue;
    if (p.state == 'Z' || p.state == 'X') continue;
    p.pid = static_cast<pid_t>(pid);
    p.ppid = static_cast<pid_t>(ppid);
    p.group = static_cast<pid_t>(pgrp);
    p.session = static_cast<pid_t>(session);
    p.command = stat.substr(open_paren + 1, close_paren - open_paren - 1);
    out.push_back(std::move(p));
  }
  closedir(dir);
  return out;
}

int ExitCodeFromWaitStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child killed by SIGKILL (9) gives 137, as bash reports it.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::unique_ptr<PtyProcess> PtyProcess::Start(const shellenv::ExecImage& image,
                                              std::string* error) {
  auto fail = [&](const char* what) {
    // The text is built before p is destroyed, so closing its descriptors cannot change errno
    // first.
    if (error) *error = std::string(what) + ": " + std::strerror(errno);
    return nullptr;
  };
  std::unique_ptr<PtyProcess> p(new PtyProcess);
  p->master_ = shellenv::AboveStdio(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)).release();
  if (p->master_ < 0) return fail("posix_openpt");
  if (grantpt(p->master_) != 0 || unlockpt(p->master_) != 0) return fail("grantpt");
  char name[128];
  if (ptsname_r(p->master_, name, sizeof name) != 0) return fail("ptsname");
  // The number must lie above 2: dup2 of a descriptor onto itself does nothing and would leave
  // close-on-exec set. As this process keeps the slave open, the child's exit alone does not end
  // reads on the master; it is noticed through Reap or the pidfd.
  p->slave_ = shellenv::AboveStdio(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)).release();
  if (p->slave_ < 0) return fail("open pty slave");

  termios t{};
  if (tcgetattr(p->slave_, &t) != 0) return fail("tcgetattr");
  // Nothing written to the terminal, a password above all, comes back.
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // ISIG makes a written "\x03" a SIGINT for the foreground group; ICANON hands input over line by
  // line.
  t.c_lflag |= ICANON | ISIG;
  t.c_iflag |= ICRNL;
  t.c_oflag |= OPOST | ONLCR;
  if (tcsetattr(p->slave_, TCSANOW, &t) != 0) return fail("tcsetattr");
  winsize ws{};
  ws.ws_row = 24;
  ws.ws_col = 80;
  ioctl(p->slave_, TIOCSWINSZ, &ws);

  const int slave = p->slave_;
  const int master = p->master_;
  pid_t pid = fork();
  if (pid < 0) return fail("fork");
  if (pid == 0) {
    close(master);
    // Must precede TIOCSCTTY, since only a session leader can acquire a controlling terminal.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    // Does not return: it ends in execve or _exit, so the child never reaches the parent's code
    // below.
    image.Exec();
  }
  p->pid_ = pid;
  int flags = fcntl(p->master_, F_GETFL);
  fcntl(p->master_, F_SETFL, flags | O_NONBLOCK);
#ifdef SYS_pidfd_open
  // The child is not reaped yet, so its pid cannot have passed to another process.
  p->pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (p->pidfd_ < 0) p->pidfd_ = -1;
#endif
  return p;
}

PtyProcess::~PtyProcess() {
  if (pid_ > 0 && !exited_) EndSession();
  CloseFds();
  if (pidfd_ >= 0) close(pidfd_);
}

pid_t PtyProcess::ForegroundGroup() const {
  int fd = master_ >= 0 ? master_ : slave_;
  if (fd < 0) return -1;
  pid_t pg = tcgetpgrp(fd);
  return pg > 0 ? pg : -1;
}

int PtyProcess::PendingInput() const {
  int n = 0;
  if (slave_ < 0 || ioctl(slave_, FIONREAD, &n) != 0) return -1;
  return n;
}

void PtyProcess::Record(int status) {
  exited_ = true;
  exit_code_ = ExitCodeFromWaitStatus(status);
}

bool PtyProcess::Reap() {
  // A reaped pid may be reused by the system, so it is not waited for twice. When the status was
  // collected elsewhere, exit_code_ stays -1.
  if (exited_ || pid_ <= 0) return exited_;
  int status = 0;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_)
    Record(status);
  else if (r < 0 && errno == ECHILD)
    exited_ = true;  // reaped elsewhere
  return exited_;
}

void PtyProcess::CloseFds() {
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  // Resetting both makes a second call harmless, as when the destructor follows HangUp.
  master_ = slave_ = -1;
}

void PtyProcess::HangUp() {
  CloseFds();
}

void PtyProcess::EndSession() {
  if (pid_ <= 0) return;
  for (pid_t p : SessionMembers(pid_)) {
    kill(p, SIGHUP);
    // A stopped job acts on the pending hang-up only once it is continued.
    kill(p, SIGCONT);
  }
  CloseFds();
  using Clock = std::chrono::steady_clock;
  // True once bash is reaped and nothing of its session is left.
  auto settled = [this](std::chrono::milliseconds grace) {
    const auto deadline = Clock::now() + grace;
    while (true) {
      Reap();
      // Both parts count: background jobs can outlive bash, and an unreaped bash is a zombie that
      // the process table leaves out.
      if (exited_ && SessionMembers(pid_).empty()) return true;
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  if (settled(std::chrono::milliseconds(100))) return;
  // Jobs that ignore the hang-up (nohup) get a termination request.
  for (pid_t p : SessionMembers(pid_)) kill(p, SIGTERM);
  if (settled(std::chrono::milliseconds(200))) return;
  // The members are listed anew for each round, since jobs may have ended or started meanwhile.
  for (pid_t p : SessionMembers(pid_)) kill(p, SIGKILL);
  if (!exited_) {
    kill(pid_, SIGKILL);
    int status = 0;
    pid_t r;
    // Waiting without a limit is acceptable here because SIGKILL cannot be caught or ignored; a
    // signal to this process only restarts the wait.
    do r = waitpid(pid_, &status, 0);
    while (r < 0 && errno == EINTR);
    if (r == pid_)
      Record(status);
    else
      exited_ = true;
  }
}

}  // namespace sys
