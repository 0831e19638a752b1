// Mounting the FAT and HFS volumes of an attached image read-only: by the
// kernel when running as root, else through the desktop's disk service.

#include <fcntl.h>
#include <linux/loop.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "devicemap.h"
#include "devicemap_internal.h"
#include "mounts.h"
#include "open_source.h"

extern char** environ;

namespace devmap {

namespace {

// Mount points are made under this prefix, and unmounting removes a folder only if its path starts
// with it, so both sides must use the same value.
constexpr const char* kRootMediaFolder = "/media/root/";

std::string KindName(const std::string& fsType) {
  if (fsType == "vfat" || fsType == "msdos") return "FAT";
  if (fsType == "hfs" || fsType == "hfsplus") return "HFS";
  return fsType;
}

// A folder name from the volume's label: printable letters only, else the
// BSD name.
std::string FolderName(const Media& m) {
  // A slash is dropped, so a label cannot add path levels, and the trimming turns "." and ".."
  // into nothing, which selects the BSD name. For example, "..A/B " is filtered to "..AB " and
  // trimmed to "AB".
  std::string name;
  for (char c : m.fsLabel)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
        c == '-' || c == '_' || c == '.')
      name += c;
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  while (!name.empty() && (name.front() == ' ' || name.front() == '.')) name.erase(0, 1);
  return name.empty() ? m.bsdName : name;
}

// An empty folder under /media/root/ to mount on; "" when none can be made.
std::string MakeMountPoint(const Media& m) {
  ::mkdir("/media", 0755);
  ::mkdir(kRootMediaFolder, 0755);
  const std::string base = kRootMediaFolder + FolderName(m);
  // A successful mkdir proves the folder is new, so an existing one is never reused. A taken
  // "DISK" leads to "DISK 1" and so on up to "DISK 99"; an error other than EEXIST ends the search
  // at once, as another number would not help.
  for (int n = 0; n < 100; ++n) {
    const std::string p = n == 0 ? base : base + " " + std::to_string(n);
    if (::mkdir(p.c_str(), 0755) == 0) return p;
    if (errno != EEXIST) return "";
  }
  return "";
}

// A read-only loop device over the volume's bytes; it goes away by itself
// once nothing has it open or mounted.
UniqueFd LoopOverVolume(const Media& m, std::string* node, std::string* reason) {
  UniqueFd file(::open(m.backingFile.c_str(), O_RDONLY | O_CLOEXEC));
  UniqueFd ctl(::open("/dev/loop-control", O_RDWR | O_CLOEXEC));
  if (!file || !ctl) {
    *reason = "no loop device could be set up for it (" + std::string(std::strerror(errno)) + ")";
    return UniqueFd();
  }
  // The free number is only a hint: another process may claim the device before LOOP_CONFIGURE
  // does. That shows as EBUSY and a new number is asked for, up to eight tries; other configure
  // errors are final.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int n = ::ioctl(ctl.get(), LOOP_CTL_GET_FREE);
    if (n < 0) break;
    const std::string name = "/dev/loop" + std::to_string(n);
    UniqueFd loop(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    if (!loop) continue;
    loop_config cfg{};
    cfg.fd = static_cast<__u32>(file.get());
    // Offset and size limit narrow the device to this volume, so its first byte is byte m.offset
    // of the image file and the file system starts at 0.
    cfg.info.lo_offset = m.offset;
    cfg.info.lo_sizelimit = m.length;
    cfg.info.lo_flags = LO_FLAGS_READ_ONLY | LO_FLAGS_AUTOCLEAR;
    if (::ioctl(loop.get(), LOOP_CONFIGURE, &cfg) == 0) {
      *node = name;
      // The kernel keeps its own hold on the backing file, so `file` may close here. The loop
      // descriptor must go back open, because with autoclear the last close would detach the
      // device before it is mounted.
      return loop;
    }
    if (errno != EBUSY) break;
  }
  *reason = "no loop device could be set up for it (" + std::string(std::strerror(errno)) + ")";
  return UniqueFd();
}

std::string KernelMount(const Media& m, std::string* reason) {
  std::string source = m.node;
  // Declared outside the branch so that the descriptor lives until mount has run; from then on the
  // mount itself keeps the autoclear device alive. It stays empty for a volume that already has a
  // block device node.
  UniqueFd loop;
  if (m.backing == Backing::ImageFile) {
    loop = LoopOverVolume(m, &source, reason);
    if (!loop) return "";
  }
  const std::string point = MakeMountPoint(m);
  if (point.empty()) {
    *reason = "no folder to mount it on could be made";
    return "";
  }
  // The vfat driver also reads plain FAT volumes, so both names go to one driver.
  const std::string type = m.fsType == "msdos" ? "vfat" : m.fsType;
  if (::mount(source.c_str(), point.c_str(), type.c_str(),
              MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0)
    return point;
  // Saved first, because the cleanup calls below may overwrite errno and the reason is chosen from
  // it.
  const int err = errno;
  ::rmdir(point.c_str());
  if (loop) (void)::ioctl(loop.get(), LOOP_CLR_FD, 0);
  *reason = err == ENODEV
                ? "this system cannot read " + KindName(m.fsType) + " volumes"
                : "the volume could not be mounted (" + std::string(std::strerror(err)) + ")";
  return "";
}

// The program of that name on PATH, or "".
std::string OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string p = dirs.substr(start, end - start) + "/" + program;
    // Empty entries are skipped, so "/usr/bin::/bin" tries two folders and never the root or the
    // current one.
    if (end > start && ::access(p.c_str(), X_OK) == 0) return p;
    start = end + 1;
  }
  return "";
}

