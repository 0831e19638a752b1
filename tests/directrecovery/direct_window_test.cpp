// The direct-recovery window on its own: construction, the category strip,
// the option lines piece by piece, the answers to each output line and the
// end of a run. Lines are handed to the window's line handler directly.
#include <cmath>

#include "direct_support.h"
#include "foundation/AppResources.h"
#include "foundation/TextFormatting.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/listbox.h"
#include "framework/picture.h"
#include "framework/progressbar.h"
#include "framework/pushbutton.h"
#include "framework/sound.h"
#include "framework/statictext.h"
#include "scan/DriveRetroveProgressWindow.h"

using namespace directtest;
namespace L = gBrambletideLanguageStrings;

namespace {

// A Blankspace table line of (start, length) extents in sectors.
std::string Table(const std::vector<std::pair<long long, long long>>& extents) {
  // The count and each number are padded to 20 columns, which is also the longest a long long can
  // be with its sign. The head therefore needs 34 characters and each extent 40, and both buffers
  // hold them. An empty list gives a line with the count 0.
  char head[64];
  std::snprintf(head, sizeof head, "VDB,Blankspace%20zu", extents.size());
  std::string line = head;
  for (auto [s, l] : extents) {
    char e[64];
    std::snprintf(e, sizeof e, "%20lld%20lld", s, l);
    line += e;
  }
  return line;
}

// No tool runs in most of these tests; the window is put into a state by hand and fed single
// lines. The drive record gives a size of 1000 bytes, so that positions turn into round
// percentages, while the image behind it has 4096.
class DirectWindow : public DirectRecoveryTest {
 protected:
  void SetUp() override {
    DirectRecoveryTest::SetUp();
    // Each reading is 5 later than the one before, starting at 1005, so what the progress window
    // shows does not depend on how fast the test runs.
    DriveRetroveProgressWindow::ClockHook = [this] { return clock += 5; };
    WriteFile(root / "disk7.img", std::string(4096, '\0'));
    AddDisk(7, root / "disk7.img", 1000);
  }
  void TearDown() override {
    // The hook refers to this fixture, so it must be gone before the fixture is.
    DriveRetroveProgressWindow::ClockHook = nullptr;
    DirectRecoveryTest::TearDown();
  }
  // Sets the output folder directly, as a start would after its dialog, because the option lines
  // need it. Progress_Open is left to the tests that need a progress window.
  std::shared_ptr<DriveRetroveUndeleteWindow> Open(const std::string& caption = "Retrove") {
    auto w = fw::New<DriveRetroveUndeleteWindow>("disk7", caption);
    w->Output_Folder = sys::FolderItem::FromPath((root / "out").string());
    fs::create_directories(root / "out");
    return w;
  }
  void Line(DriveRetroveUndeleteWindow& w, const std::string& line) {
    w.gAuthenticatedShell1_GotLine(sys::ElfData(line));
  }
  // Needs an open progress window, as myprogress is used without a check.
  std::string Shown(DriveRetroveUndeleteWindow& w, const char* name) {
    return w.myprogress->Get<fw::StaticText>(name)->Text();
  }
  // Ends in one slash; the option line adds two more, which is why expected lines end in three.
  std::string Out() const { return (root / "out").string() + "/"; }
  std::string Kinds() const { return std::string(GLM_RESOURCES_DIR) + "/CarvelightKinds//"; }

