// Whole runs: the real scanner (and block-map tool) from the Resources folder
// through the real privileged queue, on disk images attached to the device
// map, a disk-image file and a folder.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "blankspace/blankspace.h"
#include "devicemap/devicemap.h"
#include "devices/gDriveFunctions.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "foundation/gTypeValueArray.h"
#include "framework/checkbox.h"
#include "framework/date.h"
#include "framework/listbox.h"
#include "framework/pushbutton.h"
#include "framework/testing/fw_test_support.h"
#include "framework/thread.h"
#include "privileged/ShellModule.h"
#include "privileged/gAuthenticatedShell.h"
#include "scan/DriveRetroveProgressWindow.h"
#include "scan_runs_support.h"
#include "system/locations.h"

using namespace srtest;
namespace L = gBrambletideLanguageStrings;

namespace {

// Common ground for the tests below: each builds an image or folder from the fixtures, opens a
// window on it, presses its buttons through the _Action methods and pumps events until the run
// ends. What the window holds and what it logged is then compared with the list of placed files.
// The helpers here only build input and expected text; starting and ending a run is left to the
// tests.
class ScanEndToEnd : public ScanRunsTest {
 protected:
  // The fixtures at 512-aligned offsets, `copies` times over.
  std::vector<Placed> Spread(int copies, std::uint64_t step = 8192) {
    std::vector<Placed> v;
    std::uint64_t at = 4096;
    for (int c = 0; c < copies; ++c)
      for (const auto& f : Fixtures()) {
        Placed p = f;
        p.offset = at;
        v.push_back(p);
        at += step;
      }
    return v;
  }
  // A FAT volume whose deleted files (GIF, PNG, BMP) leave free extents
  // between kept ones (a JPEG each).
  fs::path FatWithDeletedFiles() {
    const fs::path image = root / "fat.img";
    // Four sectors of 512 bytes make a cluster of 2048 bytes, which is the ratio of 4 that the
    // free-space test expects in devblockratio.
    Shell("truncate -s 16M '" + image.string() + "' && mkfs.fat -F 16 -s 4 '" + image.string() +
          "' >/dev/null");
    const auto& fx = Fixtures();
    std::string kept = fx[2].bytes;  // JPEG in used space: never reported
    // The padding sets the number of clusters: 20000 bytes take 10 clusters of 2048. The signature
    // stays at the front, so a scan that strayed into used space would report a JPEG and fail the
    // type checks.
    kept.resize(20000, 'k');
    WriteFile(root / "kept", kept);
    // Index 2, the JPEG, is left out because it serves as the kept file. Each deleted file is
    // padded to 10000 bytes, or 5 clusters, so its hole is larger than the fixture it holds.
    for (int i : {0, 1, 3}) {
      std::string deleted = fx[static_cast<std::size_t>(i)].bytes;
      deleted.resize(10000, 'd');
      WriteFile(root / ("d" + std::to_string(i)), deleted);
    }
    const std::string m = "MTOOLS_SKIP_CHECK=1 ";
    const std::string img = " -i '" + image.string() + "' ";
    Shell(m + "mcopy" + img + "'" + (root / "kept").string() + "' ::K1");
    Shell(m + "mcopy" + img + "'" + (root / "d0").string() + "' ::D0");
    Shell(m + "mcopy" + img + "'" + (root / "kept").string() + "' ::K2");
    Shell(m + "mcopy" + img + "'" + (root / "d1").string() + "' ::D1");
    Shell(m + "mcopy" + img + "'" + (root / "kept").string() + "' ::K3");
    Shell(m + "mcopy" + img + "'" + (root / "d3").string() + "' ::D3");
    Shell(m + "mcopy" + img + "'" + (root / "kept").string() + "' ::K4");
    // Deleting on FAT releases the clusters and marks the directory entries but leaves the data
    // bytes where they are. That is what gives the scanner something to find in free space.
    Shell(m + "mdel" + img + "::D0 ::D1 ::D3");

    return image;
  }
  // The closing slashes belong to the argument as it stands in the log, so they are part of the
  // text to match and not a path separator.
  std::string Kinds() const { return ShellModule::gCLIPath + "CarvelightKinds//"; }
};

}  // namespace

