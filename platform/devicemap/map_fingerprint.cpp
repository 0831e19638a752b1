/*
 * Sums up the inputs of a map refresh as (key, value) strings and later takes each value again to
 * see whether one has changed. TakeSourceFingerprint runs before the refresh reads the machine,
 * CompleteFingerprint once the map's own files are in place, and SaveFingerprint stores the pairs.
 * FingerprintHolds then walks the stored keys. Both sides take a value through the same helpers,
 * so comparing strings is enough.
 */
#include "map_fingerprint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>

#include "candidates.h"
#include "devicemap_internal.h"
#include "map_store.h"
#include "mounts.h"
#include "seams/test_variable.h"
#include "sysfs_block.h"

namespace devmap {

namespace {

// Joined to mapFolder without a separator, so that string has to end in a slash.
constexpr const char* kFingerprintFile = "fingerprint";

// A write this close to the refresh may share its time stamp with a later
// one (time stamps follow a coarse clock); file systems that keep whole
// seconds need a wider margin.
constexpr long long kFineMarginNs = 50'000'000;
constexpr long long kCoarseMarginNs = 3'000'000'000;

long long Ns(const timespec& t) {
  return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::string Hex(std::uint64_t v) {
  static const char digits[] = "0123456789abcdef";
  std::string s(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = digits[v & 15];
  return s;
}

// FNV-1a style, eight bytes a step (the snapshot runs to hundreds of KiB).
struct Fnv {
  std::uint64_t h = 1469598103934665603ull;
  void Step(std::uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
    // The multiplication carries changes only towards the high bits; this folds them back into the
    // low ones.
    h ^= h >> 29;
  }
  void Add(const char* p, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t v;
      std::memcpy(&v, p + i, 8);
      Step(v);
    }
    // The length sits in the low byte and the up to seven leftover bytes above it: "a" gives
    // 0x6101, "a\0" gives 0x6102.
    std::uint64_t tail = n - i;  // the length too, so "a" and "a\0" differ
    for (size_t k = 0; i < n; ++i, ++k)
      tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * (k + 1));
    Step(tail);
  }
  void Add(const std::string& s) {
    Add(s.data(), s.size());
    Add("\n", 1);
  }
};

// Identity, size and time stamps of a path ("-" when absent).
std::string StatValue(const std::string& path, long long* newest = nullptr) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "-";
  if (newest) {
    // The change time counts as well, since a program can set the modification time back.
    long long t = std::max(Ns(st.st_mtim), Ns(st.st_ctim));
    // Two zero nanosecond parts are taken as the sign of a file system that keeps whole seconds.
    bool coarse = st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0;
    *newest = std::max(*newest, t + (coarse ? kCoarseMarginNs : kFineMarginNs));
  }
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
         std::to_string(st.st_mode) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(Ns(st.st_mtim)) + ":" + std::to_string(Ns(st.st_ctim));
}

// A hash of a small file's bytes ("-" when absent).
std::string DataValue(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "-";
  Fnv h;
  // Each block read ends in its own tail step, so for files larger than this buffer its size is
  // part of the stored value.
  char buf[65536];
  ssize_t n;
  std::uint64_t total = 0;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) {
    h.Add(buf, static_cast<size_t>(n));
    total += static_cast<std::uint64_t>(n);
  }
  ::close(fd);
  if (n < 0) return "?";
  return std::to_string(total) + ":" + Hex(h.h);
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The value of one item as the machine and the files are now.
std::string ValueNow(const std::string& key, long long* newest) {
  if (key == "sysfs") return SysfsFingerprint(ReadSysfsDisks());
  if (key.rfind("stat:", 0) == 0) return StatValue(key.substr(5), newest);
  // No `newest` here, so a fresh change to the device folder does not make CompleteFingerprint
  // return false.
  if (key.rfind("folder:", 0) == 0) return StatValue(key.substr(7));
  if (key.rfind("data:", 0) == 0) return DataValue(key.substr(5));
  return "?";
}

std::string EnvValue(const std::string& folder) {
  return folder + "|" + seams::TestVariable("GLM_DEVMAP_FIXTURE");
}

}  // namespace

