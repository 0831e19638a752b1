/*
 * Runs both ends of an exchange in which one answer follows each request. In the parent, Name
 * starts a child when there is none, sends a file name with the open descriptor attached, and
 * waits for the answer until a deadline; a failure after that start goes through Stop, so the next
 * call begins with a fresh child. In the child, NameWorkerMain takes requests from standard input,
 * has ProposeBaseName read the descriptor and sends the result back. Since Name reads the answer
 * or ends the child before it returns, answers need no numbering.
 */
#include "name_worker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "metadata.h"

extern char** environ;

namespace titlemender {

namespace {

// Shared by both ends: Name cuts what it sends to this length and ReceiveFile offers a buffer of
// the same size, so a request fits whole.
constexpr std::size_t kMaxFileName = 4096;
constexpr rlim_t kAddressSpace = rlim_t(4) << 30;

// Sends the file's name with the descriptor attached.
bool SendFile(int socket, int fd, const std::string& name) {
  iovec part{const_cast<char*>(name.data()), name.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr msg{};
  msg.msg_iov = &part;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(c), &fd, sizeof(int));
  ssize_t n;
  // MSG_NOSIGNAL turns a write to a dead child into an error return; the default SIGPIPE would end
  // the parent.
  do n = ::sendmsg(socket, &msg, MSG_NOSIGNAL);
  while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(name.size());
}

// One request: the name and the descriptor; false at the end of input.
bool ReceiveFile(int socket, int* fd, std::string* name) {
  std::string buffer(kMaxFileName, '\0');
  iovec part{buffer.data(), buffer.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr msg{};
  msg.msg_iov = &part;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n;
  do n = ::recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
  while (n < 0 && errno == EINTR);
  // 0 comes once the other end is closed, which is how the child's loop learns to finish.
  if (n <= 0) return false;
  *fd = -1;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS &&
        c->cmsg_len == CMSG_LEN(sizeof(int)))
      std::memcpy(fd, CMSG_DATA(c), sizeof(int));
  buffer.resize(static_cast<std::size_t>(n));
  *name = std::move(buffer);
  return true;
}

}  // namespace

NameWorker::NameWorker(std::string program, int timeoutMs)
    : program_(std::move(program)), timeoutMs_(timeoutMs) {}

NameWorker::~NameWorker() {
  Stop();
}

bool NameWorker::Start() {
  int pair[2];
  // SOCK_SEQPACKET keeps message bounds, so one send is one receive and no line is pieced
  // together. Close-on-exec leaves the child only the copy made on its standard input; if it also
  // held pair[0], it would not see the end of input.
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
  const std::string option = kNameWorkerOption;
  char* argv[] = {program_.data(), const_cast<char*>(option.c_str()), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program_.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pair[1]);
  if (rc != 0) {
    ::close(pair[0]);
    return false;
  }
  socket_ = pair[0];
  child_ = pid;
  return true;
}

void NameWorker::Stop() {
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
  // A pid of -1 must not reach kill, which would take it as every process it may signal. The wait
  // after the kill keeps a zombie from staying behind.
  if (child_ > 0) {
    ::kill(child_, SIGKILL);
    while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  child_ = -1;
}

std::optional<std::string> NameWorker::Name(int fd, const std::string& fileName) {
  if (child_ < 0 && !Start()) return std::nullopt;
  if (!SendFile(socket_, fd, fileName.substr(0, kMaxFileName))) {
    Stop();
    return std::nullopt;
  }
  // Fixed once, before the loop, so that polls interrupted by signals do not lengthen the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_);
  std::string answer(4096, '\0');
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    pollfd p{socket_, POLLIN, 0};
    const int ready = left > 0 ? ::poll(&p, 1, static_cast<int>(left)) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;  // too long: the child is ended below
    const ssize_t n = ::recv(socket_, answer.data(), answer.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    // The line end proves the answer whole. "\n" alone passes and gives an empty name, meaning
    // nothing was found, which callers tell apart from nullopt.
    if (n <= 0 || answer[static_cast<std::size_t>(n) - 1] != '\n') break;
    answer.resize(static_cast<std::size_t>(n) - 1);
    return answer;
  }
  Stop();
  return std::nullopt;
}

int NameWorkerMain() {
  const rlimit space{kAddressSpace, kAddressSpace};
  ::setrlimit(RLIMIT_AS, &space);
  const rlimit core{0, 0};
  ::setrlimit(RLIMIT_CORE, &core);
  int fd = -1;
  std::string name;
  while (ReceiveFile(STDIN_FILENO, &fd, &name)) {
    // CleanName leaves no line end in a name.
    const std::string answer = (fd >= 0 ? ProposeBaseName(fd, name) : std::string()) + "\n";
    // The received descriptor is the child's own duplicate; unclosed, one would pile up per file.
    if (fd >= 0) ::close(fd);
    if (::send(STDIN_FILENO, answer.data(), answer.size(), MSG_NOSIGNAL) < 0) return 1;
  }
  return 0;
}

}  // namespace titlemender
