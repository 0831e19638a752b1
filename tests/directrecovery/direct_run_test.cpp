// Whole runs: the real queue (bash and the stand-in sudo), the real block-map
// tool and scanner, fake disks of the device map over images made here.
#include "../carvelight/real_fixtures.h"
#include "blankspace/blankspace.h"
#include "direct_support.h"
#include "foundation/AppResources.h"
#include "foundation/TextFormatting.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/date.h"
#include "framework/pushbutton.h"
#include "framework/sound.h"
#include "scan/DriveRetroveProgressWindow.h"

using namespace directtest;
namespace L = gBrambletideLanguageStrings;

namespace {

// One sample as laid on the raw disk. The offset is kept because a recovered file is expected
// under the name "f" + offset + "." + ext, and the bytes because its contents are compared
// exactly.
struct Placed {
  std::uint64_t offset;
  std::string type, ext, bytes;
};

class DirectRun : public DirectRecoveryTest {
 protected:
  void SetUp() override {
    DirectRecoveryTest::SetUp();
    // The base set-up has already run at this point, so its TearDown, which follows a skipped test
    // too, finds the scratch folder and hooks it has to undo.
    if (!fs::exists(fs::path(GLM_RESOURCES_DIR) / "Carvelight") ||
        !fs::exists(fs::path(GLM_RESOURCES_DIR) / "Voidscout"))
      GTEST_SKIP() << "the tools are not built";
  }

  // A raw disk holding the real sample files, one every 64 KiB.
  std::vector<Placed> MakeDisk(int n, std::uint64_t size) {
    // The zero filling leaves nothing between the samples that could pass for a file. The size
    // must hold the last sample, since replacing past the end would make the image longer than the
    // size recorded for the disk.
    std::string image(size, '\0');
    std::vector<Placed> placed;
    std::uint64_t at = 64 << 10;
    for (const auto& f : RealFixtures()) {
      // As many bytes are replaced as are put in, so later offsets do not move. A sample has to be
      // shorter than 64 KiB, or the next one would overwrite its tail. The first lies at 65536,
      // the second at 131072.
      image.replace(at, f.bytes.size(), f.bytes);
      placed.push_back({at, f.type, f.ext, f.bytes});
      at += 64 << 10;
    }
    const fs::path path = root / ("disk" + std::to_string(n) + ".img");
    WriteFile(path, image);
    AddDisk(n, path, size);
    return placed;
  }

  // Disk 8: a FAT image (root / "disk8.img") holding the real sample files,
  // of which only the GIF is kept; the others were deleted, so their
  // clusters are free.
  void MakeUndeleteDisk() {
    // The samples are copied first and deleted afterwards, so that each has its own clusters and
    // none is written over space that another has just given up. Deleting frees the clusters but
    // leaves their contents. A failed ASSERT leaves this helper alone, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    const fs::path image = root / "disk8.img";
    ASSERT_TRUE(Sh("mkfs.fat -C -F 16 '" + image.string() + "' 16384"));
    for (const auto& f : RealFixtures()) {
      const fs::path sample = root / ("sample." + std::string(f.ext));
      WriteFile(sample, f.bytes);
      ASSERT_TRUE(
          Sh("mcopy -i '" + image.string() + "' '" + sample.string() + "' ::/SAMPLE." + f.ext));
    }
    // The GIF is missing from this list on purpose: its clusters stay in use, which lets a test
    // prove that used space is not scanned.
    for (const char* ext : {"jpg", "png", "bmp", "pdf"})
      ASSERT_TRUE(Sh("mdel -i '" + image.string() + "' ::/SAMPLE." + ext));
    AddDisk(8, image, fs::file_size(image));
  }

  // Runs until the window has asked its end question (or shown a notice).
  bool RunToDialog(int timeoutMs = 60000) {
    // The dialog hook of the base class fills the list while the event loop turns here. A dialog
    // left from an earlier run would end the wait at once, so the list has to be cleared between
    // runs.
    return fwtest::RunUntil([&] { return !dialogs.empty(); }, timeoutMs);
  }

