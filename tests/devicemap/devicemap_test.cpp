// The device map itself: names, the folder, opening sources through the
// map, stable names, concurrent attachers, and the mount table's escapes.

#include "devicemap/devicemap.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "devicemap/device_monitor.h"
#include "devicemap/mounts.h"
#include "devicemap/open_source.h"
#include "support/staged_bundle.h"
#include "test_support.h"

using namespace devmaptest;

// Validity and the whole-disk name are checked as a pair, so a name that is refused must also give
// an empty whole name. The refused cases fix the syntax: digits are required, "disk01" fails on
// its leading zero, one slice suffix is the limit, and the raw form "rdisk1" is no name, which is
// why the tests below add or strip the "r" themselves.
TEST(DeviceNames, BsdNameSyntax) {
  struct Case {
    const char* name;
    bool valid;
    const char* whole;
  } cases[] = {
      {"disk0", true, "disk0"},   {"disk12", true, "disk12"},
      {"disk1s1", true, "disk1"}, {"disk10s10", true, "disk10"},
      {"disk", false, ""},        {"disk01", false, ""},
      {"disk1s", false, ""},      {"disk1s0x", false, ""},
      {"rdisk1", false, ""},      {"disk1s1s2", false, ""},
      {"disk1;ls", false, ""},    {"../disk1", false, ""},
      {"Disk1", false, ""},       {"", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(devmap::IsBsdName(c.name), c.valid) << c.name;
    EXPECT_EQ(devmap::WholeDiskName(c.name), c.whole) << c.name;
  }
}

TEST(DeviceFolder, PrivateFolderWithPlainPathAndMapFilesBeside) {
  CommandEnvironment env;
  std::string folder = devmap::DeviceFolder();
  ASSERT_EQ(folder, env.folder());
  EXPECT_EQ(devmap::MapFolder() + "dev/", folder);
  struct stat st {};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The mask 077 covers the group and other bits, so zero means that nobody but the owner has
  // access.
  EXPECT_EQ(st.st_mode & 077, 0u);
  EXPECT_EQ(st.st_uid, ::getuid());
  devmap::RefreshDeviceFolder();
  // Only device entries in the folder.
  std::string out;
  // With -A the listing includes dot files, so a hidden temporary file left among the entries
  // would fail the name check too.
  ASSERT_TRUE(RunProgram({"ls", "-A", folder}, &out));
  std::string name;
  for (char c : out) {
    if (c != '\n') {
      name += c;
      continue;
    }
    // Finding "rdisk" at position 0 is a prefix test. The raw entry "rdisk1s1" is therefore
    // checked as "disk1s1".
    std::string bsd = name.rfind("rdisk", 0) == 0 ? name.substr(1) : name;
    EXPECT_TRUE(devmap::IsBsdName(bsd)) << name;
    name.clear();
  }
}

TEST(DeviceFolder, FallbacksWhenTheRuntimeFolderIsUnusable) {
  TempDir dir;
  std::string blank = dir.path() + "/with blank";
  ASSERT_EQ(::mkdir(blank.c_str(), 0700), 0);
  std::string open = dir.path() + "/open";
  ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
  // The cast lets the braced list deduce one element type, since a plain nullptr beside const
  // char* would not compile. The other two values are a path with a blank in it and a folder with
  // mode 0755, which others can read.
  for (const char* xdg : {static_cast<const char*>(nullptr), blank.c_str(), open.c_str()}) {
    ScopedEnv env("XDG_RUNTIME_DIR", xdg);
    std::string folder = devmap::DeviceFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.find(dir.path()), std::string::npos) << folder;
    EXPECT_EQ(folder.find("//"), std::string::npos);
    // The folder goes unquoted into command lines such as "ls <folder>disk*", so it may hold no
    // character that the shell treats specially. The cast keeps isalnum defined for negative char
    // values.
    for (char c : folder)
      EXPECT_TRUE(isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '_' ||
                  c == '-')
          << folder;
    struct stat st {};
    ASSERT_EQ(::lstat(devmap::MapFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(st.st_uid, ::getuid());
  }
}

// The mount table writes special characters as a backslash and three octal digits: \040 is 32, a
// blank; \011 is 9, a tab; \134 is 92, the backslash itself. The source field is decoded in the
// same way as the mount point.
TEST(MountTable, EscapesAreDecoded) {
  std::string text =
      "36 35 8:17 / /media/ann/MY\\040CARD\\011x rw,nosuid,nodev - vfat /dev/sdb1 rw\n"
      "37 35 0:5 / /back\\134slash rw - tmpfs tmp\\040fs rw\n";
  auto m = devmap::ParseMountInfo(text);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].mountPoint, "/media/ann/MY CARD\tx");
  EXPECT_EQ(m[0].fsType, "vfat");
  EXPECT_EQ(m[0].source, "/dev/sdb1");
  EXPECT_EQ(m[1].mountPoint, "/back\\slash");
  EXPECT_EQ(m[1].source, "tmp fs");
  // The result points into m, so m has to outlive it. A mount matches whole path components:
  // "x/DCIM" lies inside the mount ending in "x", while "xy" merely shares its prefix and belongs
  // to no mount in this table.
  EXPECT_EQ(devmap::MountOf(m, "/media/ann/MY CARD\tx/DCIM"), &m[0]);
  EXPECT_EQ(devmap::MountOf(m, "/media/ann/MY CARD\txy"), nullptr);
}

