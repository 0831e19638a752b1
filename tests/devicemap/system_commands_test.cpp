// The stand-in system commands read through the application's own command
// lines and parsing rules: attached images, neighbouring names in fixture
// mode, loop devices as root, and names that are no device.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "command_parsers.h"
#include "devicemap/devicemap.h"
#include "devicemap/mount_table.h"
#include "test_support.h"

using namespace devmaptest;

namespace {

bool Has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// The names hdid printed: "<folder>diskN\t<content>\t" per line.
std::vector<std::string> AttachedNames(const std::string& out, const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string& line : Fields(out, "\r")) {
    if (line.rfind(folder, 0) != 0) continue;
    std::string n = line.substr(folder.size());
    names.push_back(n.substr(0, n.find_first_of(" \t")));
  }
  return names;
}

// How many volumes hdid reported mounted: lines with a mount point after
// the device and the content.
int MountedByHdid(const std::string& out, const std::string& folder) {
  int n = 0;
  for (const std::string& line : Fields(out, "\r")) {
    if (line.rfind(folder, 0) != 0) continue;
    const std::vector<std::string> cols = Fields(line, "\t");
    if (cols.size() >= 3 && !cols[2].empty() && cols[2][0] == '/') ++n;
  }
  return n;
}

bool KernelReads(const std::string& fsType) {
  std::ifstream in("/proc/filesystems");
  std::string line;
  while (std::getline(in, line))
    if (line.size() >= fsType.size() &&
        line.compare(line.size() - fsType.size(), fsType.size(), fsType) == 0 &&
        (line.size() == fsType.size() || line[line.size() - fsType.size() - 1] == '\t'))
      return true;
  return false;
}

}  // namespace

// An attached image's FAT volume: mounted read-only where this system reads
// FAT, else attached with a line that says why its volume is not mounted.
TEST(SystemCommands, HdidMountsAFatVolumeReadOnlyOrSaysWhyNot) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root (or a desktop session)";
  CommandEnvironment env;
  const std::string bare = env.base() + "/bare.img";
  ASSERT_TRUE(MakeBareFat16(bare));
  const std::string folder = devmap::DeviceFolder();
  ShellResult a = Shell("hdid -nomount " + EscapeChars(bare));
  ASSERT_EQ(a.status, 0) << a.out;
  const std::vector<std::string> names = AttachedNames(a.out, folder);
  ASSERT_EQ(names.size(), 1u) << a.out;
  if (KernelReads("vfat")) {
    EXPECT_EQ(MountedByHdid(a.out, folder), 1) << a.out;
    const devmap::Map map = devmap::CurrentMap(nullptr);
    bool readOnly = false;
    for (const auto& l : devmap::MountTable(map))
      if (l.bsdName == names[0]) readOnly = Has(l.flags, "read-only") && l.type == "msdos";
    EXPECT_TRUE(readOnly);
  } else {
    EXPECT_EQ(MountedByHdid(a.out, folder), 0) << a.out;
    EXPECT_NE(a.out.find("hdid: " + folder + names[0] +
                         ": volume not mounted - this system cannot read FAT volumes"),
              std::string::npos)
        << a.out;
  }
  ShellResult d = Shell("hdid -detach " + names[0]);
  EXPECT_EQ(d.status, 0) << d.out;
}

// The mounting itself, on a file system this kernel reads: the volume of an
// attached image is mounted read-only through a loop device over its bytes,
// the mount table names it by its BSD name, the loop device is no extra disk,
// and the detach unmounts it.
TEST(SystemCommands, AnImageVolumeMountsReadOnlyAndUnmountsOnDetach) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  if (!KernelReads("ext4")) GTEST_SKIP() << "no ext4 in this kernel";
  if (::access("/dev/loop-control", W_OK) != 0) GTEST_SKIP() << "no loop devices";
  CommandEnvironment env;
  const std::string img = env.base() + "/ext.img";
  ASSERT_TRUE(MakeBareExt4(img));
  std::string error;
  auto names = devmap::AttachImage(img, {}, &error);
  ASSERT_TRUE(names) << error;
  ASSERT_EQ(names->size(), 1u);
  const std::vector<std::string> before = DeviceListing(env.folder());
  const auto mounts = devmap::MountImageVolumes(*names, {"ext4"});
  ASSERT_EQ(mounts.size(), 1u);
  const std::string point = mounts[0].mountPoint;
  ASSERT_FALSE(point.empty()) << mounts[0].reason;
  EXPECT_EQ(point.rfind("/media/root/", 0), 0u) << point;
  // Read-only: nothing can be written to the image through it.
  EXPECT_LT(::open((point + "/new").c_str(), O_CREAT | O_WRONLY, 0644), 0);
  EXPECT_EQ(errno, EROFS);
  const devmap::Map map = devmap::CurrentMap(nullptr);
  const devmap::MountLine* line = nullptr;
  const auto table = devmap::MountTable(map);
  for (const auto& l : table)
    if (l.mountPoint == point) line = &l;
  ASSERT_TRUE(line);
  EXPECT_EQ(line->bsdName, (*names)[0]);
  EXPECT_TRUE(Has(line->flags, "read-only"));
  EXPECT_EQ(DeviceListing(env.folder()), before);  // the loop device is no disk of its own
  EXPECT_TRUE(devmap::IsPathOnDevice(point, (*names)[0]));
  // Mounted already: a second attach reports the same place.
  const auto again = devmap::MountImageVolumes(*names, {"ext4"});
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].mountPoint, point);
  ShellResult d = Shell("hdid -detach " + (*names)[0]);
  EXPECT_EQ(d.status, 0) << d.out;
  for (const auto& l : devmap::MountTable(devmap::CurrentMap(nullptr)))
    EXPECT_NE(l.mountPoint, point);
  EXPECT_FALSE(std::filesystem::exists(point));
}

