// The queries against the machine's own devices, through the device map
// and the stand-in system commands.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "devicemap/devicemap.h"
#include "foundation/ShellCommand.h"
#include "foundation/ShellPaths.h"
#include "foundation/VolumeQueries.h"
#include "framework/text.h"
#include "support/scoped_env.h"
#include "system/locations.h"
#include "system/mbs_kit.h"
#include "system/volumes.h"

namespace {

namespace g = gBrambletideGlobals1;

// The stand-in commands live in the bundle's Resources folder.
class RealDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    sys::SetResourcesFolder(GLM_RESOURCES_DIR);
    // The shell's command -v prints nothing for a command it cannot find, so empty output means
    // there is nothing to test against. A skip here also keeps the test body from running.
    if (g::Local_RunCommand("command -v ioreg").empty()) GTEST_SKIP() << "no stand-in commands";
  }
  void TearDown() override { sys::SetResourcesFolder(""); }
};

// The root is accepted without asking, as it stays mounted while the system runs.
bool StillMounted(const std::string& path) {
  return path == "/" || sys::IsMountPoint(path);
}

// The kernel's list of mounts as one text, so that two readings can be compared with ==.
std::string MountTable() {
  std::ifstream in("/proc/self/mountinfo");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Plain copies of what was read about one volume, so the checks can run after the loop without
// touching a volume that may be gone by then.
struct VolumeFacts {
  std::string path, escaped, expectedEscaped, found;
  bool hasFound = false;
};

TEST_F(RealDevices, VolumeRootsBecomeTheirMountPoints) {
  // Other tests attach and mount images meanwhile: the facts count only when
  // the mount table stayed the same while they were read.
  std::vector<VolumeFacts> facts;
  bool steady = false;
  // At most 50 attempts with 200 ms before each one but the first, which is up to 9.8 seconds of
  // pauses.
  for (int attempt = 0; attempt < 50 && !steady; ++attempt) {
    if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Facts from an attempt in which the table changed are thrown away.
    facts.clear();
    // Read before the first volume is asked about, so a change at any point in the loop below
    // shows up in the comparison after it.
    const std::string before = MountTable();
    for (int i = 0; i < sys::VolumeCount(); ++i) {
      const auto volume = sys::Volume(i);
      if (!volume || sys::DarwinVolumeNameMBS(volume).empty()) continue;
      VolumeFacts f;
      f.path = volume->Path();
      f.escaped = g::FS_FolderItemToEscapedUnixPath(volume);
      // A round trip: the device name taken from the volume has to lead back to the same volume.
      const auto found = g::FS_FindVolume(sys::DarwinVolumeNameMBS(volume));
      // Asked after the queries, so a volume that was unmounted during them is left out.
      if (!StillMounted(f.path)) continue;
      // A volume root is a folder, so a slash follows the closing quote. For the root "/" this
      // gives $'/'/ in full.
      f.expectedEscaped = g::Str_EscapeChars(f.path) + "/";
      f.hasFound = static_cast<bool>(found);
      if (found) f.found = found->Path();
      facts.push_back(f);
    }
    steady = MountTable() == before;
  }
  ASSERT_TRUE(steady) << "the mount table kept changing";
  for (const auto& f : facts) {
    EXPECT_EQ(f.escaped, f.expectedEscaped) << f.path;
    ASSERT_TRUE(f.hasFound) << f.path;
    EXPECT_EQ(f.found, f.path);
  }
  // Comes last because the loop above checks nothing when no volume was found, and the test should
  // then count as skipped, not passed.
  if (facts.empty()) GTEST_SKIP() << "no mounted volume on a mapped device";
}

TEST_F(RealDevices, VolumeFormatsFollowTheFileSystems) {
  const devmap::Map map = devmap::CurrentMap();
  if (map.media.empty()) GTEST_SKIP() << "no mapped devices";
  for (const auto& media : map.media) {
    const std::string format = g::FS_GetVolumeFormat(media.bsdName);
    // Stays empty for media that are not leaves and for other file systems such as ext4, which
    // have no format name here.
    std::string expected;
    if (media.leaf && media.fsType == "vfat") expected = "msdos";
    if (media.leaf && media.fsType == "ntfs") expected = "ntfs";
    if (media.leaf && (media.fsType == "hfsplus" || media.fsType == "hfs")) expected = "applehfs";
    EXPECT_EQ(format, expected) << media.bsdName << " " << media.fsType;
  }
}

// Disk images attached through the stand-in hdid, in a private device map.
TEST_F(RealDevices, AttachedImagesGiveTheirFormats) {
  // mkdtemp writes the final name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char pattern[] = "/tmp/glm-images-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  ::mkdir((dir + "/run").c_str(), 0700);
  // Lives until the end of the test, so the hdid commands and FS_GetVolumeFormat below work with
  // the same private map.
  const testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", (dir + "/run").c_str());

  struct Case {
    const char* file;
    const char* make;
    const char* format;
  } cases[] = {
      {"fat.img", "mkfs.vfat -F 16 -n CARD", "msdos"},
      {"ext.img", "mkfs.ext4 -q -F", ""},
  };
  for (const auto& c : cases) {
    const std::string image = dir + "/" + c.file;
    // The && makes the result 0 only if both the file and its file system were made. ASSERT stops
    // the test otherwise, since an image without a file system would prove nothing.
    ASSERT_EQ(
        system(("truncate -s 20M " + image + " && " + c.make + " " + image + " >/dev/null 2>&1")
                   .c_str()),
        0)
        << c.make;
    const std::string attached = g::Local_RunCommand("hdid -nomount " + g::Str_EscapeChars(image));
    // "<device folder>diskN\t<content>\t": the name after the last "/".
    const std::string first = fw::NthField(fw::NthField(attached, "\r", 1), "\t", 1);
    // For "<device folder>disk5" this leaves disk5. Without a slash rfind gives npos, and adding 1
    // wraps to 0, so the whole field is taken.
    const std::string name = first.substr(first.rfind('/') + 1);
    // Checked before the name goes into the queries and the detach command below.
    ASSERT_TRUE(devmap::IsBsdName(name)) << attached;
    EXPECT_EQ(g::FS_GetVolumeFormat(name), c.format) << c.file << " as " << name;
    g::Local_RunCommand("hdid -detach " + name);
  }
  // A well-formed name with no device behind it gives the same empty answer as a file system
  // without a format name.
  EXPECT_EQ(g::FS_GetVolumeFormat("disk77s1"), "");  // not attached
  std::filesystem::remove_all(dir);
}

}  // namespace
