#pragma once
// What every child shell gets: the stand-in commands first on PATH, a fixed
// English locale, a dumb terminal and no prompts or history. Also the child
// side of starting bash, which must only make async-signal-safe calls.

#include <sys/types.h>

#include <string>
#include <vector>

#include "devicemap/open_source.h"

namespace sys::shellenv {

// Takes fd and returns it as a close-on-exec descriptor above 2, so that
// dup2 onto 0..2 in a child never closes it by accident; fd itself is closed
// when it had to be moved. Invalid (and nothing open) on failure.
devmap::UniqueFd AboveStdio(int fd);

// Folder of the system-command stand-ins: the location table's Resources
// folder (overridable there with sys::SetResourcesFolder) + "/bin".
std::string StandInCommandsFolder();

// Path of bash (never /bin/sh: command lines use bash's $'...' quoting).
const std::string& BashPath();

// The environment for a child shell, as "NAME=value" entries.
std::vector<std::string> ChildEnvironment();

// Runs before every synchronous command so that command sees the current
// device folder.
void BeforeSynchronousCommand();

// Argument and environment arrays prepared before fork(), so the child only
// has to call Exec().
class ExecImage {
 public:
  ExecImage(std::vector<std::string> args, std::vector<std::string> env);
  ExecImage(const ExecImage&) = delete;
  ExecImage& operator=(const ExecImage&) = delete;

  // In the child after fork(): default signal dispositions, an empty signal
  // mask, descriptors above 2 closed, then execve(). Never returns.
  [[noreturn]] void Exec() const;

  // Starts the image without copying this process (no fork): in a session
  // of its own, with `in` as input and `out` as output and error output,
  // default signal dispositions, an empty signal mask and no other
  // descriptors. Returns the child's process number, or -1 (errno set).
  pid_t Spawn(int in, int out) const;

 private:
  std::vector<std::string> args_;
  std::vector<std::string> env_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

}  // namespace sys::shellenv