// Two images attached through hdid: an MBR disk with a FAT32 partition and a
// bare FAT16 volume.
TEST(SystemCommands, AttachedImagesReadThroughTheCommandLines) {
  CommandEnvironment env;
  std::string mbr = env.base() + "/card image.img";
  std::string bare = env.base() + "/bare.img";
  ASSERT_TRUE(MakeMbrFat32(mbr));
  ASSERT_TRUE(MakeBareFat16(bare));
  std::string folder = devmap::DeviceFolder();
  ASSERT_EQ(folder, env.folder());

  int rawBefore = RawDeviceCount(folder);
  int mountsBefore = MountLineCount();
  ShellResult a = Shell("hdid -nomount " + EscapeChars(mbr));
  ASSERT_EQ(a.status, 0) << a.out;
  ShellResult b = Shell("hdid -nomount " + EscapeChars(bare));
  ASSERT_EQ(b.status, 0) << b.out;
  std::vector<std::string> an = AttachedNames(a.out, folder);
  std::vector<std::string> bn = AttachedNames(b.out, folder);
  ASSERT_EQ(an.size(), 2u) << a.out;
  ASSERT_EQ(bn.size(), 1u) << b.out;
  const std::string disk = an[0], slice = an[1], fat16 = bn[0];
  EXPECT_EQ(slice, disk + "s1");
  EXPECT_EQ(devmap::WholeDiskName(slice), disk);

  // The poller sees three more raw nodes; the mount table gains the volumes
  // hdid could mount (none where this system cannot read FAT).
  EXPECT_EQ(RawDeviceCount(folder), rawBefore + 3);
  const int mounted = MountedByHdid(a.out, folder) + MountedByHdid(b.out, folder);
  EXPECT_EQ(MountLineCount(), mountsBefore + mounted);

  std::vector<std::string> listing = DeviceListing(folder);
  EXPECT_TRUE(Has(listing, disk));
  EXPECT_TRUE(Has(listing, slice));
  EXPECT_TRUE(Has(listing, fat16));
  for (const std::string& n : listing) {
    if (n.empty()) continue;  // the listing's last line end
    EXPECT_TRUE(devmap::IsBsdName(n)) << n;
  }

  std::map<std::string, Props> reg = RegistryRecords();
  ASSERT_TRUE(reg.count(disk) && reg.count(slice) && reg.count(fat16));
  EXPECT_EQ(reg[disk]["BSD Name"], disk);
  EXPECT_EQ(reg[disk]["Size"], std::to_string(40 << 20));
  EXPECT_EQ(reg[disk]["Preferred Block Size"], "512");
  EXPECT_EQ(reg[disk]["Whole"], "Yes");
  EXPECT_EQ(reg[disk]["Leaf"], "No");
  EXPECT_EQ(reg[disk]["Content"], "FDisk_partition_scheme");
  EXPECT_EQ(reg[slice]["Whole"], "No");
  EXPECT_EQ(reg[slice]["Leaf"], "Yes");
  EXPECT_EQ(reg[slice]["Size"], std::to_string((40 << 20) - 1048576));
  EXPECT_EQ(reg[slice]["Content"], "DOS_FAT_32");
  EXPECT_EQ(reg[slice]["Writable"], "Yes");
  EXPECT_EQ(reg[fat16]["Whole"], "Yes");
  EXPECT_EQ(reg[fat16]["Leaf"], "Yes");
  EXPECT_EQ(reg[fat16]["Size"], std::to_string(20 << 20));
  EXPECT_EQ(reg[fat16]["Content"], "DOS_FAT_16");
  for (const std::string& n : {disk, slice, fat16}) {
    EXPECT_EQ(reg[n]["IOMediaIcon"], "External.icns") << n;
    EXPECT_EQ(reg[n].count("UUID"), 0u) << n;
  }

  // Disk images are told by their media object's name.
  EXPECT_EQ(IORegName(disk), "Apple UDIF read-write Media");
  EXPECT_EQ(IORegName(fat16), "Apple UDIF read-write Media");
  EXPECT_EQ(IORegSerial("Apple UDIF read-write"), "");

  EXPECT_EQ(VolumeFormat(slice), "msdos");
  EXPECT_EQ(VolumeFormat(fat16), "msdos");
  EXPECT_EQ(VolumeFormat(disk), "");
  EXPECT_EQ(ContentHint(slice), "DOS_FAT_32");

  EXPECT_TRUE(Present(folder, slice));
  EXPECT_EQ(Shell("disktool -g " + slice).out.find("The volume encoding is 0"), std::string::npos);

  // The boot-disc sequence: "ls <folder>disk?" and a line of disktool -m.
  ShellResult q = Shell("ls " + folder + "disk?");
  int n = CountFields(q.out, folder);
  EXPECT_GE(n, 3);
  std::string line;
  for (int k = 0; k <= n; ++k) line += "disktool -m disk" + std::to_string(k) + ";";
  line += "mount";
  EXPECT_EQ(Shell(line).status, 0);
  EXPECT_EQ(RegistryRecords()[slice]["Size"], reg[slice]["Size"]);

  // Attaching the same image again gives the same names.
  EXPECT_EQ(AttachedNames(Shell("hdid -nomount " + EscapeChars(mbr)).out, folder), an);

  // Detaching removes it from the next listing and the presence check.
  ShellResult d = Shell("hdid -detach " + disk);
  EXPECT_EQ(d.status, 0) << d.out;
  listing = DeviceListing(folder);
  EXPECT_FALSE(Has(listing, disk));
  EXPECT_FALSE(Has(listing, slice));
  EXPECT_TRUE(Has(listing, fat16));
  EXPECT_FALSE(Present(folder, slice));
  EXPECT_EQ(RawDeviceCount(folder), rawBefore + 1);
  EXPECT_EQ(RegistryRecords().count(slice), 0u);
  EXPECT_EQ(VolumeFormat(slice), "");

  // A name that was given is not handed to another image while the map lives.
  std::string other = env.base() + "/other.img";
  ASSERT_TRUE(MakeBareFat16(other));
  std::vector<std::string> on =
      AttachedNames(Shell("hdid -nomount " + EscapeChars(other)).out, folder);
  ASSERT_EQ(on.size(), 1u);
  EXPECT_NE(on[0], disk);
  EXPECT_NE(on[0], fat16);
  // ...and the first image gets its own name back.
  EXPECT_EQ(AttachedNames(Shell("hdid -nomount " + EscapeChars(mbr)).out, folder), an);

  // An image whose file disappears is detached.
  ASSERT_EQ(::unlink(other.c_str()), 0);
  EXPECT_FALSE(Has(DeviceListing(folder), on[0]));
}

