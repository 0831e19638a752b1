/*
 * Opens a path read-only and hands back a descriptor with the byte range to read. The entry point
 * decides whether the path names a disk in a device folder that has a snapshot beside it; if so
 * the name is looked up in that map, otherwise the path is opened as it stands. Identity and type
 * are checked on the open descriptor rather than on the path, so a swap between check and open
 * cannot go unnoticed. Ownership of the descriptor moves into the result only on success; every
 * early return closes it.
 */
#include "open_source.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "devicemap.h"
#include "devicemap_internal.h"
#include "map_store.h"

#ifndef BLKGETDISKSEQ
// Lets the code build with kernel headers that lack this request. A kernel that does not know it
// fails the call, and the sequence check is then passed over.
#define BLKGETDISKSEQ _IOR(0x12, 128, __u64)
#endif

namespace devmap {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this test a move onto itself would close the descriptor and then keep its stale
  // number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::release() {
  // Gives up ownership without closing; the -1 left behind keeps the destructor from closing it
  // too.
  int fd = fd_;
  fd_ = -1;
  return fd;
}

namespace {

// Opening never waits: a FIFO would block the open until a writer came.
// Once the type is checked, reads block again as usual.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;

bool ReadsBlock(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// As root: the map's folders and snapshot belong to the invoking user, are
// not links, and nobody else may write them.
bool TrustedMap(const std::string& mapFolder, const std::string& folder, std::string* error) {
  if (::geteuid() != 0) return true;
  uid_t owner = OwnerUid();
  for (const std::string& p : {mapFolder, folder, mapFolder + kSnapshotFile}) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return Fail(error, p + ": " + std::strerror(errno));
    if (S_ISLNK(st.st_mode)) return Fail(error, p + ": the device map must not be a link");
    if (st.st_uid != owner)
      return Fail(error, p + ": the device map does not belong to the invoking user");
    // 022 is the write bit of group and others: 0755 passes, 0775 leaves 020 and is refused.
    if (st.st_mode & 022) return Fail(error, p + ": the device map is writable by others");
  }
  return true;
}

// Opens a file with the invoking user's rights when running as root for
// another user.
int OpenAsUser(const std::string& path) {
  uid_t owner = OwnerUid();
  if (::geteuid() != 0 || owner == 0) return ::open(path.c_str(), kOpenFlags);
  gid_t gid = static_cast<gid_t>(-1);
  if (const char* g = std::getenv("SUDO_GID"))
    gid = static_cast<gid_t>(std::strtoul(g, nullptr, 10));
  gid_t oldGid = ::getegid();
  // The group changes before the user, because once the effective user is no longer root the
  // process may not set an arbitrary group. Without SUDO_GID the group stays as it is.
  if (gid != static_cast<gid_t>(-1) && ::setegid(gid) != 0) return -1;
  if (::seteuid(owner) != 0) {
    (void)::setegid(oldGid);
    return -1;
  }
  int fd = ::open(path.c_str(), kOpenFlags);
  // Restoring the ids can overwrite errno, and the caller builds its message from the errno of the
  // open.
  int saved = errno;
  if (::seteuid(0) != 0) std::abort();  // never go on with the wrong rights
  (void)::setegid(oldGid);
  errno = saved;
  return fd;
}

std::optional<OpenedSource> OpenMapped(const std::string& mapFolder, const std::string& folder,
                                       const std::string& name, std::string* error) {
  if (!TrustedMap(mapFolder, folder, error)) return std::nullopt;
  auto map = LoadMap(folder, error);
  if (!map) return std::nullopt;
  const Media* m = map->Find(name);
  if (!m) {
    if (error) *error = name + ": no such device in the device map";
    return std::nullopt;
  }
  OpenedSource src;
  if (m->backing == Backing::BlockDevice) {
    // The node is text read from a file, so only a path written under /dev and without ".." is
    // opened.
    if (m->node.rfind("/dev/", 0) != 0 || m->node.find("..") != std::string::npos) {
      if (error) *error = name + ": bad node in the device map";
      return std::nullopt;
    }
    UniqueFd fd(::open(m->node.c_str(), kOpenFlags));
    if (!fd) {
      if (error) *error = m->node + ": " + std::strerror(errno);
      return std::nullopt;
    }
    struct stat st {};
    // The node may by now lead to another device, so its number must equal the mapped one.
    if (::fstat(fd.get(), &st) != 0 || !S_ISBLK(st.st_mode) || st.st_rdev != m->devno ||
        !ReadsBlock(fd.get())) {
      if (error) *error = name + ": the device has changed since it was mapped";
      return std::nullopt;
    }
    // A device number can be reused by a disk plugged in later, but the kernel gives that disk a
    // new sequence number. The test needs a sequence in the map and a kernel that reports one.
    std::uint64_t seq = 0;
    if (m->diskseq != 0 && ::ioctl(fd.get(), BLKGETDISKSEQ, &seq) == 0 && seq != m->diskseq) {
      if (error) *error = name + ": the device has changed since it was mapped";
      return std::nullopt;
    }
    std::uint64_t size = 0;
    if (::ioctl(fd.get(), BLKGETSIZE64, &size) != 0) {
      if (error) *error = m->node + ": " + std::strerror(errno);
      return std::nullopt;
    }
    src.length = size;
    src.isBlockDevice = true;
    src.fd = std::move(fd);
    return src;
  }
  UniqueFd fd(OpenAsUser(m->backingFile));
  if (!fd) {
    if (error) *error = m->backingFile + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  // A file put in place of the image under the same path has another inode, so the pair of device
  // and inode tells them apart.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != m->fileDev ||
      st.st_ino != m->fileIno || !ReadsBlock(fd.get())) {
    if (error) *error = name + ": the disk image has changed since it was attached";
    return std::nullopt;
  }
  std::uint64_t fileSize = static_cast<std::uint64_t>(st.st_size);
  // Subtracting after the first test avoids the overflow that offset + length could have. With a
  // file of 1000 bytes, offset 600 and length 500, 500 > 400 and the slice is refused.
  if (m->offset > fileSize || m->length > fileSize - m->offset) {
    if (error) *error = name + ": the disk image is shorter than the mapped slice";
    return std::nullopt;
  }
  src.offset = m->offset;
  src.length = m->length;
  src.fd = std::move(fd);
  return src;
}

}  // namespace

