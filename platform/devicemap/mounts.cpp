/*
 * Reads the process's mount list from /proc and answers questions about it. ReadMounts passes the
 * text to ParseMountInfo, which splits each line and decodes its fields; MountedDevices reduces
 * the result to device numbers.
 */
#include "mounts.h"

#include <sys/sysmacros.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "devicemap_internal.h"

namespace devmap {

// "8:17" gives major 8, minor 17; text without a colon gives 0.
dev_t ParseDevno(const std::string& text) {
  size_t colon = text.find(':');
  if (colon == std::string::npos) return 0;
  return makedev(static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 10)),
                 static_cast<unsigned>(std::strtoul(text.c_str() + colon + 1, nullptr, 10)));
}

std::string DecodeMountField(const std::string& f) {
  std::string out;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] == '\\' && i + 3 < f.size()) {
      bool octal = true;
      for (size_t k = 1; k <= 3; ++k)
        if (i + k >= f.size() || f[i + k] < '0' || f[i + k] > '7') octal = false;
      if (octal) {
        // The kernel writes a space as "\040": 0 * 64 + 4 * 8 + 0 = 32.
        out += static_cast<char>((f[i + 1] - '0') * 64 + (f[i + 2] - '0') * 8 + (f[i + 3] - '0'));
        i += 3;
        continue;
      }
    }
    out += f[i];
  }
  return out;
}

std::vector<MountEntry> ParseMountInfo(const std::string& text) {
  std::vector<MountEntry> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream ls(line);
    std::string w;
    while (ls >> w) f.push_back(w);
    size_t dash = 0;
    // A varying number of optional fields comes before the "-", so it has to be searched for. With
    // one such field it is at 7, the type at 8 and the source at 9.
    for (size_t i = 6; i < f.size(); ++i)
      if (f[i] == "-") {
        dash = i;
        break;
      }
    if (f.size() < 7 || dash == 0) continue;
    MountEntry m;
    m.devno = ParseDevno(f[2]);
    // Decoding comes after the split, since a decoded space would otherwise cut the path in two.
    m.root = DecodeMountField(f[3]);
    m.mountPoint = DecodeMountField(f[4]);
    m.options = f[5];
    m.fsType = dash + 1 < f.size() ? f[dash + 1] : "";
    m.source = dash + 2 < f.size() ? DecodeMountField(f[dash + 2]) : "";
    m.superOptions = dash + 3 < f.size() ? f[dash + 3] : "";
    out.push_back(m);
  }
  return out;
}

// If the file cannot be opened the text is empty, and so is the list.
std::vector<MountEntry> ReadMounts() {
  std::ifstream in("/proc/self/mountinfo");
  std::stringstream ss;
  ss << in.rdbuf();
  return ParseMountInfo(ss.str());
}

std::set<dev_t> MountedDevices() {
  std::set<dev_t> out;
  for (const MountEntry& m : ReadMounts()) out.insert(m.devno);
  return out;
}

// The slash check keeps "/mnt/a" from holding "/mnt/ab". "/" is a case of its own because in
// "/usr" the character after it is 'u', not a slash.
bool MountPointHolds(const std::string& mp, const std::string& path) {
  return mp == "/" || path == mp ||
         (path.size() > mp.size() && path.compare(0, mp.size(), mp) == 0 && path[mp.size()] == '/');
}

// The result points into `mounts`, so that list must outlive it.
const MountEntry* MountOf(const std::vector<MountEntry>& mounts, const std::string& path) {
  return DeepestMount(mounts, path);
}

}  // namespace devmap
