// A refresh that finds nothing changed does no work; every change that
// happens between two commands is still in the device folder by the second.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "devicemap/devicemap.h"
#include "test_support.h"

using namespace devmaptest;

namespace {

bool InFolder(const std::string& name) {
  struct stat st {};
  const std::string folder = devmap::DeviceFolder();
  return ::lstat((folder + name).c_str(), &st) == 0 &&
         ::lstat((folder + "r" + name).c_str(), &st) == 0;
}

std::string Fingerprint() {
  return devmap::MapFolder() + "fingerprint";
}

// Refreshes until the last full refresh is old enough to be trusted, so that
// the next refresh takes the cheap path when nothing changed.
void Settle() {
  devmap::RefreshDeviceFolder();
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  devmap::RefreshDeviceFolder();
  ASSERT_EQ(::access(Fingerprint().c_str(), F_OK), 0);
  devmap::RefreshDeviceFolder();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

// The attached image whose backing file is `path`: its whole disk's name.
std::string AttachedAs(const std::string& path) {
  for (const devmap::Media& m : devmap::CurrentMap().media)
    if (m.whole && m.image && m.backingFile == path) return m.bsdName;
  return "";
}

}  // namespace

// Fixture disks and images attached by other processes: each change is
// made after a settled refresh and checked after exactly one more.
TEST(RefreshWhenUnchanged, ChangesBetweenCommandsAreSeenByTheNext) {
  CommandEnvironment env;
  const std::string dir = env.base();
  ASSERT_TRUE(MakeBareFat16(dir + "/one.img"));
  ASSERT_EQ(Shell("truncate -s 4M " + dir + "/blank.img").status, 0);
  ASSERT_TRUE(MakeBareFat16(dir + "/extra.img"));
  ASSERT_TRUE(MakeMbrFat32(dir + "/other.img"));
  ASSERT_TRUE(MakeBareFat16(dir + "/attach.img"));
  WriteFile(dir + "/fixture.txt", "disk 1 one.img\ndisk 2 blank.img\n");
  WriteFile(dir + "/other.txt", "disk 7 other.img\n");
  ScopedEnv fixture("GLM_DEVMAP_FIXTURE", (dir + "/fixture.txt").c_str());

  devmap::RefreshDeviceFolder();
  ASSERT_TRUE(InFolder("disk1"));
  ASSERT_TRUE(InFolder("disk2"));
  ASSERT_FALSE(InFolder("disk2s1"));

  std::string attached;
  struct Step {
    const char* what;
    std::function<void()> change;
    std::function<void()> check;
    bool settle = true;  // false: right after a full refresh
  } steps[] = {
      {"an image attached by another process",
       [&] { ASSERT_EQ(Shell("hdid -nomount " + EscapeChars(dir + "/attach.img")).status, 0); },
       [&] {
         attached = AttachedAs(dir + "/attach.img");
         ASSERT_FALSE(attached.empty());
         EXPECT_TRUE(InFolder(attached));
       }},
      {"that image detached by another process",
       [&] { ASSERT_EQ(Shell("hdid -detach " + attached).status, 0); },
       [&] { EXPECT_FALSE(InFolder(attached)); }},
      {"a partition table written into a disk in place, just after a refresh",
       [&] {
         ASSERT_EQ(Shell("printf 'start=2048, size=4096, type=c\\n' | sfdisk -q " + dir +
                         "/blank.img >/dev/null 2>&1")
                       .status,
                   0);
       },
       [&] { EXPECT_TRUE(InFolder("disk2s1")); }, false},
      {"a disk added to the fixture",
       [&] {
         WriteFile(dir + "/fixture.txt", "disk 1 one.img\ndisk 2 blank.img\ndisk 3 extra.img\n");
       },
       [&] { EXPECT_TRUE(InFolder("disk3")); }},
      {"a fixture disk's image deleted",
       [&] { ASSERT_EQ(::unlink((dir + "/extra.img").c_str()), 0); },
       [&] { EXPECT_FALSE(InFolder("disk3")); }},
      {"that image made again",
       [&] {
         std::string error;
         devmap::CurrentMap(&error);
         EXPECT_NE(error.find("no image"), std::string::npos) << error;
         ASSERT_TRUE(MakeBareFat16(dir + "/extra.img"));
       },
       [&] { EXPECT_TRUE(InFolder("disk3")); }},
      {"an entry removed from the folder by hand",
       [&] { ASSERT_EQ(::unlink((devmap::DeviceFolder() + "rdisk1").c_str()), 0); },
       [&] { EXPECT_TRUE(InFolder("disk1")); }},
      {"another fixture over the same folder",
       [&] { ::setenv("GLM_DEVMAP_FIXTURE", (dir + "/other.txt").c_str(), 1); },
       [&] {
         EXPECT_FALSE(InFolder("disk1"));
         EXPECT_TRUE(InFolder("disk7"));
         EXPECT_TRUE(InFolder("disk7s1"));
       }},
  };
  for (Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.settle)
      Settle();
    else
      devmap::RefreshDeviceFolder();
    s.change();
    devmap::RefreshDeviceFolder();
    s.check();
  }
}

// Outside fixture mode: an attached image whose file goes, and one whose
// loop device is taken away behind the map's back.
TEST(RefreshWhenUnchanged, ImagesThatGoAwayLeaveAtOnce) {
  CommandEnvironment env;
  const std::string file = env.base() + "/file.img";
  ASSERT_TRUE(MakeBareFat16(file));
  ASSERT_EQ(Shell("hdid -nomount " + EscapeChars(file)).status, 0);
  const std::string name = AttachedAs(file);
  ASSERT_FALSE(name.empty());
  Settle();
  ASSERT_EQ(::unlink(file.c_str()), 0);
  devmap::RefreshDeviceFolder();
  EXPECT_FALSE(InFolder(name));

  if (::geteuid() != 0) GTEST_SKIP() << "loop devices need root";
  const std::string looped = env.base() + "/looped.img";
  ASSERT_TRUE(MakeBareFat16(looped));
  if (Shell("hdid -nomount -loop " + EscapeChars(looped)).status != 0)
    GTEST_SKIP() << "no loop devices here";
  std::string loopName;
  for (const devmap::Media& m : devmap::CurrentMap().media)
    if (m.whole && m.backingFile == looped) loopName = m.bsdName;
  const devmap::Media* m = devmap::CurrentMap().Find(loopName);
  ASSERT_NE(m, nullptr);
  ASSERT_FALSE(m->node.empty());
  const std::string node = m->node;
  Settle();
  ASSERT_EQ(Shell("losetup -d " + node).status, 0);
  // The kernel lets go of a loop device asynchronously.
  for (int i = 0; i < 1500 && InFolder(loopName); ++i) {
    devmap::RefreshDeviceFolder();
    if (InFolder(loopName)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(InFolder(loopName));
}
