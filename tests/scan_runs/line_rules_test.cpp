// The scan, preview and recovery shells' line rules, fed with canned lines:
// the answers they log, and what they do to the window's state.

#include <gtest/gtest.h>

#include "blankspace/blankspace.h"
#include "devicemap/devicemap.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/listbox.h"
#include "framework/progressbar.h"
#include "framework/pushbutton.h"
#include "framework/testing/fw_test_support.h"
#include "framework/thread.h"
#include "framework/timer.h"
#include "privileged/ShellModule.h"
#include "scan/DriveRetroveProgressWindow.h"
#include "scan_runs_support.h"
#include "system/locations.h"

using namespace srtest;
namespace L = gBrambletideLanguageStrings;

namespace {

// Feeds single lines straight into the window's three GotLine handlers, so the scanner's side of
// the talk is played by the test: Scan goes to shell 1, Preview to shell 2 and Recover to shell 3.
// What a handler answers is read back from the message log through NewAnswers, and its effect on
// the run from the window's fields. The disk is 4 MiB (4194304 bytes) with 512-byte blocks; the
// expected offsets and percentages build on these two numbers.
class ScanLineRules : public ScanRunsTest {
 protected:
  void SetUp() override {
    ScanRunsTest::SetUp();
    device = AttachDisk(RawImage("one.img", 4 << 20, {}));
    w = OpenForDevice(device);
    w->myformat = "disk";
    w->dablocksizeyo = "512";
    // Every progress update shows: ten seconds pass between any two.
    DriveRetroveProgressWindow::ClockHook = [t = 0.0]() mutable { return t += 10; };
    // A scan or recovery line that finds no progress window ends the run instead of being handled,
    // so the window has to be open before the first line is fed.
    w->Progress_Open();
    kinds = ShellModule::gCLIPath + "CarvelightKinds//";
  }
  void TearDown() override {
    // The hook is static and outlives the window, so it is cleared here; otherwise the next test
    // would inherit this fast clock.
    DriveRetroveProgressWindow::ClockHook = nullptr;
    ScanRunsTest::TearDown();
  }
  void Scan(const std::string& line) { w->gAuthenticatedShell1_GotLine(sys::ElfData(line)); }
  void Recover(const std::string& line) { w->gAuthenticatedShell3_GotLine(sys::ElfData(line)); }
  void Preview(const std::string& line) { w->gAuthenticatedShell2_GotLine(sys::ElfData(line)); }
  // The messages logged since the last call.
  std::vector<std::string> NewAnswers() {
    auto all = LogMessages();
    std::vector<std::string> fresh;
    for (std::size_t i = seen; i < all.size(); ++i)
      if (all[i].rfind("Answer dropped", 0) != 0) fresh.push_back(all[i]);
    // The mark moves past the filtered messages too. A call whose result is thrown away therefore
    // serves as "forget everything up to here", which several tests use before the step they look
    // at.
    seen = all.size();
    return fresh;
  }
  // The six arrays are parallel: one index names one file in all of them, so they must grow
  // together. This writes the model only and adds no row to the list box.
  void AddFound(const std::string& type, double start, double length, const std::string& source) {
    w->array_extension.push_back("gif");
    w->array_type.push_back(type);
    w->array_start.push_back(start);
    w->array_length.push_back(length);
    w->array_source.push_back(source);
    w->array_done.push_back(false);
  }
  std::string device, kinds;
  std::shared_ptr<DriveRetroveWindow> w;
  std::size_t seen = 0;
};

using Lines = std::vector<std::string>;

// Walks a free-space scan through two extents. Block size and table arrive first and are merely
// stored; each plain prompt then takes the next extent, and a SourceFile prompt is answered with
// the device. The table's numbers become bytes by a factor of 512: {100, 50} turns into -o 51200
// and -l 25600, although the block size line says 4096.
TEST_F(ScanLineRules, FreeSpaceExtentsAndProgress) {
  w->rangesmax = 0;
  w->rangesindex = 0;
  Scan("VDB,blockSize,4096");
  EXPECT_EQ(w->devblockratio, 8);
  Scan("VDB,totalBlocks,999");
  Scan("VDB,embedded_start,0");
  Scan(blankspace::FormatTable(std::vector<blankspace::Extent>{{100, 50}, {400, 10}}));
  EXPECT_EQ(w->rangesmax, 2);
  Scan("COMPLETED,Setup");
  EXPECT_EQ(w->myprogress->ProgressBar1->Maximum(), 100);
  EXPECT_EQ(NewAnswers(), Lines{}) << "the first extent waits for the scanner's prompt";

  const std::string tail = " -x 11111 -e disk -t " + std::to_string(4 << 20) + "  -a " + kinds;
  Scan("Carvetell,prompt:");
  EXPECT_EQ(NewAnswers(),
            (Lines{"SCANNING FROM THE START OF SEGMENT 0", "-v -o 51200 -b 512 -l 25600" + tail}));
  Scan("Carvetell,SourceFile,prompt:");
  EXPECT_EQ(NewAnswers(), Lines{"-d " + devmap::DeviceFolder() + "r" + device + "//"});
  Scan("Carvetell,prompt:");
  EXPECT_EQ(NewAnswers(),
            (Lines{"SCANNING FROM THE START OF SEGMENT 1", "-v -o 204800 -b 512 -l 5120" + tail}));
  // Three byte counts let a position be worked out later: where the current extent starts on the
  // disk (204800), the length of the extents already finished (25600), and the length of the
  // current one (5120).
  EXPECT_EQ(w->scanskipped, 400 * 512);
  EXPECT_EQ(w->scancompleted, 50 * 512);
  EXPECT_EQ(w->scanlast, 10 * 512);
  // Two sectors into the second extent, counted over both.
  Scan("Carvetell," + std::to_string(50 * 512 + 2 * 512) + ",FilesCreated,0");
  // The scanner reports 52 * 512 = 26624 bytes over both extents. Taking off the finished 25600
  // leaves 1024 inside the second extent, and adding its start at 204800 gives 205824, which is
  // sector 402.
  EXPECT_EQ(w->blocksread, 402 * 512);
  // Whole percent, rounded down: 205824 * 100 / 4194304 is 4.9, so the bar stands at 4.
  EXPECT_EQ(w->myprogress->ProgressBar1->Value(), 402 * 512 * 100 / (4 << 20));
  // No extent left: "q" without an extent step.
  Scan("Carvetell,prompt:");
  EXPECT_EQ(NewAnswers(), Lines{"q"});
}

// A fatal read error does not cut the run off at once. The next prompt still logs that segment 1
// is starting, then answers "q" and sets rangesmax to 0, so the prompt after it finds no extent
// and gets a bare "q".
TEST_F(ScanLineRules, FatalDiskErrorEndsTheExtents) {
  Scan("VDB,blockSize,512");
  Scan(blankspace::FormatTable(std::vector<blankspace::Extent>{{1, 1}, {3, 1}, {5, 1}}));
  Scan("Carvetell,prompt:");
  NewAnswers();
  Scan("FATALDISKERROR: read failed");
  EXPECT_TRUE(w->fataldiskerror);
  Scan("Carvetell,prompt:");
  EXPECT_EQ(NewAnswers(), (Lines{"SCANNING FROM THE START OF SEGMENT 1", "q"}));
  EXPECT_EQ(w->rangesmax, 0);
  Scan("Carvetell,prompt:");
  EXPECT_EQ(NewAnswers(), Lines{"q"});
}

// Two outcomes that both hand out nothing. A table with an extent but without a usable block size
// still enters the extent step, so the segment message comes before "q"; without a table, or with
// an empty one, there is no extent to enter and "q" stands alone.
TEST_F(ScanLineRules, BlockMapsThatHandOutNothing) {
  struct Case {
    const char* name;
    Lines map;
    Lines answers;
  } cases[] = {
      {"no block size",
       {blankspace::FormatTable(std::vector<blankspace::Extent>{{1, 1}})},
       {"SCANNING FROM THE START OF SEGMENT 0", "q"}},
      {"block size below 512",
       {"VDB,blockSize,256", blankspace::FormatTable(std::vector<blankspace::Extent>{{1, 1}})},
       {"SCANNING FROM THE START OF SEGMENT 0", "q"}},
      {"no table", {"VDB,blockSize,4096"}, {"q"}},
      {"empty table", {"VDB,blockSize,4096", blankspace::FormatTable({})}, {"q"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One window serves all cases. Without this reset the ratio of 8 left by a 4096-byte block
    // size, or an extent left over from an earlier table, would decide the next case.
    w->devblockratio = 0;
    w->rangesmax = 0;
    w->rangesindex = 0;
    for (const auto& l : c.map) Scan(l);
    NewAnswers();
    Scan("Carvetell,prompt:");
    EXPECT_EQ(NewAnswers(), c.answers);
  }
}

TEST_F(ScanLineRules, MarkersAndResultKinds) {
  w->CarvetellLines1 = {"-v first"};
  // A rangesmax of -1 stands for a scan of the whole device. Prompts are then answered from
  // CarvetellLines1 instead of the extents, and with "q" once that queue is empty.
  w->rangesmax = -1;
  Scan("xxCarvetell,prompt:");  // two bytes before the marker: not a prompt
  EXPECT_EQ(NewAnswers(), Lines{});
  Scan("xCarvetell,prompt:");
  EXPECT_EQ(NewAnswers(), Lines{"-v first"});
  Scan("Carvetell,prompt:");
  EXPECT_EQ(NewAnswers(), Lines{"q"});
  Scan("Carvetell,0,Continue?");
  EXPECT_EQ(NewAnswers(), Lines{"0"});
  Scan("Carvetell,BadBlock,7");
  EXPECT_EQ(w->BadBlocks, 7);
  Scan("Carvetell,9,BadBlock");
  EXPECT_EQ(w->BadBlocks, 7) << "BadBlock in field 3 is no bad-block line";
  Scan("some text ALLDONE");
  Scan("Carvetell,0,DiskFull");
  // Neither of the two lines before this is answered, and the progress window, read again further
  // down, is still there after them.
  EXPECT_EQ(NewAnswers(), Lines{});

  // A found file whose source holds commas, its kind word in capitals.
  Scan("Carvetell,4096,FILEFOUND,43,gif,GIF,3,12,4,/a,b,c/d.img,/o/p");
  ASSERT_EQ(w->array_start.size(), 1u);
  EXPECT_EQ(w->array_start[0], 4096);
  EXPECT_EQ(w->array_length[0], 43);
  EXPECT_EQ(w->array_type[0], "GIF");
  // The source is cut out by its announced length, 12 characters, and not at the next comma. That
  // keeps the commas inside the path and leaves "/o/p" outside it.
  EXPECT_EQ(w->array_source[0], "/a,b,c/d.img");
  // A source length beyond the remainder gives the whole remainder.
  Scan("Carvetell,8192,filefound,10,gif,GIF,3,999,0,/x.img,");
  ASSERT_EQ(w->array_start.size(), 2u);
  EXPECT_EQ(w->array_source[1], "/x.img,");

  // Progress past the end of the source stops at its size.
  w->scanskipped = 4 << 20;
  w->scancompleted = 0;
  Scan("Carvetell,4096,FilesCreated,2");
  // Start plus reported position would be 4194304 + 4096, which lies beyond the disk. The count is
  // held at devsize, and so the bar at 100.
  EXPECT_EQ(w->blocksread, w->devsize);
  EXPECT_EQ(w->myprogress->ProgressBar1->Value(), 100);

  Scan("Carvetell,0,Finished");
  // "Finished" only arms the end timer. The closing work belongs to the timer's action, which this
  // test does not wait for.
  EXPECT_EQ(w->Timer_CompletedScanning->Mode(), 1);
}

// Pressing Stop leaves a request behind; the next scanner line carries it out by closing the
// window, clearing executing and setting cancelled, and that line gets no answer. The cancelled
// flag matters later because Start reads it to decide whether an extent has to be repeated.
TEST_F(ScanLineRules, StopEndsTheScanAtTheNextLine) {
  w->executing = true;
  w->myprogress->PushButton1_Action();
  Scan("Carvetell,prompt:");
  EXPECT_TRUE(w->cancelled);
  EXPECT_FALSE(w->executing);
  EXPECT_FALSE(w->myprogress);
  EXPECT_EQ(NewAnswers(), Lines{});

  // Closed by another run, not stopped: the window is not marked cancelled.
  w->cancelled = false;
  w->executing = true;
  Scan("Carvetell,prompt:");
  EXPECT_FALSE(w->cancelled);
  EXPECT_FALSE(w->executing);
}

// The index has already moved on when an extent is handed out, so the interrupted one lies one
// place back: 3 becomes 2. At 0 there is nothing to step back to and the index stays, rather than
// becoming -1. A run that was not cancelled keeps its index.
TEST_F(ScanLineRules, StartAfterStopHandsOutTheInterruptedExtentAgain) {
  // Start is idle here: only the bookkeeping of the button is looked at.
  struct Case {
    bool cancelled;
    int index;
    int want;
  } cases[] = {{true, 3, 2}, {true, 0, 0}, {false, 3, 0}};
  for (const auto& c : cases) {
    w->cancelled = c.cancelled;
    w->rangesindex = c.index;
    w->executing = true;  // so that the click starts nothing
    w->PushButton3_Action();
    EXPECT_EQ(w->rangesindex, c.cancelled ? c.want : c.index);
    EXPECT_FALSE(w->cancelled);
  }
}

// Files 0, 2 and 3 of four are chosen. A prompt moves recind to the next chosen file, raises
// filecounter and sends that file's line; a SourceFile prompt then gives its source once. The test
// goes on to the end of the list, a full output disk and Stop, reusing the same window.
TEST_F(ScanLineRules, RecoveryAnswersOneChosenFileAPrompt) {
  for (int i = 0; i < 4; ++i) AddFound("GIF", 4096.0 * (i + 1), 43, "src" + std::to_string(i));
  w->array_selected = {true, false, true, true};
  w->array_done.assign(4, false);
  w->recind = -1;
  w->prefix = "P ";
  w->suffix = "S//";
  w->filecounter = 5;
  w->myprogress->SetProgressMaximum(3);
  const std::string size = std::to_string(4 << 20);

  Recover("Carvetell,prompt:");
  EXPECT_EQ(NewAnswers(), Lines{"P -o 4096 -f 6 -l 43 -h GIF//  -t " + size + "  -p S//"});
  Recover("Carvetell,SourceFile,prompt:");
  EXPECT_EQ(NewAnswers(), Lines{"-d src0//"});
  Recover("Carvetell,SourceFile,prompt:");
  EXPECT_EQ(NewAnswers(), Lines{}) << "no second source for one option line";
  Recover("Carvetell,4096,filefound,43,gif,GIF,3,4,9,src0/out/6.gif");
  EXPECT_EQ(w->retrovedfiles, 1);
  EXPECT_EQ(w->myprogress->ProgressBar1->Value(), 1);
  Recover("Carvetell,1,FilesCreated,1");  // ignored in a recovery
  Recover("Carvetell,prompt:");
  // File 1 is not chosen, so the second line jumps to file 2: start 4096 * 3 = 12288. The number
  // after -f goes up by one regardless of the gap.
  EXPECT_EQ(NewAnswers(), Lines{"P -o 12288 -f 7 -l 43 -h GIF//  -t " + size + "  -p S//"});
  // File 0 is marked done by now, while the file that was passed over is not.
  EXPECT_TRUE(w->array_done[0]);
  EXPECT_FALSE(w->array_done[1]);
  Recover("Carvetell,0,Continue?");
  EXPECT_EQ(NewAnswers(), Lines{"0"});
  Recover("Carvetell,prompt:");
  EXPECT_EQ(w->recind, 3);
  NewAnswers();
  Recover("FATALDISKERROR: gone");
  EXPECT_FALSE(w->fataldiskerror) << "a recovery's read error leaves the scan's extents alone";
  // Nothing left: the end timer is armed and the scanner told to end.
  Recover("Carvetell,prompt:");
  EXPECT_EQ(NewAnswers(), Lines{"q"});
  EXPECT_EQ(w->Timer_CompletedRetrove->Mode(), 1);
  // Three files were sent, so the counter went from 5 to 8; the closing "q" does not raise it.
  EXPECT_EQ(w->filecounter, 8);
  // Disarmed by hand so that the end step cannot run and close the progress window, which the
  // remaining parts still need.
  w->Timer_CompletedRetrove->Mode(0);

  // A full output disk: no further file, and no completion step.
  w->recind = -1;
  w->array_done.assign(4, false);
  Recover("Carvetell,0,DiskFull");
  EXPECT_EQ(w->Timer_RanOutOfSpace->Mode(), 1);
  w->Timer_RanOutOfSpace->Mode(0);
  // The full disk is remembered apart from its timer: although that was just disarmed, chosen
  // files are left unsent and recind stays at -1.
  Recover("Carvetell,prompt:");
  EXPECT_EQ(NewAnswers(), Lines{"q"});
  EXPECT_EQ(w->Timer_CompletedRetrove->Mode(), 0);
  EXPECT_EQ(w->recind, -1);

  // Stopped: the next line closes the progress window and answers nothing.
  w->myprogress->PushButton1_Action();
  Recover("Carvetell,prompt:");
  EXPECT_FALSE(w->myprogress);
  EXPECT_EQ(NewAnswers(), Lines{});
}

// An answer has to reach the scanner as one line. A line feed or carriage return inside would
// split it, so that "-d /etc//" arrived as an answer of its own, and the length may be 4095
// characters but not 4096. An answer that breaks either rule is replaced by "q".
TEST_F(ScanLineRules, AnswersThatAreNotOneTerminalLineEndTheRun) {
  struct Case {
    const char* name;
    std::string line;
    std::string written;
  } cases[] = {
      {"line end inside", "-o 1\n-d /etc//", "q"},
      {"carriage return", "-o 1\r", "q"},
      {"too long", std::string(4096, 'x'), "q"},
      {"longest", std::string(4095, 'x'), std::string(4095, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    w->CarvetellLines2 = {c.line};
    Preview("Carvetell,prompt:");
    EXPECT_EQ(NewAnswers(), Lines{c.written});
  }
}

// The folder's path would end up inside an option line, where its line feed would split the
// answer. The refusal comes before any work: the folder is forgotten and the thread is still in
// state 4, not running.
TEST_F(ScanLineRules, OutputFolderWhosePathCannotBeSentIsRefused) {
  const fs::path odd = root / "two\nlines";
  fs::create_directories(odd);
  chosenFolder = odd;
  w->PushButton1_Action();
  EXPECT_EQ(dialogs, Lines{L::kText_UnableToContinueDueToAnUnexpectedError()});
  EXPECT_FALSE(w->Output_Folder);
  EXPECT_EQ(w->Thread_GeneralRetrove->State(), 4);
}

// The preview has its own queues for the option line and the source. Each entry is used up by one
// prompt, so a second SourceFile prompt stays unanswered and a second plain prompt gets "q".
TEST_F(ScanLineRules, PreviewAnswersItsOneLineThenQ) {
  w->CarvetellLines2 = {"-o 1 preview"};
  w->CarvetellSources2 = {"/the source"};
  Preview("Carvetell,prompt:");
  Preview("Carvetell,SourceFile,prompt:");
  Preview("Carvetell,SourceFile,prompt:");
  Preview("Carvetell,0,Continue?");
  Preview("Carvetell,BadBlock,3");
  Preview("Carvetell,prompt:");
  EXPECT_EQ(NewAnswers(), (Lines{"-o 1 preview", "-d /the source//", "0", "q"}));
  EXPECT_EQ(w->BadBlocks, 3);
  // The preview has no cancel check.
  w->Progress_Close();
  Preview("Carvetell,prompt:");
  EXPECT_EQ(NewAnswers(), Lines{"q"});
}

}  // namespace

namespace {

// Calls the actions of the end timers, the recovery thread's body and the list's change handler
// directly, so the steps at the edges of a run can be checked without waiting for timers. The
// fixture is the same; only the suite name differs.
class ScanEndSteps : public ScanLineRules {};

TEST_F(ScanEndSteps, RecoveryEndOffersRenamingOrOpensTheFolder) {
  const fs::path out = root / "out";
  fs::create_directories(out);
  struct Case {
    const char* name;
    bool rename;
    bool haveFolder;
    Lines dialogs;
    std::vector<std::string> opened;
  } cases[] = {
      // The hand-off to the helper runs (it is not installed here): nothing opens.
      {"renaming accepted", true, true, {L::kText_RetroveWantToRename()}, {}},
      {"renaming declined", false, true, {L::kText_RetroveWantToRename()}, {out.string()}},
      // No folder to hand over: the failure message, and nothing to open.
      {"hand-off fails",
       true,
       false,
       {L::kText_RetroveWantToRename(), L::kText_UnableToContinueDueToAnUnexpectedError()},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.clear();
    opened.clear();
    // Says yes to the rename question alone, and only in the cases that want it; another message
    // shown in the same step gets a no.
    answer = [&](const std::string& m) { return m == L::kText_RetroveWantToRename() && c.rename; };
    w->Progress_Open();
    w->executing = true;
    w->Output_Folder = c.haveFolder ? sys::GetFolderItem(out.string()) : nullptr;
    w->Timer_CompletedRetrove_Action();
    EXPECT_FALSE(w->executing);
    EXPECT_FALSE(w->myprogress);
    EXPECT_EQ(dialogs, c.dialogs);
    EXPECT_EQ(opened, c.opened);
  }
}

// The output folder is set on purpose: it shows that this end neither offers renaming nor opens
// the folder even though there is one.
TEST_F(ScanEndSteps, OutOfSpaceShowsItsMessageOnly) {
  w->executing = true;
  w->Output_Folder = sys::GetFolderItem(root.string());
  w->Timer_RanOutOfSpace_Action();
  EXPECT_FALSE(w->executing);
  EXPECT_FALSE(w->myprogress);
  EXPECT_EQ(dialogs, Lines{L::kText_InsufficientSpaceOnThisDisk()});
  EXPECT_TRUE(opened.empty());
}

// Rows of three kinds are selected: a single file, ranges that count positions within one type,
// and a whole type. They overlap on purpose. GIF 101-200 and 150-210 together cover 101 to 210,
// which is 110 files, and the PNG file row is also part of the PNG folder row, so the total is 110
// + 3 = 113.
TEST_F(ScanEndSteps, SelectedRowsMarkEachFileOnce) {
  // 250 GIF files and 3 PNG files, interleaved by start offset.
  for (int i = 0; i < 253; ++i) AddFound(i % 84 == 5 ? "PNG" : "GIF", 512.0 * i, 10, "s");
  auto& list = *w->ListBox1;
  list.DeleteAllRows();
  const auto row = [&](const Lines& cells) {
    list.AddRow(cells);
    return list.LastIndex();
  };
  const int file = row({"File.png", "10", "5", "", "2560"});  // a PNG file row
  const int range = row({"GIF", "", "", "101-200", ""});      // GIF positions 101..200
  const int range2 = row({"GIF", "", "", "150-210", ""});     // overlapping
  const int pngFolder = row({"png", "", "", "3", ""});        // every PNG, any case
  row({"GIF", "", "", "250", ""});                            // not selected
  for (int r : {file, range, range2, pngFolder}) list.Selected(r, true);

  fs::create_directories(root / "out");
  w->Output_Folder = sys::GetFolderItem((root / "out").string());
  w->Thread_GeneralRetrove_Run();
  w->gAuthenticatedShell3->KillYourself();

  std::vector<int> gifPositions, pngs;
  // Ranges in folder rows count from 1 within their type, so the position advances on GIFs alone
  // and before the check for selection.
  int position = 0;
  for (std::size_t j = 0; j < w->array_selected.size(); ++j) {
    const bool gif = w->array_type[j] == "GIF";
    if (gif) ++position;
    if (!w->array_selected[j]) continue;
    if (gif)
      gifPositions.push_back(position);
    else
      pngs.push_back(static_cast<int>(j));
  }
  ASSERT_EQ(gifPositions.size(), 110u);
  EXPECT_EQ(gifPositions.front(), 101);
  EXPECT_EQ(gifPositions.back(), 210);
  // i % 84 == 5 holds for 5, 89 and 173; the next would be 257, past the last file.
  EXPECT_EQ(pngs, (std::vector<int>{5, 89, 173}));
  EXPECT_EQ(w->recind, -1);
  ASSERT_TRUE(w->myprogress);
  EXPECT_EQ(w->myprogress->ProgressBar1->Maximum(), 113);
  EXPECT_EQ(w->myprogress->max, 113 * 10);
  EXPECT_EQ(w->gAuthenticatedShell3->commandslist.size(), 1u);
}

TEST_F(ScanEndSteps, ClosingDuringTheCountPassStartsNoScan) {
  const fs::path folder = root / "many";
  for (int i = 0; i < 200; ++i) WriteFile(folder / ("f" + std::to_string(i)), "x");
  w->Close();
  auto f = fw::New<DriveRetroveWindow>(sys::GetFolderItem(folder.string()));
  ASSERT_TRUE(f->IsOpen());
  f->PushButton3_Action();
  f->cancelled = true;  // as File > Close does
  ASSERT_TRUE(fwtest::RunUntil([&] { return f->CountThread->State() == 4; }, 20000));
  EXPECT_FALSE(f->myprogress);
  EXPECT_LT(f->updatecounter, 201) << "the walk ends at its next visit";
  EXPECT_TRUE(f->gAuthenticatedShell1->commandslist.empty());
  EXPECT_FALSE(f->gAuthenticatedShell1->IsRunning());
}

}  // namespace

namespace {

// A preview needs exactly one selected row, that row must be a file, and the file may have up to
// 10485760 bytes (10 * 1024 * 1024). The recover button follows a simpler rule: any selection
// enables it, also a file too large to preview.
TEST_F(ScanEndSteps, SelectionStartsAPreviewOnlyForOneFileRowOfAllowedSize) {
  AddFound("GIF", 4096, 43, "/src");
  AddFound("GIF", 8192, 10485760, "/src");
  AddFound("GIF", 12288, 10485761, "/src");
  const fs::path earlier =
      fs::path(sys::LocationPath(sys::Location::Temporary)) / "789012347891.gif";
  // Written once, ahead of the loop. The cases that expect it to survive must therefore come
  // before the first one that removes it.
  WriteFile(earlier, "earlier preview");
  auto& list = *w->ListBox1;
  list.DeleteAllRows();
  list.AddRow(Lines{"GIF", "", "", "3", ""});  // a folder row
  // The third cell holds the file's index in the arrays. With the folder row on top, row 2 is file
  // 1 (exactly ten MiB) and row 3 is file 2 (one byte more).
  for (int i = 0; i < 3; ++i) list.AddRow(Lines{"File.gif", "", std::to_string(i), "", ""});
  struct Case {
    const char* name;
    std::vector<int> rows;
    bool enabled;
    bool queued;
    Lines dialogs;
    bool earlierKept;
  } cases[] = {
      {"a folder row", {0}, true, false, {}, true},
      {"two rows", {1, 2}, true, false, {}, true},
      {"none", {}, false, false, {}, true},
      {"exactly ten MiB", {2}, true, true, {}, false},
      {"a byte more", {3}, true, false, {L::kText_FileToLargeToPreview()}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.clear();
    w->gAuthenticatedShell2->commandslist.clear();
    w->CarvetellLines2.clear();
    for (int r = 0; r < list.ListCount(); ++r) list.Selected(r, false);
    for (int r : c.rows) list.Selected(r, true);
    w->ListBox1_Change();
    EXPECT_EQ(w->PushButton1->Enabled(), c.enabled);
    EXPECT_EQ(w->gAuthenticatedShell2->commandslist.size(), c.queued ? 1u : 0u);
    EXPECT_EQ(w->CarvetellLines2.size(), c.queued ? 1u : 0u);
    if (c.queued) {
      EXPECT_EQ(w->CarvetellSources2, Lines{"/src"});
    }
    EXPECT_EQ(dialogs, c.dialogs);
    EXPECT_EQ(fs::exists(earlier), c.earlierKept);
    w->gAuthenticatedShell2->KillYourself();
  }
}

}  // namespace

// A step of the scan that fails after the scan's state changed (a device
// that left, say) ends the scan visibly instead of leaving the progress
// window stalled: the window closed, executing cleared, a message shown.
TEST_F(ScanEndSteps, AStepEndedByTheCatchAllEndsTheScanVisibly) {
  w->executing = true;
  // Step catches what its callable throws, so the exception does not reach the test; it turns into
  // the end of the scan and one dialog.
  w->scanRun.Step([&] {
    w->myprogress->SetStatus("half way");
    throw fw::NilObjectException("device left");
  });
  EXPECT_FALSE(w->executing);
  EXPECT_FALSE(w->myprogress);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0], L::kText_UnableToContinueDueToAnUnexpectedError());
  // Lines that still come are no scan's any more.
  w->gAuthenticatedShell1_GotLine(sys::ElfData("Carvetell,prompt:"));
  EXPECT_EQ(dialogs.size(), 1u);
}
