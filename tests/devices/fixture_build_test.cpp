// Builds over fixture devices of the device map (fake disks backed by image
// files in a temporary folder) and images attached through hdid.

#include <gtest/gtest.h>

#include "devicemap/devicemap.h"
#include "devices/DrivePictures.h"
#include "devices/gDriveBuildDriveListClass.h"
#include "devices/gDriveFunctions.h"
#include "devices_test_support.h"
#include "foundation/AppResources.h"
#include "foundation/ShellCommand.h"
#include "foundation/ShellPaths.h"
#include "framework/text.h"
#include "fw_test_support.h"

namespace {

namespace g = gBrambletideGlobals1;
namespace D = gDriveFunctions;
namespace R = AppResources;
using devtest::Key;
using devtest::Names;

// Builds the drive list from three fixture disks and compares each record with the device map,
// then repeats the build with an image attached and detached, and starts a second builder while
// the first is still working. SetUp writes the image files and then hands their names to
// SetFixture; the tests call Build, which runs a builder through before the table is read. Names
// are chosen so that disk1, disk10 and disk11 share a prefix, which shows up matching that ignores
// where a device number ends.
class FixtureBuild : public ::testing::Test {
 protected:
  // The environment starts with a lone comment line as its fixture, because its folder has to
  // exist before the images can be written into it.
  void SetUp() override {
    env = std::make_unique<devtest::DeviceEnvironment>(std::vector<std::string>{"# empty"});
    const std::string d = env->dir();
    ASSERT_TRUE(devtest::MakeMbrImage(d + "/alpha.img", 2, 4));
    ASSERT_TRUE(devtest::MakeApmHfs(d + "/beta.img", 8));
    ASSERT_TRUE(devtest::MakeBareFat16(d + "/card.img"));
    env->SetFixture({"disk 1 alpha.img model=\"Alpha Disk\" serial=A1",
                     "disk 10 beta.img model=\"Beta Disk\" serial=B10",
                     "disk 11 card.img model=\"Gamma Card\" serial=C11 removable"});
    // A machine without a device folder or the ioreg command skips the tests instead of failing
    // them. GoogleTest still runs TearDown after a skip in SetUp.
    if (D::Drive_DeviceFolder().empty()) GTEST_SKIP() << "no device folder";
    if (g::Local_RunCommand("command -v ioreg").empty()) GTEST_SKIP() << "no stand-in commands";
  }
  void TearDown() override {
    env.reset();
    fwtest::ResetFramework();
  }
  // A failed ASSERT_TRUE here returns from Build only; the calling test carries on with its own
  // expectations.
  void Build() {
    auto b = devtest::MainWindowBuilder();
    ASSERT_TRUE(devtest::RunBuild(*b));
  }
  // Gives the first device name found in hdid's output, or an empty string when there is none. The
  // path is escaped because it becomes part of a command line.
  std::string Attach(const std::string& file) {
    const auto names = devtest::AttachedNames(
        g::Local_RunCommand("hdid -nomount " + g::Str_EscapeChars(env->dir() + "/" + file)));
    return names.empty() ? "" : names[0];
  }
  std::unique_ptr<devtest::DeviceEnvironment> env;
};

TEST_F(FixtureBuild, OneRecordPerDeviceAndVolume) {
  // The names expected below stand in character order, not by number: a digit sorts before the
  // letter s, so disk10s2 comes ahead of disk1s1.
  Build();
  // The partition map entry of beta (31.5 KB) is below the size bounds.
  EXPECT_EQ(Names(), (std::vector<std::string>{"disk1", "disk10", "disk10s2", "disk11", "disk1s1",
                                               "disk1s2"}));
  const devmap::Map map = devmap::CurrentMap();
  for (const std::string& name : Names()) {
    const devmap::Media* m = map.Find(name);
    ASSERT_NE(m, nullptr) << name;
    EXPECT_EQ(Key(name, "BSD Name"), name);
    EXPECT_EQ(Key(name, "Size"), std::to_string(m->size)) << name;
    EXPECT_EQ(Key(name, "Preferred Block Size"), "512") << name;
    EXPECT_EQ(Key(name, "Whole"), m->whole ? "Yes" : "No") << name;
    EXPECT_EQ(Key(name, "Leaf"), m->leaf ? "Yes" : "No") << name;
    EXPECT_EQ(Key(name, "Content"), m->content) << name;
    EXPECT_EQ(Key(name, "Mounted"), "false") << name;
    EXPECT_EQ(Key(name, "IOMediaIcon"), m->icon) << name;
  }
  // 4 << 20 is 4194304 bytes, the 4 MiB given as the last argument to MakeMbrImage.
  EXPECT_EQ(Key("disk1s1", "Size"), std::to_string(4 << 20));
  EXPECT_EQ(Key("disk1", "Whole"), "Yes");
  EXPECT_EQ(Key("disk1", "Leaf"), "No");
  EXPECT_EQ(Key("disk11", "Leaf"), "Yes");  // a file system directly on the disk
  EXPECT_EQ(Key("disk10s2", "Content"), "Apple_HFS");

  // Titles and serials come from each record's own whole disk.
  for (const auto& [name, title, serial] :
       std::vector<std::tuple<std::string, std::string, std::string>>{
           {"disk1", "Alpha Disk", "A1"},
           {"disk1s2", "Alpha Disk", "A1"},
           {"disk10", "Beta Disk", "B10"},
           {"disk10s2", "Beta Disk", "B10"},
           {"disk11", "Gamma Card", "C11"}}) {
    EXPECT_EQ(Key(name, "Drive Title"), title) << name;
    EXPECT_EQ(Key(name, "Serial"), serial) << name;
  }
  EXPECT_EQ(Key("disk1", "IconImage"), DrivePictures::BuiltInBytes(R::InternalImage()));
  EXPECT_EQ(Key("disk1", "IconImageMask"), DrivePictures::BuiltInBytes(R::InternalMask()));
  EXPECT_EQ(Key("disk11", "IconImage"), DrivePictures::BuiltInBytes(R::RemovableImage()));
  // Only the two fixed disks are listed; disk11, which the fixture marks removable, is left out.
  EXPECT_EQ(D::gDrivesListToCheck, (std::vector<std::string>{"disk1", "disk10"}));

  // disk1 and disk10 stay apart in the helpers too.
  EXPECT_FALSE(D::gDrive_CheckForHFS("disk1"));
  // disk10 itself counts as HFS because of its slice disk10s2, whose content is Apple_HFS. disk1
  // must not pick that up through the shared prefix.
  EXPECT_TRUE(D::gDrive_CheckForHFS("disk10"));
  // The media name is the fixture's model with " Media" added; a disk that does not exist gives an
  // empty name.
  EXPECT_EQ(D::gDrive_IORegName("disk1"), "Alpha Disk Media");
  EXPECT_EQ(D::gDrive_IORegName("disk10"), "Beta Disk Media");
  EXPECT_EQ(D::gDrive_IORegName("disk12"), "");
  EXPECT_EQ(D::gDrive_IORegSerial("Alpha Disk"), "A1");
  EXPECT_EQ(D::gDrive_IORegSerial(""), "");
  EXPECT_FALSE(fw::Contains(D::Str_NoteDevice("disk1"), "Beta"));
}

TEST_F(FixtureBuild, AttachedImageMergesAndDetachedImagePrunes) {
  Build();
  // A marker no fixture supplies. It can only still be there after later builds if they update the
  // existing record rather than put a new one in its place.
  D::gDrives->GetItem("disk1")->SetProperty("Kept", "yes");
  ASSERT_TRUE(devtest::MakeMbrImage(env->dir() + "/image.img", 1, 40, true));
  const std::string disk = Attach("image.img");
  ASSERT_TRUE(devmap::IsBsdName(disk));
  // The disk's number is not known beforehand, so the slice's name is derived from what hdid
  // reported.
  const std::string slice = disk + "s1";
  Build();
  EXPECT_EQ(Key("disk1", "Kept"), "yes");  // merged, not replaced
  EXPECT_EQ(Key(disk, "Drive Title"), "Disk Image");
  EXPECT_EQ(Key(slice, "Drive Title"), "Disk Image");
  EXPECT_EQ(Key(disk, "IconImage"), DrivePictures::BuiltInBytes(R::iconmountedimage()));
  EXPECT_EQ(Key(disk, "IconImageMask"), DrivePictures::BuiltInBytes(R::iconmountedimagemask()));
  EXPECT_EQ(Key(slice, "Size"), std::to_string(40 << 20));
  EXPECT_EQ(Key(slice, "Content"), "DOS_FAT_32");
  EXPECT_EQ(Key(slice, "Mounted"), "false");
  // Counted while the image is attached, so both its disk and its slice are included. With the six
  // fixture records that makes 8, and 6 must be left after the detach.
  const auto before = Names().size();

  std::string error;
  ASSERT_TRUE(devmap::DetachImage(disk, &error)) << error;
  Build();
  EXPECT_EQ(Key(disk, "Size"), "<none>");
  EXPECT_EQ(Key(slice, "Size"), "<none>");
  EXPECT_EQ(Names().size(), before - 2);
  EXPECT_EQ(Key("disk1", "Kept"), "yes");
}

TEST_F(FixtureBuild, OneBuildAtATime) {
  auto first = devtest::MainWindowBuilder();
  auto second = devtest::MainWindowBuilder();
  int secondEvents = 0;
  second->onStart = [&](gDriveBuildDriveListClass&) { ++secondEvents; };
  second->onComplete = [&](gDriveBuildDriveListClass&) { ++secondEvents; };
  bool done = false, secondRan = false;
  // Starting the second builder from inside the first one's callback guarantees that a build is in
  // progress at that moment, which the flag confirms.
  first->onGotQuantity = [&](gDriveBuildDriveListClass&, std::int32_t) {
    EXPECT_TRUE(D::gDriveBuildDriveListInProgress);
    second->Run();
  };
  first->onComplete = [&](gDriveBuildDriveListClass&) { done = true; };
  first->Run();
  ASSERT_TRUE(fwtest::RunUntil([&] { return done; }, 60000));
  // The second thread must end by itself, without raising its start or completion event. Waiting
  // for it before reading secondEvents lets an event raised during its run be counted.
  secondRan = fwtest::RunUntil([&] { return second->State() == fw::Thread::NotRunning; });
  EXPECT_TRUE(secondRan);
  EXPECT_EQ(secondEvents, 0);
  EXPECT_FALSE(D::gDriveBuildDriveListInProgress);
}

}  // namespace