  double clock = 1000;
};

TEST_F(DirectWindow, ConstructionReadsTheDriveRecord) {
  auto w = Open("Undelete");
  ASSERT_TRUE(w->IsOpen());
  EXPECT_EQ(w->Title(), "Undelete");
  EXPECT_EQ(w->PushButton1->Caption(), "Undelete");
  EXPECT_EQ(w->StaticText1->Text(), L::kText_DescriptionUndelete());
  EXPECT_EQ(w->thedevice, "disk7");
  EXPECT_EQ(w->devsize, 1000);
  EXPECT_EQ(w->dablocksizeyo, "512");
  // The blank at the end belongs to the value. It explains the two blanks between "disk" and "-a"
  // in the option lines.
  EXPECT_EQ(w->myformat, "disk ");
  EXPECT_EQ(w->myfilter, "11111");
  EXPECT_EQ(w->ListBox1->ListCount(), 1);
  EXPECT_EQ(w->Width(), 510);
  EXPECT_EQ(w->Height(), 406);

  auto r = Open("Retrove");
  EXPECT_EQ(r->StaticText1->Text(), L::kText_DescriptionRetrove());

  // Media kinds by icon, and an HFS volume on the device gives 4096.
  struct Case {
    const char* icon;
    const char* format;
  };
  // The CD icon counts in either case of letters, while a DVD is treated like any disk.
  for (const Case& c : {Case{"CD-RW.icns", "CD "}, Case{"cd.icns", "CD "},
                        Case{"DVD-RW.icns", "disk "}, Case{"Removable.icns", "disk "}}) {
    // Changed before the window is made, because the kind is read during construction.
    gDriveFunctions::gDrives->GetItem("disk7")->SetProperty("IOMediaIcon", c.icon);
    EXPECT_EQ(Open()->myformat, c.format) << c.icon;
  }
  // The HFS content is on a slice, not on the disk's own record, and it outweighs the preferred
  // block size of 512 given there.
  auto slice = std::make_shared<gDriveTypeValueClass>("disk7s1");
  slice->SetProperty("Content", "Apple_HFS");
  gDriveFunctions::gDrives->AddItem(slice);
  EXPECT_EQ(Open()->dablocksizeyo, "4096");

  // No record: no window.
  auto none = fw::New<DriveRetroveUndeleteWindow>("disk9", "Retrove");
  // The object is made all the same, so callers have to ask IsOpen before they use it.
  EXPECT_FALSE(none->IsOpen());
}

TEST_F(DirectWindow, StripClicksKeepAllOrExactlyOneCategory) {
  auto w = Open();
  // The sound may be missing, in which case there is nothing to count.
  const int before = AppResources::click() ? AppResources::click()->PlayCount() : 0;
  // Cell 0 sets all five flags; another cell sets its own flag, counted from 0, and clears the
  // rest, so cell 2 gives 00100. Cell 4 is clicked twice to show that a second click does not
  // switch the category off.
  const std::pair<int, const char*> clicks[] = {{2, "00100"}, {4, "00001"}, {4, "00001"},
                                                {1, "01000"}, {3, "00010"}, {0, "11111"}};
  for (auto [cell, filter] : clicks) {
    w->ListBox1_CellClick(0, cell, 99, 1);
    EXPECT_EQ(w->myfilter, filter) << cell;
  }
  if (AppResources::click()) {
    // Six clicks, six sounds: the repeated click on cell 4, which changes nothing, is heard too.
    EXPECT_EQ(AppResources::click()->PlayCount() - before, 6);
  }
  // The painters draw a cell by its flag without failing.
  fw::Picture cell(100, 100);
  EXPECT_TRUE(w->ListBox1_CellBackgroundPaint(cell.GetGraphics(), 0, 2));
  EXPECT_FALSE(w->ListBox1_CellTextPaint(cell.GetGraphics(), 0, 2, 0, 0));
}

TEST_F(DirectWindow, RetroveOptionLinePieceByPiece) {
  auto w = Open();
  w->ListBox1_CellClick(0, 2, 0, 0);
  // The scan starts at 0, and both the length and the total are the 1000 bytes of the drive
  // record. The filter comes from the click on cell 2.
  EXPECT_EQ(w->Local_RetroveLine(), "-1 -o 0 -l 1000 -t 1000 -b 512 -x 00100 -e disk  -a " +
                                        Kinds() + " -p " + Out() + "//");
  // The format is put in as it stands, so its own blank is followed by the one before -a.
  w->myformat = "CD ";
  EXPECT_NE(w->Local_RetroveLine().find(" -e CD  -a "), std::string::npos);
  EXPECT_EQ(w->Process_WriteName(), "-d " + devmap::DeviceFolder() + "rdisk7//");
}

TEST_F(DirectWindow, FreeExtentsAreHandedOutOneAPrompt) {
  auto w = Open("Undelete");
  w->Progress_Open();
  w->rangesmax = 0;
  Line(*w, "VDB,blockSize,4096");
  // 4096 divided by the 512 bytes of a sector.
  EXPECT_EQ(w->devblockratio, 8);
  // The extents count 512-byte sectors whatever the block size: the first starts at 100 * 512 =
  // 51200 and is 50 * 512 = 25600 bytes long.
  Line(*w, Table({{100, 50}, {-4, 10}, {300, 20}}));
  EXPECT_EQ(w->rangesmax, 3);
  Line(*w, "Voidscout,COMPLETED");
  EXPECT_TRUE(Answers().empty());  // the first extent waits for the scanner's prompt
  Line(*w, "Carvetell,prompt:");
  // Nothing was scanned before the first extent, so its whole start counts as skipped. Progress
  // adds this to the scanner's own position.
  EXPECT_EQ(w->scanskipped, 51200);
  // The end of the extent just handed out, 51200 + 25600, from which the next gap is measured.
  EXPECT_EQ(w->lastend, 76800);
  Line(*w, "Carvetell,prompt:");  // the negative start is passed over in the same call
  EXPECT_EQ(w->lastend, 163840);
  // The passed-over extent still takes part in the sums: it runs from -2048 to 3072, and the gap
  // to the third is measured from there. In total 122880 bytes, which is the last end, 163840,
  // less the three lengths 25600, 5120 and 10240.
  EXPECT_EQ(w->scanskipped, 51200 + (-2048 - 76800) + (153600 - (-2048 + 5120)));
  Line(*w, " Carvetell,prompt:");   // a marker at the second byte counts
  Line(*w, "xxCarvetell,prompt:");  // at the third it does not
  // Two usable extents give two lines, then "q". The total after -t stays at the disk's 1000
  // bytes.
  EXPECT_EQ(Answers(), (std::vector<std::string>{
                           "-1 -o 51200 -b 512 -l 25600 -x 11111 -e disk  -t 1000  -a " + Kinds() +
                               " -p " + Out() + "//",
                           "-1 -o 153600 -b 512 -l 10240 -x 11111 -e disk  -t 1000  -a " + Kinds() +
                               " -p " + Out() + "//",
                           "q"}));
}

TEST_F(DirectWindow, NoTableNoBlockSizeOrAFatalErrorAnswersQ) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
  };
  // In the last two cases extents are in the table, yet none may be handed out: the block size
  // rules them out in one, the read error in the other.
  const Case cases[] = {
      {"no table", {"Carvetell,prompt:"}},
      {"empty table", {"VDB,blockSize,512", Table({}), "Carvetell,prompt:"}},
      {"block size below 512", {"VDB,blockSize,256", Table({{8, 8}}), "Carvetell,prompt:"}},
      {"fatal disk error",
       {"VDB,blockSize,512", Table({{8, 8}, {32, 8}}), "FATALDISKERROR: read failed",
        "Carvetell,prompt:"}},
  };
  for (const auto& c : cases) {
    // The log is read as a whole, so the "q" of the case before would be counted again.
    fs::remove(root / "log.txt");
    auto w = Open("Undelete");
    w->Progress_Open();
    for (const auto& l : c.lines) Line(*w, l);
    EXPECT_EQ(Answers(), std::vector<std::string>{"q"}) << c.name;
    w->Close();
  }
}

