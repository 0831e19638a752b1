// The main window's device cycle over fixture devices: the poller asks for
// a build, the builder fills gDrives and the window refills its menus; the
// chosen devices stay chosen when another disk comes in front of them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "devicemap/devicemap.h"
#include "devices/gDriveFunctions.h"
#include "foundation/SharedGlobals.h"
#include "foundation/ShellCommand.h"
#include "foundation/VolumeQueries.h"
#include "foundation/gDialogWindow.h"
#include "foundation/gTypeValueArray.h"
#include "framework/filedialogs.h"
#include "framework/popupmenu.h"
#include "framework/progressbar.h"
#include "framework/pushbutton.h"
#include "framework/statictext.h"
#include "framework/thread.h"
#include "fw_test_support.h"
#include "mainwindow/Window1.h"
#include "support/dialog_answerer.h"
#include "system/locations.h"

namespace fs = std::filesystem;
namespace G = gBrambletideGlobals1;
namespace D = gDriveFunctions;

namespace {

bool Sh(const std::string& command) {
  return std::system(("bash -c '" + command + "' >/dev/null 2>&1").c_str()) == 0;
}

// An MBR disk image with one FAT32 partition of 40 MiB.
bool MakeCardImage(const fs::path& path) {
  const std::string p = path.string();
  return Sh("truncate -s 44M " + p) && Sh("echo start=2048,size=81920,type=c | sfdisk -q " + p) &&
         Sh("mkfs.vfat -F 32 -n CARD --offset 2048 " + p + " 40960");
}

bool KernelReadsFat() {
  std::ifstream in("/proc/filesystems");
  std::string line;
  while (std::getline(in, line))
    if (line == "\tvfat" || line == "nodev\tvfat") return true;
  return false;
}

// The drive table, for failure messages.
std::string Dump() {
  std::string s;
  for (auto& r : D::gDrives->myarray) {
    s += r->name + ":";
    for (const char* k : {"Mounted", "DisplayName", "Whole", "Size", "Content"})
      s += std::string(" ") + k + "=" + r->GetProperty(k);
    s += " format=" + G::FS_GetVolumeFormat(r->name) + "\n";
  }
  return s;
}

class DeviceCycle : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("glm_mainwindow_cycle_" + std::to_string(getpid()));
    fs::create_directories(dir);
    // A private session folder keeps this test's device map apart from others.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    ::setenv("GLM_DEVMAP_FIXTURE", (dir / "fixture.txt").c_str(), 1);
    for (int n = 1; n <= 3; ++n)
      ASSERT_TRUE(MakeCardImage(dir / ("card" + std::to_string(n) + ".img")));
    WriteFixture({2});
    sys::SetResourcesFolder(GLM_RESOURCES_DIR);
    G::Global_SetSeparators();
    G::CommandRunnerHook = nullptr;
    G::KnownDeviceHook = nullptr;
    G::gDoQuit = false;
    G::gCDBuild = false;
    G::gApplication_IsFront = true;
    D::gDrives = std::make_shared<gTypeValueArray>();
    D::gDriveOldDeviceCount = 0;
    D::gDriveOldDriveCount = 0;
  }
  void TearDown() override {
    for (const auto& m : devmap::CurrentMap().media)
      if (m.whole && m.image) devmap::DetachImage(m.bsdName, nullptr);
    G::gDoQuit = true;
    fwtest::ResetFramework();
    G::gDoQuit = false;
    G::gApplication_IsFront = false;
    D::gDrives.reset();
    ::unsetenv("GLM_DEVMAP_FIXTURE");
    fs::remove_all(dir);
  }
  // Disks 1 to 3, each on its own image.
  void WriteFixture(std::vector<int> disks) {
    std::ofstream out(dir / "fixture.txt");
    for (int n : disks)
      out << "disk " << n << " card" << n << ".img model=\"Card " << n << "\" removable\n";
  }
  // Forces a check and waits for the refill that follows it.
  bool Rebuild(Window1& w, std::size_t wholeDisks) {
    w._FileRescan_Action();
    return fwtest::RunUntil(
        [&] {
          return w.drive1.size() == wholeDisks && w.progress->Maximum() == 100 &&
                 w.Thread1->State() == fw::Thread::NotRunning;
        },
        60000);
  }
  fs::path dir;
};

