#include "system/shell.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <optional>

#include "framework/cooperative.h"
#include "framework/errors.h"
#include "system/pty_process.h"
#include "system/shell_environment.h"

namespace sys {
namespace {

// LF and CR LF become CR; a lone CR stays.
std::string ToCarriageReturns(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '\r' && i + 1 < in.size() && in[i + 1] == '\n') {
      out += '\r';
      ++i;
    } else if (c == '\n') {
      out += '\r';
    } else {
      out += c;
    }
  }
  return out;
}

// Reads what the descriptor has; false at end of file or on an error.
bool DrainInto(int fd, std::string& out, std::size_t limit = SIZE_MAX) {
  char buf[65536];
  std::size_t taken = 0;
  while (taken < limit) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
      taken += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return true;
    } else {
      return false;  // end of file, or EIO once the terminal has hung up
    }
  }
  return true;
}

// Drops the first n bytes of what waits to be written and wipes the bytes
// freed (an answer may be a password).
void WipeFront(std::string& s, std::size_t n) {
  const std::size_t size = s.size();
  std::memmove(s.data(), s.data() + n, size - n);
  explicit_bzero(s.data() + (size - n), n);
  s.resize(size - n);
}

bool OnEventThread() {
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// Notifiers and timers may be inside their own signal: never deleted at once.
void Retire(std::unique_ptr<QSocketNotifier>& n) {
  if (!n) return;
  n->setEnabled(false);
  QObject::disconnect(n.get(), nullptr, nullptr, nullptr);
  n.release()->deleteLater();
}

void Retire(std::unique_ptr<QTimer>& t) {
  if (!t) return;
  t->stop();
  QObject::disconnect(t.get(), nullptr, nullptr, nullptr);
  t.release()->deleteLater();
}

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  return fd < 0 ? -1 : fd;
#else
  (void)pid;
  return -1;
#endif
}

bool IsInteractiveBash(const std::string& command) {
  auto b = command.find_first_not_of(" \t");
  auto e = command.find_last_not_of(" \t");
  if (b == std::string::npos) return false;
  std::string word = command.substr(b, e - b + 1);
  return word == "bash" || word == shellenv::BashPath();
}

}  // namespace

struct Shell::Interactive {
  std::unique_ptr<PtyProcess> proc;
  bool bash = false;  // an interactive bash, not `bash -c`
  bool running = false;
  std::unique_ptr<QSocketNotifier> read_n, write_n, exit_n;
  std::unique_ptr<QTimer> tick;  // held command lines; exit polling without a pidfd
  std::string unread;
  std::string out;
  std::deque<std::string> commands;
  std::optional<std::chrono::steady_clock::time_point> ready_since;
  std::uint64_t received = 0;
  bool new_data = false;
  bool completed_pending = false;

  ~Interactive() {
    StopWatching();
    Retire(tick);
  }
  void StopWatching() {
    Retire(read_n);
    Retire(write_n);
    Retire(exit_n);
    if (tick) tick->stop();
  }
};

Shell::Shell() : alive_(std::make_shared<bool>(true)) {}

Shell::~Shell() {
  Close();
  alive_.reset();
}

void Shell::SetMode(int mode) {
  mode_ = mode;
}

void Shell::Execute(const std::string& command) {
  if (mode_ == 0)
    RunSynchronous(command);
  else
    StartInteractive(command);
}

std::string Shell::Result() const {
  if (mode_ == 0) return result_;
  return live_ ? live_->unread : std::string();
}

int Shell::ExitCode() const {
  return IsRunning() ? -1 : exit_code_;
}

std::string Shell::ReadAll() {
  if (!live_) return {};
  std::string s;
  s.swap(live_->unread);
  return s;
}

std::size_t Shell::BytesAvailable() const {
  return live_ ? live_->unread.size() : 0;
}

std::uint64_t Shell::BytesReceived() const {
  return live_ ? live_->received : 0;
}

bool Shell::IsRunning() const {
  return live_ && live_->running;
}

pid_t Shell::PID() const {
  return IsRunning() ? live_->proc->Pid() : 0;
}

// ---- mode 0 ----