TEST_F(DirectWindow, ProgressFromFilesCreatedLines) {
  struct Case {
    double skipped;
    std::string line;
    double bytes;
    int files, percent;
  };
  // The bar shows the scanner's position plus the skipped bytes against 1000: with 100 skipped,
  // 650 becomes 750 bytes and 75 percent. A position of 1200 is shown as 1000 bytes, the size of
  // the disk. Fractions are cut off, not rounded: 12.9 files show as 12, and 99.9 percent as 99.
  const Case cases[] = {
      {0, "Carvetell,250,FilesCreated,12", 250, 12, 25},
      {100, "Carvetell,650,FilesCreated,3", 750, 3, 75},
      {0, "Carvetell,1200,FilesCreated,4", 1000, 4, 100},
      {100, "Carvetell,1200,FilesCreated,4", 1000, 4, 110},
      {0, "Carvetell,999,FilesCreated,12.9", 999, 12, 99},
  };
  for (const auto& c : cases) {
    auto w = Open();
    w->Progress_Open();
    // Set by hand in place of the extents that would have added up to it.
    w->scanskipped = c.skipped;
    Line(*w, c.line);
    EXPECT_EQ(w->filecounter, c.files) << c.line;
    EXPECT_EQ(Shown(*w, "filecount"), std::to_string(c.files)) << c.line;
    EXPECT_EQ(Shown(*w, "bytecount"), gBrambletideGlobals1::Str_FormatByteCount(c.bytes)) << c.line;
    EXPECT_EQ(w->myprogress->ProgressBar1->Value(), c.percent) << c.line;
    EXPECT_EQ(Shown(*w, "status"), "Processing");
    w->Close();
  }
  auto w = Open();
  w->Progress_Open();
  Line(*w, "Carvetell,BadBlock,7");
  EXPECT_EQ(Shown(*w, "badblockcount"), "0");  // shown with the next progress line
  Line(*w, "Carvetell,10,FilesCreated,1");
  // The number was kept from the earlier line and written together with the other counters.
  EXPECT_EQ(Shown(*w, "badblockcount"), "7");
}

