/*
 * Flushes the file systems that sit on an opened source, so that reads of the source see their
 * latest data. It first collects device numbers: the block device and its partitions, or the loop
 * devices backed by an image file. It then walks the mount table, calls syncfs on each mount whose
 * device number is in that set, and finally syncs the descriptor itself. Problems along the way
 * skip an item instead of being reported.
 */
#include "MountFlush.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace voidscout {
namespace {

using DevNumber = std::pair<unsigned, unsigned>;

// Parses sysfs text such as "8:1" into {8, 1}; *out is left untouched on failure.
bool ReadDevFile(const std::filesystem::path& path, DevNumber* out) {
  std::ifstream in(path);
  unsigned major = 0, minor = 0;
  char colon = 0;
  if (!(in >> major >> colon >> minor) || colon != ':') return false;
  *out = {major, minor};
  return true;
}

// The device and every partition of it.
void AddWithPartitions(DevNumber dev, std::set<DevNumber>* out) {
  out->insert(dev);
  std::error_code ec;
  const std::filesystem::path sys =
      "/sys/dev/block/" + std::to_string(dev.first) + ":" + std::to_string(dev.second);
  // Partitions appear in sysfs as subdirectories of the disk that hold a "partition" file, which
  // tells them from other entries. If the directory cannot be opened, the loop has no entries and
  // only dev itself is added.
  for (const auto& entry : std::filesystem::directory_iterator(sys, ec)) {
    DevNumber part;
    if (std::filesystem::exists(entry.path() / "partition", ec) &&
        ReadDevFile(entry.path() / "dev", &part))
      out->insert(part);
  }
}

// Loop devices whose backing file is the file (dev, ino).
void AddLoopDevicesBackedBy(dev_t fileDev, ino_t fileIno, std::set<DevNumber>* out) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/block", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("loop", 0) != 0) continue;
    std::ifstream in(entry.path() / "loop" / "backing_file");
    std::string backing;
    // A loop device with nothing attached has no backing file to read and is passed over.
    if (!std::getline(in, backing) || backing.empty()) continue;
    struct stat st {};
    // Comparing device and inode instead of paths also matches hard links and other spellings of
    // the same file.
    if (::stat(backing.c_str(), &st) != 0 || st.st_dev != fileDev || st.st_ino != fileIno) continue;
    DevNumber dev;
    if (ReadDevFile(entry.path() / "dev", &dev)) AddWithPartitions(dev, out);
  }
}

// Mount points are written with octal escapes for blanks and the like.
std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs three digits after the backslash, so "\040" becomes character 32, a blank.
    // Adding 3 here and 1 in the loop header steps over all four characters; anything else is
    // copied as it stands.
    if (text[i] == '\\' && i + 3 < text.size()) {
      const std::string oct = text.substr(i + 1, 3);
      if (oct.find_first_not_of("01234567") == std::string::npos) {
        out += static_cast<char>(std::stoi(oct, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

void FlushMountedFileSystems(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  std::set<DevNumber> devices;
  if (S_ISBLK(st.st_mode)) {
    // st_rdev is the device the node stands for; st_dev would be the file system that holds the
    // node.
    AddWithPartitions({major(st.st_rdev), minor(st.st_rdev)}, &devices);
  } else if (S_ISREG(st.st_mode)) {
    AddLoopDevicesBackedBy(st.st_dev, st.st_ino, &devices);
  }

  std::ifstream mounts("/proc/self/mountinfo");
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string id, parent, devText, root, mountPoint;
    if (!(fields >> id >> parent >> devText >> root >> mountPoint)) continue;
    unsigned major = 0, minor = 0;
    if (std::sscanf(devText.c_str(), "%u:%u", &major, &minor) != 2) continue;
    // Matching by number works whatever name the device was mounted under.
    if (!devices.count({major, minor})) continue;
    // syncfs accepts any descriptor on the file system, so opening the mount point read-only is
    // enough.
    const int dir = ::open(Unescape(mountPoint).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) continue;
    ::syncfs(dir);
    ::close(dir);
  }
  // Whatever was written through the node itself.
  ::fsync(fd);
}

}  // namespace voidscout