// Runs a program (no shell) and returns its exit status, with its output.
int Run(const std::vector<std::string>& args, std::string* output) {
  // The result is -1 when the pipe or the start fails or a signal ends the program, so callers
  // need only compare with 0. Standard output and error are both appended to *output, which is not
  // cleared first.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 2);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so args[0] must be a full path, as OnPath returns.
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end has to close before reading, or read would never report the
  // end of the output.
  writeEnd = UniqueFd();
  if (rc != 0) return -1;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(readEnd.get(), buf, sizeof buf);
    // Past the limit the output is still read but dropped, so the child cannot block on a full
    // pipe. The size is tested before appending, so the text can exceed 65536 by almost one
    // buffer.
    if (n > 0 && output->size() < 65536) output->append(buf, static_cast<std::size_t>(n));
    if (n == 0 || (n < 0 && errno != EINTR)) break;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The word after `marker` up to the next blank or line end (a device path).
std::string WordAfter(const std::string& text, const std::string& marker) {
  const std::size_t at = text.find(marker);
  if (at == std::string::npos) return "";
  std::size_t b = at + marker.size();
  std::size_t e = text.find_first_of(" \r\n", b);
  std::string w = text.substr(b, e == std::string::npos ? std::string::npos : e - b);
  while (!w.empty() && w.back() == '.') w.pop_back();
  return w;
}

// The rest of the line after `marker`.
std::string LineAfter(const std::string& text, const std::string& marker) {
  const std::size_t at = text.find(marker);
  if (at == std::string::npos) return "";
  const std::size_t b = at + marker.size();
  std::string w = text.substr(b, text.find_first_of("\r\n", b) - b);
  while (!w.empty() && (w.back() == '.' || w.back() == ' ')) w.pop_back();
  return w;
}

std::string ServiceMount(const Media& m, std::string* reason) {
  const std::string tool = OnPath("udisksctl");
  if (tool.empty() || m.backing != Backing::ImageFile) {
    *reason = "mounting needs the administrator or the desktop's disk service";
    return "";
  }
  std::string out;
  if (Run({tool, "loop-setup", "--no-user-interaction", "--read-only", "--file", m.backingFile,
           "--offset", std::to_string(m.offset), "--size", std::to_string(m.length)},
          &out) != 0) {
    *reason = "the desktop's disk service did not set it up";
    return "";
  }
  // Text ending in " as /dev/loop3." gives "/dev/loop3". The prefix test below rejects anything
  // else before it is passed on as a device.
  const std::string loop = WordAfter(out, " as ");
  if (loop.rfind("/dev/loop", 0) != 0) {
    *reason = "the desktop's disk service did not set it up";
    return "";
  }
  // Run appends, so the first command's text must go, or the search for " at " could match inside
  // it.
  out.clear();
  if (Run({tool, "mount", "--no-user-interaction", "--block-device", loop, "--options", "ro"},
          &out) == 0) {
    const std::string point = LineAfter(out, " at ");
    if (!point.empty()) return point;
  }
  std::string ignored;
  // The loop device was set up by the call above and would otherwise stay behind without a mount.
  // Its result does not matter, as failure is reported either way.
  Run({tool, "loop-delete", "--no-user-interaction", "--block-device", loop}, &ignored);
  *reason = "the desktop's disk service could not mount it";
  return "";
}

}  // namespace