namespace {

// Attaches without options and gives the names with the whole disk first and its slice after it. A
// failure is recorded with EXPECT, because ASSERT cannot return from a function with a result, and
// yields an empty list, so callers check the size or use at().
std::vector<std::string> Attach(const std::string& path) {
  std::string error;
  auto names = devmap::AttachImage(path, {}, &error);
  EXPECT_TRUE(names) << error;
  return names ? *names : std::vector<std::string>{};
}

// Uses pread, which leaves the descriptor's own position alone. A short read shortens the result
// and an error gives an empty string, so a comparison with the expected bytes then fails.
std::string ReadRange(int fd, std::uint64_t offset, size_t len) {
  std::string buf(len, '\0');
  ssize_t n = ::pread(fd, buf.data(), len, static_cast<off_t>(offset));
  buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return buf;
}

}  // namespace

TEST(OpenSource, ImageSlicesOpenAsRangesOfTheBackingFile) {
  CommandEnvironment env;
  std::string img = env.base() + "/card.img";
  ASSERT_TRUE(MakeMbrFat32(img));
  auto names = Attach(img);
  ASSERT_EQ(names.size(), 2u);
  std::string folder = devmap::DeviceFolder();

  std::string error;
  auto slice = devmap::OpenSource(folder + "r" + names[1], &error);
  ASSERT_TRUE(slice) << error;
  EXPECT_FALSE(slice->isBlockDevice);
  EXPECT_EQ(slice->offset, 1048576u);
  // The slice starts at sector 2048 (2048 * 512 = 1048576) and runs to the end of the 40 MiB
  // image, which leaves 41943040 - 1048576 = 40894464 bytes.
  EXPECT_EQ(slice->length, (40u << 20) - 1048576u);
  int raw = ::open(img.c_str(), O_RDONLY);
  ASSERT_GE(raw, 0);
  // The descriptor covers the whole backing file, so a reader has to add the slice's offset
  // itself; reading from 0 would give the partition table's sector.
  std::string boot = ReadRange(slice->fd.get(), slice->offset, 512);
  EXPECT_EQ(boot, ReadRange(raw, 1048576, 512));
  // A FAT32 boot sector carries its type label at byte 82, which shows that the offset lands on
  // the file system and not just on equal bytes.
  EXPECT_EQ(boot.substr(82, 5), "FAT32");
  ::close(raw);

  auto whole = devmap::OpenSource(folder + "r" + names[0], &error);
  ASSERT_TRUE(whole) << error;
  EXPECT_EQ(whole->offset, 0u);
  EXPECT_EQ(whole->length, 40u << 20);

  // The slice entry is no link to the whole file.
  struct stat st {};
  ASSERT_EQ(::lstat((folder + "r" + names[1]).c_str(), &st), 0);
  EXPECT_FALSE(S_ISLNK(st.st_mode));
  EXPECT_EQ(st.st_size, 0);

  EXPECT_FALSE(devmap::OpenSource(folder + "rdisk77", &error));
  EXPECT_NE(error.find("disk77"), std::string::npos);

  // A file put in the image's place is not read as the image.
  ASSERT_EQ(::rename(img.c_str(), (img + ".old").c_str()), 0);
  // The new file has the same path, size and layout, so those alone must not be enough for it to
  // pass as the attached image.
  ASSERT_TRUE(MakeMbrFat32(img));
  EXPECT_FALSE(devmap::OpenSource(folder + "r" + names[1], &error));
  // Nor is a FIFO with no writer: opening it does not wait for one.
  ASSERT_EQ(::unlink(img.c_str()), 0);
  ASSERT_EQ(::mkfifo(img.c_str(), 0600), 0);
  EXPECT_FALSE(devmap::OpenSource(folder + "r" + names[1], &error));
  // The image's own path is given here instead of a map entry, so the check on the file type has
  // to hold for plain paths as well.
  EXPECT_FALSE(devmap::OpenSource(img, &error));
  EXPECT_NE(error.find("not a file or block device"), std::string::npos) << error;
}

