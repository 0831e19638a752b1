#pragma once
// Writing extracted files: the output folder is opened without following a
// link in its place, files are created exclusively (never overwritten, never
// through a link) and handed to the invoking user before they are reported.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "carvelight/chunk_reader.h"

namespace carve {

class OutputFolder {
 public:
  // path: the folder, with or without a trailing '/'.
  static std::unique_ptr<OutputFolder> Open(const std::string& path, std::string* error);
  ~OutputFolder();
  const std::string& path() const { return path_; }  // ends with '/'
  int fd() const { return fd_; }
  // True when the folder lives on the given block device (or a partition of it).
  bool IsOn(dev_t device) const;

 private:
  OutputFolder(int fd, std::string path, dev_t dev) : fd_(fd), path_(std::move(path)), dev_(dev) {}
  int fd_;
  std::string path_;
  dev_t dev_;
};

struct WriteResult {
  enum Status { Ok, NothingRead, DiskFull, Exists, Failed, Stopped } status = Failed;
  std::string path;   // the file written (Ok)
  std::string error;  // what failed; for a cut copy, why the source stopped
  std::uint64_t written = 0;
  // Ok with fewer bytes than asked: the source ended or failed at byte
  // endedAt (source coordinates), and `error` says which.
  bool cut = false;
  std::uint64_t endedAt = 0;
};

// Creates `name` (with " 1", " 2" ... before the extension when `unique` and
// the name is taken) with mode 0644 less the umask, copies [pos, pos + length)
// into it, hands it to the invoking user, closes it. A copy the source cuts
// short keeps what was read (Ok and `cut`); when nothing could be read
// (NothingRead), and on any other failure, the file is deleted.
WriteResult WriteFile(OutputFolder& folder, const std::string& stem, const std::string& ext,
                      bool unique, ChunkReader& reader, std::uint64_t pos, std::uint64_t length,
                      const std::atomic<bool>* stop);

}  // namespace carve
