#pragma once
// Scratch folders of the sudo runs of the scanner and block-map tool: disk
// images and the tools installed root-owned in the tool folder.

#include <filesystem>
#include <string>
#include <vector>

namespace sudotest {

namespace fs = std::filesystem;

// A 2 MiB image (larger than the smallest one the device map attaches)
// with the files at 4 KiB, 12 KiB, 20 KiB, ...
void WriteDiskImage(const fs::path& image, const std::vector<std::string>& files);

// <work>/fat.img: a 16 MiB FAT volume with `kept` as K1 and K2 and `gone`
// stored between them and then deleted; false when a tool failed.
bool MakeFatWithOneDeleted(const fs::path& work, const std::string& kept, const std::string& gone);

// <work>/disk.img holding the real fixtures (WriteDiskImage), and
// <work>/fat.img (MakeFatWithOneDeleted) with the JPEG fixture padded to
// 20000 bytes kept twice and the GIF fixture, padded to `goneSize` bytes
// when given, deleted between them; false when a tool failed.
bool WriteFixtureImages(const fs::path& work, std::size_t goneSize = 0);

// Fills `folder` with links to the entries of the bundle's `resources`
// folder, its helper applications left out.
void LinkResources(const fs::path& folder, const fs::path& resources);

// A short silent wave file (for the end sound).
std::string SilentWave();

// The tool folder below <work>/home.
fs::path ToolFolder(const fs::path& work);

// Makes run/, out/, artwork/ and a Resources/ of links to `resources` in
// <work>, gives <work> to `user` (run/ and <work> private), and installs the
// scanner, the block-map tool, the kinds and the settings from `resources`
// root-owned into the tool folder; false when a step failed.
bool StageRootOwnedTools(const fs::path& work, const std::string& user, const fs::path& resources);

}  // namespace sudotest
