/*
 * Brings the drive discovery code into a known state, makes disk images with the system's own
 * tools and runs builds to their end. DeviceEnvironment clears the command and device hooks both
 * when it is made and when it goes, so a test installs its own hooks after constructing it. The
 * image makers go through Bash and judge success by exit status alone. RunBuild fills the shared
 * table gDrives, which Key and Names then read; ResetDriveState replaces that table between builds
 * that must not merge.
 */
#include "devices_test_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "devicemap/devicemap.h"
#include "devices/gDriveFunctions.h"
#include "foundation/SharedGlobals.h"
#include "foundation/ShellCommand.h"
#include "foundation/VolumeQueries.h"
#include "framework/text.h"
#include "fw_test_support.h"
#include "system/locations.h"

namespace devtest {

namespace g = gBrambletideGlobals1;
namespace D = gDriveFunctions;

// Both variables are built from dir_.path(), which works because dir_ is declared first in the
// class and so is initialised first.
DeviceEnvironment::DeviceEnvironment(const std::vector<std::string>& fixtureLines)
    : xdg_("XDG_RUNTIME_DIR", dir_.path().c_str()),
      fixture_("GLM_DEVMAP_FIXTURE",
               fixtureLines.empty() ? nullptr : (dir_.path() + "/fixture.txt").c_str()) {
  if (!fixtureLines.empty()) SetFixture(fixtureLines);
  sys::SetResourcesFolder(GLM_RESOURCES_DIR);
  g::Global_SetSeparators();
  g::CommandRunnerHook = nullptr;
  g::KnownDeviceHook = nullptr;
  D::KnownDeviceHook = nullptr;
  ResetDriveState();
}

// The body runs before the members are destroyed, so the images are detached while XDG_RUNTIME_DIR
// still has the value set here and the folder still exists.
DeviceEnvironment::~DeviceEnvironment() {
  // Images attached in this folder go with it.
  for (const auto& m : devmap::CurrentMap().media) {
    // Detaching by the whole disk is enough, so slices are passed over, as are media that are not
    // images.
    if (m.whole && m.image) devmap::DetachImage(m.bsdName, nullptr);
  }
  ResetDriveState();
  g::CommandRunnerHook = nullptr;
  g::KnownDeviceHook = nullptr;
  D::KnownDeviceHook = nullptr;
  sys::SetResourcesFolder("");
}

void DeviceEnvironment::SetFixture(const std::vector<std::string>& lines) {
  std::ofstream out(dir_.path() + "/fixture.txt");
  for (const auto& l : lines) out << l << "\n";
}

void ResetDriveState() {
  // A new table replaces the old one, so a shared_ptr taken earlier still shows the old records.
  D::gDrives = std::make_shared<gTypeValueArray>();
  D::gDrivesListToCheck.clear();
  D::gDriveOldDeviceCount = 0;
  D::gDriveOldDriveCount = 0;
  D::gDriveBuildDriveListInProgress = false;
  g::gDoQuit = false;
}

// Reads to the end before waiting for the child; the other way round, a child with more output
// than the pipe holds would block for good. The parent's write end has to be closed first, or read
// would never report the end.
std::string Bash(const std::string& text, int* status) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execlp("bash", "bash", "-c", text.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int st = 0;
  ::waitpid(pid, &st, 0);
  // -1 means that the shell was ended by a signal; 127 is also the status when bash could not be
  // started.
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

namespace {

bool Ok(const std::string& cmd) {
  // Starts as a failure, because Bash returns without setting the status when it can't make a
  // pipe.
  int status = -1;
  Bash(cmd, &status);
  return status == 0;
}

// The path must not contain a single quote, which would end the quoting early.
std::string Q(const std::string& path) {
  return "'" + path + "'";
}

}  // namespace

bool MakeMbrImage(const std::string& path, int parts, int mib, bool fat32) {
  // 2048 sectors of 512 bytes make 1 MiB.
  const long sectors = static_cast<long>(mib) * 2048;
  // More than four partitions: a GPT disk instead of MBR.
  const bool gpt = parts > 4;
  const char* linux = gpt ? "0FC63DAF-8483-4772-8E79-3D69D8477DE4" : "83";
  std::ostringstream script;
  if (gpt) script << "label: gpt\n";
  // Only the first partition has a start; sfdisk places the others after it. Type "c" is an MBR
  // code, so on a GPT disk the first partition keeps the Linux type even when it holds FAT32.
  for (int i = 0; i < parts; ++i)
    script << (i == 0 ? "start=2048, " : "") << "size=" << sectors
           << ", type=" << (i == 0 && fat32 && !gpt ? "c" : linux) << "\n";
  const std::string table = script.str();
  // One MiB before the first partition and 2112 sectors after the last. Two partitions of 40 MiB
  // give 2048 + 2 * 81920 + 2112 = 168000 sectors.
  const long total = 2048 + parts * sectors + 2048 + 64;
  if (!Ok("truncate -s " + std::to_string(total * 512) + " " + Q(path))) return false;
  if (!Ok("sfdisk -q " + Q(path) + " >/dev/null 2>&1 <<'EOF'\n" + table + "EOF\n")) return false;
  // The offset counts sectors but the size counts blocks of 1 KiB, hence the halving: 40 MiB is
  // 81920 sectors or 40960 blocks.
  if (fat32)
    return Ok("mkfs.vfat -F 32 -n CARD --offset 2048 " + Q(path) + " " +
              std::to_string(sectors / 2) + " >/dev/null 2>&1");
  return true;
}

bool MakeBareFat16(const std::string& path, int mib) {
  return Ok("truncate -s " + std::to_string(mib) + "M " + Q(path) + " && mkfs.vfat -F 16 -n BARE " +
            Q(path) + " >/dev/null 2>&1");
}

// -F lets mkfs.ext4 go ahead on a plain file instead of a block device.
bool MakeBareExt4(const std::string& path, int mib) {
  return Ok("truncate -s " + std::to_string(mib) + "M " + Q(path) +
            " && mkfs.ext4 -q -F -L EXTVOL " + Q(path) + " >/dev/null 2>&1");
}

// Replaces the builder's handlers. Counts add up when the same events object is passed twice;
// false means that Complete did not come in time.
bool RunBuild(gDriveBuildDriveListClass& builder, BuildEvents* events, int timeoutMs) {
  BuildEvents local;
  BuildEvents& ev = events ? *events : local;
  bool done = false;
  builder.onStart = [&](gDriveBuildDriveListClass&) { ++ev.starts; };
  builder.onGotQuantity = [&](gDriveBuildDriveListClass&, std::int32_t n) { ev.quantity = n; };
  builder.onGotDevice = [&](gDriveBuildDriveListClass&, std::int32_t i) {
    ev.devices.push_back(i);
  };
  builder.onComplete = [&](gDriveBuildDriveListClass&) {
    ++ev.completes;
    done = true;
  };
  builder.Run();
  const bool ok = fwtest::RunUntil([&] { return done; }, timeoutMs);
  // The handlers refer to locals of this function, so they must be gone before it returns, after a
  // timeout too.
  builder.onStart = nullptr;
  builder.onGotQuantity = nullptr;
  builder.onGotDevice = nullptr;
  builder.onComplete = nullptr;
  return ok;
}

std::shared_ptr<gDriveBuildDriveListClass> MainWindowBuilder() {
  auto b = std::make_shared<gDriveBuildDriveListClass>();
  b->allowcd = true;
  return b;
}

std::string Key(const std::string& name, const std::string& key) {
  const auto r = D::gDrives ? D::gDrives->GetItem(name) : nullptr;
  return r ? r->GetProperty(key) : "<none>";
}

std::vector<std::string> Names() {
  std::vector<std::string> out;
  if (D::gDrives)
    for (const auto& r : D::gDrives->myarray) out.push_back(r->name);
  return out;
}

// Takes the part after the last slash of the first tab field: "/dev/disk1s1", a tab and
// "Apple_HFS" give disk1s1. Lines that yield no BSD name, such as error texts, are skipped.
std::vector<std::string> AttachedNames(const std::string& hdidOutput) {
  std::vector<std::string> out;
  for (const auto& line : fw::Split(fw::ReplaceAll(hdidOutput, "\r", "\n"), "\n")) {
    const std::string first = fw::NthField(line, "\t", 1);
    const size_t slash = first.rfind('/');
    const std::string name = fw::Trim(slash == std::string::npos ? first : first.substr(slash + 1));
    if (devmap::IsBsdName(name)) out.push_back(name);
  }
  return out;
}

}  // namespace devtest