  // Valid only after a start has set the folder; before that the pointer may be null.
  fs::path OutputFolder(const DriveRetroveUndeleteWindow& w) { return w.Output_Folder->Path(); }
};

TEST_F(DirectRun, RetroveWritesEveryFileOfTheChosenCategoryByteForByte) {
  const auto placed = MakeDisk(7, 1 << 20);
  auto w = fw::New<DriveRetroveUndeleteWindow>("disk7", "Retrove");
  ASSERT_TRUE(w->IsOpen());
  w->ListBox1_CellClick(0, 2, 10, 10);  // photos only
  // Taken just before the start, because the run builds its folder name from the date.
  const fw::Date now;
  w->PushButton1_Action();
  ASSERT_NE(w->Output_Folder, nullptr);
  std::string name = "Retrove " + now.LongDate();
  // The long date may hold characters that do not belong in a folder name; the window is expected
  // to put an underscore for each of them.
  for (char& c : name)
    if (c == '/' || c == ':') c = '_';
  EXPECT_EQ(OutputFolder(*w), chosen / name);
  ASSERT_TRUE(RunToDialog()) << ReadFile(root / "log.txt");
  const fs::path out = OutputFolder(*w);

  // The answer flag is still false here, so the offer to rename is declined.
  EXPECT_EQ(dialogs[0].message, L::kText_RetroveWantToRename());
  EXPECT_FALSE(w->IsOpen());  // declined: the folder opens and the window closes
  EXPECT_EQ(opened, std::vector<std::string>{out.string()});
  std::vector<std::pair<std::string, std::string>> expected;
  // The photo category leaves out the PDF alone. The first sample is expected as "f65536." and its
  // extension. The list is then sorted as text, as FilesBelow does, which puts "f131072" before
  // "f65536".
  for (const auto& p : placed)
    if (p.type != "PDF")
      expected.emplace_back("f" + std::to_string(p.offset) + "." + p.ext, p.bytes);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesBelow(out), expected);

  // A whole-disk run needs three answers: one option line from offset 0 over the full 1048576
  // bytes, the device name, and "q" once no option line is left.
  const auto answers = Answers();
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0], "-1 -o 0 -l 1048576 -t 1048576 -b 512 -x 00100 -e disk  -a " +
                            std::string(GLM_RESOURCES_DIR) + "/CarvelightKinds// -p " +
                            out.string() + "///");
  EXPECT_EQ(answers[1], "-d " + devmap::DeviceFolder() + "rdisk7//");
  EXPECT_EQ(answers[2], "q");
  EXPECT_EQ(passwordDialogs, 0);
}

TEST_F(DirectRun, SecondRunOnTheSameDayGetsANumberedFolder) {
  const auto placed = MakeDisk(7, 512 << 10);
  auto w = fw::New<DriveRetroveUndeleteWindow>("disk7", "Retrove");
  w->ListBox1_CellClick(0, 3, 0, 0);  // documents: the PDF alone
  answer = true;                      // hand the folder to the name-rebuilding helper
  w->PushButton1_Action();
  ASSERT_TRUE(RunToDialog());
  const fs::path first = OutputFolder(*w);
  EXPECT_FALSE(w->IsOpen());
  EXPECT_TRUE(opened.empty());
  ASSERT_EQ(FilesBelow(first).size(), 1u);
  // This relies on the PDF being the last of the real fixtures, so that its offset is the one in
  // placed.back().
  EXPECT_EQ(FilesBelow(first)[0].first, "f" + std::to_string(placed.back().offset) + ".pdf");
  EXPECT_EQ(FilesBelow(first)[0].second, placed.back().bytes);

  // Without this the second wait would return at once on the dialog of the first run.
  dialogs.clear();
  auto again = fw::New<DriveRetroveUndeleteWindow>("disk7", "Retrove");
  again->ListBox1_CellClick(0, 3, 0, 0);
  again->PushButton1_Action();
  ASSERT_TRUE(RunToDialog());
  // The dated name is taken by the first run's folder, so a space and a 1 are appended. The first
  // folder and its file are not reused.
  EXPECT_EQ(OutputFolder(*again).string(), first.string() + " 1");
  EXPECT_EQ(FilesBelow(OutputFolder(*again)).size(), 1u);
}

