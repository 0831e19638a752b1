// The sysfs reader behind the disk scan and the map's fingerprint, over a
// small sysfs tree of two disks: a fact that changes, goes missing or cannot
// be read gives the scan and the fingerprint the same answer, and the
// fingerprint changes with every fact the scan decides from.

#include "devicemap/sysfs_block.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "devicemap/candidates.h"
#include "devicemap/map_fingerprint.h"
#include "test_support.h"

using namespace devmaptest;
namespace fs = std::filesystem;

namespace {

// <root>/block/<disk> links to <root>/devices/<disk>, which holds its
// partitions' folders. Device numbers use a major no machine mounts.
class FakeSysfs {
 public:
  FakeSysfs() {
    Disk("gmtest0", "240:0", "4096", "5");
    Partition("gmtest0", "gmtest0p1", "240:1", "1", "64", "512");
    Partition("gmtest0", "gmtest0p2", "240:2", "2", "600", "256");
    Partition("gmtest0", "gmtest0p10", "240:10", "10", "1024", "256");
    Disk("gmtest1", "240:16", "2048", "6");
  }
  std::string root() const { return dir_.path(); }
  void Write(const std::string& rel, const std::string& text) const {
    fs::create_directories(fs::path(Path(rel)).parent_path());
    std::ofstream(Path(rel)) << text << "\n";
  }
  void Remove(const std::string& rel) const { fs::remove_all(Path(rel)); }
  // A folder where the attribute was: it opens but reads nothing.
  void MakeUnreadable(const std::string& rel) const {
    Remove(rel);
    fs::create_directories(Path(rel));
  }
  void MakeFolder(const std::string& rel) const { fs::create_directories(Path(rel)); }

 private:
  std::string Path(const std::string& rel) const { return root() + "/devices/" + rel; }
  using Facts = std::initializer_list<std::pair<const char*, const char*>>;
  // A device's folder: its attributes and an empty holders/.
  void Device(const std::string& folder, Facts facts) {
    for (auto [file, text] : facts) Write(folder + "/" + file, text);
    MakeFolder(folder + "/holders");
  }
  void Disk(const std::string& name, const char* dev, const char* size, const char* diskseq) {
    Device(name, {{"dev", dev},
                  {"size", size},
                  {"ro", "0"},
                  {"removable", "0"},
                  {"hidden", "0"},
                  {"diskseq", diskseq},
                  {"queue/logical_block_size", "512"},
                  {"stat", "      12        0       96        4        7        0"}});
    fs::create_directories(root() + "/block");
    fs::create_directory_symlink("../devices/" + name, root() + "/block/" + name);
  }
  void Partition(const std::string& disk, const std::string& name, const char* dev,
                 const char* number, const char* start, const char* size) {
    Device(disk + "/" + name,
           {{"dev", dev}, {"partition", number}, {"start", start}, {"size", size}, {"ro", "0"}});
  }