// Names that are not found, are not leaf volumes of an image or have another file system type get
// no entry. The others get one with either a mount point or the reason for its absence.
std::vector<VolumeMount> MountImageVolumes(const std::vector<std::string>& names,
                                           const std::vector<std::string>& fsTypes) {
  std::vector<VolumeMount> out;
  const Map map = CurrentMap(nullptr);
  const std::vector<MountEntry> mounts = ReadMounts();
  for (const std::string& name : names) {
    const Media* m = map.Find(name);
    if (!m || !m->leaf || !m->image) continue;
    if (std::find(fsTypes.begin(), fsTypes.end(), m->fsType) == fsTypes.end()) continue;
    VolumeMount v;
    v.bsdName = name;
    // A volume that is already mounted keeps its mount point and is not mounted again. The pointer
    // comparison holds because both lookups go into the same map.
    for (const MountEntry& e : mounts)
      if (map.FindDevno(e.devno) == m) v.mountPoint = e.mountPoint;
    if (v.mountPoint.empty())
      v.mountPoint = ::geteuid() == 0 ? KernelMount(*m, &v.reason) : ServiceMount(*m, &v.reason);
    out.push_back(v);
  }
  return out;
}

bool UnmountImageVolumes(const std::string& bsdName, std::string* error) {
  const Map map = CurrentMap(nullptr);
  const std::string disk = WholeDiskName(bsdName);
  // A failure does not stop the loop: the remaining volumes are still tried, and *error, if given,
  // ends up with the last failure.
  bool ok = true;
  for (const MountEntry& e : ReadMounts()) {
    const Media* m = map.FindDevno(e.devno);
    // Whole-disk names are compared, so naming one slice unmounts every mounted volume of its
    // image.
    if (!m || !m->image || WholeDiskName(m->bsdName) != disk) continue;
    if (::geteuid() == 0) {
      if (::umount2(e.mountPoint.c_str(), 0) != 0) {
        ok = false;
        if (error) *error = e.mountPoint + ": " + std::strerror(errno);
        continue;
      }
      if (e.mountPoint.rfind(kRootMediaFolder, 0) == 0) ::rmdir(e.mountPoint.c_str());
    } else if (const std::string tool = OnPath("udisksctl"); !tool.empty()) {
      std::string out;
      if (Run({tool, "unmount", "--no-user-interaction", "--block-device", e.source}, &out) != 0) {
        ok = false;
        if (error) *error = e.mountPoint + ": still in use";
        continue;
      }
      // Only this branch deletes the loop device by hand; those from LoopOverVolume carry the
      // autoclear flag and go with their last user.
      Run({tool, "loop-delete", "--no-user-interaction", "--block-device", e.source}, &out);
    }
  }
  return ok;
}

}  // namespace devmap
