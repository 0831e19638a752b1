#pragma once
// Files placed in raw disk images for scans, and what a scan window found
// of them.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "scan/DriveRetroveWindow.h"
#include "support/test_files.h"

namespace scantest {

// A file of a kind the scanner knows, and where a test put it.
struct Placed {
  std::string type, ext, bytes;
  std::uint64_t offset = 0;
};

// Writes a raw image of `size` bytes holding `files` at their offsets.
inline void WriteRawImage(const std::filesystem::path& path, std::uint64_t size,
                          const std::vector<Placed>& files) {
  std::string bytes(size, '\0');
  for (const auto& f : files) bytes.replace(f.offset, f.bytes.size(), f.bytes);
  testfiles::WriteFile(path, bytes);
}

// Found or placed files as (start, type).
using StartsAndTypes = std::set<std::pair<double, std::string>>;

inline StartsAndTypes Found(const DriveRetroveWindow& w) {
  StartsAndTypes s;
  for (std::size_t i = 0; i < w.array_start.size(); ++i)
    s.insert({w.array_start[i], w.array_type[i]});
  return s;
}

inline StartsAndTypes Expected(const std::vector<Placed>& files) {
  StartsAndTypes s;
  for (const auto& f : files) s.insert({static_cast<double>(f.offset), f.type});
  return s;
}

}  // namespace scantest