// Runs the same device twice in one window. The first run checks results, command lines and
// closing dialogs; the second shows that a finished scan leaves no resume position behind.
TEST_F(ScanEndToEnd, WholeDeviceScanFilesEveryFoundFile) {
  const auto files = Spread(2);
  const std::string device = AttachDisk(RawImage("whole.img", 2 << 20, files));
  auto w = OpenForDevice(device);
  // With this box off the device is read as one range from offset 0; with it on, as in the
  // free-space tests, the block map is read first and each free extent is scanned separately.
  w->CheckBox1->Value(false);
  w->myformat = "disk ";
  w->PushButton3_Action();
  EXPECT_TRUE(w->executing);
  ASSERT_TRUE(WaitScanEnd(*w)) << Log();

  EXPECT_EQ(Found(*w), Expected(files));
  // Starts at 1 because each start is compared with the one before it. The comparison is strict,
  // so a file filed twice at the same offset would fail here too.
  for (std::size_t i = 1; i < w->array_start.size(); ++i)
    EXPECT_LT(w->array_start[i - 1], w->array_start[i]) << "kept in start order";
  EXPECT_EQ(w->blocksread, 2 << 20);
  EXPECT_TRUE(w->started);
  const std::string size = std::to_string(2 << 20);
  const auto log = LogMessages();
  // For a whole-device scan from the beginning, the length to read and the total are the same
  // number, 2097152. After a stop they differ, as the resume test shows.
  EXPECT_NE(
      std::find(log.begin(), log.end(),
                "-v -o 0 -l " + size + " -t " + size + " -b 512 -x 11111 -e disk  -a " + Kinds()),
      log.end())
      << Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "-d " + devmap::DeviceFolder() + "r" + device + "//"),
            log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "q"), log.end());
  // The end: the completion notice, then the offer to save (declined).
  ASSERT_EQ(dialogs.size(), 2u) << testing::PrintToString(dialogs);
  EXPECT_EQ(dialogs[0], L::kCaption_Completed());
  EXPECT_EQ(dialogs[1], L::kText_RetroveSaveResults());
  EXPECT_TRUE(w->PushButton1->Default());
  EXPECT_FALSE(w->PushButton3->Default());

  // Scanned to the end: the next Start begins afresh at offset 0.
  dialogs.clear();
  w->PushButton3_Action();
  ASSERT_TRUE(WaitScanEnd(*w)) << Log();
  EXPECT_EQ(Found(*w), Expected(files));
  // The log runs on over both scans, so two matches mean one start at offset 0 for each. The
  // leading " - " is what the log puts before a message and ties the match to the message's
  // beginning.
  EXPECT_EQ(CountOf(Log(), " - -v -o 0 -l " + size), 2);
}

