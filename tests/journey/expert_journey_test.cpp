// Expert mode from the main window: a disk image attached to the device map
// is listed, scanned whole and then over the free space of a mounted volume;
// found files are listed by type, one is previewed through the preview
// helper, a selection is recovered into a dated folder, the results are
// saved and read back into a new scan window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include "devicemap/devicemap.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/checkbox.h"
#include "framework/date.h"
#include "framework/listbox.h"
#include "framework/popupmenu.h"
#include "framework/pushbutton.h"
#include "framework/statictext.h"
#include "framework/testing/fw_test_support.h"
#include "framework/thread.h"
#include "journey_support.h"
#include "mainwindow/Window1.h"
#include "mainwindow/gCanvasButton.h"
#include "scan/DriveRetroveFunctions.h"
#include "scan/DriveRetroveWindow.h"
#include "system/appleevent.h"
#include "system/locations.h"

using namespace journey;
namespace L = gBrambletideLanguageStrings;

namespace {

class ExpertJourney : public JourneyTest {
 protected:
  void SetUp() override {
    JourneyTest::SetUp();
    AsRoot();
  }
  // Type folder rows: type -> the count column.
  static std::map<std::string, std::string> TypeRows(fw::ListBox& list) {
    std::map<std::string, std::string> out;
    for (int r = 0; r < list.ListCount(); ++r)
      if (list.RowDepth(r) == 0) out[list.Cell(r, 0)] = list.Cell(r, 3);
    return out;
  }
  static int TypeRow(fw::ListBox& list, const std::string& type) {
    for (int r = 0; r < list.ListCount(); ++r)
      if (list.RowDepth(r) == 0 && list.Cell(r, 0) == type) return r;
    return -1;
  }
  // (extension, bytes) of every file below a folder.
  static std::multiset<std::pair<std::string, std::string>> Contents(const fs::path& folder) {
    std::multiset<std::pair<std::string, std::string>> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
      if (e.is_regular_file()) out.insert({e.path().extension().string(), ReadFile(e.path())});
    return out;
  }
  static std::multiset<std::pair<std::string, std::string>> Contents(
      const std::vector<Placed>& files) {
    std::multiset<std::pair<std::string, std::string>> out;
    for (const auto& f : files) out.insert({"." + f.ext, f.bytes});
    return out;
  }
  static std::string DatedName() {
    std::string want = "Retrove " + fw::Date().LongDate();
    std::replace(want.begin(), want.end(), '/', '_');
    std::replace(want.begin(), want.end(), ':', '_');
    return want;
  }
  // Selects the type folder rows of `types` (every one when empty), clicks
  // Recover and waits for the folder to be opened; returns it.
  fs::path RecoverEveryRow(DriveRetroveWindow& w, const std::set<std::string>& types = {}) {
    for (int r = 0; r < w.ListBox1->ListCount(); ++r)
      if (w.ListBox1->RowDepth(r) == 0 && (types.empty() || types.count(w.ListBox1->Cell(r, 0))))
        w.ListBox1->Selected(r, true);
    opened.clear();
    w.PushButton1_Action();
    if (!fwtest::RunUntil([&] { return !opened.empty(); }, 90000)) return {};
    return opened.back();
  }
};

TEST_F(ExpertJourney, WholeDiskScanPreviewRecoverySaveAndReopen) {
  const auto files = Spread();
  const std::string disk = Attach(RawImage("camera card.img", 2 << 20, files));
  ASSERT_FALSE(disk.empty());
  auto main = MainWindowListing(disk, 2);
  ASSERT_TRUE(main) << "the main window never listed " << disk << "\n" << DriveTable();
  ASSERT_TRUE(ChooseAndClick(*main, 2, disk));
  auto w = Newest<DriveRetroveWindow>();
  ASSERT_TRUE(w) << "no scan window";
  EXPECT_EQ(w->thedevice, disk);
  EXPECT_FALSE(w->CheckBox1->Value()) << "no free space on a raw disk";

  // Start; at the end the offer to save is taken.
  saveAs = root / "saved results.dat";
  answer = [](const std::string& m) { return m == L::kText_RetroveSaveResults(); };
  w->PushButton3_Action();
  ASSERT_TRUE(WaitScanEnd(*w)) << Log();
  EXPECT_EQ(dialogs,
            (std::vector<std::string>{L::kCaption_Completed(), L::kText_RetroveSaveResults()}));
  EXPECT_EQ(Found(*w), Expected(files)) << Log();
  EXPECT_EQ(w->StaticText1->Text(), "Number of files found: " + std::to_string(files.size()));
  std::map<std::string, std::string> byType;
  for (const auto& f : files) byType[f.type] = "1";
  EXPECT_EQ(TypeRows(*w->ListBox1), byType);
  ASSERT_TRUE(fwtest::RunUntil(
      [&] { return w->SaveThread->State() == fw::Thread::NotRunning && fs::exists(saveAs); },
      30000));

  // Preview: the PNG's file row, alone.
  const int png = TypeRow(*w->ListBox1, "PNG");
  ASSERT_GE(png, 0);
  w->ListBox1->Expanded(png, true);
  ASSERT_EQ(w->ListBox1->RowDepth(png + 1), 1);
  w->ListBox1->ListIndex(png + 1);
  const fs::path preview = fs::path(sys::LocationPath(sys::Location::Temporary)) /
                           (std::string(DriveRetroveFunctions::kPreviewName) + ".png");
  ASSERT_TRUE(fwtest::RunUntil([&] { return fs::exists(preview); }, 30000)) << Log();
  EXPECT_EQ(ReadFile(preview), files[1].bytes);
  // Handed to the preview helper: the path file names it and the helper
  // shows it.
  const fs::path pathFile = fs::path(sys::PrivateRuntimeFolder()) / "path.txt";
  ASSERT_TRUE(fwtest::RunUntil([&] { return fs::exists(pathFile); }));
  EXPECT_EQ(ReadFile(pathFile).substr(0, preview.string().size()), preview.string());
  EXPECT_TRUE(fwtest::RunUntil(
      [&] { return Trace().find("show 1 " + preview.string()) != std::string::npos; }, 20000))
      << Trace();

  // Recovery of two types into a dated folder on another disk; the offer
  // to rebuild the names is declined and the folder is opened.
  w->ListBox1->ListIndex(-1);
  chosenFolder = root / "other disk";
  fs::create_directories(chosenFolder);
  dialogs.clear();
  answer = [](const std::string&) { return false; };
  const fs::path out = RecoverEveryRow(*w, {"PNG", "PDF"});
  ASSERT_FALSE(out.empty()) << Log();
  EXPECT_EQ(dialogs, std::vector<std::string>{L::kText_RetroveWantToRename()});
  EXPECT_EQ(out.parent_path(), chosenFolder);
  EXPECT_EQ(out.filename().string(), DatedName());
  std::vector<Placed> chosen;
  for (const auto& f : files)
    if (f.type == "PNG" || f.type == "PDF") chosen.push_back(f);
  EXPECT_EQ(Contents(out), Contents(chosen));
  EXPECT_EQ(Trace().find("TmnD"), std::string::npos);

  // The saved results in a new scan window for the same disk: the same
  // files, and recovering from them still gives the same bytes.
  w->Close();
  ASSERT_TRUE(ChooseAndClick(*main, 2, disk));
  auto again = Newest<DriveRetroveWindow>();
  ASSERT_TRUE(again && again != w);
  EXPECT_TRUE(again->array_start.empty());
  openPath = saveAs;
  again->PushButton4_Action();
  ASSERT_TRUE(fwtest::RunUntil(
      [&] { return again->OpenThread->State() == fw::Thread::NotRunning && !again->myprogress; },
      30000));
  EXPECT_EQ(Found(*again), Expected(files));
  EXPECT_EQ(TypeRows(*again->ListBox1), byType);
  dialogs.clear();
  const fs::path second = RecoverEveryRow(*again);
  ASSERT_FALSE(second.empty()) << Log();
  EXPECT_EQ(second.filename().string(), DatedName() + " 1");
  EXPECT_EQ(Contents(second), Contents(files));

  // Once more, taking the offer: the name-rebuilding helper gets the folder
  // (and the folder is not opened); the files keep their bytes.
  answer = [](const std::string& m) { return m == L::kText_RetroveWantToRename(); };
  for (int r = 0; r < again->ListBox1->ListCount(); ++r)
    if (again->ListBox1->RowDepth(r) == 0) again->ListBox1->Selected(r, true);
  opened.clear();
  again->PushButton1_Action();
  const fs::path third = chosenFolder / (DatedName() + " 2");
  ASSERT_TRUE(fwtest::RunUntil(
      [&] { return Trace().find("folder " + third.string()) != std::string::npos; }, 90000))
      << Trace() << Log();
  ASSERT_TRUE(
      fwtest::RunUntil([&] { return Trace().find("done renamed=") != std::string::npos; }, 30000))
      << Trace();
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(Contents(third), Contents(files));
}

// With no mounted volume the Expert menu begins with its separator; the
// disk is what it offers, and the button opens its scan window.
TEST_F(ExpertJourney, TheExpertMenuOffersTheDiskWithoutAChoice) {
  const std::string disk = Attach(RawImage("plain.img", 2 << 20, Spread()));
  ASSERT_FALSE(disk.empty());
  auto main = MainWindowListing(disk, 2);
  ASSERT_TRUE(main) << DriveTable();
  ASSERT_FALSE(main->drive2.empty());
  EXPECT_EQ(main->drive2[0], "") << "the separator comes first";
  const int row = main->PopupMenu1[2]->ListIndex();
  ASSERT_GE(row, 0);
  EXPECT_EQ(main->drive2[static_cast<std::size_t>(row)], disk);
  main->buttons_Action(*main->buttons[2]);
  auto w = Newest<DriveRetroveWindow>();
  ASSERT_TRUE(w) << "no scan window";
  EXPECT_EQ(w->thedevice, disk);
}

// A partitioned disk: its slice is offered apart and scanned on its own;
// offsets are the slice's, and a file outside the slice is not found.
TEST_F(ExpertJourney, ASliceOfAPartitionedDiskIsScannedOnItsOwn) {
  if (!Sh("command -v sfdisk")) GTEST_SKIP() << "no sfdisk";
  const std::uint64_t sliceStart = 2048 * 512;
  auto files = Spread();
  std::vector<Placed> placed;
  for (auto f : files) {
    f.offset += sliceStart;
    placed.push_back(f);
  }
  Placed outside = files[0];
  outside.offset = 4 << 20;  // past the slice's end
  placed.push_back(outside);
  const fs::path image = RawImage("parted.img", 5 << 20, placed);
  ASSERT_TRUE(Sh("echo start=2048,size=4096,type=83 | sfdisk -q '" + image.string() + "'"));
  const std::string disk = Attach(image);
  ASSERT_FALSE(disk.empty());
  const std::string slice = disk + "s1";
  auto main = MainWindowListing(slice, 2);
  ASSERT_TRUE(main) << DriveTable();
  ASSERT_TRUE(ChooseAndClick(*main, 2, slice));
  auto w = Newest<DriveRetroveWindow>();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->thedevice, slice);
  w->PushButton3_Action();
  ASSERT_TRUE(WaitScanEnd(*w)) << Log();
  EXPECT_EQ(Found(*w), Expected(files)) << Log();
  chosenFolder = root / "other disk";
  fs::create_directories(chosenFolder);
  const fs::path out = RecoverEveryRow(*w);
  ASSERT_FALSE(out.empty()) << Log();
  EXPECT_EQ(Contents(out), Contents(files));
}