TEST_F(DirectWindow, PromptsAreAnsweredAndQuestionsGetZero) {
  auto w = Open();
  w->Progress_Open();
  w->rangesmax = -1;
  // One waiting option line. The first plain prompt takes it, and the next plain prompt finds the
  // list empty and gets "q".
  w->CarvetellLines1 = {"-1 first line"};
  Line(*w, "Carvetell,prompt:");
  // This line ends in "prompt:" as well but asks for the source, so it must get the device name
  // and leave the waiting lines alone.
  Line(*w, "Carvetell,SourceFile,prompt:");
  Line(*w, "Carvetell,0,Continue?");
  Line(*w, "Carvetell,prompt:");
  EXPECT_EQ(Answers(),
            (std::vector<std::string>{"-1 first line", "-d " + devmap::DeviceFolder() + "rdisk7//",
                                      "0", "q"}));
  EXPECT_TRUE(w->CarvetellLines1.empty());
}

TEST_F(DirectWindow, EndOfARunOffersRenamingThenOpensTheFolderUnlessHandedOff) {
  for (bool ok : {false, true}) {
    dialogs.clear();
    opened.clear();
    answer = ok;
    auto w = Open();
    w->Progress_Open();
    // A "Finished" line ends a run only while this is set.
    w->executing = true;
    Line(*w, "Carvetell,0,Finished");
    // The end of the run is carried out later from the event loop, not within the line handler.
    ASSERT_TRUE(fwtest::RunUntil([&] { return !w->IsOpen(); }));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].message, L::kText_RetroveWantToRename());
    EXPECT_EQ(dialogs[0].right, "OK");
    EXPECT_EQ(dialogs[0].left, "Cancel");
    EXPECT_FALSE(w->executing);
    EXPECT_EQ(w->myprogress, nullptr);
    if (ok) {
      // Handed to the helper: the hand-off file names the folder.
      EXPECT_TRUE(opened.empty());
      // One line with the folder's path and a line break, written to the private runtime folder
      // where the helper can find it.
      EXPECT_EQ(ReadFile(sys::PrivateRuntimeFolder() + "path.txt"), (root / "out").string() + "\n");
    } else {
      EXPECT_EQ(opened, std::vector<std::string>{(root / "out").string()});
    }
  }
}