TEST(OpenSource, RootRefusesAMapOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  CommandEnvironment env;
  std::string img = env.base() + "/card.img";
  ASSERT_TRUE(MakeMbrFat32(img));
  auto names = Attach(img);
  ASSERT_EQ(names.size(), 2u);
  std::string path = devmap::DeviceFolder() + "r" + names[1];
  std::string error;
  {
    // The variable is set for this block only. The same path opens again after it, which shows
    // that the refusal came from the invoking user's id and not from the map.
    ScopedEnv sudo("SUDO_UID", "54321");
    EXPECT_FALSE(devmap::OpenSource(path, &error));
    EXPECT_NE(error.find("invoking user"), std::string::npos) << error;
  }
  ASSERT_TRUE(devmap::OpenSource(path, &error)) << error;
  ASSERT_EQ(::chmod(devmap::MapFolder().c_str(), 0777), 0);
  EXPECT_FALSE(devmap::OpenSource(path, &error));
  EXPECT_NE(error.find("writable by others"), std::string::npos) << error;
  ::chmod(devmap::MapFolder().c_str(), 0700);
}

TEST(NameAssignment, StableAcrossRunsAndNeverReused) {
  CommandEnvironment env;
  std::string a = env.base() + "/a.img", b = env.base() + "/b.img";
  ASSERT_TRUE(MakeBareFat16(a));
  ASSERT_TRUE(MakeBareFat16(b));
  std::string na = Attach(a).at(0);
  std::string error;
  ASSERT_TRUE(devmap::DetachImage(na, &error)) << error;
  // The name of a stays reserved after the detach, so b has to get another one although a is no
  // longer attached.
  std::string nb = Attach(b).at(0);
  EXPECT_NE(nb, na);
  // A new run: the snapshot is gone, the assignments stay.
  ASSERT_EQ(::unlink((devmap::MapFolder() + "map").c_str()), 0);
  EXPECT_EQ(Attach(a).at(0), na);
  // b was never detached, so it must still be found under its name after the snapshot file was
  // removed.
  EXPECT_EQ(devmap::CurrentMap().Find(nb)->backingFile, b);
}

TEST(NameAssignment, ConcurrentAttachersGiveOneName) {
  CommandEnvironment env;
  std::string img = env.base() + "/same.img";
  ASSERT_TRUE(MakeBareFat16(img));
  std::string cmd;
  // Eight separate processes are started in the background, so the name assignment has to hold
  // between processes, not just between threads. The count below decides the test: two names for
  // the same file would give 2.
  for (int i = 0; i < 8; ++i) cmd += "hdid -nomount " + EscapeChars(img) + " & ";
  cmd += "wait";
  ASSERT_EQ(Shell(cmd).status, 0);
  int images = 0;
  for (const devmap::Media& m : devmap::CurrentMap().media)
    if (m.image && m.backingFile == img) ++images;
  EXPECT_EQ(images, 1);
}

TEST(DeviceMonitor, ReportsALoopDeviceComingAndGoing) {
  if (::geteuid() != 0 || ::access("/dev/loop-control", W_OK) != 0)
    GTEST_SKIP() << "needs root and loop devices";
  CommandEnvironment env;
  // The monitor has to exist before the attach, or the event would pass before anyone listens.
  devmap::DeviceMonitor monitor;
  if (monitor.fd() < 0) GTEST_SKIP() << "no device events here";
  std::string img = env.base() + "/watched.img";
  ASSERT_TRUE(MakeBareFat16(img));
  std::string error;
  auto names = devmap::AttachImage(img, {.viaLoop = true}, &error);
  ASSERT_TRUE(names) << error;
  pollfd p{monitor.fd(), POLLIN, 0};
  if (::poll(&p, 1, 3000) != 1) {
    // The loop device would outlive the test, so it is detached before the skip returns.
    devmap::DetachImage(names->at(0), &error);
    // Containers with their own network namespace get no kernel events.
    GTEST_SKIP() << "no device events are delivered here";
  }
  // The attach events are read out here, since any left pending would satisfy the poll after the
  // detach.
  EXPECT_TRUE(monitor.Drain());
  ASSERT_TRUE(devmap::DetachImage(names->at(0), &error)) << error;
  EXPECT_EQ(::poll(&p, 1, 3000), 1);
  EXPECT_TRUE(monitor.Drain());
  EXPECT_FALSE(devmap::CurrentMap().Find(names->at(0)));
}