  TempDir dir_;
};

std::vector<devmap::Media> Snapshot(const std::vector<devmap::Candidate>& found) {
  std::vector<devmap::Media> out;
  for (const devmap::Candidate& c : found) {
    out.push_back(c.whole);
    out.insert(out.end(), c.slices.begin(), c.slices.end());
  }
  return out;
}

// The disks as the map would show them, in order.
std::string Summary(const std::vector<devmap::Candidate>& found) {
  std::string out;
  for (const devmap::Candidate& c : found) {
    const devmap::Media& w = c.whole;
    out += (out.empty() ? "" : "; ") + w.linuxName + " " + c.identity + " " +
           std::to_string(w.size) + " bs" + std::to_string(w.blockSize) +
           (w.writable ? "" : " ro") + (w.removable ? " removable" : "") + " [";
    for (const devmap::Media& s : c.slices)
      out += (s.slice == c.slices.front().slice ? "" : " ") + std::to_string(s.slice) +
             (s.writable ? "" : "ro");
    out += "]";
  }
  return out;
}

std::string Records(const std::vector<devmap::Candidate>& found) {
  std::string out;
  for (const devmap::Media& m : Snapshot(found))
    out += devmap::EncodeRecord(devmap::MediaToRecord(m)) + "\n";
  return out;
}

constexpr const char* kBase =
    "gmtest0 seq:5 2097152 bs512 [1 2 10]; gmtest1 seq:6 1048576 bs512 []";

struct Edit {
  enum Kind { Write, Remove, Folder } kind;
  const char* file;
  const char* text = "";
};

struct Case {
  const char* what;
  std::vector<Edit> edits;
  const char* summary;  // the scan's disks afterwards
  // A removed fact and one that cannot be read are the same, but for the
  // marker that makes a folder a partition: its presence counts.
  bool unreadableIsMissing = true;
};

const Case kCases[] = {
    {"disk size",
     {{Edit::Write, "gmtest0/size", "8192"}},
     "gmtest0 seq:5 4194304 bs512 [1 2 10]; gmtest1 seq:6 1048576 bs512 []"},
    {"disk size missing", {{Edit::Remove, "gmtest0/size"}}, "gmtest1 seq:6 1048576 bs512 []"},
    {"disk read-only",
     {{Edit::Write, "gmtest0/ro", "1"}},
     "gmtest0 seq:5 2097152 bs512 ro [1ro 2ro 10ro]; gmtest1 seq:6 1048576 bs512 []"},
    {"read-only flag missing", {{Edit::Remove, "gmtest0/ro"}}, kBase},
    {"removable",
     {{Edit::Write, "gmtest0/removable", "1"}},
     "gmtest0 seq:5 2097152 bs512 removable [1 2 10]; gmtest1 seq:6 1048576 bs512 []"},
    {"hidden", {{Edit::Write, "gmtest0/hidden", "1"}}, "gmtest1 seq:6 1048576 bs512 []"},
    {"disk sequence missing",
     {{Edit::Remove, "gmtest1/diskseq"}},
     "gmtest0 seq:5 2097152 bs512 [1 2 10]; gmtest1 node:gmtest1:61456 1048576 bs512 []"},
    {"block size",
     {{Edit::Write, "gmtest1/queue/logical_block_size", "4096"}},
     "gmtest0 seq:5 2097152 bs512 [1 2 10]; gmtest1 seq:6 1048576 bs4096 []"},
    {"block size missing", {{Edit::Remove, "gmtest1/queue/logical_block_size"}}, kBase},
    {"writes", {{Edit::Write, "gmtest0/stat", "12 0 96 4 9 0"}}, kBase},
    {"stat missing", {{Edit::Remove, "gmtest0/stat"}}, kBase},
    {"device number", {{Edit::Write, "gmtest1/dev", "240:17"}}, kBase},
    {"partition read-only",
     {{Edit::Write, "gmtest0/gmtest0p2/ro", "1"}},
     "gmtest0 seq:5 2097152 bs512 [1 2ro 10]; gmtest1 seq:6 1048576 bs512 []"},
    {"partition start", {{Edit::Write, "gmtest0/gmtest0p1/start", "128"}}, kBase},
    {"partition size missing", {{Edit::Remove, "gmtest0/gmtest0p1/size"}}, kBase},
    {"partition number missing",
     {{Edit::Remove, "gmtest0/gmtest0p2/partition"}},
     "gmtest0 seq:5 2097152 bs512 [1 10]; gmtest1 seq:6 1048576 bs512 []",
     false},
};

// The scan of `sys` with the base tree's snapshot as the previous one, and
// the fingerprint of `sys`.
struct Answer {
  std::string summary, records, fingerprint;
};

Answer Read(const FakeSysfs& sys, const std::vector<devmap::Media>& previous) {
  const std::vector<devmap::SysfsDisk> disks = devmap::ReadSysfsDisks(sys.root());
  const std::vector<devmap::Candidate> found = devmap::CandidatesOf(disks, {}, previous);
  return {Summary(found), Records(found), devmap::SysfsFingerprint(disks)};
}

void Apply(const FakeSysfs& sys, const std::vector<Edit>& edits, bool unreadable) {
  for (const Edit& e : edits) {
    if (e.kind == Edit::Write)
      sys.Write(e.file, e.text);
    else if (e.kind == Edit::Folder)
      sys.MakeFolder(e.file);
    else if (unreadable)
      sys.MakeUnreadable(e.file);
    else
      sys.Remove(e.file);
  }
}

}  // namespace