// Takes the block map the window itself received, parses it into extents and holds the log and the
// recorded progress against that list. The extents are therefore not hard-coded and may shift with
// the formatting tool.
TEST_F(ScanEndToEnd, FreeSpaceScanWalksEveryExtent) {
  const fs::path image = FatWithDeletedFiles();
  const auto& fx = Fixtures();
  const std::string device = AttachDisk(image, "FAT Disk");
  auto w = OpenForDevice(device);
  w->CheckBox1->Enabled(true);
  w->CheckBox1->Value(true);

  struct Seen {
    double blocksread, scanskipped, scancompleted, scanlast;
  };
  std::vector<Seen> progress;
  auto inner = w->gAuthenticatedShell1->GotLine;
  w->gAuthenticatedShell1->GotLine = [&, inner](gAuthenticatedShell& sh, const sys::ElfData& l) {
    // The window's own handler has to run first: the values recorded below must be those it set
    // for this very line, not those left by the line before.
    inner(sh, l);
    if (l.String().find("FilesCreated") != std::string::npos)
      progress.push_back({w->blocksread, w->scanskipped, w->scancompleted, w->scanlast});
  };
  w->PushButton3_Action();
  ASSERT_TRUE(WaitScanEnd(*w)) << Log();

  // The table is read only after the scan has ended, since blankdata is filled during the run. The
  // three deleted files guarantee at least three extents; the tail of the volume normally adds
  // another.
  const auto extents = blankspace::TableEntries(w->blankdata.String());
  ASSERT_GE(extents.size(), 3u) << w->blankdata.String();
  EXPECT_EQ(w->rangesmax, static_cast<double>(extents.size()));
  EXPECT_EQ(w->devblockratio, 4);  // clusters of four sectors
  // Every extent was handed out once, in order, with its own line.
  const std::string log = Log();
  for (std::size_t i = 0; i < extents.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(CountOf(log, "SCANNING FROM THE START OF SEGMENT " + std::to_string(i)), 1);
    EXPECT_EQ(CountOf(log, " - -v -o " + std::to_string(extents[i].startBytes()) + " -b 512 -l " +
                               std::to_string(extents[i].lengthBytes()) + " -x 11111 -e disk  -t "),
              1)
        << log;
  }
  // The loop above proves one start for each known extent; this total rules out a start for a
  // segment outside the list.
  EXPECT_EQ(CountOf(log, "SCANNING FROM THE START OF SEGMENT "), static_cast<int>(extents.size()));

  // The deleted files are found, the kept one is not.
  std::set<std::string> types;
  for (const auto& t : w->array_type) types.insert(t);
  EXPECT_EQ(types, (std::set<std::string>{fx[0].type, fx[1].type, fx[3].type}));

  // Progress is the position reached: within the extent being scanned, after
  // the extents before it.
  ASSERT_FALSE(progress.empty());
  // scanskipped is the start of the extent under way, scancompleted the summed lengths of those
  // before it, and blocksread an absolute position. With extents 1000+200 and 3000+500, a line
  // from the second must show scanskipped 3000, scancompleted 200 and blocksread between 3000 and
  // 3500.
  for (const auto& p : progress) {
    std::int64_t before = 0;
    bool matched = false;
    for (const auto& e : extents) {
      if (static_cast<double>(e.startBytes()) == p.scanskipped) {
        matched = true;
        EXPECT_EQ(p.scancompleted, static_cast<double>(before));
        EXPECT_GE(p.blocksread, p.scanskipped);
        EXPECT_LE(p.blocksread, p.scanskipped + static_cast<double>(e.lengthBytes()));
        break;
      }
      before += e.lengthBytes();
    }
    // A scanskipped that is no extent's start would pass the loop without a single check, so the
    // match itself is asserted.
    EXPECT_TRUE(matched) << p.scanskipped;
  }
  for (std::size_t i = 1; i < progress.size(); ++i)
    EXPECT_GE(progress[i].blocksread, progress[i - 1].blocksread) << "cumulative";
}

// Stops a scan from inside its own output handler, then starts it again and checks that the two
// partial runs add up to one complete result without doubles.
TEST_F(ScanEndToEnd, StopThenResumeFromNearTheLastFoundFiles) {
  const auto files = Spread(3, 65536);
  const std::string device = AttachDisk(RawImage("stop.img", 2 << 20, files));
  auto w = OpenForDevice(device);
  w->CheckBox1->Value(false);
  auto inner = w->gAuthenticatedShell1->GotLine;
  bool stopWhenFour = true;
  w->gAuthenticatedShell1->GotLine = [&, inner](gAuthenticatedShell& sh, const sys::ElfData& l) {
    inner(sh, l);
    // The flag lets the stop happen once. The handler stays installed for the resumed run, where
    // four files are already held, and without the flag that run would be stopped at its first
    // line. myprogress is tested because the Stop button exists only while the progress window
    // does.
    if (stopWhenFour && w->array_start.size() >= 4 && w->myprogress) {
      w->myprogress->PushButton1_Action();  // Stop
      stopWhenFour = false;
    }
  };
  w->PushButton3_Action();
  // Waits on executing instead of WaitScanEnd, because a stopped scan skips the closing step.
  ASSERT_TRUE(fwtest::RunUntil([&] { return !w->executing; }, 60000)) << Log();
  EXPECT_TRUE(w->cancelled);
  EXPECT_FALSE(w->myprogress);
  EXPECT_FALSE(w->gAuthenticatedShell1->IsRunning());
  EXPECT_TRUE(dialogs.empty()) << "no end step for a stopped scan";
  const std::size_t kept = w->array_start.size();
  ASSERT_GE(kept, 4u);
  const double offset = w->Setup_GetOffset();
  // The resume point is the third from last found file. With exactly four files at 4096, 69632,
  // 135168 and 200704, kept - 3 is 1 and the scan resumes at 69632. More lines may arrive before
  // the stop takes hold, so the index is computed from kept and not fixed.
  EXPECT_EQ(offset, w->array_start[kept - 3]);

  w->PushButton3_Action();
  EXPECT_FALSE(w->cancelled);
  ASSERT_TRUE(WaitScanEnd(*w)) << Log();
  EXPECT_EQ(Found(*w), Expected(files));
  // The resumed range begins at a file already held, so at least three files are reported a second
  // time; equal sizes show that they were recognised.
  EXPECT_EQ(w->array_start.size(), files.size()) << "files found again are not filed twice";
  const auto o = static_cast<std::uint64_t>(offset);
  // The length is what remains and not the whole device: resuming at 69632 leaves 2097152 - 69632
  // = 2027520 bytes.
  EXPECT_EQ(CountOf(Log(), " - -v -o " + std::to_string(o) + " -l " +
                               std::to_string((2 << 20) - o) + " -t "),
            1)
      << Log();
}