// Which ending a run gets from the lines it saw; files already written stay.
TEST_F(DirectWindow, RunsThatFailedOrScannedNothingSaySo) {
  using fw::ReplaceAll;
  struct Case {
    const char* mode;
    std::vector<std::string> lines;
    std::string message;
  };
  // What was seen on the way decides the message. An empty table means no free space, but an
  // unusable block size or no table means that the volume was not mapped. Of two scanner errors
  // the first is reported, with the comma inside its text kept. The last file count seen replaces
  // "88".
  const Case cases[] = {
      {"Undelete",
       {"VDB,blockSize,512", Table({}), "Voidscout,COMPLETED", "Carvetell,prompt:"},
       L::kText_DirectNoFreeSpace()},
      {"Undelete",
       {"VDB,blockSize,256", Table({{8, 8}}), "Voidscout,COMPLETED", "Carvetell,prompt:"},
       L::kText_DirectVolumeNotMapped()},
      {"Undelete",
       {"Voidscout: not a FAT or HFS volume", "Carvetell,prompt:"},
       L::kText_DirectVolumeNotMapped()},
      {"Retrove",
       {"Carvetell,100,FilesCreated,3", "Carvetell,0,Error,output folder: a, b",
        "Carvetell,0,Error,second", "Carvetell,prompt:"},
       ReplaceAll(ReplaceAll(L::kText_DirectScannerRefused(), "XXX", "output folder: a, b"), "88",
                  "3")},
      {"Retrove",
       {"Carvetell,500,FilesCreated,2", "FATALDISKERROR: read failed at 500", "Carvetell,prompt:"},
       ReplaceAll(L::kText_DirectDeviceUnreadable(), "88", "2")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    dialogs.clear();
    opened.clear();
    auto w = Open(c.mode);
    // With a file in it the folder is not empty, so the end of a failed run must leave it in
    // place.
    WriteFile(root / "out/f4096.jpg", "written before");
    w->Progress_Open();
    w->executing = true;
    for (const auto& l : c.lines) Line(*w, l);
    Line(*w, "Carvetell,0,Finished");
    ASSERT_TRUE(fwtest::RunUntil([&] { return !dialogs.empty(); }));
    EXPECT_EQ(dialogs[0].message, c.message);
    EXPECT_TRUE(w->IsOpen());
    EXPECT_FALSE(w->executing);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(ReadFile(root / "out/f4096.jpg"), "written before");
    w->Close();
  }
}

TEST_F(DirectWindow, FullDiskShowsOnlyTheNoticeAndKeepsTheWindow) {
  auto w = Open();
  w->Progress_Open();
  w->executing = true;
  const int gongs = AppResources::EndGong() ? AppResources::EndGong()->PlayCount() : 0;
  Line(*w, "Carvetell,0,DiskFull");
  // The flag falls as soon as the line is handled, before the notice is shown; that is what makes
  // the next line harmless.
  EXPECT_FALSE(w->executing);
  Line(*w, "Carvetell,0,Finished");  // not executing any more: no end of run
  // Time for the notice to appear, and for a second dialog if one were to follow.
  fwtest::RunFor(900);
  EXPECT_TRUE(w->IsOpen());
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].message, L::kText_InsufficientSpaceOnThisDisk());
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(w->myprogress, nullptr);
  if (AppResources::EndGong()) {
    EXPECT_EQ(AppResources::EndGong()->PlayCount(), gongs + 1);
  }
}

TEST_F(DirectWindow, StopEndsAtTheNextLineAndEscapeThenAsksFirst) {
  auto w = Open();
  w->Progress_Open();
  w->executing = true;
  // The push alone does not end the run here; the window acts on it when the next line arrives.
  w->myprogress->PushButton1->Push();
  // The stop goes first: although this line reports the end of the scan and executing is set, no
  // renaming is offered.
  Line(*w, "Carvetell,0,Finished");
  fwtest::RunFor(900);
  EXPECT_EQ(w->myprogress, nullptr);
  EXPECT_TRUE(dialogs.empty());
  EXPECT_TRUE(w->executing);  // a stop leaves it set
  EXPECT_TRUE(w->IsOpen());
  w->Event_KeyDown("\x1b");
  // The flag left by the stop makes Escape ask. The hook answers false, and with that the window
  // closes.
  EXPECT_EQ(dialogs.size(), 1u);
  EXPECT_FALSE(w->IsOpen());

  // Escape with no run closes at once.
  dialogs.clear();
  auto idle = Open();
  idle->Event_KeyDown("\x1b");
  EXPECT_TRUE(dialogs.empty());
  EXPECT_FALSE(idle->IsOpen());
}