TEST(SystemCommands, HdidRefusesWhatIsNoImage) {
  CommandEnvironment env;
  std::string small = env.base() + "/small.img";
  { std::ofstream(small) << std::string(4096, '\0'); }
  std::string oneMiB = env.base() + "/one.img";
  { std::ofstream(oneMiB) << std::string(1 << 20, '\0'); }
  std::string gz = env.base() + "/packed.img";
  {
    std::ofstream out(gz);
    out << "\x1f\x8b\x08" << std::string(2 << 20, 'x');
  }
  std::string udif = env.base() + "/trailer.img";
  {
    std::ofstream out(udif);
    out << std::string((2 << 20) - 512, '\0') << "koly" << std::string(508, '\0');
  }
  struct Case {
    std::string arg;
    const char* why;
  } cases[] = {
      {EscapeChars(env.base()), "folder"},
      {"/dev/null", "device"},
      {EscapeChars(small), "under 1 MiB"},
      {EscapeChars(oneMiB), "1 MiB: the drive list would never show it"},
      {EscapeChars(gz), "compressed"},
      {EscapeChars(udif), "compressed"},
      {EscapeChars(env.base() + "/missing.img"), "missing"},
      {"", "no argument"},
  };
  int before = RawDeviceCount(devmap::DeviceFolder());
  for (const Case& c : cases) {
    ShellResult r = Shell("hdid -nomount " + c.arg + " 2>&1 >/dev/null");
    EXPECT_NE(r.status, 0) << c.why;
    EXPECT_FALSE(r.out.empty()) << c.why << ": an error on stderr";
  }
  EXPECT_EQ(RawDeviceCount(devmap::DeviceFolder()), before);
  EXPECT_NE(Shell("hdid -detach disk0s99").status, 0);

  // A read-write image keeps plain sectors before its trailer: attached.
  std::string rw = env.base() + "/readwrite.img";
  ASSERT_TRUE(MakeMbrFat32(rw));
  {
    std::ofstream out(rw, std::ios::app | std::ios::binary);
    out << "koly" << std::string(508, '\0');
  }
  ShellResult r = Shell("hdid -nomount " + EscapeChars(rw));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("DOS_FAT_32"), std::string::npos) << r.out;
}