TEST_F(ScanEndToEnd, PreviewExtractsOneFileByteExact) {
  const auto files = Spread(1);
  const std::string device = AttachDisk(RawImage("preview.img", 2 << 20, files));
  auto w = OpenForDevice(device);
  w->CheckBox1->Value(false);
  w->PushButton3_Action();
  ASSERT_TRUE(WaitScanEnd(*w)) << Log();
  ASSERT_EQ(w->array_start.size(), files.size());

  // A file row of the second found file (a PNG).
  w->ListBox1->DeleteAllRows();
  // The third cell is the index into the found-file arrays. The two rows are added in reverse, so
  // row 0 carries index 1: getting files[1] back shows that the preview follows the cell and not
  // the row's position.
  w->ListBox1->AddRow(std::vector<std::string>{"File.png", "277", "1", "", "8192"});
  w->ListBox1->AddRow(std::vector<std::string>{"File.gif", "43", "0", "", "4096"});
  w->ListBox1->Selected(0, true);
  w->ListBox1_Change();
  EXPECT_TRUE(w->PushButton1->Enabled());
  const fs::path temporary = sys::LocationPath(sys::Location::Temporary);
  const fs::path extracted = temporary / "789012347891.png";
  ASSERT_TRUE(fwtest::RunUntil([&] { return fs::exists(extracted); }, 30000)) << Log();
  // The contents are compared as well as the name, so a wrong offset or length in the extraction
  // would show.
  EXPECT_EQ(ReadFile(extracted), files[1].bytes);
  EXPECT_FALSE(fs::exists(temporary / "789012347891"));

  // Two rows: no preview; none: Recover disabled.
  w->ListBox1->Selected(1, true);
  w->ListBox1_Change();
  EXPECT_TRUE(w->PushButton1->Enabled());
  w->ListBox1->Selected(0, false);
  w->ListBox1->Selected(1, false);
  w->ListBox1_Change();
  EXPECT_FALSE(w->PushButton1->Enabled());

  // Too large to preview, by one byte; the earlier preview is gone.
  w->array_length[1] = 10485761;
  w->ListBox1->Selected(0, true);
  w->ListBox1_Change();
  ASSERT_TRUE(fwtest::RunUntil(
      [&] { return !dialogs.empty() && dialogs.back() == L::kText_FileToLargeToPreview(); }));
  EXPECT_FALSE(fs::exists(extracted));
}

