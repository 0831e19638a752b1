#pragma once
// A child process on a pseudo-terminal of its own: the child is the leader of
// a new session whose controlling terminal is the pty slave, with ECHO off
// and otherwise the terminal's normal line discipline (canonical input,
// signals, CR/NL mapping).

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace sys {

namespace shellenv {
class ExecImage;
}

class PtyProcess {
 public:
  // Starts the image; nullptr and a message in *error when that fails.
  static std::unique_ptr<PtyProcess> Start(const shellenv::ExecImage& image, std::string* error);
  ~PtyProcess();  // ends the session (EndSession) if it still runs

  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  pid_t Pid() const { return pid_; }
  int MasterFd() const { return master_; }  // non-blocking; -1 once closed
  int PidFd() const { return pidfd_; }      // readable when the child exits; -1 if unsupported

  // Foreground process group of the terminal, -1 when unknown.
  pid_t ForegroundGroup() const;
  // Bytes written to the terminal that nobody has read yet, -1 when unknown.
  int PendingInput() const;

  // Reaps the child if it has exited; true once it has.
  bool Reap();
  bool Exited() const { return exited_; }
  // Exit status, 128 + signal number for a child ended by a signal, -1 before the end.
  int ExitCode() const { return exit_code_; }

  // Closes both sides of the terminal, which hangs up for whatever still
  // holds it (a grandchild); nobody is killed.
  void HangUp();

  // Ends everything in the child's session: hang-up first, then a
  // termination request and last a kill for what is left after short graces;
  // reaps the child. Blocks for at most about a third of a second.
  void EndSession();

 private:
  PtyProcess() = default;
  void Record(int status);
  void CloseFds();

  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;  // kept open to measure pending input
  int pidfd_ = -1;
  bool exited_ = false;
  int exit_code_ = -1;
};

// Decodes a wait status: the exit status, or 128 + the signal number.
int ExitCodeFromWaitStatus(int status);

// One line of the process table (/proc/<pid>/stat).
struct ProcessEntry {
  pid_t pid = 0, ppid = 0, group = 0, session = 0;
  char state = 0;
  std::string command;  // the short name (comm)
};
// The live processes (zombies left out); a process that ends while it is
// read is simply missing.
std::vector<ProcessEntry> ProcessTable();

}  // namespace sys