namespace {

// Fixture: disk1 (GPT, ten slices: s1 typed HFS, s10 FAT16), disk10 (bare
// FAT16, removable, 4096-byte blocks, mounted), disk3 (an optical disc),
// disk4 (a bare HFS+ volume on an external drive), disk5 (an Apple
// partition map with an HFS+ partition).
class FixtureCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeGptTen(env_.base() + "/one.img"));
    ASSERT_TRUE(MakeBareFat16(env_.base() + "/ten.img"));
    { std::ofstream(env_.base() + "/cd.img") << std::string(3 << 20, '\0'); }
    ASSERT_TRUE(MakeBareHfsPlus(env_.base() + "/hfs.img"));
    ASSERT_TRUE(MakeApmHfs(env_.base() + "/apm.img"));
    ASSERT_EQ(::mkdir((env_.base() + "/Vol Ten").c_str(), 0755), 0);
    std::ofstream f(env_.base() + "/fixture");
    f << "disk 1 one.img model=\"Fixture Drive One\" serial=SER-ONE\n"
      << "disk 10 ten.img model=\"Acme Card Reader\" serial=SER-TEN removable blocksize=4096\n"
      << "disk 3 cd.img model=\"Disc Drive\" optical\n"
      << "disk 4 hfs.img model=\"Old Mac Drive\" usb\n"
      << "disk 5 apm.img model=\"Mapped Mac Drive\"\n"
      << "mount disk10 \"Vol Ten\" msdos\n";
    f.close();
    fixture_ =
        std::make_unique<ScopedEnv>("GLM_DEVMAP_FIXTURE", (env_.base() + "/fixture").c_str());
    folder_ = devmap::DeviceFolder();
  }
  CommandEnvironment env_;
  std::unique_ptr<ScopedEnv> fixture_;
  std::string folder_;
};

}  // namespace