// Recovers everything, then a single file, in the same window. The second pass checks what carries
// over between recoveries: the file numbering and the folder name already taken.
TEST_F(ScanEndToEnd, RecoveryWritesTheSelectionIntoADatedFolder) {
  const auto files = Spread(2);
  const std::string device = AttachDisk(RawImage("recover.img", 2 << 20, files));
  auto w = OpenForDevice(device);
  w->CheckBox1->Value(false);
  w->PushButton3_Action();
  ASSERT_TRUE(WaitScanEnd(*w)) << Log();
  ASSERT_EQ(w->array_start.size(), files.size());

  // Every type folder row: every found file.
  ASSERT_GT(w->ListBox1->ListCount(), 0);
  for (int r = 0; r < w->ListBox1->ListCount(); ++r) w->ListBox1->Selected(r, true);
  chosenFolder = root / "out dir";
  fs::create_directories(chosenFolder);
  dialogs.clear();
  w->PushButton1_Action();
  ASSERT_TRUE(fwtest::RunUntil([&] { return !opened.empty(); }, 60000)) << Log();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0], L::kText_RetroveWantToRename());
  EXPECT_FALSE(w->myprogress);
  EXPECT_EQ(w->retrovedfiles, static_cast<int>(files.size()));

  const fs::path out = opened[0];
  std::string want = "Retrove " + fw::Date().LongDate();
  // The long date may hold slashes or colons, which are replaced so that the name stays one path
  // component.
  std::replace(want.begin(), want.end(), '/', '_');
  std::replace(want.begin(), want.end(), ':', '_');
  EXPECT_EQ(out.parent_path(), chosenFolder);
  EXPECT_EQ(out.filename().string(), want);
  // The scanner names each file by its number; the numbers follow the
  // found files' order.
  for (std::size_t i = 0; i < w->array_start.size(); ++i) {
    // Files are looked up by start offset, so the check ties each number to the found-file array
    // and not to the order in which Spread placed them.
    const auto& f = *std::find_if(files.begin(), files.end(), [&](const Placed& p) {
      return static_cast<double>(p.offset) == w->array_start[i];
    });
    const fs::path written = out / (std::to_string(i + 1) + "." + f.ext);
    ASSERT_TRUE(fs::exists(written)) << written;
    EXPECT_EQ(ReadFile(written), f.bytes) << written;
  }
  const std::string size = std::to_string(2 << 20);
  EXPECT_EQ(CountOf(Log(), " - -b 512 -x 11111 -e disk  -a " + Kinds() + " -o 4096 -f 1 -l " +
                               std::to_string(files[0].bytes.size()) + " -h " + files[0].type +
                               "//  -t " + size + "  -p " + out.string() + "///"),
            1)
      << Log();

  // A second recovery of one file row: a new folder, the numbers run on.
  w->ListBox1->DeleteAllRows();
  w->ListBox1->AddRow(std::vector<std::string>{"File.gif", "43", "0", "", "4096"});
  w->ListBox1->Selected(0, true);
  opened.clear();
  dialogs.clear();
  // Every question is now answered with no; the folder must still be opened at the end.
  answer = [](const std::string&) { return false; };
  w->PushButton1_Action();
  ASSERT_TRUE(fwtest::RunUntil([&] { return !opened.empty(); }, 60000)) << Log();
  // The first recovery already took the plain dated name, so the second folder gets a number after
  // it.
  EXPECT_EQ(fs::path(opened[0]).filename().string(), want + " 1");
  // Numbering continues from the first recovery: had that written eight files, this one would be
  // 9, although its folder is new and empty.
  const std::size_t n = files.size() + 1;
  EXPECT_EQ(ReadFile(fs::path(opened[0]) / (std::to_string(n) + "." + files[0].ext)),
            files[0].bytes);
}

// The chosen folder lies on a file system mounted from the scanned device, so writing there could
// overwrite the data to be recovered. The choice must be refused before a folder is created or the
// recovery thread starts.
TEST_F(ScanEndToEnd, OutputFolderOnTheScannedDiskIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  // An ext4 volume on a loop device, mounted: the scanned device itself.
  const fs::path image = root / "vol.img", mnt = root / "mnt";
  Shell("truncate -s 16M '" + image.string() + "' && mkfs.ext4 -q -F '" + image.string() + "'");
  std::string error;
  auto names = devmap::AttachImage(image.string(), {.viaLoop = true}, &error);
  ASSERT_TRUE(names && !names->empty()) << error;
  const std::string device = names->front();
  // This test attaches its image itself instead of calling AttachDisk, so it also has to note the
  // device here and register a drive record for it further down.
  attached.push_back(device);
  const devmap::Media* media = devmap::CurrentMap().Find(device);
  ASSERT_NE(media, nullptr);
  fs::create_directories(mnt);
  Shell("mount '" + media->node + "' '" + mnt.string() + "'");
  // A guard object, so that the volume is unmounted also when an ASSERT leaves the test early.
  // MNT_DETACH takes the mount out of the tree at once even if something still has it open.
  struct Unmount {
    fs::path p;
    ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
  } unmount{mnt};
  fs::create_directories(mnt / "out");
  auto record = std::make_shared<gTypeValueClass>(device);
  // 16777216 is 16 * 1024 * 1024, the size given to truncate above; the two must change together.
  record->SetProperty("Size", "16777216");
  record->SetProperty("Preferred Block Size", "512");
  record->SetProperty("Drive Title", "Volume");
  gDriveFunctions::gDrives->AddItem(record);
  auto w = OpenForDevice(device);

  chosenFolder = mnt / "out";
  w->PushButton1_Action();
  EXPECT_EQ(dialogs, std::vector<std::string>{L::kText_CannotSaveToRetrovedDisk()});
  EXPECT_FALSE(w->Output_Folder);
  // Gives a wrongly started recovery thread time to show itself; checked at once, the state could
  // look right by timing alone.
  fwtest::RunFor(200);
  EXPECT_EQ(w->Thread_GeneralRetrove->State(), 4) << "no recovery starts";
  EXPECT_EQ(std::distance(fs::directory_iterator(mnt / "out"), fs::directory_iterator()), 0);
}