// A FAT volume on a loop device, mounted, with deleted files between kept
// ones: the free-space scan finds the deleted files only.
TEST_F(ExpertJourney, FreeSpaceScanOfAMountedVolumeRecoversTheDeletedFiles) {
  if (geteuid() != 0) GTEST_SKIP() << "loop devices and mounting need root";
  if (!Sh("command -v mkfs.fat && command -v mcopy")) GTEST_SKIP() << "no FAT tools";
  const fs::path image = root / "fat.img";
  ASSERT_TRUE(Sh("truncate -s 16M '" + image.string() + "' && mkfs.fat -F 16 -s 4 '" +
                 image.string() + "'"));
  const auto all = Spread(0, 0);
  std::vector<Placed> deleted;
  std::string kept = all[2].bytes;  // a JPEG that stays
  kept.resize(20000, 'k');
  WriteFile(root / "kept", kept);
  const std::string m = "MTOOLS_SKIP_CHECK=1 mcopy -i '" + image.string() + "' ";
  int n = 0;
  for (int i : {0, 1, 3}) {
    Placed f = all[static_cast<std::size_t>(i)];
    f.bytes.resize(10000, 'd');  // the scanner ends these kinds at their end marker
    deleted.push_back(all[static_cast<std::size_t>(i)]);
    WriteFile(root / ("d" + std::to_string(i)), f.bytes);
    ASSERT_TRUE(Sh(m + "'" + (root / "kept").string() + "' ::K" + std::to_string(n++)));
    ASSERT_TRUE(
        Sh(m + "'" + (root / ("d" + std::to_string(i))).string() + "' ::D" + std::to_string(i)));
  }
  ASSERT_TRUE(Sh("MTOOLS_SKIP_CHECK=1 mdel -i '" + image.string() + "' ::D0 ::D1 ::D3"));
  UseMachineDevices();
  const std::string disk = Attach(image, true);
  ASSERT_FALSE(disk.empty());
  if (!Mount(Node(disk), root / "mnt")) GTEST_SKIP() << "this kernel cannot mount FAT volumes";

  auto main = MainWindowListing(disk, 2);
  ASSERT_TRUE(main) << "the main window never listed " << disk << "\n" << DriveTable();
  ASSERT_TRUE(ChooseAndClick(*main, 2, disk));
  auto w = Newest<DriveRetroveWindow>();
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->CheckBox1->Enabled());
  EXPECT_TRUE(w->CheckBox1->Value()) << "free space is the default on a FAT volume";
  w->PushButton3_Action();
  ASSERT_TRUE(WaitScanEnd(*w)) << Log();
  std::set<std::string> types(w->array_type.begin(), w->array_type.end());
  EXPECT_EQ(types, (std::set<std::string>{all[0].type, all[1].type, all[3].type})) << Log();

  chosenFolder = root / "other disk";
  fs::create_directories(chosenFolder);
  const fs::path out = RecoverEveryRow(*w);
  ASSERT_FALSE(out.empty()) << Log();
  EXPECT_EQ(Contents(out), Contents(deleted));
}