TEST_F(FixtureCommands, NeighbouringNamesNeverMix) {
  std::vector<std::string> listing = DeviceListing(folder_);
  for (const char* n : {"disk1", "disk1s1", "disk1s2", "disk1s10", "disk10", "disk3"})
    EXPECT_TRUE(Has(listing, n)) << n;
  EXPECT_EQ(RawDeviceCount(folder_), 1 + 17);  // 17 media, one field more

  std::map<std::string, Props> reg = RegistryRecords();
  EXPECT_EQ(reg["disk1"]["Leaf"], "No");
  EXPECT_EQ(reg["disk1"]["Content"], "GUID_partition_scheme");
  EXPECT_EQ(reg["disk1"]["IOMediaIcon"], "Internal.icns");
  EXPECT_EQ(reg["disk1s1"]["Content"], "48465300-0000-11AA-AA11-00306543ECAC");
  EXPECT_EQ(reg["disk1s1"]["Size"], "2097152");
  EXPECT_EQ(reg["disk1s10"]["Content"], "Microsoft Basic Data");
  EXPECT_EQ(reg["disk1s10"]["Size"], std::to_string(40960 * 512));
  EXPECT_EQ(reg["disk10"]["Leaf"], "Yes");
  EXPECT_EQ(reg["disk10"]["Whole"], "Yes");
  EXPECT_EQ(reg["disk10"]["Content"], "DOS_FAT_16");
  EXPECT_EQ(reg["disk10"]["Preferred Block Size"], "4096");
  EXPECT_EQ(reg["disk10"]["IOMediaIcon"], "Removable.icns");
  EXPECT_EQ(reg["disk10"]["Removable"], "Yes");
  EXPECT_EQ(reg["disk3"]["IOMediaIcon"], "CD.icns");
  for (auto& [name, props] : reg) {
    if (name.empty()) continue;
    EXPECT_EQ(props["BSD Name"], name);
    bool hfs = name == "disk4" || name == "disk5s2";
    EXPECT_EQ(props.count("UUID"), hfs ? 1u : 0u) << name << ": only HFS has one";
  }

  struct Case {
    const char* device;
    const char* leaf;
    const char* hint;
    const char* format;
  } cases[] = {
      {"disk1", "No", "GUID_partition_scheme", ""},
      {"disk1s1", "Yes", "48465300-0000-11AA-AA11-00306543ECAC", "applehfs"},
      {"disk1s2", "Yes", "Linux", ""},
      {"disk1s10", "Yes", "Microsoft Basic Data", "msdos"},
      {"disk10", "Yes", "DOS_FAT_16", "msdos"},
      {"disk3", "Yes", "", ""},
      {"disk4", "Yes", "Apple_HFS", "applehfs"},
      {"disk5", "No", "Apple_partition_scheme", ""},
      {"disk5s1", "Yes", "Apple_partition_map", ""},
      {"disk5s2", "Yes", "Apple_HFS", "applehfs"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(LeafLine(c.device).find(std::string("\"Leaf\" = ") + c.leaf), std::string::npos)
        << c.device << ": " << LeafLine(c.device);
    EXPECT_EQ(NthField(ContentHint(c.device), "\r", 1), c.hint) << c.device;
    EXPECT_EQ(VolumeFormat(c.device), c.format) << c.device;
  }

  EXPECT_EQ(reg["disk4"]["IOMediaIcon"], "External.icns");
  EXPECT_FALSE(reg["disk4"]["UUID"].empty());
  EXPECT_NE(Shell("disktool -g disk4").out.find("The volume encoding is 0"), std::string::npos);
  EXPECT_EQ(Shell("disktool -g disk10").out, "");
  EXPECT_NE(Shell(R"(diskutil info disk4|grep File\ System\:)").out.find("HFS+"),
            std::string::npos);

  EXPECT_EQ(IORegName("disk1"), "Fixture Drive One Media");
  EXPECT_EQ(IORegName("disk10"), "Acme Card Reader Media");
  EXPECT_EQ(IORegName("disk3"), "Disc Drive Media");
  EXPECT_EQ(IORegSerial("Fixture Drive One"), "SER-ONE");
  EXPECT_EQ(IORegSerial("Acme Card Reader"), "SER-TEN");
  EXPECT_EQ(IORegSerial("Disc Drive"), "");

  // The media-type query names the disks of that type, not their neighbours.
  struct Hit {
    const char* type;
    const char* names;
    const char* notNames;
  } hits[] = {
      {"Removable.icns", "\"disk10\"", "\"disk1s"},
      {"CD.icns", "\"disk3\"", "\"disk1"},
      {"DOS_FAT_16", "\"disk10\"", "\"disk3\""},
      {"Microsoft\\ Basic", "\"disk1s10\"", "\"disk1s9\""},
  };
  for (const Hit& h : hits) {
    std::string text = MediaTypeHits(h.type);
    EXPECT_NE(text.find(h.names), std::string::npos) << h.type << ": " << text;
    EXPECT_EQ(text.find(h.notNames), std::string::npos) << h.type << ": " << text;
  }
}

TEST_F(FixtureCommands, MountAndDfOfAMountedVolume) {
  std::string mountOut = Shell("mount").out;
  std::string mp = env_.base() + "/Vol Ten";
  EXPECT_NE(mountOut.find(folder_ + "disk10 on " + mp + " (msdos, local, nodev, nosuid)"),
            std::string::npos)
      << mountOut;
  EXPECT_EQ(MountPointFor(mountOut, folder_ + "disk10"), mp);
  // The not-mounted note of the device menu: no slice of disk1 is mounted.
  EXPECT_EQ(mountOut.find("disk1s"), std::string::npos);

  DfUsage u = VolumeUsage(mp);
  ASSERT_TRUE(u.ok);
  EXPECT_EQ(u.filesystem, folder_ + "disk10");
  EXPECT_NE(u.used, "0");
  EXPECT_NE(u.available, "0");
  ASSERT_FALSE(u.percentage.empty());
  EXPECT_EQ(u.percentage.back(), '%');
}

TEST_F(FixtureCommands, RegistryLayoutSuitsTheReaders) {
  std::string out = Shell("ioreg -c IOMedia -w 0").out;
  for (const char* args : {"-w 0 -c IOMedia", "-c IOMedia"})
    EXPECT_EQ(Shell(std::string("ioreg ") + args).out, out);
  std::vector<std::string> lines = Fields(out, "\r");
  int blocks = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    for (unsigned char c : l) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << l;
    if (!l.empty()) {
      EXPECT_NE(l.back(), ' ') << l;
    }
    if (l.find("| {") == std::string::npos) continue;
    ++blocks;
    ASSERT_GT(i, 0u);
    EXPECT_EQ(lines[i - 1].rfind("+-o ", 0), 0u);
    size_t props = 0, bsdAt = 0;
    size_t j = i + 1;
    for (; j < lines.size() && lines[j].find("| }") == std::string::npos; ++j) {
      ++props;
      if (lines[j].find("\"BSD Name\"") != std::string::npos) bsdAt = props;
      EXPECT_EQ(lines[j].find(" = "), lines[j].rfind(" = ")) << lines[j];
    }
    EXPECT_EQ(props, 19u);
    EXPECT_GE(bsdAt, 5u);
    EXPECT_LE(bsdAt, 14u);
  }
  EXPECT_EQ(blocks, 17);
}

