#pragma once
// The map's files beside the device folder: a lock, the name assignments,
// the attached images and the current snapshot. Records are lines of
// tab-separated key=value fields; every file is replaced by an atomic rename.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "devicemap.h"
#include "open_source.h"

namespace devmap {

using Record = std::map<std::string, std::string>;

std::string EncodeRecord(const Record& r);
Record DecodeRecord(const std::string& line);

// Reads all records of a file; nullopt when it cannot be read (a missing
// file is an empty list).
std::optional<std::vector<Record>> ReadRecords(const std::string& path);
// Writes the records to path through a temporary file and a rename.
bool WriteRecords(const std::string& path, const std::vector<Record>& records);

Record MediaToRecord(const Media& m);
Media RecordToMedia(const Record& r);

// An exclusive lock on the map folder, held while the object lives.
class MapLock {
 public:
  explicit MapLock(const std::string& mapFolder);
  bool locked() const { return static_cast<bool>(fd_); }

 private:
  UniqueFd fd_;
};

// File names inside the map folder.
inline constexpr const char* kSnapshotFile = "map";
inline constexpr const char* kNamesFile = "names";
inline constexpr const char* kImagesFile = "images";
inline constexpr const char* kLockFile = "lock";

}  // namespace devmap