// The tools run as root through sudo on a map the user made: an image is
// read with the user's rights, so a map entry cannot reach a file the user
// could not read.
TEST(OpenSource, RootReadsImagesWithTheInvokingUsersRights) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  // The same id is written as text in the setpriv arguments and in SUDO_UID and SUDO_GID below, so
  // all of them have to change together.
  const uid_t user = 65534;
  TempDir dir;
  std::string runtime;
  ASSERT_TRUE(HandToUser(dir, user, &runtime));
  std::string img = dir.path() + "/user.img";
  ASSERT_TRUE(MakeMbrFat32(img));
  ASSERT_EQ(::chown(img.c_str(), user, user), 0);
  std::string out;
  // The stand-in command, staged where the user can reach it.
  const sudotest::StagedBundle bundle({}, GLM_RESOURCES_DIR);
  ASSERT_TRUE(bundle.ok()) << bundle.error();
  // The attach runs entirely as the user, with root's supplementary groups dropped, and makes the
  // map in the user's runtime folder.
  ASSERT_TRUE(RunProgram(
      {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "env",
       "XDG_RUNTIME_DIR=" + runtime, (bundle.Resources() / "bin/hdid").string(), "-nomount", img},
      &out))
      << out;
  // The second line names the slice: "<folder>diskNs1\t...".
  size_t line2 = out.find('\n');
  ASSERT_NE(line2, std::string::npos) << out;
  // Takes the text between the first newline and the next tab: with the newline at 20 and the tab
  // at 40, that is the 19 characters from 21 to 39.
  std::string sliceNode = out.substr(line2 + 1, out.find('\t', line2) - line2 - 1);
  size_t cut = sliceNode.rfind('/');
  // Puts the "r" after the last slash, so "<folder>disk1s1" becomes "<folder>rdisk1s1".
  std::string slice = sliceNode.substr(0, cut + 1) + "r" + sliceNode.substr(cut + 1);
  ASSERT_NE(slice.find("s1"), std::string::npos) << out;

  ScopedEnv sudo("SUDO_UID", "65534");
  ScopedEnv sudoGid("SUDO_GID", "65534");
  std::string error;
  auto src = devmap::OpenSource(slice, &error);
  ASSERT_TRUE(src) << error;
  EXPECT_EQ(src->offset, 1048576u);
  // Opening with the user's rights must not leave the process with them; the same is checked after
  // the refused open below.
  EXPECT_EQ(::geteuid(), 0u);

  // Now only root can read the image. The process is root, so a refusal can only come from using
  // the user's rights.
  ASSERT_EQ(::chown(img.c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(img.c_str(), 0600), 0);
  EXPECT_FALSE(devmap::OpenSource(slice, &error));
  EXPECT_NE(error.find("denied"), std::string::npos) << error;
  EXPECT_EQ(::geteuid(), 0u);
}

// A tool handed a raw node opens the device the map names, and refuses
// when another device now sits at that node.
TEST(OpenSource, BlockDevicesAreCheckedAgainstTheMap) {
  if (::geteuid() != 0 || ::access("/dev/loop-control", W_OK) != 0)
    GTEST_SKIP() << "needs root and loop devices";
  CommandEnvironment env;
  std::string a = env.base() + "/a.img", b = env.base() + "/b.img";
  ASSERT_TRUE(MakeBareFat16(a));
  ASSERT_TRUE(MakeBareExt4(b));
  std::string error;
  auto na = devmap::AttachImage(a, {.viaLoop = true}, &error);
  ASSERT_TRUE(na) << error;
  std::string raw = devmap::DeviceFolder() + "r" + na->at(0);
  auto src = devmap::OpenSource(raw, &error);
  ASSERT_TRUE(src) << error;
  EXPECT_TRUE(src->isBlockDevice);
  EXPECT_EQ(src->length, 20u << 20);
  // Lets go of the loop device before the detach, as the kernel keeps a device that is still open.
  src.reset();

  // Keep the map as it was, swap the device under it, put the old map back.
  std::string snapshot = devmap::MapFolder() + "map";
  // The detach below changes the map, so the snapshot is copied first and renamed back over the
  // new one after b is attached.
  ASSERT_TRUE(RunProgram({"cp", snapshot, snapshot + ".kept"}));
  ASSERT_TRUE(devmap::DetachImage(na->at(0), &error)) << error;
  auto nb = devmap::AttachImage(b, {.viaLoop = true}, &error);
  ASSERT_TRUE(nb) << error;
  ASSERT_EQ(::rename((snapshot + ".kept").c_str(), snapshot.c_str()), 0);
  EXPECT_FALSE(devmap::OpenSource(raw, &error));
  EXPECT_TRUE(devmap::DetachImage(nb->at(0), &error)) << error;
}