void Shell::RunSynchronous(const std::string& command) {
  result_.clear();
  exit_code_ = -1;
  shellenv::BeforeSynchronousCommand();
  shellenv::ExecImage image({shellenv::BashPath(), "-c", command}, shellenv::ChildEnvironment());

  devmap::UniqueFd devnull = shellenv::AboveStdio(open("/dev/null", O_RDONLY | O_CLOEXEC));
  int fds[2];
  if (!devnull || pipe2(fds, O_CLOEXEC) != 0) {
    result_ = "Shell: cannot create a pipe\r";
    return;
  }
  devmap::UniqueFd rd_end = shellenv::AboveStdio(fds[0]);
  devmap::UniqueFd wr = shellenv::AboveStdio(fds[1]);
  if (!rd_end || !wr) {
    result_ = "Shell: cannot create a pipe\r";
    return;
  }
  // A session of its own and no controlling terminal: a sudo in here cannot
  // prompt. Spawned, not forked: the poller runs two of these every few
  // seconds, and copying this process's memory map each time costs.
  const pid_t pid = image.Spawn(devnull.get(), wr.get());
  wr = devmap::UniqueFd();
  devnull = devmap::UniqueFd();
  if (pid < 0) {
    result_ = "Shell: cannot start bash\r";
    return;
  }
  const int rd = rd_end.get();
  fcntl(rd, F_SETFL, fcntl(rd, F_GETFL) | O_NONBLOCK);
  devmap::UniqueFd pidfd_end(OpenPidFd(pid));
  const int pidfd = pidfd_end.get();

  // Locals only: a nested event loop may run another command on this object.
  std::string output;
  bool open_pipe = true;
  int status = 0;
  bool reaped = false;
  // Also when the wait is unwound (a cooperative thread that is killed): the
  // command's session is ended and reaped, and nothing leaks.
  struct Cleanup {
    pid_t pid;
    bool& reaped;
    ~Cleanup() {
      if (!reaped) {
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  } cleanup{pid, reaped};
  auto step = [&] {
    if (open_pipe) open_pipe = DrainInto(rd, output);
    if (!reaped) {
      pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid || (r < 0 && errno == ECHILD)) reaped = true;
    }
    // A grandchild may keep the pipe open; the command has ended with its child.
    return reaped;
  };

  if (OnEventThread()) {
    QSocketNotifier data(rd, QSocketNotifier::Read);
    QObject::connect(&data, &QSocketNotifier::activated, [&] {
      if (open_pipe) open_pipe = DrainInto(rd, output);
      if (!open_pipe) data.setEnabled(false);
    });
    std::unique_ptr<QSocketNotifier> exited;
    if (pidfd >= 0) {
      exited = std::make_unique<QSocketNotifier>(pidfd, QSocketNotifier::Read);
      QObject::connect(exited.get(), &QSocketNotifier::activated,
                       [&] { exited->setEnabled(false); });
    }
    fw::WaitUntil(step);
  } else {
    while (!step()) {
      pollfd p[2] = {{rd, POLLIN, 0}, {pidfd, POLLIN, 0}};
      poll(p, pidfd >= 0 ? 2 : 1, open_pipe ? 50 : 10);
    }
  }
  if (open_pipe) DrainInto(rd, output);
  exit_code_ = ExitCodeFromWaitStatus(status);
  result_ = ToCarriageReturns(output);
}

// ---- mode 2 ----

void Shell::StartInteractive(const std::string& command) {
  Close();
  auto live = std::make_unique<Interactive>();
  exit_code_ = -1;
  live->bash = IsInteractiveBash(command);
  std::vector<std::string> args{shellenv::BashPath()};
  if (live->bash) {
    // No line editing: readline would act on tabs and escapes in what we write.
    args.insert(args.end(), {"--noprofile", "--norc", "--noediting", "+o", "history", "-i"});
  } else {
    args.insert(args.end(), {"-c", command});
  }
  shellenv::ExecImage image(std::move(args), shellenv::ChildEnvironment());
  std::string error;
  live->proc = PtyProcess::Start(image, &error);
  if (!live->proc) {
    // Owners wait for Completed: it still comes, from the event loop.
    qWarning("Shell: cannot start a terminal: %s", error.c_str());
    exit_code_ = 127;
    live->completed_pending = true;
    live_ = std::move(live);
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, [this, alive] {
      if (!alive.expired()) Dispatch();
    });
    return;
  }
  live->running = true;
  const int master = live->proc->MasterFd();
  live->read_n = std::make_unique<QSocketNotifier>(master, QSocketNotifier::Read);
  QObject::connect(live->read_n.get(), &QSocketNotifier::activated, [this] { OnReadable(); });
  live->write_n = std::make_unique<QSocketNotifier>(master, QSocketNotifier::Write);
  live->write_n->setEnabled(false);
  QObject::connect(live->write_n.get(), &QSocketNotifier::activated, [this] { Flush(); });
  live->tick = std::make_unique<QTimer>();
  live->tick->setInterval(10);
  QObject::connect(live->tick.get(), &QTimer::timeout, [this] {
    if (!live_ || !live_->running) return;
    PumpCommandLines();
    if (!live_->exit_n) OnExited();  // last: may end in a handler that destroys *this
  });
  if (live->proc->PidFd() >= 0) {
    live->exit_n = std::make_unique<QSocketNotifier>(live->proc->PidFd(), QSocketNotifier::Read);
    QObject::connect(live->exit_n.get(), &QSocketNotifier::activated, [this] { OnExited(); });
  } else {
    live->tick->start();
  }
  live_ = std::move(live);
}

void Shell::OnReadable() {
  if (!live_ || !live_->running) return;
  std::size_t before = live_->unread.size();
  // A bounded bite per activation keeps the event loop responsive.
  bool open = DrainInto(live_->proc->MasterFd(), live_->unread, 4u << 20);
  if (live_->unread.size() != before) {
    live_->new_data = true;
    live_->received += live_->unread.size() - before;
  }
  if (!open && live_->read_n) live_->read_n->setEnabled(false);
  PumpCommandLines();
  Dispatch();
}