TEST_F(ScanEndToEnd, CancelledFolderDialogStartsNothing) {
  const std::string device = AttachDisk(RawImage("self.img", 2 << 20, Spread(1)));
  auto w = OpenForDevice(device);
  // An empty path stands for a cancelled folder dialog. Cancelling is no error, so no message may
  // appear and Output_Folder stays unset.
  chosenFolder.clear();
  w->PushButton1_Action();
  EXPECT_FALSE(w->Output_Folder);
  EXPECT_TRUE(dialogs.empty());
  EXPECT_EQ(w->Thread_GeneralRetrove->State(), 4);
}

// Recovers more files than the output volume can take. The run has to end by itself with the
// message, keep the files already written whole and skip the usual completion step.
TEST_F(ScanEndToEnd, FullOutputDiskEndsTheRecoveryWithAMessage) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  const auto files = Spread(2);
  const std::string device = AttachDisk(RawImage("full.img", 2 << 20, files));
  auto w = OpenForDevice(device);
  w->CheckBox1->Value(false);
  w->PushButton3_Action();
  ASSERT_TRUE(WaitScanEnd(*w)) << Log();
  for (int r = 0; r < w->ListBox1->ListCount(); ++r) w->ListBox1->Selected(r, true);

  chosenFolder = root / "tiny";
  fs::create_directories(chosenFolder);
  // tmpfs hands out whole pages, so with 4096-byte pages 8k is room for two small files at most,
  // fewer than were found.
  ASSERT_EQ(::mount("tmpfs", chosenFolder.c_str(), "tmpfs", 0, "size=8k"), 0);
  struct Unmount {
    fs::path p;
    ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
  } unmount{chosenFolder};
  // Drops the notices of the scan, so that the dialogs checked below all come from the recovery.
  dialogs.clear();
  w->PushButton1_Action();
  ASSERT_TRUE(fwtest::RunUntil(
      [&] {
        return std::find(dialogs.begin(), dialogs.end(), L::kText_InsufficientSpaceOnThisDisk()) !=
               dialogs.end();
      },
      60000))
      << Log();
  // Keeps events running after the message, so that a late completion dialog, an opened folder or
  // a further file would still be caught by the checks below.
  fwtest::RunFor(1000);
  EXPECT_FALSE(w->executing);
  EXPECT_FALSE(w->myprogress);
  EXPECT_TRUE(opened.empty()) << "the folder is not opened";
  EXPECT_EQ(std::count(dialogs.begin(), dialogs.end(), L::kText_RetroveWantToRename()), 0)
      << "no completion after a full disk";
  // What fitted is there, whole; nothing was handed out after the full disk.
  const int written = w->retrovedfiles;
  // Both bounds matter: at least one file proves that the disk filled during the recovery, and
  // fewer than all proves that it did fill.
  EXPECT_GE(written, 1);
  EXPECT_LT(written, static_cast<int>(files.size()));
  EXPECT_EQ(CountOf(Log(), "Carvetell,0,DiskFull"), 1) << Log();
  const fs::path out = w->Output_Folder->Path();
  for (int i = 0; i < written; ++i)
    EXPECT_EQ(
        ReadFile(out / (std::to_string(i + 1) + "." + files[static_cast<std::size_t>(i)].ext)),
        files[static_cast<std::size_t>(i)].bytes);
}

