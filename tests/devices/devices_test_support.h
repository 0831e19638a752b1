#pragma once
// Fixture devices, private device folders and drive-table resets for the
// device discovery tests.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../devicemap/test_support.h"
#include "devices/gDriveBuildDriveListClass.h"

namespace devtest {

using devmaptest::ScopedEnv;
using devmaptest::TempDir;

// A private device folder (XDG_RUNTIME_DIR), the stand-in commands first on
// the shells' PATH, and optionally a fixture file of fake disks. The drive
// table and the module state start fresh.
class DeviceEnvironment {
 public:
  // `fixtureLines` empty: the machine's real devices.
  explicit DeviceEnvironment(const std::vector<std::string>& fixtureLines = {});
  ~DeviceEnvironment();
  const std::string& dir() const { return dir_.path(); }
  // Rewrites the fixture file.
  void SetFixture(const std::vector<std::string>& lines);

 private:
  TempDir dir_;
  ScopedEnv xdg_;
  ScopedEnv fixture_;
};

// Clears gDrives and the module's counters and flags.
void ResetDriveState();

// Runs `bash -c text` (stdout and stderr); the exit status in *status.
std::string Bash(const std::string& text, int* status = nullptr);

// Sparse images: an MBR disk with `parts` partitions of `mib` MiB each
// (type 0x83), the first one FAT32 when `fat32` (needs mib >= 34); a bare
// FAT16 volume; a bare ext4 volume; an Apple partition map with one
// Apple_HFS partition.
bool MakeMbrImage(const std::string& path, int parts, int mib, bool fat32 = false);
bool MakeBareFat16(const std::string& path, int mib = 20);
bool MakeBareExt4(const std::string& path, int mib = 16);
using devmaptest::MakeApmHfs;

// Runs one build on the thread and waits for its Complete.
struct BuildEvents {
  int starts = 0, completes = 0, quantity = -1;
  std::vector<int> devices;
};
bool RunBuild(gDriveBuildDriveListClass& builder, BuildEvents* events = nullptr,
              int timeoutMs = 60000);
// A builder with the main window's options (allowcd, no size bounds).
std::shared_ptr<gDriveBuildDriveListClass> MainWindowBuilder();

// The value of `key` on the record `name` ("<none>" when there is no record).
std::string Key(const std::string& name, const std::string& key);
// The names in gDrives, in order.
std::vector<std::string> Names();

// The BSD names hdid prints for an attached image (first the whole disk).
std::vector<std::string> AttachedNames(const std::string& hdidOutput);

}  // namespace devtest