TEST_F(DirectRun, UndeleteRecoversWhatLiesInTheFreeSpaceOnly) {
  if (!Sh("command -v mkfs.fat") || !Sh("command -v mcopy")) GTEST_SKIP() << "no FAT tools";
  const fs::path image = root / "disk8.img";
  // Stops the test here if the image could not be built; otherwise it would go on with a half-made
  // disk 8.
  ASSERT_NO_FATAL_FAILURE(MakeUndeleteDisk());
  const auto fixtures = RealFixtures();

  auto w = fw::New<DriveRetroveUndeleteWindow>("disk8", "Undelete");
  ASSERT_TRUE(w->IsOpen());
  w->PushButton1_Action();
  ASSERT_TRUE(RunToDialog()) << ReadFile(root / "log.txt");
  // Where the FAT tools place each file is not fixed by this test, so the offsets in the names are
  // not checked. The extension and the exact contents identify a file instead.
  const auto files = FilesBelow(OutputFolder(*w));
  std::vector<std::string> found;
  for (const auto& [path, bytes] : files) {
    const auto dot = path.rfind('.');
    found.push_back(path.substr(dot + 1));
    bool exact = false;
    // Each recovered file must equal one of the samples as a whole, so a file cut short or with
    // extra bytes at its end fails.
    for (const auto& f : fixtures) exact = exact || f.bytes == bytes;
    EXPECT_TRUE(exact) << path;
  }
  std::sort(found.begin(), found.end());
  // No "gif" here: its clusters are not free, so no extent handed to the scanner covers them.
  EXPECT_EQ(found, (std::vector<std::string>{"bmp", "jpg", "pdf", "png"}));
  // Every extent line went to the scanner at one of its prompts, then "q".
  const auto answers = Answers();
  // One extent line, the device name and "q" are the least possible; free space in several pieces
  // adds more extent lines.
  ASSERT_GE(answers.size(), 3u);
  EXPECT_EQ(answers[0].rfind("-1 -o ", 0), 0u);
  // The total after -t is the size of the whole image, although -o and -l describe a single
  // extent. The start itself depends on the FAT layout, so the check above stops at "-o ".
  EXPECT_NE(
      answers[0].find(" -x 11111 -e disk  -t " + std::to_string(fs::file_size(image)) + "  -a "),
      std::string::npos);
  EXPECT_EQ(answers[1], "-d " + devmap::DeviceFolder() + "rdisk8//");
  EXPECT_EQ(answers.back(), "q");
}