// The block-map tool reads FAT and HFS volumes only: on a mounted ext4
// volume the free-space option is not offered and the scan covers it whole.
TEST_F(ExpertJourney, MountedExt4VolumeIsScannedWhole) {
  if (geteuid() != 0) GTEST_SKIP() << "loop devices and mounting need root";
  const fs::path image = root / "ext4.img";
  ASSERT_TRUE(
      Sh("truncate -s 16M '" + image.string() + "' && mkfs.ext4 -q -F '" + image.string() + "'"));
  UseMachineDevices();
  const std::string disk = Attach(image, true);
  ASSERT_FALSE(disk.empty());
  ASSERT_TRUE(Mount(Node(disk), root / "mnt"));
  const auto& fx = Spread(0, 0);
  WriteFile(root / "mnt" / "picture.png", fx[1].bytes);
  Sh("sync");
  auto main = MainWindowListing(disk, 2);
  ASSERT_TRUE(main) << "the main window never listed " << disk << "\n" << DriveTable();
  ASSERT_TRUE(ChooseAndClick(*main, 2, disk));
  auto w = Newest<DriveRetroveWindow>();
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->CheckBox1->Enabled());
  EXPECT_FALSE(w->CheckBox1->Value());
  w->PushButton3_Action();
  ASSERT_TRUE(WaitScanEnd(*w)) << Log();
  EXPECT_NE(std::find(w->array_type.begin(), w->array_type.end(), fx[1].type), w->array_type.end())
      << Log();
}

}  // namespace