TEST_F(FixtureCommands, NamesThatAreNoDeviceGiveNothing) {
  for (const char* name :
       {"disk99", "disk1s11", "disk2", "disk01", "sda1", "disk1;true", "../../map", "rdisk1x"}) {
    EXPECT_EQ(VolumeFormat(name), "") << name;
    EXPECT_EQ(IORegName(name), "") << name;
    ShellResult info = Shell(std::string("diskutil info ") + EscapeChars(name) + " 2>/dev/null");
    EXPECT_NE(info.status, 0) << name;
    EXPECT_EQ(info.out, "") << name;
    ShellResult g = Shell(std::string("disktool -g ") + EscapeChars(name) + " 2>/dev/null");
    EXPECT_EQ(g.out, "") << name;
    EXPECT_NE(g.status, 0) << name;
  }
  EXPECT_FALSE(Present(folder_, "disk99"));
  EXPECT_NE(Shell("hdid -detach disk1").status, 0) << "a fixture disk is no image";
}

// As root, where loop devices work: an MBR image and an ext4 volume attached
// through loop devices; the ext4 one mounted under a path with a blank.
TEST(SystemCommandsLoop, LoopAttachedImages) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  if (::access("/dev/loop-control", W_OK) != 0) GTEST_SKIP() << "no loop devices";
  CommandEnvironment env;
  std::string folder = devmap::DeviceFolder();
  std::string mbr = env.base() + "/loop card.img";
  std::string ext = env.base() + "/volume.img";
  ASSERT_TRUE(MakeMbrFat32(mbr));
  ASSERT_TRUE(MakeBareExt4(ext));
  ShellResult a = Shell("hdid -nomount -loop " + EscapeChars(mbr));
  if (a.status != 0 && a.out.find("loop") != std::string::npos) GTEST_SKIP() << a.out;
  ASSERT_EQ(a.status, 0) << a.out;
  std::vector<std::string> an = AttachedNames(a.out, folder);
  ASSERT_EQ(an.size(), 2u) << a.out;
  char target[256] = {};
  ASSERT_GT(::readlink((folder + an[0]).c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target).rfind("/dev/loop", 0), 0u) << target;

  std::map<std::string, Props> reg = RegistryRecords();
  EXPECT_EQ(reg[an[0]]["Content"], "FDisk_partition_scheme");
  EXPECT_EQ(reg[an[1]]["Content"], "DOS_FAT_32");
  EXPECT_EQ(VolumeFormat(an[1]), "msdos");
  EXPECT_EQ(IORegName(an[0]), "Apple UDIF read-write Media");

  ShellResult b = Shell("hdid -nomount -loop " + EscapeChars(ext));
  ASSERT_EQ(b.status, 0) << b.out;
  std::vector<std::string> bn = AttachedNames(b.out, folder);
  ASSERT_EQ(bn.size(), 1u);
  std::string mp = env.base() + "/Card Dir";
  ASSERT_EQ(::mkdir(mp.c_str(), 0755), 0);
  ASSERT_GT(::readlink((folder + bn[0]).c_str(), target, sizeof target - 1), 0);
  std::string node = target;
  int mountsBefore = MountLineCount();
  if (::mount(node.c_str(), mp.c_str(), "ext4", MS_NOSUID | MS_NODEV, nullptr) == 0) {
    EXPECT_EQ(MountLineCount(), mountsBefore + 1);
    std::string mountOut = Shell("mount").out;
    EXPECT_NE(mountOut.find(folder + bn[0] + " on " + mp + " (ext4, local, nodev, nosuid)"),
              std::string::npos)
        << mountOut;
    EXPECT_EQ(MountPointFor(mountOut, folder + bn[0]), mp);
    DfUsage u = VolumeUsage(mp);
    EXPECT_TRUE(u.ok);
    EXPECT_EQ(u.filesystem, folder + bn[0]);
    // The volume sits on its own disk, and through the loop device's
    // backing file on the disk holding that file (when it is mapped).
    std::vector<std::string> holders = devmap::HoldingDisks(mp + "/lost+found");
    EXPECT_TRUE(Has(holders, bn[0]));
    EXPECT_TRUE(devmap::IsPathOnDevice(mp, bn[0]));
    EXPECT_FALSE(devmap::IsPathOnDevice(mp, an[0]));
    std::vector<std::string> fileHolders = devmap::HoldingDisks(ext);
    for (const std::string& h : fileHolders) EXPECT_TRUE(Has(holders, h)) << h;
    ::umount(mp.c_str());
  } else {
    ADD_FAILURE() << "cannot mount the ext4 image: " << node;
  }
  EXPECT_EQ(Shell("hdid -detach " + an[0]).status, 0);
  EXPECT_EQ(Shell("hdid -detach " + bn[0]).status, 0);
  EXPECT_FALSE(Present(folder, an[0]));
  EXPECT_FALSE(Present(folder, bn[0]));
  std::string losetup;
  RunProgram({"losetup", "-a"}, &losetup);
  EXPECT_EQ(losetup.find(env.base()), std::string::npos) << losetup;
}