std::optional<OpenedSource> OpenSource(const std::string& path, std::string* error) {
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    std::string base = path.substr(slash + 1);
    std::string name = base.rfind("rdisk", 0) == 0 ? base.substr(1) : base;
    if (IsBsdName(name)) {
      char real[PATH_MAX];
      std::string dir = path.substr(0, slash);
      // Only the folder is resolved, not the entry in it, since the entry may be a link or an
      // empty marker. For "/x/dev/rdisk2s1" the name is "disk2s1", the folder "/x/dev/" and the
      // map is looked for in "/x/".
      if (::realpath(dir.c_str(), real)) {
        std::string folder = std::string(real) + "/";
        std::string parent = std::string(real);
        size_t cut = parent.rfind('/');
        bool devFolder = parent.compare(cut + 1, std::string::npos, "dev") == 0;
        parent = parent.substr(0, cut + 1);
        struct stat st {};
        // Without a snapshot beside it, a folder called "dev" is an ordinary one and the path is
        // opened directly below.
        if (devFolder && ::lstat((parent + kSnapshotFile).c_str(), &st) == 0)
          return OpenMapped(parent, folder, name, error);
      }
    }
  }
  UniqueFd fd(::open(path.c_str(), kOpenFlags));
  if (!fd) {
    if (error) *error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  OpenedSource src;
  if (S_ISBLK(st.st_mode)) {
    std::uint64_t size = 0;
    if (::ioctl(fd.get(), BLKGETSIZE64, &size) != 0) {
      if (error) *error = path + ": " + std::strerror(errno);
      return std::nullopt;
    }
    src.length = size;
    src.isBlockDevice = true;
  } else if (S_ISREG(st.st_mode)) {
    src.length = static_cast<std::uint64_t>(st.st_size);
  } else {
    if (error) *error = path + ": not a file or block device";
    return std::nullopt;
  }
  if (!ReadsBlock(fd.get())) {
    if (error) *error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  src.fd = std::move(fd);
  return src;
}

}  // namespace devmap