TEST_F(DirectRun, AFullOutputDiskStopsWithTheNoticeInBothModes) {
  if (!Sh("command -v convert")) GTEST_SKIP() << "no ImageMagick";
  // Without the FAT tools the Undelete case is left out and the Retrove case still runs.
  const bool fat = Sh("command -v mkfs.fat") && Sh("command -v mcopy");
  const fs::path small = root / "small";
  fs::create_directories(small);
  if (!Sh("mount -t tmpfs -o size=64k tmpfs '" + small.string() + "'")) GTEST_SKIP() << "no tmpfs";
  // Registered at once, so that TearDown unmounts it before removing the scratch folder, even if a
  // later ASSERT ends the test.
  mounts.push_back(small.string());
  ASSERT_TRUE(
      Sh("convert -size 600x600 plasma:fractal -quality 95 '" + (root / "big.jpg").string() + "'"));
  const std::string jpeg = ReadFile(root / "big.jpg");
  // The picture must be larger than the 65536 bytes of the small file system, or the disk would
  // not fill and the notice would not come.
  ASSERT_GT(jpeg.size(), 100000u);
  // Retrove: a raw disk. Undelete: a FAT volume on which the picture was deleted.
  std::string disk(2 << 20, '\0');
  disk.replace(4096, jpeg.size(), jpeg);
  WriteFile(root / "disk9.img", disk);
  AddDisk(9, root / "disk9.img", disk.size());
  if (fat) {
    const std::string image = (root / "disk10.img").string();
    ASSERT_TRUE(Sh("mkfs.fat -C -F 16 '" + image + "' 16384"));
    ASSERT_TRUE(Sh("mcopy -i '" + image + "' '" + (root / "big.jpg").string() + "' ::/BIG.JPG"));
    ASSERT_TRUE(Sh("mdel -i '" + image + "' ::/BIG.JPG"));
    AddDisk(10, image, fs::file_size(image));
  }
  // The folder dialog hook returns this path, so the dated folder is made on the 64 KiB file
  // system.
  chosen = small;

  struct Case {
    const char* device;
    const char* mode;
  } cases[] = {{"disk9", "Retrove"}, {"disk10", "Undelete"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    if (std::string(c.device) == "disk10" && !fat) continue;
    // Whatever the first mode wrote is removed, so the second starts with the same free space. The
    // star stands outside the quotes because the shell has to expand it.
    Sh("rm -rf '" + small.string() + "'/*");
    dialogs.clear();
    opened.clear();
    auto w = fw::New<DriveRetroveUndeleteWindow>(c.device, c.mode);
    // The sound object is shared by the windows and keeps counting, so the test compares with the
    // count before the run rather than with 1.
    const int gongs = AppResources::EndGong()->PlayCount();
    w->PushButton1_Action();
    ASSERT_TRUE(RunToDialog()) << ReadFile(root / "log.txt");
    EXPECT_EQ(dialogs[0].message, L::kText_InsufficientSpaceOnThisDisk());
    EXPECT_EQ(AppResources::EndGong()->PlayCount(), gongs + 1);
    // Keeps the event loop going for a while after the notice, so that a second dialog queued
    // behind it would be seen.
    fwtest::RunFor(1500);
    EXPECT_EQ(dialogs.size(), 1u);  // no renaming offer
    EXPECT_TRUE(w->IsOpen());
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(w->executing);
    w->Close();
  }
}

// Runs that could not be done end with a message that says so, over no
// empty folder, and leave the window open for another try.
TEST_F(DirectRun, FailedRunsSayWhatCouldNotBeDone) {
  // Not a FAT or HFS volume: nothing to map.
  WriteFile(root / "disk11.img", std::string(1 << 20, '\x5a'));
  AddDisk(11, root / "disk11.img", 1 << 20);
  // A disk whose image has gone: the scanner cannot open it.
  WriteFile(root / "disk12.img", std::string(1 << 20, '\0'));
  AddDisk(12, root / "disk12.img", 1 << 20);
  // Removed only after the disk is registered: the window still opens, as its drive record exists,
  // and the failure comes when the scanner tries to open the device.
  fs::remove(root / "disk12.img");
  // A block size the scanner refuses in its option line.
  MakeDisk(13, 1 << 20);
  // The window passes this text on after -b as it stands. The scanner then complains, and its
  // words are expected in the message in place of XXX.
  gDriveFunctions::gDrives->GetItem("disk13")->SetProperty("Preferred Block Size", "x512");

  struct Case {
    const char* device;
    const char* mode;
    // In the message texts "88" stands where the number of recovered files goes. None was written
    // in these runs, so it becomes 0.
    std::string message;
  } cases[] = {
      {"disk11", "Undelete", L::kText_DirectVolumeNotMapped()},
      {"disk12", "Retrove", fw::ReplaceAll(L::kText_DirectDeviceUnreadable(), "88", "0")},
      {"disk13", "Retrove",
       fw::ReplaceAll(fw::ReplaceAll(L::kText_DirectScannerRefused(), "XXX",
                                     "value of -b is not a whole number"),
                      "88", "0")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    dialogs.clear();
    opened.clear();
    auto w = fw::New<DriveRetroveUndeleteWindow>(c.device, c.mode);
    ASSERT_TRUE(w->IsOpen());
    const int gongs = AppResources::EndGong()->PlayCount();
    w->PushButton1_Action();
    ASSERT_TRUE(RunToDialog()) << ReadFile(root / "log.txt");
    EXPECT_EQ(dialogs[0].message, c.message);
    EXPECT_EQ(AppResources::EndGong()->PlayCount(), gongs + 1);
    fwtest::RunFor(1500);
    EXPECT_EQ(dialogs.size(), 1u) << "no renaming offer";
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(w->IsOpen());
    EXPECT_FALSE(w->executing);
    EXPECT_EQ(w->myprogress, nullptr);
    // The folder chosen is shared by the cases, so this also shows that no earlier case left a
    // dated folder behind.
    EXPECT_TRUE(fs::is_empty(chosen)) << "the empty dated folder is removed";
    w->Close();
  }
}

// After a run ended by a fatal read error, a new run of the same window
// hands out the free extents again.
TEST_F(DirectRun, ANewUndeleteRunAfterAFatalErrorScansAgain) {
  if (!Sh("command -v mkfs.fat") || !Sh("command -v mcopy")) GTEST_SKIP() << "no FAT tools";
  ASSERT_NO_FATAL_FAILURE(MakeUndeleteDisk());
  auto w = fw::New<DriveRetroveUndeleteWindow>("disk8", "Undelete");
  ASSERT_TRUE(w->IsOpen());

  // A first run whose read failed with extents still to come.
  const std::vector<blankspace::Extent> extents = {{64, 8}, {128, 8}};
  // The first run is played by feeding lines, without the start button, so the folder, the
  // progress window and the executing flag that a start would provide are set by hand.
  fs::create_directories(root / "first");
  w->Output_Folder = sys::FolderItem::FromPath((root / "first").string());
  w->Progress_Open();
  w->executing = true;
  // The order matters: the block size and the two extents come first, then the read error, then
  // the prompt. Two extents are waiting at that prompt, yet the answer has to be "q".
  for (const std::string& line :
       {std::string("VDB,blockSize,512"), blankspace::FormatTable(extents),
        std::string("Voidscout,COMPLETED"), std::string("FATALDISKERROR: read failed"),
        std::string("Carvetell,prompt:")})
    w->gAuthenticatedShell1_GotLine(sys::ElfData(line));
  EXPECT_EQ(Answers(), std::vector<std::string>{"q"});
  w->gAuthenticatedShell1_GotLine(sys::ElfData("Carvetell,0,Finished"));
  ASSERT_TRUE(RunToDialog());
  // No line reported a created file, so the count in the message is 0.
  EXPECT_EQ(dialogs[0].message, fw::ReplaceAll(L::kText_DirectDeviceUnreadable(), "88", "0"));
  EXPECT_TRUE(w->IsOpen());
  EXPECT_FALSE(fs::exists(root / "first")) << "left empty, so removed";

  // The retry with the real tools.
  dialogs.clear();
  // Answers reads the whole log, so the "q" of the first run would otherwise come first and hide
  // what the retry answered.
  fs::remove(root / "log.txt");
  w->PushButton1_Action();
  ASSERT_TRUE(RunToDialog()) << ReadFile(root / "log.txt");
  EXPECT_EQ(dialogs[0].message, L::kText_RetroveWantToRename());
  const auto answers = Answers();
  ASSERT_GE(answers.size(), 3u);
  EXPECT_EQ(answers[0].rfind("-1 -o ", 0), 0u) << "an extent line, not \"q\"";
  EXPECT_EQ(FilesBelow(OutputFolder(*w)).size(), 4u) << "the deleted files";
}

// The drive record gone (the device detached): before the folder is
// chosen, or while it is being chosen.
TEST_F(DirectRun, AVanishedDeviceIsNamedAndLeavesNoFolder) {
  MakeDisk(7, 1 << 20);
  // Held here so that the record outlives its removal from the drive list and can be put back for
  // the second round.
  const auto record = gDriveFunctions::gDrives->GetItem("disk7");
  for (bool whileChoosing : {false, true}) {
    SCOPED_TRACE(whileChoosing ? "while choosing" : "before");
    // A window does not open without a drive record, and the first round has taken it out.
    if (!gDriveFunctions::gDrives->GetItem("disk7")) gDriveFunctions::gDrives->AddItem(record);
    dialogs.clear();
    folderRequests.clear();
    auto w = fw::New<DriveRetroveUndeleteWindow>("disk7", "Retrove");
    ASSERT_TRUE(w->IsOpen());
    if (whileChoosing) {
      // Replaces the hook of the base class. The device goes while the dialog is up, and a valid
      // folder is still returned, so the start has to look the record up again after the dialog.
      fw::DialogHook = [this](const fw::DialogRequest& r) -> std::optional<fs::path> {
        folderRequests.push_back(r);
        gDriveFunctions::gDrives->RemoveItem("disk7");
        return chosen;
      };
    } else {
      gDriveFunctions::gDrives->RemoveItem("disk7");
    }
    w->PushButton1_Action();
    // No waiting is needed: the notice is shown before the button's action returns.
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].message, L::kText_DirectDeviceGone());
    // With the device gone beforehand the user is not asked for a folder at all.
    EXPECT_EQ(folderRequests.size(), whileChoosing ? 1u : 0u);
    EXPECT_EQ(w->myprogress, nullptr);
    EXPECT_FALSE(w->executing);
    EXPECT_FALSE(w->gAuthenticatedShell1->IsRunning());
    EXPECT_TRUE(fs::is_empty(chosen));
    w->Close();
  }
}

