#pragma once
// Reading names in a child process: the libraries that read tags, EXIF and
// PDF titles run on damaged found files, and one that crashes or hangs on a
// file must not stop the renaming. The child is the helper itself, started
// with kNameWorkerOption; it reads each file from a descriptor passed over a
// socket (so it opens nothing by path) and answers one line per file. A child
// that dies or takes too long is ended, that file has no name, and the next
// file gets a new child.

#include <sys/types.h>

#include <optional>
#include <string>

namespace titlemender {

inline constexpr char kNameWorkerOption[] = "--names";

class NameWorker {
 public:
  NameWorker(std::string program, int timeoutMs);
  ~NameWorker();
  NameWorker(const NameWorker&) = delete;
  NameWorker& operator=(const NameWorker&) = delete;

  // The name ProposeBaseName gives the open file, or nullopt when the child
  // could not read it (crashed, timed out, could not be started).
  std::optional<std::string> Name(int fd, const std::string& fileName);
  // Ends the child (between runs); the next Name starts a new one.
  void Stop();

 private:
  bool Start();

  std::string program_;
  int timeoutMs_;
  int socket_ = -1;
  pid_t child_ = -1;
};

// The child's main: answers requests on standard input until it closes.
int NameWorkerMain();

}  // namespace titlemender