TEST(SysfsBlock, ReadsDisksByNameAndPartitionsInsideThem) {
  FakeSysfs sys;
  const std::vector<devmap::SysfsDisk> disks = devmap::ReadSysfsDisks(sys.root());
  ASSERT_EQ(disks.size(), 2u);
  EXPECT_EQ(disks[0].name, "gmtest0");
  EXPECT_EQ(disks[0].sys, fs::canonical(sys.root() + "/devices/gmtest0").string());
  EXPECT_EQ(disks[0].writes, "7");
  ASSERT_EQ(disks[0].partitions.size(), 3u);
  EXPECT_EQ(disks[0].partitions[0].name, "gmtest0p1");
  EXPECT_EQ(disks[0].partitions[1].name, "gmtest0p10");
  EXPECT_EQ(disks[0].partitions[1].StartBytes(), 1024u * 512);
  EXPECT_TRUE(disks[1].partitions.empty());
  // The scan numbers slices by partition, not by name.
  EXPECT_EQ(Read(sys, {}).summary, kBase);
}

TEST(SysfsBlock, AFactThatChangesOrGoesMissingChangesTheFingerprint) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    FakeSysfs sys;
    const std::vector<devmap::SysfsDisk> baseDisks = devmap::ReadSysfsDisks(sys.root());
    const std::vector<devmap::Media> previous = Snapshot(devmap::CandidatesOf(baseDisks, {}, {}));
    const Answer before = Read(sys, previous);
    ASSERT_EQ(before.summary, kBase);
    Apply(sys, c.edits, false);
    const Answer after = Read(sys, previous);
    EXPECT_EQ(after.summary, c.summary);
    // Every fact the scan decides from changes the fingerprint.
    EXPECT_NE(after.fingerprint, before.fingerprint);

    FakeSysfs other;
    Apply(other, c.edits, true);
    const Answer unreadable = Read(other, previous);
    if (c.unreadableIsMissing) {
      EXPECT_EQ(unreadable.records, after.records);
      EXPECT_EQ(unreadable.fingerprint, after.fingerprint);
    } else {
      EXPECT_NE(unreadable.fingerprint, before.fingerprint);
      EXPECT_NE(unreadable.records, before.records);
    }
  }
}

// A disk held by another device keeps its contents whatever it writes: the
// fingerprint holds and the scan keeps the snapshot as it is.
TEST(SysfsBlock, AHeldDiskKeepsItsContentsWhateverItWrites) {
  FakeSysfs sys;
  sys.MakeFolder("gmtest0/gmtest0p1/holders/dm-5");
  const std::vector<devmap::Media> previous =
      Snapshot(devmap::CandidatesOf(devmap::ReadSysfsDisks(sys.root()), {}, {}));
  const Answer before = Read(sys, previous);
  sys.Write("gmtest0/stat", "1 0 9 4 99");
  const Answer after = Read(sys, previous);
  EXPECT_EQ(after.fingerprint, before.fingerprint);
  EXPECT_EQ(after.records, before.records);
  sys.Write("gmtest1/stat", "1 0 9 4 99");  // an idle disk's writes do count
  EXPECT_NE(Read(sys, previous).fingerprint, before.fingerprint);
}