TEST_F(DirectRun, StopEndsTheToolAndClosingEndsTheShell) {
  MakeDisk(7, 1 << 20);
  auto w = fw::New<DriveRetroveUndeleteWindow>("disk7", "Retrove");
  w->PushButton1_Action();
  ASSERT_NE(w->myprogress, nullptr);
  w->myprogress->PushButton1->Push();
  // The button only asks for the stop; the progress window goes away later, while events are
  // handled, so the test waits for it and then for the shell.
  ASSERT_TRUE(fwtest::RunUntil([&] { return w->myprogress == nullptr; }, 20000));
  EXPECT_TRUE(fwtest::RunUntil([&] { return !w->gAuthenticatedShell1->IsRunning(); }));
  EXPECT_TRUE(dialogs.empty());
  // A stop by the user is not treated as the end of a run: no closing question appears and the
  // flag stays set.
  EXPECT_TRUE(w->executing);
  EXPECT_TRUE(w->IsOpen());

  // A new start runs again; closing the window meanwhile ends its shell.
  w->PushButton1_Action();
  ASSERT_TRUE(fwtest::RunUntil([&] { return w->gAuthenticatedShell1->IsRunning(); }));
  // A reference of its own, so the shell can still be asked whether it runs after the window has
  // closed.
  auto shell = w->gAuthenticatedShell1;
  w->Close();
  EXPECT_FALSE(w->IsOpen());
  EXPECT_TRUE(fwtest::RunUntil([&] { return !shell->IsRunning(); }));
  EXPECT_TRUE(dialogs.empty());
}

}  // namespace