// A device-mapper volume over a loop-attached image counts as that image.
TEST(SystemCommandsLoop, DeviceMapperVolumeOverALoopDevice) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  if (!RunProgram({"timeout", "10", "dmsetup", "version"})) GTEST_SKIP() << "no device-mapper";
  CommandEnvironment env;
  std::string folder = devmap::DeviceFolder();
  std::string ext = env.base() + "/under.img";
  ASSERT_TRUE(MakeBareExt4(ext));
  ShellResult b = Shell("hdid -nomount -loop " + EscapeChars(ext));
  ASSERT_EQ(b.status, 0) << b.out;
  std::vector<std::string> bn = AttachedNames(b.out, folder);
  ASSERT_EQ(bn.size(), 1u);
  char target[256] = {};
  ASSERT_GT(::readlink((folder + bn[0]).c_str(), target, sizeof target - 1), 0);
  std::string node = target;
  std::string name = "glmtest" + std::to_string(::getpid());
  std::string table = "0 32768 linear " + node + " 0";
  // No udev here to wait for: dmsetup must not block on it.
  ASSERT_TRUE(
      RunProgram({"timeout", "30", "dmsetup", "create", name, "--noudevsync", "--table", table}));
  // The kernel's own node (devtmpfs) of the new mapped device.
  std::string dmnode;
  for (int i = 0; i < 64 && dmnode.empty(); ++i) {
    std::ifstream in("/sys/class/block/dm-" + std::to_string(i) + "/dm/name");
    std::string n;
    if (in >> n && n == name) dmnode = "/dev/dm-" + std::to_string(i);
  }
  std::string mp = env.base() + "/dm";
  ::mkdir(mp.c_str(), 0755);
  bool mounted = !dmnode.empty() && ::mount(dmnode.c_str(), mp.c_str(), "ext4", 0, nullptr) == 0;
  if (mounted) {
    std::vector<std::string> holders = devmap::HoldingDisks(mp);
    EXPECT_TRUE(Has(holders, bn[0]));
    EXPECT_TRUE(devmap::IsPathOnDevice(mp, bn[0]));
    EXPECT_GE(holders.size(), 2u) << "the mapped volume itself and the image under it";
    ::umount(mp.c_str());
  }
  RunProgram({"timeout", "30", "dmsetup", "remove", "--noudevsync", name});
  Shell("hdid -detach " + bn[0]);
  EXPECT_TRUE(mounted) << dmnode;
}

// Root acting for a user (sudo): the commands work in the user's map with
// the user's rights.
TEST(SystemCommandsSudo, RootForAUserActsWithTheUsersRights) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  const uid_t user = 65534;
  TempDir dir;
  std::string runtime;
  ASSERT_TRUE(HandToUser(dir, user, &runtime));
  std::string img = dir.path() + "/user.img", secret = dir.path() + "/root.img";
  ASSERT_TRUE(MakeBareFat16(img));
  ASSERT_TRUE(MakeBareFat16(secret));
  ASSERT_EQ(::chown(img.c_str(), user, user), 0);
  ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);

  CommandEnvironment env;  // the stand-ins on PATH
  ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.c_str());
  ScopedEnv sudo("SUDO_UID", "65534");
  ScopedEnv sudoGid("SUDO_GID", "65534");
  std::string folder = devmap::DeviceFolder();
  EXPECT_EQ(folder, runtime + "/Brambletide/dev/");
  EXPECT_EQ(::geteuid(), 0u);

  ShellResult a = Shell("hdid -nomount " + EscapeChars(img));
  ASSERT_EQ(a.status, 0) << a.out;
  std::vector<std::string> names = AttachedNames(a.out, folder);
  ASSERT_EQ(names.size(), 1u) << a.out;
  for (const std::string& p : {devmap::MapFolder(), devmap::MapFolder() + "map",
                               devmap::MapFolder() + "images", folder + names[0]}) {
    struct stat st {};
    ASSERT_EQ(::lstat(p.c_str(), &st), 0) << p;
    EXPECT_EQ(st.st_uid, user) << p;
  }
  ShellResult b = Shell("hdid -nomount " + EscapeChars(secret));
  EXPECT_NE(b.status, 0) << "a file the user cannot read is not attached for them";
  EXPECT_NE(b.out.find("denied"), std::string::npos) << b.out;
  EXPECT_EQ(IORegName(names[0]), "Apple UDIF read-write Media");
  EXPECT_EQ(Shell("hdid -detach " + names[0]).status, 0);
}