std::string SysfsFingerprint(const std::vector<SysfsDisk>& disks) {
  const std::set<dev_t> mounted = MountedDevices();
  Fnv h;
  for (const SysfsDisk& d : disks) {
    for (const std::string* fact : {&d.name, &d.dev, &d.size, &d.ro, &d.removable, &d.diskseq,
                                    &d.hidden, &d.logicalBlockSize})
      h.Add(*fact);
    if (d.IsLoop()) h.Add(d.loopBackingFile);
    for (const SysfsPartition& p : d.partitions)
      for (const std::string* fact : {&p.name, &p.dev, &p.partition, &p.start, &p.size, &p.ro})
        h.Add(*fact);
    // The fixed text replaces the write count while the disk is in use. Mounting or releasing a
    // disk therefore changes the hash too.
    h.Add(DiskInUse(d, mounted) ? "in use" : d.writes);
  }
  return Hex(h.h);
}

long long WallClockNs() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return Ns(t);
}

// Taking the values first matters: a device that changes during the refresh leaves its old value
// here, and the next check fails instead of missing the change.
MapFingerprint TakeSourceFingerprint(const std::string& folder) {
  MapFingerprint fp;
  fp.items.emplace_back("env", EnvValue(folder));
  if (!FixtureMode()) fp.items.emplace_back("sysfs", SysfsFingerprint(ReadSysfsDisks()));
  return fp;
}

bool CompleteFingerprint(MapFingerprint& fp, const std::string& mapFolder, const Map& map,
                         long long refreshStartNs) {
  // A set, because the map and the images file can name the same path, which needs only one item.
  std::set<std::string> files;
  if (FixtureMode()) {
    // The fixture file names its images; a new or replaced image changes its folder.
    const std::string fixture = seams::TestVariable("GLM_DEVMAP_FIXTURE");
    files.insert(fixture);
    files.insert(FolderOf(fixture));
  }
  for (const Media& m : map.media)
    if (m.backing == Backing::ImageFile) files.insert(m.backingFile);
  // Attached images are added from their own list too, so one without media in the map is still
  // watched.
  if (auto recs = ReadRecords(mapFolder + kImagesFile))
    for (const ImageEntry& im : ImagesFromRecords(*recs)) files.insert(im.path);

  long long newest = 0;
  for (const std::string& f : files) {
    std::string key = "stat:" + f;
    fp.items.emplace_back(key, ValueNow(key, &newest));
  }
  // These are compared by content, because WriteRecords puts a new file in place each time and a
  // stat value would change even for equal bytes.
  for (const char* name : {kImagesFile, kNamesFile, kSnapshotFile}) {
    std::string key = std::string("data:") + mapFolder + name;
    fp.items.emplace_back(key, ValueNow(key, nullptr));
  }
  std::string folderKey = "folder:" + map.folder;
  fp.items.emplace_back(folderKey, ValueNow(folderKey, nullptr));
  // `newest` already includes the margin. A file stamped at 10 s in whole seconds counts as 13 s,
  // so a refresh started at 12 s gives false and one started at 14 s gives true.
  return newest < refreshStartNs;
}

void SaveFingerprint(const std::string& mapFolder, const MapFingerprint& fp) {
  const std::string path = mapFolder + kFingerprintFile;
  if (fp.items.empty()) {
    ::unlink(path.c_str());
    return;
  }
  std::vector<Record> recs;
  for (const auto& [k, v] : fp.items) recs.push_back({{"k", k}, {"v", v}});
  if (!fp.problem.empty()) recs.push_back({{"problem", fp.problem}});
  // After a failed write the previous fingerprint would still be there and could match, so it is
  // removed and the next check returns false.
  if (!WriteRecords(path, recs)) ::unlink(path.c_str());
}

// The outputs mean something only when the result is true; a mismatch returns at once and may
// leave them empty or half set.
bool FingerprintHolds(const std::string& mapFolder, const std::string& folder, std::string* problem,
                      std::string* snapshotStamp) {
  auto recs = ReadRecords(mapFolder + kFingerprintFile);
  if (!recs || recs->empty()) return false;
  bool sawEnv = false;
  problem->clear();
  snapshotStamp->clear();
  const std::string snapshotKey = std::string("data:") + mapFolder + kSnapshotFile;
  for (const Record& r : *recs) {
    if (auto p = r.find("problem"); p != r.end()) {
      *problem = p->second;
      continue;
    }
    auto k = r.find("k");
    auto v = r.find("v");
    if (k == r.end() || v == r.end()) return false;
    if (k->second == "env") {
      if (v->second != EnvValue(folder)) return false;
      sawEnv = true;
      continue;
    }
    if (ValueNow(k->second, nullptr) != v->second) return false;
    if (k->second == snapshotKey) *snapshotStamp = v->second;
  }
  // A file without an "env" record cannot show which folder it was taken for, so it does not hold.
  return sawEnv;
}

}  // namespace devmap