TEST_F(DeviceCycle, MenusFollowTheDevicesAndKeepTheChosenOnes) {
  auto w = fw::Instance<Window1>();
  ASSERT_TRUE(Rebuild(*w, 1));
  // Fixture disks are never mounted (the volume list is the machine's own).
  EXPECT_TRUE(w->drive0.empty()) << Dump();
  EXPECT_EQ(w->drive1, std::vector<std::string>({"disk2"}));
  EXPECT_EQ(w->drive2, std::vector<std::string>({"", "disk2", "disk2s1"}));
  ASSERT_EQ(w->PopupMenu1[1]->ListCount(), 1);
  EXPECT_NE(w->PopupMenu1[1]->List(0).find(" /dev/disk2  (Not Mounted)"), std::string::npos)
      << w->PopupMenu1[1]->List(0);
  EXPECT_TRUE(w->PopupMenu1[0]->Enabled());

  // Disks 1 and 3 come (after disk 2, as the table only appends); disk 3 is
  // chosen; then disk 1 goes from before it.
  WriteFixture({1, 2, 3});
  ASSERT_TRUE(Rebuild(*w, 3));
  ASSERT_EQ(w->drive1, std::vector<std::string>({"disk2", "disk1", "disk3"}));
  w->PopupMenu1[1]->ListIndex(2);
  const auto at = std::find(w->drive2.begin(), w->drive2.end(), "disk3s1");
  ASSERT_NE(at, w->drive2.end());
  w->PopupMenu1[2]->ListIndex(static_cast<int>(at - w->drive2.begin()));
  WriteFixture({2, 3});
  ASSERT_TRUE(Rebuild(*w, 2));
  EXPECT_EQ(w->PopupMenu1[1]->ListIndex(), 1);
  EXPECT_EQ(w->drive1[w->PopupMenu1[1]->ListIndex()], "disk3");
  const int chosen = w->PopupMenu1[2]->ListIndex();
  ASSERT_GE(chosen, 0);
  EXPECT_EQ(w->drive2[chosen], "disk3s1");
}

TEST_F(DeviceCycle, AttachedImageIsListedWithinOnePoll) {
  auto w = fw::Instance<Window1>();
  ASSERT_TRUE(Rebuild(*w, 1));
  const fs::path image = dir / "my card.img";
  ASSERT_TRUE(MakeCardImage(dir / "card9.img"));
  fs::rename(dir / "card9.img", image);
  fw::DialogHook = [&](const fw::DialogRequest&) { return std::optional<fs::path>(image); };
  // Where this system cannot mount the card's FAT volume, a notice says so.
  std::string notice;
  testsupport::DialogAnswerer watcher(
      [&](gDialogWindow& d) {
        notice = d.StaticText1->Text();
        d.PushButton3_1->Push();
      },
      10);
  w->_FileAttachDiskImage_Action();
  watcher.Stop();
  fw::DialogHook = nullptr;
  if (KernelReadsFat()) {
    EXPECT_EQ(notice, "");
  } else {
    EXPECT_NE(notice.find("\"my card.img\" is attached, but its volume could not be mounted"),
              std::string::npos)
        << notice;
    EXPECT_NE(notice.find("This system cannot read FAT volumes."), std::string::npos) << notice;
    EXPECT_EQ(notice.find("hdid"), std::string::npos) << notice;
  }
  EXPECT_EQ(D::gDriveOldDriveCount, 0);
  // One period of the poller, and the build and fill after it.
  ASSERT_TRUE(fwtest::RunUntil(
      [&] {
        return w->drive1.size() == 2 && w->progress->Maximum() == 100 &&
               w->Thread1->State() == fw::Thread::NotRunning;
      },
      3000 + 20000));
  const std::string disk = w->drive1[1];
  EXPECT_NE(w->PopupMenu1[1]->List(1).find("Disk Image"), std::string::npos)
      << w->PopupMenu1[1]->List(1);
  EXPECT_NE(std::find(w->drive2.begin(), w->drive2.end(), disk + "s1"), w->drive2.end());
  if (KernelReadsFat() && ::geteuid() == 0) {
    // Mounted, its volume is offered for Undelete.
    EXPECT_NE(std::find(w->drive0.begin(), w->drive0.end(), disk + "s1"), w->drive0.end());
  }
  std::string error;
  EXPECT_TRUE(devmap::UnmountImageVolumes(disk, &error)) << error;
}

}  // namespace