void Shell::OnExited() {
  if (!live_ || !live_->running || !live_->proc->Reap()) return;
  auto& l = *live_;
  std::size_t before = l.unread.size();
  if (l.proc->MasterFd() >= 0) DrainInto(l.proc->MasterFd(), l.unread);
  if (l.unread.size() != before) {
    l.new_data = true;
    l.received += l.unread.size() - before;
  }
  l.running = false;
  l.StopWatching();
  l.commands.clear();
  WipeFront(l.out, l.out.size());
  l.proc->HangUp();
  exit_code_ = l.proc->ExitCode();
  l.completed_pending = true;
  Dispatch();
}

void Shell::Write(std::string_view text) {
  if (!IsRunning() || text.empty()) return;
  live_->out.append(text);
  Flush();
}

void Shell::WriteLine(std::string_view text) {
  if (!IsRunning()) return;
  live_->out.append(text);  // no copy of its own: it may be a password
  live_->out.append(kLineEnd);
  Flush();
}

void Shell::Flush() {
  if (!IsRunning()) return;
  auto& l = *live_;
  const int fd = l.proc->MasterFd();
  while (!l.out.empty()) {
    ssize_t n = write(fd, l.out.data(), l.out.size());
    if (n > 0) {
      WipeFront(l.out, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      break;
    } else {
      WipeFront(l.out, l.out.size());
    }
  }
  if (l.write_n) l.write_n->setEnabled(!l.out.empty());
}

bool Shell::ToolInForeground() const {
  if (!IsRunning()) return false;
  if (!live_->bash) return true;
  pid_t fg = live_->proc->ForegroundGroup();
  return fg > 0 && fg != live_->proc->Pid();
}

pid_t Shell::ForegroundGroup() const {
  return IsRunning() ? live_->proc->ForegroundGroup() : -1;
}

int Shell::PendingInput() const {
  return IsRunning() ? live_->proc->PendingInput() : -1;
}

bool Shell::WriteCommandLine(std::string_view text) {
  if (!IsRunning()) return false;
  live_->commands.emplace_back(text);
  PumpCommandLines();
  return true;
}

std::size_t Shell::PendingCommandLines() const {
  return live_ ? live_->commands.size() : 0;
}

bool Shell::WriteAnswerLine(std::string_view text) {
  if (!ToolInForeground()) return false;
  WriteLine(text);
  return true;
}

// A held line goes out once bash has been seen in the foreground, with its
// input read, for at least kSettle: between two commands of one line bash is
// in the foreground only for an instant.
void Shell::PumpCommandLines() {
  using Clock = std::chrono::steady_clock;
  constexpr auto kSettle = std::chrono::milliseconds(10);
  if (!IsRunning()) return;
  auto& l = *live_;
  if (l.commands.empty()) {
    l.ready_since.reset();
    if (l.exit_n && l.tick) l.tick->stop();
    return;
  }
  if (!l.bash) {
    while (!l.commands.empty()) {
      std::string line = std::move(l.commands.front());
      l.commands.pop_front();
      WriteLine(line);
    }
    return;
  }
  if (l.tick && !l.tick->isActive()) l.tick->start();
  const bool ready =
      l.out.empty() && l.proc->ForegroundGroup() == l.proc->Pid() && l.proc->PendingInput() == 0;
  if (!ready) {
    l.ready_since.reset();
    return;
  }
  const auto now = Clock::now();
  if (!l.ready_since) l.ready_since = now;
  if (now - *l.ready_since < kSettle) return;
  l.ready_since.reset();
  std::string line = std::move(l.commands.front());
  l.commands.pop_front();
  WriteLine(line);
}

void Shell::Close() {
  if (!live_) return;
  auto& l = *live_;
  if (l.running) {
    l.running = false;
    l.StopWatching();
    l.proc->EndSession();
    exit_code_ = l.proc->ExitCode();
  }
  l.commands.clear();
  WipeFront(l.out, l.out.size());
  l.new_data = false;
  l.completed_pending = false;
}

void Shell::Event_DataAvailable() {
  if (DataAvailable) DataAvailable(*this);
}

void Shell::Event_Completed() {
  if (Completed) Completed(*this);
}

// Raises pending events one at a time. A handler that runs a nested event
// loop defers later events until it returns; a handler may destroy *this.
void Shell::Dispatch() {
  if (dispatching_) {
    redispatch_ = true;
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  dispatching_ = true;
  do {
    redispatch_ = false;
    if (live_ && live_->new_data) {
      live_->new_data = false;
      fw::Dispatch([this] { Event_DataAvailable(); });
      if (alive.expired()) return;
      redispatch_ = true;
      continue;
    }
    if (live_ && live_->completed_pending) {
      live_->completed_pending = false;
      fw::Dispatch([this] { Event_Completed(); });
      if (alive.expired()) return;
    }
  } while (redispatch_);
  dispatching_ = false;
}

}  // namespace sys
