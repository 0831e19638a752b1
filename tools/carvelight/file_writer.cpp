/*
 * Opens an output folder once and copies byte ranges of a source into new files inside it.
 * WriteFile creates each file relative to the folder's descriptor, so renaming the folder
 * meanwhile does not redirect it, then copies in pieces of up to 1 MiB. A source that ends early
 * leaves a shorter file marked `cut`; a write error, a stop request or a copy with no bytes at all
 * removes the file again. IsOn compares devices, counting a partition as part of its disk.
 */
#include "carvelight/file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace carve {
namespace {

bool ParseId(const char* text, unsigned long* out) {
  if (!text || !*text) return false;
  unsigned long v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    // Checked before multiplying: up to this bound, v * 10 + 9 still fits in an unsigned long.
    if (v > (ULONG_MAX - 9) / 10) return false;
    v = v * 10 + static_cast<unsigned long>(*p - '0');
  }
  *out = v;
  return true;
}

// The invoking user of sudo, so they can rename and delete what we write.
void HandOver(int fd) {
  // Only root can give a file to another user, so an ordinary run leaves the owner alone.
  if (::geteuid() != 0) return;
  unsigned long uid = 0, gid = 0;
  if (!ParseId(std::getenv("SUDO_UID"), &uid)) return;
  // A group of -1 tells fchown to leave the group as it is, so the user still gets the file.
  if (!ParseId(std::getenv("SUDO_GID"), &gid)) gid = static_cast<unsigned long>(-1);
  (void)::fchown(fd, static_cast<uid_t>(uid), static_cast<gid_t>(gid));
}

bool Full(int err) {
  return err == ENOSPC || err == EDQUOT || err == EFBIG;
}

// Disk of a partition as "major:minor", empty when dev is not a partition. The sysfs entry is a
// link into the device tree, where a partition's directory sits inside its disk's: for 8:1,
// "8:1/../dev" reads 8:0.
std::string ParentDisk(dev_t dev) {
  std::string base =
      "/sys/dev/block/" + std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
  struct stat st {};
  if (::stat((base + "/partition").c_str(), &st) != 0) return {};
  std::ifstream in(base + "/../dev");
  std::string text;
  std::getline(in, text);
  return text;
}

}  // namespace

std::unique_ptr<OutputFolder> OutputFolder::Open(const std::string& path, std::string* error) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty()) {
    *error = "no output folder";
    return nullptr;
  }
  // The trailing slashes had to go first: with "link/" the kernel would follow the link in spite
  // of O_NOFOLLOW.
  int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    *error = p + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  ::fstat(fd, &st);
  if (p != "/") p.push_back('/');
  return std::unique_ptr<OutputFolder>(new OutputFolder(fd, p, st.st_dev));
}

OutputFolder::~OutputFolder() {
  ::close(fd_);
}

bool OutputFolder::IsOn(dev_t device) const {
  // Device 0 means there is no block device to compare with.
  if (device == 0) return false;
  if (dev_ == device) return true;
  std::string parent = ParentDisk(dev_);
  return !parent.empty() &&
         parent == std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

WriteResult WriteFile(OutputFolder& folder, const std::string& stem, const std::string& ext,
                      bool unique, ChunkReader& reader, std::uint64_t pos, std::uint64_t length,
                      const std::atomic<bool>* stop) {
  WriteResult res;
  std::string name;
  int fd = -1;
  // The umask applies and nothing widens the mode afterwards: sudo runs us
  // with the union of the user's umask and its own (022 by default).
  for (int n = 0; n < 10000; ++n) {
    // With stem "a" and ext "jpg" the names tried are "a.jpg", "a 1.jpg", up to "a 9999.jpg".
    name = stem + (n ? " " + std::to_string(n) : std::string()) + (ext.empty() ? "" : "." + ext);
    fd = ::openat(folder.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0644);
    // Only a taken name is worth another number; any other error would repeat. errno stays
    // untouched until it is read below.
    if (fd >= 0 || errno != EEXIST || !unique) break;
  }
  if (fd < 0) {
    int err = errno;
    res.status = Full(err)       ? WriteResult::DiskFull
                 : err == EEXIST ? WriteResult::Exists
                                 : WriteResult::Failed;
    res.error = folder.path() + name + ": " + std::strerror(err);
    return res;
  }
  // For failures while fd is still open: closes it and deletes the partial file by the name it was
  // created under.
  auto abandon = [&](WriteResult::Status status, std::string why) {
    ::close(fd);
    ::unlinkat(folder.fd(), name.c_str(), 0);
    res.status = status;
    res.error = std::move(why);
    return res;
  };
  std::vector<unsigned char> buf(1u << 20);
  std::uint64_t done = 0;
  while (done < length) {
    // Looked at once per piece, so a stop takes effect after at most 1 MiB more.
    if (stop && stop->load()) return abandon(WriteResult::Stopped, "stopped");
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), length - done));
    bool failed = false;
    std::size_t got = reader.ReadCopy(pos + done, buf.data(), want, &failed);
    std::size_t off = 0;
    while (off < got) {
      ssize_t w = ::write(fd, buf.data() + off, got - off);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        // A write that returns 0 sets no errno; calling it a full disk ends the loop, which would
        // otherwise spin without progress.
        int err = w < 0 ? errno : ENOSPC;
        return abandon(Full(err) ? WriteResult::DiskFull : WriteResult::Failed,
                       folder.path() + name + ": " + std::strerror(err));
      }
      off += static_cast<std::size_t>(w);
    }
    done += got;
    if (got < want) {
      // The source ended (it may have shrunk since it was opened) or failed.
      const std::uint64_t at = pos + done;
      res.cut = true;
      res.endedAt = at;
      res.error = failed ? reader.fatalReason()
                  : at < reader.size()
                      ? "the source ended early (it had " + std::to_string(reader.size()) +
                            " bytes when it was opened)"
                      : std::string("the source ends there");
      break;
    }
  }
  // A requested length of 0 never enters the loop, so it is not cut and yields an empty file with
  // Ok.
  if (res.cut && done == 0) return abandon(WriteResult::NothingRead, res.error);
  HandOver(fd);
  // Some file systems report a failed write only at close. The descriptor must not be closed
  // twice, so this path deletes the name itself and does not use abandon.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlinkat(folder.fd(), name.c_str(), 0);
    res.status = Full(err) ? WriteResult::DiskFull : WriteResult::Failed;
    res.error = folder.path() + name + ": " + std::strerror(err);
    return res;
  }
  res.status = WriteResult::Ok;
  res.path = folder.path() + name;
  res.written = done;
  return res;
}

}  // namespace carve
