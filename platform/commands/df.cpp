// df [path ...]: file-system usage in 512-byte blocks, one unwrapped line
// per file system: name (no blanks), blocks, used, available, capacity,
// mount point.

#include <sys/statvfs.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "devicemap/devicemap.h"
#include "devicemap/mount_table.h"

namespace {

// Keeps the device name one column for readers that split on blanks: "my disk" becomes "my_disk".
// The mount point stays as it is, being last on the line.
std::string NoBlanks(std::string s) {
  for (char& c : s)
    if (c == ' ' || c == '\t') c = '_';
  return s;
}

bool Print(const devmap::MountLine& l, std::string& out) {
  struct statvfs sv {};
  if (::statvfs(l.mountPoint.c_str(), &sv) != 0) return false;
  // f_blocks and the free counts are in units of f_frsize; f_bsize stands in when that is 0.
  unsigned long long unit = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
  // 1000 units of 4096 bytes give 8000 blocks of 512.
  unsigned long long blocks = sv.f_blocks * unit / 512;
  // f_bfree includes space reserved for root and f_bavail does not, so used plus available can be
  // less than blocks.
  unsigned long long used = (sv.f_blocks - sv.f_bfree) * unit / 512;
  unsigned long long avail = sv.f_bavail * unit / 512;
  unsigned long long total = used + avail;
  // Rounds up: 1 used of 3 gives (100 + 2) / 3 = 34 percent.
  unsigned long long cap = total == 0 ? 100 : (used * 100 + total - 1) / total;
  char buf[256];
  std::snprintf(buf, sizeof buf, " %12llu %12llu %12llu %5llu%%    ", blocks, used, avail, cap);
  out += NoBlanks(l.device) + buf + l.mountPoint + "\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  devmap::Map map = devmap::CurrentMap(nullptr);
  std::vector<devmap::MountLine> table = devmap::MountTable(map);
  std::string out = "Filesystem     512-blocks         Used    Available Capacity  Mounted on\n";
  int rc = 0;
  bool any = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-k" || a == "-P" || a == "-l" || a == "-a") continue;
    // Set before the path is resolved, so a bad path does not bring on the full listing.
    any = true;
    char real[PATH_MAX];
    if (!::realpath(a.c_str(), real)) {
      std::fprintf(stderr, "df: %s: %s\n", a.c_str(), std::strerror(errno));
      rc = 1;
      continue;
    }
    const devmap::MountLine* l = devmap::MountLineOf(table, real);
    if (!l || !Print(*l, out)) {
      std::fprintf(stderr, "df: %s: cannot read the file system\n", a.c_str());
      rc = 1;
    }
  }
  // Without paths, file systems that cannot be read are left out silently and the exit code stays
  // 0.
  if (!any)
    for (const devmap::MountLine& l : table) Print(l, out);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return rc;
}