// An image already on a loop device (losetup -P) is mapped once, through
// that device, and detaching it leaves the loop device to its owner.
TEST(SystemCommandsLoop, ImageAlreadyOnALoopDeviceAppearsOnce) {
  if (::geteuid() != 0 || ::access("/dev/loop-control", W_OK) != 0)
    GTEST_SKIP() << "needs root and loop devices";
  CommandEnvironment env;
  std::string folder = devmap::DeviceFolder();
  std::string img = env.base() + "/external.img";
  ASSERT_TRUE(MakeMbrFat32(img));
  std::string loop;
  if (!RunProgram({"losetup", "-P", "-f", "--show", img}, &loop)) GTEST_SKIP() << loop;
  while (!loop.empty() && loop.back() == '\n') loop.pop_back();
  int mediaBefore = RawDeviceCount(folder);
  ShellResult a = Shell("hdid -nomount " + EscapeChars(img));
  ASSERT_EQ(a.status, 0) << a.out;
  std::vector<std::string> names = AttachedNames(a.out, folder);
  ASSERT_EQ(names.size(), 2u) << a.out;
  EXPECT_EQ(RawDeviceCount(folder), mediaBefore + 2);
  char target[256] = {};
  ASSERT_GT(::readlink((folder + names[0]).c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), loop);
  EXPECT_EQ(VolumeFormat(names[1]), "msdos");
  EXPECT_EQ(Shell("hdid -detach " + names[0]).status, 0);
  EXPECT_FALSE(Present(folder, names[0]));
  std::string status;
  EXPECT_TRUE(RunProgram({"losetup", loop}, &status)) << "still attached: " << status;
  RunProgram({"losetup", "-d", loop});
}

// A model text that holds what the readers treat as syntax or search for
// reaches them cleaned: printable, one " = " per line, no braces or bars,
// and no BSD name or key text that would draw a reader to the wrong object.
TEST(SystemCommands, DeviceTextsAreCleanedForTheReaders) {
  CommandEnvironment env;
  ASSERT_TRUE(MakeBareFat16(env.base() + "/a.img"));
  ASSERT_TRUE(MakeBareFat16(env.base() + "/b.img"));
  {
    std::ofstream f(env.base() + "/fixture");
    f << "disk 1 a.img model=\"Plain Disk\" serial=SER-A\n"
      << "disk 2 b.img model=\"Bad | {x} = Leaf \xff\xfe disk1 BSD Name\tdisk1s1 --\" "
      << "serial=\"S|2 = }\"\n";
  }
  ScopedEnv fixture("GLM_DEVMAP_FIXTURE", (env.base() + "/fixture").c_str());
  const std::string out = Shell("ioreg -c IOMedia -w 0").out;
  for (const std::string& l : Fields(out, "\r")) {
    for (unsigned char c : l) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << l;
    if (l.rfind("+-o ", 0) != 0) continue;
    EXPECT_EQ(l.find('{'), std::string::npos) << l;
    EXPECT_EQ(l.find(" = "), std::string::npos) << l;
    EXPECT_EQ(l.find("disk1"), std::string::npos) << l;
  }
  const std::string title = IORegName("disk2");
  ASSERT_FALSE(title.empty());
  for (const char* bad : {"|", "{", "}", " = ", "Leaf", "BSD Name", "disk1", "\t"})
    EXPECT_EQ(title.find(bad), std::string::npos) << bad << " in " << title;
  EXPECT_NE(title.back(), '-');

  std::map<std::string, Props> reg = RegistryRecords();
  EXPECT_EQ(reg["disk1"]["BSD Name"], "disk1");
  EXPECT_EQ(reg["disk2"]["BSD Name"], "disk2");
  EXPECT_EQ(reg["disk2"]["Size"], std::to_string(20 << 20));
  EXPECT_EQ(IORegName("disk1"), "Plain Disk Media");
  EXPECT_EQ(VolumeFormat("disk1"), "msdos");
  EXPECT_EQ(VolumeFormat("disk2"), "msdos");
  EXPECT_EQ(IORegSerial("Plain Disk"), "SER-A");
  // The serial of the cleaned title is found, and has no bar or brace.
  const std::string serial = IORegSerial(title.substr(0, title.size() - 6));
  EXPECT_EQ(serial.find_first_of("|{}"), std::string::npos) << serial;
  EXPECT_NE(serial, "SER-A");
}