// An output volume with no room for even the first file: the message, and
// the dated folder made for the run goes again; what the volume held stays.
TEST_F(ScanEndToEnd, AFullOutputDiskBeforeTheFirstFileLeavesNoEmptyFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  const std::string device = AttachDisk(RawImage("nofit.img", 2 << 20, Spread(1)));
  auto w = OpenForDevice(device);
  w->CheckBox1->Value(false);
  w->PushButton3_Action();
  ASSERT_TRUE(WaitScanEnd(*w)) << Log();
  ASSERT_GT(w->ListBox1->ListCount(), 0);
  for (int r = 0; r < w->ListBox1->ListCount(); ++r) w->ListBox1->Selected(r, true);

  chosenFolder = root / "full";
  fs::create_directories(chosenFolder);
  ASSERT_EQ(::mount("tmpfs", chosenFolder.c_str(), "tmpfs", 0, "size=64k"), 0);
  struct Unmount {
    fs::path p;
    ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
  } unmount{chosenFolder};
  const fs::path filler = chosenFolder / "filler";
  {
    std::ofstream out(filler, std::ios::binary);
    const std::string block(4096, 'f');
    // 64 blocks of 4096 bytes are 256 KiB, four times the volume, so the write fails and ends the
    // loop with no room left. The enclosing braces close the stream before the file is read back.
    for (int i = 0; i < 64 && out; ++i) out.write(block.data(), block.size());
  }
  const std::string held = ReadFile(filler);
  ASSERT_FALSE(held.empty());

  dialogs.clear();
  w->PushButton1_Action();
  ASSERT_TRUE(fwtest::RunUntil(
      [&] {
        return std::find(dialogs.begin(), dialogs.end(), L::kText_InsufficientSpaceOnThisDisk()) !=
               dialogs.end();
      },
      60000))
      << Log();
  // The message appears before the run has wound up, so the folder may only be inspected once the
  // recovery and its progress window are both gone.
  ASSERT_TRUE(fwtest::RunUntil([&] { return !w->recovering && !w->myprogress; }, 20000));
  EXPECT_EQ(w->retrovedfiles, 0);
  ASSERT_TRUE(w->Output_Folder);
  // Output_Folder still names the dated folder after its removal, which shows that one was chosen
  // inside the volume and that the listing below is not empty of it by accident.
  EXPECT_EQ(fs::path(w->Output_Folder->Path()).parent_path(), chosenFolder);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(chosenFolder)) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"filler"}) << "the dated folder is gone";
  EXPECT_EQ(ReadFile(filler), held);
}

// Opens the window on a file instead of a device. The whole file, 1 << 20 or 1048576 bytes, is
// scanned, and its path serves as the source of each result.
TEST_F(ScanEndToEnd, DiskImageFileSource) {
  const auto files = Spread(1);
  const fs::path image = RawImage("image file.img", 1 << 20, files);
  auto w = fw::New<DriveRetroveWindow>(sys::GetFolderItem(image.string()));
  ASSERT_TRUE(w->IsOpen());
  EXPECT_FALSE(w->PushButton4->Enabled());
  w->PushButton3_Action();
  ASSERT_TRUE(WaitScanEnd(*w)) << Log();
  EXPECT_EQ(Found(*w), Expected(files));
  for (const auto& s : w->array_source) EXPECT_EQ(s, image.string());
  EXPECT_EQ(CountOf(Log(), " - -v -o 0 -l 1048576 -b 512 -x 11111 -e disk -a " + Kinds()), 1)
      << Log();
  EXPECT_EQ(CountOf(Log(), " - -d " + image.string() + "//"), 1);
  EXPECT_EQ(dialogs, std::vector<std::string>{L::kCaption_Completed()}) << "no offer to save";

  // A file source starts afresh every time.
  w->PushButton3_Action();
  ASSERT_TRUE(WaitScanEnd(*w)) << Log();
  // An unchanged count after the second run shows that the old results were not kept beside the
  // new ones.
  EXPECT_EQ(w->array_start.size(), files.size());
}

