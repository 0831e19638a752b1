/*
 * Keeps the device map up to date: which disks and images exist, which number each one has, and
 * the folder of links and markers that shows them. A refresh takes the lock, then compares a
 * stored fingerprint with the present state; if it holds, the last snapshot serves, otherwise
 * everything is scanned, numbered, written to the snapshot and mirrored in the folder. Names,
 * images, snapshot and fingerprint are files in the map folder, and the refresh reads and writes
 * them under that lock. Loading a map for a given folder only reads the snapshot and takes no
 * lock.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include "candidates.h"
#include "devicemap.h"
#include "devicemap_internal.h"
#include "map_fingerprint.h"
#include "map_store.h"

namespace devmap {

namespace {

// Name assignments: identity -> N, kept across runs. A number once given to
// an identity is never handed to another one, so a name never comes back
// meaning another disk.
struct Names {
  // Oldest first: new assignments go to the end, and trimming relies on that order.
  std::vector<std::pair<std::string, int>> list;
  bool changed = false;

  int Find(const std::string& id) const {
    for (const auto& [i, n] : list)
      if (i == id) return n;
    return -1;
  }
  // Counts numbers of absent disks too, so that a disk that is away for a while finds its number
  // free on return.
  bool Used(int n) const {
    for (const auto& e : list)
      if (e.second == n) return true;
    return false;
  }
};

Names LoadNames(const std::string& mapFolder) {
  Names names;
  auto recs = ReadRecords(mapFolder + kNamesFile);
  if (!recs) return names;
  for (const Record& r : *recs) {
    auto id = r.find("id");
    auto n = r.find("n");
    // An incomplete record is skipped, and its identity is then treated as new.
    if (id == r.end() || n == r.end()) continue;
    names.list.emplace_back(id->second, std::atoi(n->second.c_str()));
  }
  return names;
}

bool SaveNames(const std::string& mapFolder, const Names& names) {
  std::vector<Record> recs;
  for (const auto& [id, n] : names.list) recs.push_back({{"id", id}, {"n", std::to_string(n)}});
  return WriteRecords(mapFolder + kNamesFile, recs);
}

std::vector<Media> ReadSnapshot(const std::string& mapFolder) {
  std::vector<Media> out;
  auto recs = ReadRecords(mapFolder + kSnapshotFile);
  // An unreadable snapshot counts as empty, so any map with media in it differs from it and is
  // written again.
  if (!recs) return out;
  for (const Record& r : *recs) out.push_back(RecordToMedia(r));
  return out;
}

// One entry of the device folder: a link to a node or file, or an empty
// marker file (an image slice, which the tools open through the map).
struct Entry {
  std::string target;  // empty: marker
};

std::map<std::string, Entry> WantedEntries(const std::vector<Media>& media) {
  std::map<std::string, Entry> want;
  for (const Media& m : media) {
    Entry e;
    // A block device links to its node and a whole image to its file. A slice of an image, or an
    // image that does not start at byte 0, is no file of its own, so it gets a marker.
    if (m.backing == Backing::BlockDevice)
      e.target = m.node;
    else if (m.whole && m.offset == 0)
      e.target = m.backingFile;
    want[m.bsdName] = e;
    // The plain and the raw name lead to the same target.
    want["r" + m.bsdName] = e;
  }
  return want;
}

std::string ReadLink(const std::string& path) {
  char buf[PATH_MAX];
  ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
  if (n < 0) return "";
  // readlink writes no closing zero, so the length has to come from its result.
  return std::string(buf, static_cast<size_t>(n));
}

void SyncFolder(const std::string& folder, const std::vector<Media>& media) {
  std::map<std::string, Entry> want = WantedEntries(media);
  std::set<std::string> present;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* de = ::readdir(d)) {
      std::string name = de->d_name;
      if (name == "." || name == "..") continue;
      std::string path = folder + name;
      auto it = want.find(name);
      struct stat st {};
      bool ok = false;
      // lstat looks at the entry itself; following a link would show the node or file behind it.
      if (it != want.end() && ::lstat(path.c_str(), &st) == 0) {
        if (it->second.target.empty())
          ok = S_ISREG(st.st_mode) && st.st_size == 0;
        else
          ok = S_ISLNK(st.st_mode) && ReadLink(path) == it->second.target;
      }
      // An entry stays only if it is exactly what is wanted. Stale disks, links with an old target
      // and leftover temporary names all go, and the loop below makes the missing ones.
      if (ok)
        present.insert(name);
      else
        ::unlink(path.c_str());
    }
    ::closedir(d);
  }
  for (const auto& [name, e] : want) {
    if (present.count(name)) continue;
    // The entry is made under a temporary name and renamed, so its final name never shows up half
    // made.
    std::string tmp = folder + ".new-" + name;
    ::unlink(tmp.c_str());
    bool made = false;
    if (e.target.empty()) {
      int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0400);
      if (fd >= 0) {
        ::close(fd);
        made = true;
      }
    } else {
      made = ::symlink(e.target.c_str(), tmp.c_str()) == 0;
    }
    // One entry that cannot be made does not stop the others.
    if (!made) continue;
    if (::rename(tmp.c_str(), (folder + name).c_str()) != 0) ::unlink(tmp.c_str());
  }
}

bool SameRecords(const std::vector<Media>& a, const std::vector<Media>& b) {
  if (a.size() != b.size()) return false;
  // Compares the media as they would be written, position by position, so both lists must be in
  // the same order. The new map is sorted before this, and the snapshot was written from a sorted
  // one.
  for (size_t i = 0; i < a.size(); ++i)
    if (MediaToRecord(a[i]) != MediaToRecord(b[i])) return false;
  return true;
}

// Declared ahead because RefreshLocked uses it before its definition.
Map FullRefreshLocked(const std::string& mapFolder, const std::string& folder, std::string* error);

}  // namespace

// Refresh under the lock held by the caller.
Map RefreshLocked(const std::string& mapFolder, const std::string& folder, std::string* error) {
  // The time and the fingerprint are taken before the scan. A source that changes during the scan
  // is then compared with its earlier state next time, rather than passing as already seen.
  const long long startNs = WallClockNs();
  MapFingerprint fingerprint = TakeSourceFingerprint(folder);
  // The complaint is collected here even when the caller wants none, because it is stored with the
  // fingerprint.
  std::string problem;
  Map map = FullRefreshLocked(mapFolder, folder, &problem);
  if (!problem.empty() && error) *error = problem;
  // A fingerprint taken over files written too recently to tell apart from
  // a later write is not kept. It keeps the refresh's complaint, if any.
  fingerprint.problem = problem;
  bool trusted = CompleteFingerprint(fingerprint, mapFolder, map, startNs);
  // Saving an empty fingerprint replaces the previous one, which would otherwise describe an older
  // map.
  SaveFingerprint(mapFolder, trusted ? fingerprint : MapFingerprint{});
  return map;
}

namespace {

Map FullRefreshLocked(const std::string& mapFolder, const std::string& folder, std::string* error) {
  Map map;
  map.folder = folder;
  std::vector<Media> previous = ReadSnapshot(mapFolder);
  auto imageRecs = ReadRecords(mapFolder + kImagesFile);
  std::vector<ImageEntry> images =
      imageRecs ? ImagesFromRecords(*imageRecs) : std::vector<ImageEntry>{};
  Names names = LoadNames(mapFolder);

  std::vector<Candidate> found;
  if (FixtureMode()) {
    found = FixtureCandidates(error);
  } else {
    found = ScanBlockDevices(images, previous);
  }

  // Images: a loop-attached one was found by the scan; a file-backed one is
  // read from its file. An image whose file has gone (or was replaced) is
  // detached.
  std::vector<ImageEntry> keep;
  bool imagesChanged = false;
  for (const ImageEntry& im : images) {
    struct stat st {};
    bool present = ::stat(im.path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                   st.st_dev == im.dev && st.st_ino == im.ino;
    std::string id = ImageIdentity(im.dev, im.ino);
    bool viaLoop = false;
    for (const Candidate& c : found)
      if (c.identity == id) viaLoop = true;
    // An image attached through its own loop device counts as detached once the scan no longer
    // finds that loop, even if the file is still there.
    if (!im.loop.empty() && !viaLoop && im.ownLoop) present = false;
    if (!present) {
      imagesChanged = true;
      continue;
    }
    keep.push_back(im);
    // An image seen through its loop device is already among the candidates and would be listed
    // twice.
    if (!viaLoop)
      found.push_back(
          FileCandidate(im.path, static_cast<std::uint64_t>(st.st_size), st.st_dev, st.st_ino));
  }
  if (imagesChanged) WriteRecords(mapFolder + kImagesFile, ImagesToRecords(keep));

  // Numbers: fixed ones first, then remembered ones, then the lowest free.
  std::set<int> taken;
  std::set<std::string> ids;
  for (Candidate& c : found) {
    while (ids.count(c.identity)) c.identity += "+";
    // Identities must differ, since numbers are remembered by them: a second "X" becomes "X+", a
    // third "X++". The loop also gathers all fixed numbers before any other number is given out.
    ids.insert(c.identity);
    if (c.fixedNumber >= 0) taken.insert(c.fixedNumber);
  }
  std::vector<int> number(found.size(), -1);
  for (size_t i = 0; i < found.size(); ++i) {
    if (found[i].fixedNumber >= 0) {
      number[i] = found[i].fixedNumber;
      continue;
    }
    int n = names.Find(found[i].identity);
    // A remembered number that is already taken in this run is not given out twice.
    if (n >= 0 && !taken.count(n)) {
      number[i] = n;
      taken.insert(n);
    }
  }
  for (size_t i = 0; i < found.size(); ++i) {
    if (number[i] >= 0) continue;
    // The lowest number neither in use nor remembered. With 0 and 1 taken and 2 remembered for an
    // absent disk, the new one gets 3.
    int n = 0;
    while (taken.count(n) || names.Used(n)) ++n;
    number[i] = n;
    taken.insert(n);
    names.list.emplace_back(found[i].identity, n);
    names.changed = true;
  }
  // Keep the assignments file small: forget the oldest absent identities.
  constexpr size_t kMaxNames = 256;
  if (names.list.size() > kMaxNames) {
    std::vector<std::pair<std::string, int>> kept;
    size_t excess = names.list.size() - kMaxNames;
    for (const auto& e : names.list) {
      // Only absent identities are dropped, from the oldest on. With 260 entries the first 4
      // absent ones go; with fewer absent ones the list stays above the limit. Dropping an entry
      // frees its number.
      if (excess > 0 && !ids.count(e.first)) {
        --excess;
        continue;
      }
      kept.push_back(e);
    }
    names.list = std::move(kept);
    names.changed = true;
  }
  if (names.changed) SaveNames(mapFolder, names);

  for (size_t i = 0; i < found.size(); ++i) {
    Candidate& c = found[i];
    // With number 3, the whole disk becomes "disk3" and its slice 1 "disk3s1". The whole is a leaf
    // only when it has no slices.
    int n = number[i];
    c.whole.disk = n;
    c.whole.slice = 0;
    c.whole.bsdName = "disk" + std::to_string(n);
    c.whole.leaf = c.slices.empty();
    map.media.push_back(c.whole);
    for (Media& s : c.slices) {
      s.disk = n;
      s.bsdName = "disk" + std::to_string(n) + "s" + std::to_string(s.slice);
      s.leaf = true;
      map.media.push_back(s);
    }
  }
  // The whole disk has slice 0, so it comes before its slices.
  std::sort(map.media.begin(), map.media.end(), [](const Media& a, const Media& b) {
    return a.disk != b.disk ? a.disk < b.disk : a.slice < b.slice;
  });

  // An unchanged map leaves the snapshot file untouched.
  if (!SameRecords(map.media, previous)) {
    std::vector<Record> recs;
    for (const Media& m : map.media) recs.push_back(MediaToRecord(m));
    WriteRecords(mapFolder + kSnapshotFile, recs);
  }
  // Runs even when the snapshot is unchanged, because entries of the folder may have been removed
  // or altered meanwhile. New names appear only after the snapshot has been written.
  SyncFolder(folder, map.media);
  return map;
}

// Refreshes unless nothing the map depends on changed since the last full
// refresh; then the map is read back from the snapshot only when wanted.
Map Refresh(bool wantMap, std::string* error) {
  AsOwner owner;
  std::string folder = DeviceFolder();
  std::string mapFolder = MapFolder();
  if (folder.empty() || mapFolder.empty()) {
    if (error) *error = "no private device folder could be made";
    Map m;
    return m;
  }
  // Held until return, so the check, the scan and the writes form one step for other processes
  // that take the lock.
  MapLock lock(mapFolder);
  if (!lock.locked()) {
    if (error) *error = "the device map is locked or unreadable";
    Map m;
    m.folder = folder;
    return m;
  }
  std::string problem, stamp;
  if (FingerprintHolds(mapFolder, folder, &problem, &stamp)) {
    // The complaint of the last full refresh is repeated, since its cause has not changed either.
    if (!problem.empty() && error) *error = problem;
    Map map;
    map.folder = folder;
    if (!wantMap) return map;
    // The last snapshot read, while its bytes stay the same.
    static std::mutex cacheMutex;
    // Shared by all threads of the process and used only under the mutex.
    static std::string cachedFolder, cachedStamp;
    static std::vector<Media> cached;
    std::lock_guard<std::mutex> guard(cacheMutex);
    // An empty stamp never matches, so without one the snapshot is read from the file.
    if (!stamp.empty() && cachedFolder == mapFolder && cachedStamp == stamp) {
      map.media = cached;
      return map;
    }
    // If the snapshot cannot be read, control falls through to a full refresh.
    if (auto recs = ReadRecords(mapFolder + kSnapshotFile)) {
      map.media.reserve(recs->size());
      for (const Record& r : *recs) map.media.push_back(RecordToMedia(r));
      cachedFolder = mapFolder;
      cachedStamp = stamp;
      cached = map.media;
      return map;
    }
  }
  return RefreshLocked(mapFolder, folder, error);
}

}  // namespace

Map CurrentMap(std::string* error) {
  return Refresh(true, error);
}

void RefreshDeviceFolder() {
  // Keeping the folder fresh is a side task here: neither a problem nor an exception reaches the
  // caller.
  try {
    (void)Refresh(false, nullptr);
  } catch (...) {
  }
}

std::optional<Map> LoadMap(const std::string& folder, std::string* error) {
  if (folder.empty() || folder.back() != '/') {
    if (error) *error = "not a device folder: " + folder;
    return std::nullopt;
  }
  // "/x/dev/" is cut to "/x/dev" and then to "/x/", where the snapshot lies. "dev/" has no parent
  // in its text and is refused.
  std::string trimmed = folder.substr(0, folder.size() - 1);
  size_t slash = trimmed.rfind('/');
  if (slash == std::string::npos) {
    if (error) *error = "not a device folder: " + folder;
    return std::nullopt;
  }
  std::string mapFolder = trimmed.substr(0, slash + 1);
  auto recs = ReadRecords(mapFolder + kSnapshotFile);
  if (!recs) {
    if (error) *error = "cannot read the device map beside " + folder;
    return std::nullopt;
  }
  Map m;
  m.folder = folder;
  for (const Record& r : *recs) m.media.push_back(RecordToMedia(r));
  return m;
}

}  // namespace devmap