TEST_F(DirectWindow, StartRefusesCancelledOrMissingFolders) {
  auto w = Open();
  // With an empty path the hook returns no folder, as a cancelled dialog does.
  chosen.clear();  // the dialog is cancelled
  w->PushButton1_Action();
  ASSERT_EQ(folderRequests.size(), 1u);
  EXPECT_EQ(folderRequests[0].PromptText, L::kText_SelectAFolderOnAnotherDrive());
  EXPECT_EQ(folderRequests[0].ActionButtonCaption, "Save");
  EXPECT_FALSE(w->executing);
  // This folder is never created. The start gives up without a message, just as after a cancel.
  chosen = root / "gone";
  w->PushButton1_Action();
  EXPECT_FALSE(w->executing);
  EXPECT_EQ(w->myprogress, nullptr);
  EXPECT_TRUE(dialogs.empty());
}

}  // namespace

namespace {

TEST_F(DirectWindow, AnOutputFolderOnTheSourceIsRefused) {
  // A real file system on an attached image, mounted here (the machine's
  // own device map: attaching goes through a loop device).
  unsetenv("GLM_DEVMAP_FIXTURE");
  // Has the device folder worked out again now that the fixture variable is gone. TearDown
  // restores the environment and does the same once more.
  devmap::RefreshDeviceFolder();
  const fs::path image = root / "volume.img";
  WriteFile(image, "");
  fs::resize_file(image, 16 << 20);
  std::string error;
  const auto names = devmap::AttachImage(image.string(), {.viaLoop = true}, &error);
  if (!names || names->empty()) GTEST_SKIP() << "cannot attach an image: " << error;
  const std::string disk = names->front();
  // Cleans up however the test ends, including the skips and failed ASSERTs below. The volume is
  // unmounted first, because a device in use cannot be detached cleanly. If nothing was mounted,
  // the failed umount has no effect on the test.
  struct Detach {
    std::string disk, mnt;
    ~Detach() {
      Sh("umount '" + mnt + "'");
      std::string e;
      devmap::DetachImage(disk, &e);
    }
  } detach{disk, (root / "mnt").string()};
  const devmap::Map map = devmap::CurrentMap();
  const auto* media = map.Find(disk);
  ASSERT_NE(media, nullptr);
  fs::create_directories(root / "mnt");
  if (!Sh("mkfs.ext2 -q " + media->node) ||
      !Sh("mount '" + media->node + "' '" + (root / "mnt").string() + "'"))
    GTEST_SKIP() << "cannot mount " << media->node;
  fs::create_directories(root / "mnt/sub");
  // Gives the attached disk its drive record, without which no window opens. The number is what
  // follows "disk" in the name, so "disk12" gives 12.
  AddDisk(std::stoi(disk.substr(4)), image, 16 << 20);

  // A folder inside the volume rather than its root, so the window has to find out which device
  // the folder lies on.
  chosen = root / "mnt/sub";
  auto w = fw::New<DriveRetroveUndeleteWindow>(disk, "Retrove");
  ASSERT_TRUE(w->IsOpen());
  // Without the blank at the end that an unmounted disk gets.
  EXPECT_EQ(w->myformat, "disk");  // a mounted volume
  w->PushButton1_Action();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].message, L::kText_CannotSaveToRetrovedDisk());
  EXPECT_FALSE(w->executing);
  // The refusal comes before the window takes the folder over or makes a dated one in it.
  EXPECT_EQ(w->Output_Folder, nullptr);
  EXPECT_TRUE(fs::is_empty(root / "mnt/sub"));
}

}  // namespace

// A step of the run that fails after the run's state changed (a device that
// left, say) ends the run visibly instead of leaving the progress stalled.
TEST_F(DirectWindow, AStepEndedByTheCatchAllEndsTheRunVisibly) {
  auto w = Open();
  w->Progress_Open();
  w->executing = true;
  fw::CatchAll(
      [&] {
        // The line is handled in full before the exception, so the progress has already moved when
        // the step fails.
        Line(*w, "Carvetell,250,FilesCreated,12");
        throw fw::NilObjectException("device left");
      },
      w->directRun.OnError());
  // OnError supplies the handler that receives the exception. The run ends from the event loop
  // afterwards, so the test waits until the flag has dropped before it checks the rest.
  ASSERT_TRUE(fwtest::RunUntil([&] { return !w->executing; }, 30000));
  EXPECT_EQ(w->myprogress, nullptr);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].message, L::kText_UnableToContinueDueToAnUnexpectedError());
  EXPECT_TRUE(w->IsOpen());
}