TEST_F(ScanEndToEnd, FolderSourceCountsThenScans) {
  const fs::path folder = root / "a folder";
  const auto& fx = Fixtures();
  WriteFile(folder / "one.gif", fx[0].bytes);
  WriteFile(folder / "sub" / "two.png", fx[1].bytes);
  WriteFile(folder / "sub" / "three.bmp", fx[3].bytes);
  fs::create_directories(folder / "empty");
  // The link points back into the tree. It counts as one entry but must not be followed: otherwise
  // two.png and three.bmp would be counted again, giving 9 entries instead of 7 and too large a
  // total size.
  fs::create_directory_symlink(folder / "sub", folder / "link");
  auto w = fw::New<DriveRetroveWindow>(sys::GetFolderItem(folder.string()));
  ASSERT_TRUE(w->IsOpen());
  EXPECT_EQ(w->thedevice, folder.string() + "/");
  w->PushButton3_Action();
  ASSERT_TRUE(WaitScanEnd(*w)) << Log();
  // The folder, one.gif, sub and its two files, empty, and the link.
  EXPECT_EQ(w->updatecounter, 7);
  EXPECT_EQ(w->devsize,
            static_cast<double>(fx[0].bytes.size() + fx[1].bytes.size() + fx[3].bytes.size()));
  EXPECT_EQ(w->dablocksizeyo, "4096");
  std::set<std::string> types(w->array_type.begin(), w->array_type.end());
  EXPECT_EQ(types, (std::set<std::string>{fx[0].type, fx[1].type, fx[3].type}));
  // thedevice already ends in a slash, and the argument adds two more, hence three in the log.
  EXPECT_EQ(CountOf(Log(), " - -i " + folder.string() + "///"), 1) << Log();
  EXPECT_EQ(CountOf(Log(), " - -v -o 0 -l 0 -b 4096 -x 11111 -e disk -a "), 1) << Log();

  // Again: the same total, counted afresh.
  w->PushButton3_Action();
  ASSERT_TRUE(WaitScanEnd(*w)) << Log();
  // A counter that was not reset would stand at 14 here.
  EXPECT_EQ(w->updatecounter, 7);
  EXPECT_EQ(w->devsize,
            static_cast<double>(fx[0].bytes.size() + fx[1].bytes.size() + fx[3].bytes.size()));
}

// A stopped free-space scan resumes by extent and not by found file: the extent that was
// interrupted is scanned again from its beginning, and those finished before it are left out.
TEST_F(ScanEndToEnd, FreeSpaceScanStoppedResumesAtTheExtentUnderWay) {
  const std::string device = AttachDisk(FatWithDeletedFiles(), "FAT Disk");
  auto w = OpenForDevice(device);
  w->CheckBox1->Enabled(true);
  w->CheckBox1->Value(true);
  auto inner = w->gAuthenticatedShell1->GotLine;
  bool stop = true;
  w->gAuthenticatedShell1->GotLine = [&, inner](gAuthenticatedShell& sh, const sys::ElfData& l) {
    inner(sh, l);
    // rangesindex already points past the extent being scanned, so 2 means that segment 1 is under
    // way. The flag is needed because the resumed run reaches 2 again.
    if (stop && w->rangesindex == 2 && w->myprogress) {
      w->myprogress->PushButton1_Action();
      stop = false;
    }
  };
  w->PushButton3_Action();
  ASSERT_TRUE(fwtest::RunUntil([&] { return !w->executing; }, 60000)) << Log();
  ASSERT_TRUE(w->cancelled) << Log();
  EXPECT_EQ(w->rangesindex, 2);

  w->PushButton3_Action();
  // Start steps the index back by one, from 2 to 1, so that segment 1 is handed out again. This is
  // checked before events run, since the index moves on as soon as the extent is started.
  EXPECT_EQ(w->rangesindex, 1);
  ASSERT_TRUE(WaitScanEnd(*w)) << Log();
  const std::string log = Log();
  EXPECT_EQ(CountOf(log, "SCANNING FROM THE START OF SEGMENT 0"), 1) << log;
  EXPECT_EQ(CountOf(log, "SCANNING FROM THE START OF SEGMENT 1"), 2) << log;
  EXPECT_EQ(CountOf(log, "/Voidscout "), 2) << "the block map is read again";
  const auto& fx = Fixtures();
  std::set<std::string> types(w->array_type.begin(), w->array_type.end());
  EXPECT_EQ(types, (std::set<std::string>{fx[0].type, fx[1].type, fx[3].type}));
  // Segment 1 is scanned twice, so a file in it may be reported twice; the three deleted files
  // must still make three entries.
  EXPECT_EQ(w->array_start.size(), 3u) << "files found again are not filed twice";
}
