#include "system/volumes.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace sys {
namespace {

std::string ReadMountInfo() {
  std::ifstream in("/proc/self/mountinfo");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool IsOctal(char c) {
  return c >= '0' && c <= '7';
}

}  // namespace

std::string DecodeMountField(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) &&
        IsOctal(field[i + 2]) && IsOctal(field[i + 3])) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                               (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
  std::vector<MountEntry> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    std::vector<std::string_view> f;
    size_t p = 0;
    while (p < line.size()) {
      size_t sp = line.find(' ', p);
      if (sp == std::string_view::npos) sp = line.size();
      f.push_back(line.substr(p, sp - p));
      p = sp + 1;
    }
    // id parent major:minor root mount-point options [optional...] - type source super
    auto dash = std::find(f.begin(), f.end(), "-");
    if (f.size() < 7 || dash == f.end() || dash + 2 >= f.end() || dash - f.begin() < 6) continue;
    MountEntry e;
    std::string_view mm = f[2];
    auto colon = mm.find(':');
    if (colon == std::string_view::npos) continue;
    e.major = static_cast<unsigned>(std::stoul(std::string(mm.substr(0, colon))));
    e.minor = static_cast<unsigned>(std::stoul(std::string(mm.substr(colon + 1))));
    e.mount_point = DecodeMountField(f[4]);
    e.fs_type = std::string(*(dash + 1));
    e.source = DecodeMountField(*(dash + 2));
    out.push_back(std::move(e));
  }
  return out;
}

bool IsPseudoFileSystem(std::string_view fs_type) {
  static const std::set<std::string_view> kPseudo = {
      "proc",        "sysfs",       "devtmpfs",       "devpts",   "tmpfs",
      "cgroup",      "cgroup2",     "securityfs",     "pstore",   "debugfs",
      "tracefs",     "configfs",    "fusectl",        "mqueue",   "hugetlbfs",
      "bpf",         "binfmt_misc", "autofs",         "efivarfs", "rpc_pipefs",
      "nsfs",        "ramfs",       "selinuxfs",      "nfsd",     "fuse.gvfsd-fuse",
      "fuse.portal", "fuse.lxcfs",  "overlay.pseudo", "sunrpc",   "devfs"};
  return kPseudo.count(fs_type) > 0;
}

std::vector<MountEntry> SelectVolumes(const std::vector<MountEntry>& entries) {
  std::vector<MountEntry> out;
  for (const auto& e : entries) {
    if (IsPseudoFileSystem(e.fs_type)) continue;
    // A later mount on the same point hides the earlier one.
    out.erase(std::remove_if(out.begin(), out.end(),
                             [&](const MountEntry& o) { return o.mount_point == e.mount_point; }),
              out.end());
    out.push_back(e);
  }
  std::stable_partition(out.begin(), out.end(),
                        [](const MountEntry& e) { return e.mount_point == "/"; });
  return out;
}

std::vector<MountEntry> MountedVolumes() {
  auto volumes = SelectVolumes(ParseMountInfo(ReadMountInfo()));
  // Files bind-mounted into place (containers) are no volumes.
  std::erase_if(volumes, [](const MountEntry& e) {
    struct stat st;
    return ::stat(e.mount_point.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
  });
  return volumes;
}

int VolumeCount() {
  return static_cast<int>(MountedVolumes().size());
}

FolderItemPtr Volume(int index) {
  auto volumes = MountedVolumes();
  if (index < 0 || index >= static_cast<int>(volumes.size())) return nullptr;
  return FolderItem::FromPath(volumes[static_cast<size_t>(index)].mount_point);
}

bool IsMountPoint(const std::string& path) {
  if (path == "/") return true;
  for (const auto& e : ParseMountInfo(ReadMountInfo()))
    if (e.mount_point == path) return true;
  return false;
}

MountEntry MountHolding(const std::string& path) {
  MountEntry best;
  size_t best_len = 0;
  for (const auto& e : ParseMountInfo(ReadMountInfo())) {
    const std::string& mp = e.mount_point;
    bool prefix =
        mp == "/" || path == mp ||
        (path.size() > mp.size() && path.compare(0, mp.size(), mp) == 0 && path[mp.size()] == '/');
    // ">=" so that the last of several mounts on one point wins.
    if (prefix && mp.size() >= best_len) {
      best = e;
      best_len = mp.size();
    }
  }
  return best;
}

std::int64_t VolumeSize(const std::string& path) {
  struct statvfs st;
  if (::statvfs(path.c_str(), &st) != 0) return 0;
  return static_cast<std::int64_t>(st.f_blocks) * static_cast<std::int64_t>(st.f_frsize);
}

std::int64_t VolumeFreeSize(const std::string& path) {
  struct statvfs st;
  if (::statvfs(path.c_str(), &st) != 0) return 0;
  return static_cast<std::int64_t>(st.f_bavail) * static_cast<std::int64_t>(st.f_frsize);
}

}  // namespace sys
