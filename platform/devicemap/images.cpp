/*
 * Attaches and detaches disk images by editing the records of attached files and then refreshing
 * the map from them. An image is known by its file's device and inode numbers, not by its path.
 * AttachImage and DetachImage both take the owner's rights, find the folders, lock the map, change
 * the records and call RefreshLocked, which needs that lock held. Loop devices are optional: the
 * helpers raise to root only while they set one up or release it, and an entry remembers whether
 * the loop device was made here.
 */
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "candidates.h"
#include "devicemap.h"
#include "devicemap_internal.h"
#include "map_store.h"

namespace devmap {

// The inverse of ImagesToRecords; the two must agree on the keys. An entry without a path is
// dropped, as it names no image.
std::vector<ImageEntry> ImagesFromRecords(const std::vector<Record>& records) {
  std::vector<ImageEntry> out;
  for (const Record& r : records) {
    ImageEntry e;
    // A missing key reads as empty text, which the conversions below turn into 0 or false.
    auto get = [&](const char* k) {
      auto it = r.find(k);
      return it == r.end() ? std::string() : it->second;
    };
    e.disk = static_cast<int>(std::strtol(get("disk").c_str(), nullptr, 10));
    e.path = get("path");
    e.dev = static_cast<dev_t>(std::strtoull(get("dev").c_str(), nullptr, 10));
    e.ino = static_cast<ino_t>(std::strtoull(get("ino").c_str(), nullptr, 10));
    e.loop = get("loop");
    e.ownLoop = get("ownloop") == "1";
    if (!e.path.empty()) out.push_back(e);
  }
  return out;
}

std::vector<Record> ImagesToRecords(const std::vector<ImageEntry>& images) {
  std::vector<Record> out;
  for (const ImageEntry& e : images) {
    Record r;
    // An entry just made by AttachImage still has -1 here, and strtol reads that back unchanged.
    r["disk"] = std::to_string(e.disk);
    r["path"] = e.path;
    r["dev"] = std::to_string(static_cast<std::uint64_t>(e.dev));
    r["ino"] = std::to_string(static_cast<std::uint64_t>(e.ino));
    r["loop"] = e.loop;
    r["ownloop"] = e.ownLoop ? "1" : "0";
    out.push_back(r);
  }
  return out;
}

namespace {

constexpr std::uint64_t kMinImageSize = 1024 * 1024;

// A short read counts as failure, so callers never judge a partly filled buffer.
bool ReadAt(int fd, std::uint64_t offset, unsigned char* buf, size_t len) {
  ssize_t n = ::pread(fd, buf, len, static_cast<off_t>(offset));
  return n == static_cast<ssize_t>(len);
}

// Compressed or segmented images cannot be read as plain sectors.
bool LooksCompressed(int fd, std::uint64_t size) {
  unsigned char head[8] = {};
  // When the first 8 bytes cannot be read, these tests are skipped rather than taken as a match.
  if (ReadAt(fd, 0, head, sizeof head)) {
    if (head[0] == 0x1f && head[1] == 0x8b) return true;                  // gzip
    if (head[0] == 'B' && head[1] == 'Z' && head[2] == 'h') return true;  // bzip2
    if (std::memcmp(head,
                    "\xfd"
                    "7zXZ",
                    5) == 0)
      return true;                                                     // xz
    if (std::memcmp(head, "\x28\xb5\x2f\xfd", 4) == 0) return true;    // zstd
    if (std::memcmp(head, "PK\x03\x04", 4) == 0) return true;          // zip
    if (std::memcmp(head, "7z\xbc\xaf\x27\x1c", 6) == 0) return true;  // 7z
    if (std::memcmp(head, "sprs", 4) == 0) return true;                // sparse image
    if (std::memcmp(head, "encrcdsa", 8) == 0) return true;            // encrypted
  }
  // A trailer of the segmented image format: compressed, unless the data
  // before it starts like a plain disk (a read-write image keeps its sectors
  // as they are).
  unsigned char tail[4] = {};
  // The trailer is the last 512 bytes of the file: for an image of 2097152 bytes its mark is read
  // at 2096640.
  if (size >= 512 && ReadAt(fd, size - 512, tail, sizeof tail) &&
      std::memcmp(tail, "koly", 4) == 0) {
    // Three sectors of 512 bytes cover every mark tested: the partition map marks in the first,
    // the GPT header at 512 and the HFS+ volume header at 1024.
    unsigned char first[1536] = {};
    if (!ReadAt(fd, 0, first, sizeof first)) return true;
    bool mbr = first[510] == 0x55 && first[511] == 0xAA;
    bool apm = first[0] == 'E' && first[1] == 'R';
    bool gpt = std::memcmp(first + 512, "EFI PART", 8) == 0;
    bool hfs = first[1024] == 'H' && (first[1025] == '+' || first[1025] == 'X');
    // One recognised mark is enough to accept the image as plain sectors.
    return !(mbr || apm || gpt || hfs);
  }
  return false;
}

// Keeps the map's order, so the whole disk's name comes before those of its slices.
std::vector<std::string> NamesOfDisk(const Map& map, int disk) {
  std::vector<std::string> out;
  for (const Media& m : map.media)
    if (m.disk == disk) out.push_back(m.bsdName);
  return out;
}

// Attaches fd's file to a free loop device with partition scanning; returns
// its name ("loop3") or "".
std::string AttachLoop(int fileFd, bool writable, std::string* error) {
  // The callers run as an AsOwner, whose rights do not normally reach the loop devices; root lasts
  // until this function returns.
  AsRoot root;
  int ctl = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
  if (ctl < 0) {
    if (error) *error = std::string("cannot open /dev/loop-control: ") + std::strerror(errno);
    return "";
  }
  // Asking for a free number does not reserve it. When another process takes the device first,
  // configuring it fails with EBUSY, and the next round asks for a new number.
  for (int attempt = 0; attempt < 8; ++attempt) {
    int n = ::ioctl(ctl, LOOP_CTL_GET_FREE);
    if (n < 0) break;
    std::string name = "loop" + std::to_string(n);
    int lfd = ::open(("/dev/" + name).c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (lfd < 0) continue;
    // Zeroed, so offset and size limit are 0 and the device covers the whole file.
    loop_config cfg{};
    cfg.fd = static_cast<__u32>(fileFd);
    // Partition scanning makes the kernel create the partition nodes, such as loop3p1. The
    // read-only flag matches how the file was opened.
    cfg.info.lo_flags = LO_FLAGS_PARTSCAN | (writable ? 0 : LO_FLAGS_READ_ONLY);
    int rc = ::ioctl(lfd, LOOP_CONFIGURE, &cfg);
    if (rc != 0 && (errno == EINVAL || errno == ENOTTY)) {
      // Kernels before 5.8: bind, then set the flags.
      rc = ::ioctl(lfd, LOOP_SET_FD, fileFd);
      if (rc == 0) {
        loop_info64 info{};
        info.lo_flags = cfg.info.lo_flags;
        // A device bound without its flags would lack partition scanning, so the binding is undone
        // and counts as a failure.
        if (::ioctl(lfd, LOOP_SET_STATUS64, &info) != 0) {
          (void)::ioctl(lfd, LOOP_CLR_FD, 0);
          rc = -1;
        }
      }
    }
    ::close(lfd);
    if (rc == 0) {
      ::close(ctl);
      return name;
    }
    if (errno != EBUSY) {
      if (error) *error = std::string("cannot attach a loop device: ") + std::strerror(errno);
      break;
    }
  }
  ::close(ctl);
  // Reached when the attempts ran out, no number could be had or an error was reported above; a
  // message already set is kept.
  if (error && error->empty()) *error = "no free loop device";
  return "";
}

// Best effort: a device that cannot be opened is left alone, and the caller is not told.
void DetachLoop(const std::string& name) {
  AsRoot root;
  int lfd = ::open(("/dev/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (lfd < 0) return;
  (void)::ioctl(lfd, LOOP_CLR_FD, 0);
  ::close(lfd);
}

// The loop device that already backs (dev, ino), if any.
std::string ExistingLoop(dev_t dev, ino_t ino) {
  for (int i = 0; i < 256; ++i) {
    std::string name = "loop" + std::to_string(i);
    std::string sys = "/sys/block/" + name;
    // Loop numbers can have gaps, so a missing one does not end the search, which covers loop0 to
    // loop255.
    if (::access(sys.c_str(), F_OK) != 0) continue;
    char buf[PATH_MAX + 1] = {};
    int fd = ::open((sys + "/loop/backing_file").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ssize_t n = ::read(fd, buf, PATH_MAX);
    ::close(fd);
    if (n <= 0) continue;
    // The kernel ends the name with a newline, which must go before the path can be looked up.
    std::string path(buf, static_cast<size_t>(n));
    while (!path.empty() && path.back() == '\n') path.pop_back();
    struct stat st {};
    // Compared by file and not by name, so another path to the same file is found too.
    if (::stat(path.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino) return name;
  }
  return "";
}

}  // namespace

std::optional<std::vector<std::string>> AttachImage(const std::string& path,
                                                    const AttachOptions& options,
                                                    std::string* error) {
  AsOwner owner;  // the image is opened, and the map written, with the user's rights
  char real[PATH_MAX];
  if (path.empty() || !::realpath(path.c_str(), real)) {
    if (error) *error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang before the type check below
  // could refuse it.
  int fd = ::open(real, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  UniqueFd guard(fd);
  struct stat st {};
  // Taken from the open descriptor, so type, size and inode belong to the very file whose bytes
  // are examined.
  if (::fstat(fd, &st) != 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  if (S_ISDIR(st.st_mode)) {
    if (error) *error = path + ": is a folder, not a disk image";
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    if (error) *error = path + ": is a device or special file, not a disk image";
    return std::nullopt;
  }
  std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  // The drive list leaves out devices of 1 MiB or less, so such an image
  // would attach without ever being shown.
  if (size <= kMinImageSize) {
    if (error) *error = path + ": too small for a disk image (1 MiB or less)";
    return std::nullopt;
  }
  if (LooksCompressed(fd, size)) {
    if (error) *error = path + ": compressed disk images are not supported";
    return std::nullopt;
  }
  std::string folder = DeviceFolder();
  std::string mapFolder = MapFolder();
  if (folder.empty()) {
    if (error) *error = "no private device folder could be made";
    return std::nullopt;
  }
  // Held until the function returns, so reading the records, writing them and refreshing form one
  // step for other holders of the lock.
  MapLock lock(mapFolder);
  if (!lock.locked()) {
    if (error) *error = "cannot lock the device map";
    return std::nullopt;
  }
  auto recs = ReadRecords(mapFolder + kImagesFile);
  std::vector<ImageEntry> images = recs ? ImagesFromRecords(*recs) : std::vector<ImageEntry>{};
  std::string id = ImageIdentity(st.st_dev, st.st_ino);
  // Attaching the same file again adds no entry; it only refreshes and returns the present names.
  bool known = false;
  for (const ImageEntry& im : images)
    if (im.dev == st.st_dev && im.ino == st.st_ino) known = true;
  if (!known) {
    ImageEntry e;
    e.path = real;
    e.dev = st.st_dev;
    e.ino = st.st_ino;
    // A loop device that already backs the file is used even without viaLoop. ownLoop stays false
    // for it, so DetachImage will not release it.
    e.loop = ExistingLoop(st.st_dev, st.st_ino);
    if (e.loop.empty() && options.viaLoop) {
      // The real uid is asked because under sudo the AsOwner above has lowered the effective one;
      // it is still 0 here.
      if (::getuid() != 0) {
        if (error) *error = "attaching through a loop device needs root";
        return std::nullopt;
      }
      bool writable = ::access(real, W_OK) == 0;
      // Opened again because fd is read-only, and still with the owner's rights; only AttachLoop
      // itself acts as root. The loop device holds its own reference to the file, so closing this
      // descriptor afterwards does no harm.
      UniqueFd rw(::open(real, (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC));
      std::string err;
      e.loop = rw ? AttachLoop(rw.get(), writable, &err) : "";
      if (e.loop.empty()) {
        if (error) *error = err.empty() ? "cannot attach a loop device" : err;
        return std::nullopt;
      }
      e.ownLoop = true;
      // Let the kernel finish reading the partition table.
      for (int i = 0; i < 50 && ::access(("/sys/block/" + e.loop + "/size").c_str(), F_OK) != 0;
           ++i)
        ::usleep(20000);
    }
    images.push_back(e);
    if (!WriteRecords(mapFolder + kImagesFile, ImagesToRecords(images))) {
      // Without a record nothing would release this loop device later, so one made here is undone.
      if (e.ownLoop) DetachLoop(e.loop);
      if (error) *error = "cannot write the device map";
      return std::nullopt;
    }
  }
  Map map = RefreshLocked(mapFolder, folder, error);
  for (const Media& m : map.media) {
    // The image flag matters: a fixture disk over the same file has the same device and inode but
    // is not an attached image.
    bool match = m.whole && m.image && m.fileDev == st.st_dev && m.fileIno == st.st_ino;
    if (match) return NamesOfDisk(map, m.disk);
  }
  // Keeps a message the refresh has set; this one covers an image that is recorded but did not
  // appear in the map.
  if (error && error->empty()) *error = path + ": could not be attached";
  return std::nullopt;
}

bool DetachImage(const std::string& bsdName, std::string* error) {
  AsOwner owner;
  // The name of a slice stands for its disk: "disk2s1" detaches all of disk2.
  std::string whole = WholeDiskName(bsdName);
  if (whole.empty()) {
    if (error) *error = bsdName + ": not a disk name";
    return false;
  }
  std::string folder = DeviceFolder();
  std::string mapFolder = MapFolder();
  if (folder.empty()) {
    if (error) *error = "no private device folder could be made";
    return false;
  }
  MapLock lock(mapFolder);
  if (!lock.locked()) {
    if (error) *error = "cannot lock the device map";
    return false;
  }
  // Refreshed first, so the name is looked up among the devices present now. m points into this
  // map, which therefore has to outlive the loop over the images.
  Map map = RefreshLocked(mapFolder, folder, nullptr);
  const Media* m = map.Find(whole);
  // Only attached images can be detached; the name of any other disk is refused here.
  if (!m || !m->image) {
    if (error) *error = bsdName + ": no attached disk image of that name";
    return false;
  }
  auto recs = ReadRecords(mapFolder + kImagesFile);
  std::vector<ImageEntry> images = recs ? ImagesFromRecords(*recs) : std::vector<ImageEntry>{};
  std::vector<ImageEntry> keep;
  for (const ImageEntry& im : images) {
    if (im.dev == m->fileDev && im.ino == m->fileIno) {
      // Only a loop device made by AttachImage is released; one found already in place stays with
      // whoever set it up.
      if (im.ownLoop && !im.loop.empty()) DetachLoop(im.loop);
      continue;
    }
    keep.push_back(im);
  }
  if (!WriteRecords(mapFolder + kImagesFile, ImagesToRecords(keep))) {
    if (error) *error = "cannot write the device map";
    return false;
  }
  // A loop device goes away asynchronously; the refresh drops the rest.
  for (int i = 0; i < 50; ++i) {
    // Each round rebuilds the map until the name is gone, for at most 50 rounds with 20 ms between
    // them, about a second of waiting.
    Map after = RefreshLocked(mapFolder, folder, nullptr);
    if (!after.Find(whole)) return true;
    ::usleep(20000);
  }
  // The entry has already left the records, so a name that outlasts the wait does not turn the
  // result into a failure.
  return true;
}

}  // namespace devmap
