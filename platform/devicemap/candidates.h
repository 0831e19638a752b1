#pragma once
// Whole disks found before they are named, each with its slices.

#include <string>
#include <vector>

#include "devicemap.h"
#include "map_store.h"

namespace devmap {

struct FsInfo;     // probe.h
struct SysfsDisk;  // sysfs_block.h

struct Candidate {
  std::string identity;       // stable key of the name assignment
  int fixedNumber = -1;       // fixture disks name their number
  Media whole;                // bsdName, disk and slice numbers still unset
  std::vector<Media> slices;  // slice numbers set
};

// An attached image as the images file records it.
struct ImageEntry {
  int disk = -1;
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string loop;  // "loop3" when attached through a loop device
  bool ownLoop = false;
};
std::vector<ImageEntry> ImagesFromRecords(const std::vector<Record>& records);
std::vector<Record> ImagesToRecords(const std::vector<ImageEntry>& images);
std::string ImageIdentity(dev_t dev, ino_t ino);

// The machine's block devices (sysfs, libudev, libblkid). Loop devices are
// taken only when they back one of `images` (then marked as that image).
// `previous` holds the last snapshot, whose probe results are reused for an
// unchanged device.
std::vector<Candidate> ScanBlockDevices(const std::vector<ImageEntry>& images,
                                        const std::vector<Media>& previous);
// The same over disks already read.
std::vector<Candidate> CandidatesOf(const std::vector<SysfsDisk>& disks,
                                    const std::vector<ImageEntry>& images,
                                    const std::vector<Media>& previous);

// A disk backed by bytes of a file (an attached image or a fixture disk),
// its slices from the file's partition table.
Candidate FileCandidate(const std::string& path, std::uint64_t size, dev_t dev, ino_t ino);

// Pieces of a candidate that every kind of disk builds alike.
// The file system's type, version, label and uuid (cleaned) into `m`.
void SetFs(Media& m, const FsInfo& fs);
// Marks the disk as the attached image in `path` (its file's dev and ino).
void ShowAsImage(Candidate& c, const std::string& path, dev_t dev, ino_t ino);
// Slice `number` of `whole`: the disk's description, no contents yet.
Media SliceOf(const Media& whole, int number);

// Fixture mode: the disks described by the file named in GLM_DEVMAP_FIXTURE.
bool FixtureMode();
std::vector<Candidate> FixtureCandidates(std::string* error);
struct FixtureMount {
  std::string bsdName, mountPoint, fsType;
};
std::vector<FixtureMount> FixtureMounts();

}  // namespace devmap
