// The scan window's runs kept apart and ended truthfully: closing during a
// thread, overlapping runs refused, Stop and a closed progress window at every
// point of a scan's end, unreadable sources and short copies reported, a
// device gone from the drive list, archives naming foreign sources.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "devicemap/devicemap.h"
#include "devices/gDriveFunctions.h"
#include "foundation/SharedGlobals.h"
#include "foundation/TextFormatting.h"
#include "foundation/ValueEncoding.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "foundation/gTypeValueArray.h"
#include "framework/checkbox.h"
#include "framework/listbox.h"
#include "framework/pushbutton.h"
#include "framework/statictext.h"
#include "framework/testing/fw_test_support.h"
#include "framework/thread.h"
#include "framework/timer.h"
#include "privileged/gAuthenticatedShell.h"
#include "scan/DriveRetroveProgressWindow.h"
#include "scan_runs_support.h"
#include "support/scoped_global.h"

using namespace srtest;
namespace L = gBrambletideLanguageStrings;
namespace G = gBrambletideGlobals1;

namespace {

using Lines = std::vector<std::string>;

// The records of one found 43-byte GIF in a saved scan: each key and value
// after its length in four big-endian bytes.
std::string GifRecords(double start, const std::string& source) {
  // Writes one key and value, each behind its length. "array_type" has ten characters, so its
  // record begins with the bytes 0, 0, 0, 10.
  auto rec = [](const std::string& k, const std::string& v) {
    auto be = [](std::size_t n) {
      std::string s(4, '\0');
      // The lowest byte goes to the last place: for n = 300, b = 0 writes 44 at position 3 and b =
      // 1 writes 1 at position 2.
      for (int b = 0; b < 4; ++b)
        s[static_cast<std::size_t>(3 - b)] = static_cast<char>(n >> (8 * b));
      return s;
    };
    return be(k.size()) + k + be(v.size()) + v;
  };
  return rec("array_extension", "gif") + rec("array_type", "GIF") +
         rec("array_start", G::Str_MakeLongLong(start)) +
         rec("array_length", G::Str_MakeLongLong(43)) + rec("array_source", source);
}

// Gives each test a window on a 2 MiB device with real files placed on it. Some tests press Start
// and wait for a real scan, others set the run's flags by hand and feed lines to the handlers. The
// flags executing, recovering and archivebusy say which run owns the window, and the tests check
// that one run neither starts over another nor ends it.
class RunGuards : public ScanRunsTest {
 protected:
  void SetUp() override {
    ScanRunsTest::SetUp();
    image = RawImage("guard.img", 2 << 20, Placed0());
    device = AttachDisk(image);
    w = OpenForDevice(device);
    w->CheckBox1->Value(false);
  }
  // Spreads the fixtures 8192 bytes apart: 4096, 12288, 20480 and so on. A fixture longer than
  // that would reach into the next one.
  static std::vector<Placed> Placed0() {
    std::vector<Placed> v;
    std::uint64_t at = 4096;
    for (const auto& f : Fixtures()) {
      Placed p = f;
      p.offset = at;
      v.push_back(p);
      at += 8192;
    }
    return v;
  }
  void Scan(const std::string& line) { w->gAuthenticatedShell1_GotLine(sys::ElfData(line)); }
  void Recover(const std::string& line) { w->gAuthenticatedShell3_GotLine(sys::ElfData(line)); }
  bool Shown(const std::string& message) const {
    return std::find(dialogs.begin(), dialogs.end(), message) != dialogs.end();
  }
  // Files n GIFs into the model and selects their type folder row.
  void ManyFilesSelected(int n) {
    // Goes through Process_FoundFile, not the arrays, so that the list gets its rows as well. Row
    // 0 is the type's folder row as long as the list was empty before; selecting it selects all n
    // files.
    for (int i = 0; i < n; ++i) w->Process_FoundFile("gif", "GIF", 512.0 * i, 43, "s");
    w->ListBox1->Selected(0, true);
  }
  fs::path image;
  std::string device;
  std::shared_ptr<DriveRetroveWindow> w;
};

// ---------------------------------------------------------------- item 1

TEST_F(RunGuards, ClosingDuringTheRecoverySetUpEndsItWithoutAShell) {
  // So many files keep the thread busy marking rows long enough for the window to be closed in the
  // middle of it.
  ManyFilesSelected(200000);
  chosenFolder = root / "out";
  fs::create_directories(chosenFolder);
  w->ListBox1_Change();
  w->PushButton1_Action();
  // Thread and shell are held by pointers of their own, since the window that owns them is about
  // to be released and both are still examined afterwards.
  auto thread = w->Thread_GeneralRetrove;
  auto shell = w->gAuthenticatedShell3;
  ASSERT_TRUE(fwtest::RunUntil([&] { return w->myprogress != nullptr; }, 30000));
  ASSERT_NE(thread->State(), fw::Thread::NotRunning) << "still marking rows";
  // Escape: the window closes and this test lets go of it; only the thread
  // holds it now.
  w->Event_KeyDown("\x1b");
  std::weak_ptr<DriveRetroveWindow> weak = w;
  w.reset();
  ASSERT_TRUE(fwtest::RunUntil([&] { return thread->State() == fw::Thread::NotRunning; }, 60000));
  // Gives events already queued the time to run and drop their hold on the window before the weak
  // pointer is asked.
  fwtest::RunFor(200);
  EXPECT_TRUE(weak.expired()) << "the thread released the closed window";
  EXPECT_TRUE(shell->commandslist.empty());
  EXPECT_FALSE(shell->IsRunning());
}

// The same closing as in the recovery test, but while a folder's files are being counted. The walk
// has to notice the closed window by itself, and the scan that would follow the count must not be
// started.
TEST_F(RunGuards, ClosingDuringTheCountPassStartsNoShell) {
  const fs::path folder = root / "many";
  for (int i = 0; i < 300; ++i) WriteFile(folder / ("f" + std::to_string(i)), "x");
  auto f = fw::New<DriveRetroveWindow>(sys::GetFolderItem(folder.string()));
  f->PushButton3_Action();
  auto thread = f->CountThread;
  auto shell = f->gAuthenticatedShell1;
  ASSERT_NE(thread->State(), fw::Thread::NotRunning);
  f->Event_KeyDown("\x1b");  // Escape does not set `cancelled`
  std::weak_ptr<DriveRetroveWindow> weak = f;
  f.reset();
  ASSERT_TRUE(fwtest::RunUntil([&] { return thread->State() == fw::Thread::NotRunning; }, 60000));
  fwtest::RunFor(200);
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(shell->commandslist.empty());
  EXPECT_FALSE(shell->IsRunning());
}

// ---------------------------------------------------------------- item 2

TEST_F(RunGuards, ARunningScanRefusesRecoverOpenAndSave) {
  // The files and the selection come first, so the button is enabled for a reason and its later
  // state can be put down to the running scan alone.
  ManyFilesSelected(3);
  w->ListBox1_Change();
  EXPECT_TRUE(w->PushButton1->Enabled());
  w->PushButton3_Action();
  ASSERT_TRUE(w->executing && w->gAuthenticatedShell1->IsRunning());
  EXPECT_FALSE(w->PushButton1->Enabled()) << "no recovery while the scan runs";
  EXPECT_FALSE(w->PushButton4->Enabled()) << "no archive open while the scan runs";
  EXPECT_TRUE(w->PushButton3->Enabled());
  chosenFolder = root;
  // The handlers are called directly, past the disabled button, and a folder is ready for the file
  // dialogs. Only the handlers' own check for a running scan can keep the three threads from
  // starting.
  w->PushButton1_Action();
  w->HandleMenu("FileOpen");
  w->HandleMenu("FileSave");
  EXPECT_EQ(w->Thread_GeneralRetrove->State(), fw::Thread::NotRunning);
  EXPECT_EQ(w->OpenThread->State(), fw::Thread::NotRunning);
  EXPECT_EQ(w->SaveThread->State(), fw::Thread::NotRunning);
  ASSERT_TRUE(WaitScanEnd(*w)) << Log();
  EXPECT_TRUE(w->PushButton1->Enabled()) << "the selection counts again after the scan";
  EXPECT_TRUE(w->PushButton4->Enabled());
}

// A real scan supplies the files. The recovery then claims the window as soon as the button is
// pressed, before its shell runs, and gives it back at the end. The opened folder marks that end,
// since it is opened after the rename question is declined.
TEST_F(RunGuards, ARecoveryRefusesStartOpenAndASecondRecovery) {
  w->PushButton3_Action();
  ASSERT_TRUE(WaitScanEnd(*w)) << Log();
  for (int r = 0; r < w->ListBox1->ListCount(); ++r) w->ListBox1->Selected(r, true);
  w->ListBox1_Change();
  chosenFolder = root / "out";
  fs::create_directories(chosenFolder);
  dialogs.clear();
  w->PushButton1_Action();
  ASSERT_TRUE(w->recovering);
  EXPECT_FALSE(w->PushButton3->Enabled());
  EXPECT_FALSE(w->PushButton4->Enabled());
  EXPECT_FALSE(w->PushButton1->Enabled());
  w->PushButton3_Action();
  EXPECT_FALSE(w->executing) << "Start starts no scan during a recovery";
  const auto folder = w->Output_Folder;
  w->PushButton1_Action();
  EXPECT_EQ(w->Output_Folder, folder) << "a second Recover changes nothing";
  ASSERT_TRUE(fwtest::RunUntil([&] { return !opened.empty(); }, 60000)) << Log();
  EXPECT_EQ(dialogs, Lines{L::kText_RetroveWantToRename()});
  EXPECT_FALSE(w->recovering);
  EXPECT_TRUE(w->PushButton3->Enabled());
  EXPECT_TRUE(w->PushButton4->Enabled());
  EXPECT_EQ(w->retrovedfiles, static_cast<int>(Fixtures().size()));
}

// The recovery works from copies taken at set-up and not from positions in the arrays. The file
// found later starts at 0 and is filed first, which moves the chosen GIF from index 0 to 1; the
// lines sent must still name the GIF at 8192 and its source.
TEST_F(RunGuards, TheChosenFilesAreFixedWhenTheRecoveryIsSetUp) {
  w->Process_FoundFile("gif", "GIF", 8192, 43, "src-gif");
  w->Process_FoundFile("png", "PNG", 16384, 70, "src-png");
  w->ListBox1->Expanded(0, true);  // GIF: its one file row
  w->ListBox1->Selected(1, true);
  fs::create_directories(root / "out");
  w->Output_Folder = sys::GetFolderItem((root / "out").string());
  w->Thread_GeneralRetrove_Run();
  w->gAuthenticatedShell3->KillYourself();
  // A resumed scan files a file ahead of the chosen one.
  w->Process_FoundFile("jpg", "JPEG", 0, 99, "src-jpg");
  const std::size_t before = LogMessages().size();
  Recover("Carvetell,prompt:");
  Recover("Carvetell,SourceFile,prompt:");
  const auto log = LogMessages();
  Lines sent;
  // Keeps what was sent to the scanner, the option and source lines, which begin with a dash;
  // other messages in the log do not matter here.
  for (std::size_t i = before; i < log.size(); ++i)
    if (log[i].rfind("-", 0) == 0) sent.push_back(log[i]);
  ASSERT_EQ(sent.size(), 2u) << testing::PrintToString(sent);
  EXPECT_NE(sent[0].find("-o 8192 -f 1 -l 43 -h GIF//"), std::string::npos) << sent[0];
  EXPECT_EQ(sent[1], "-d src-gif//");
}

// Lines of a scan whose run is over can still arrive while a recovery or an archive is using the
// window. They must neither arm the end step nor close the other run's progress window. In the
// archive case executing is set as well, so that flag alone cannot tell a scan from another run.
TEST_F(RunGuards, LateLinesOfAnEndedRunLeaveTheNextRunAlone) {
  struct Case {
    const char* name;
    bool recovering, archive, executing;
  } const cases[] = {
      {"a recovery runs", true, false, false},
      {"an archive is opened", false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    w->recovering = c.recovering;
    w->archivebusy = c.archive;
    w->executing = c.executing;
    w->Progress_Open();
    auto progress = w->myprogress;
    // A free-space scan's second scanner, still running after the scan's end.
    Scan("Carvetell,prompt:");
    Scan("Carvetell,0,Finished");
    Scan("ALLDONE");
    // The recovery shell after its end step.
    if (!c.recovering) Recover("Carvetell,prompt:");
    // Longer than the 500 ms between "Finished" and the end step, so a timer armed by mistake
    // would have fired by the time the window is checked.
    fwtest::RunFor(800);
    EXPECT_EQ(w->myprogress, progress) << "the other run keeps its progress window";
    EXPECT_TRUE(progress->IsOpen());
    EXPECT_FALSE(w->scanfinished);
    w->recovering = w->archivebusy = w->executing = false;
    w->Progress_Close();
  }
}

// ---------------------------------------------------------------- items 4, 5

// The lines of a scan's end, in order; Stop is pressed after the first `k`.
TEST_F(RunGuards, StopAtEachPointOfAScansEndLeavesTheWindowReady) {
  const Lines end = {"Carvetell,4096,filefound,43,gif,GIF,3,1,0,s,",
                     "Carvetell,2097152,FilesCreated,1",
                     "Carvetell,prompt:", "Carvetell,0,Finished", "ALLDONE"};
  // k counts the lines handled before the press, from none to all five, and each point is tried
  // with the button and the close box.
  for (std::size_t k = 0; k <= end.size(); ++k) {
    for (bool closeBox : {false, true}) {
      SCOPED_TRACE("stop after " + std::to_string(k) + (closeBox ? ", close box" : ", Stop"));
      dialogs.clear();
      w->Cleanup_Reset();
      w->executing = true;
      // With an empty queue and rangesmax at -1, the prompt among the end lines is answered with
      // "q" and starts nothing new.
      w->CarvetellLines1.clear();
      w->rangesmax = -1;
      w->Progress_Open();
      for (std::size_t i = 0; i < end.size(); ++i) {
        if (i == k) {
          if (closeBox)
            w->myprogress->Close();
          else
            w->myprogress->PushButton1->Push();
        }
        Scan(end[i]);
      }
      // For k = 5 the loop is over before a press could happen, so it comes here, in the short
      // time before the end step runs.
      if (k == end.size() && w->myprogress) w->myprogress->PushButton1->Push();
      // The end step, if any, comes 500 ms after "Finished".
      ASSERT_TRUE(fwtest::RunUntil(
          [&] { return !w->executing && !w->myprogress && !w->Timer_CompletedScanning->Running(); },
          20000));
      const bool finishedFirst = k > 3;
      EXPECT_EQ(Shown(L::kCaption_Completed()), finishedFirst) << testing::PrintToString(dialogs);
      EXPECT_EQ(w->cancelled, !finishedFirst) << "a stopped scan resumes at the next Start";
      EXPECT_TRUE(w->PushButton3->Enabled());
      EXPECT_FALSE(w->scanfinished);
    }
  }
  // Start then really scans.
  dialogs.clear();
  w->PushButton3_Action();
  EXPECT_TRUE(w->executing);
  ASSERT_TRUE(WaitScanEnd(*w)) << Log();
  EXPECT_EQ(w->array_start.size(), Fixtures().size());
}

TEST_F(RunGuards, AProgressWindowClosedByTheUserStopsEveryRun) {
  // The scan: stopped at once, resumed by Start.
  w->PushButton3_Action();
  ASSERT_TRUE(w->executing);
  // Closing the window acts at once: the checks that follow find the scan ended and its shell
  // stopped without another line having come in. Stop, by contrast, waits for the next line.
  w->myprogress->Close();
  EXPECT_FALSE(w->executing);
  EXPECT_TRUE(w->cancelled);
  EXPECT_FALSE(w->myprogress);
  EXPECT_FALSE(w->gAuthenticatedShell1->IsRunning());
  w->PushButton3_Action();
  ASSERT_TRUE(WaitScanEnd(*w)) << Log();
  EXPECT_EQ(w->array_start.size(), Fixtures().size());

  // The recovery: ended, no completion message.
  for (int r = 0; r < w->ListBox1->ListCount(); ++r) w->ListBox1->Selected(r, true);
  w->ListBox1_Change();
  chosenFolder = root / "out";
  fs::create_directories(chosenFolder);
  dialogs.clear();
  w->PushButton1_Action();
  // Waits until the shell runs, so that the window is closed in the middle of the recovery and not
  // during its set-up.
  ASSERT_TRUE(fwtest::RunUntil([&] { return w->gAuthenticatedShell3->IsRunning(); }, 30000));
  ASSERT_TRUE(w->myprogress);
  w->myprogress->Close();
  EXPECT_FALSE(w->recovering);
  EXPECT_FALSE(w->gAuthenticatedShell3->IsRunning());
  EXPECT_TRUE(w->PushButton3->Enabled());
  // A completion step still pending would show its message within this time.
  fwtest::RunFor(1000);
  EXPECT_FALSE(Shown(L::kText_RetroveWantToRename()));

  // Opening an archive: ends after the current record.
  std::string bytes;
  const std::string source = (root / "guard.img").string();
  // Enough records to keep the archive opening when the progress window is closed.
  for (int i = 0; i < 200000; ++i) {
    bytes += GifRecords(512.0 * i, source);
  }
  chosenFolder = root / "long.dat";
  WriteFile(chosenFolder, bytes);
  w->OpenThread->Run();
  // The arrays still hold the earlier scan's files at first. Comparing the first source with the
  // image path tells when they have been replaced by records of the archive.
  ASSERT_TRUE(fwtest::RunUntil(
      [&] { return w->myprogress && w->array_source.size() >= 3 && w->array_source[0] == source; },
      30000));
  w->myprogress->Close();
  ASSERT_TRUE(
      fwtest::RunUntil([&] { return w->OpenThread->State() == fw::Thread::NotRunning; }, 30000));
  EXPECT_LT(w->array_start.size(), 200000u);
  EXPECT_FALSE(w->executing);
  EXPECT_FALSE(w->archivebusy);
  EXPECT_FALSE(w->myprogress);
}

// ---------------------------------------------------------------- item 3

TEST_F(RunGuards, ADeviceThatCannotBeOpenedEndsWithThatMessageAndNoSaveOffer) {
  std::string error;
  ASSERT_TRUE(devmap::DetachImage(device, &error)) << error;
  // The device has been detached here already, so its name is taken off the fixture's list of
  // attached ones.
  attached.clear();
  w->PushButton3_Action();
  ASSERT_TRUE(WaitScanEnd(*w)) << Log();
  ASSERT_TRUE(fwtest::RunUntil([&] { return !dialogs.empty(); }, 20000));
  // Leaves time for a second dialog, such as the offer to save results; the comparison of the
  // whole list then shows that none came.
  fwtest::RunFor(700);
  EXPECT_EQ(dialogs, Lines{L::kText_DeviceCouldNotBeRead()}) << Log();
  EXPECT_FALSE(w->myprogress);
  EXPECT_FALSE(w->executing);
}

// A full scan found files; the next scan cannot read the device: the list is
// emptied at the start and the count under it with it.
TEST_F(RunGuards, ANewScanThatReadsNothingCountsNoFiles) {
  w->PushButton3_Action();
  ASSERT_TRUE(WaitScanEnd(*w)) << Log();
  const std::string found = "Number of files found: " + std::to_string(Fixtures().size());
  ASSERT_EQ(w->StaticText1->Text(), found);
  ASSERT_EQ(w->blocksread, w->devsize) << "the next Start begins afresh";
  std::string error;
  ASSERT_TRUE(devmap::DetachImage(device, &error)) << error;
  attached.clear();
  dialogs.clear();
  w->PushButton3_Action();
  // Checked right after Start, before a line of the new scan has been handled, so the emptying
  // belongs to the start and not to the failure that follows.
  EXPECT_EQ(w->ListBox1->ListCount(), 0);
  EXPECT_EQ(w->StaticText1->Text(), "Number of files found: 0");
  ASSERT_TRUE(fwtest::RunUntil([&] { return Shown(L::kText_DeviceCouldNotBeRead()); }, 60000))
      << Log();
  EXPECT_EQ(w->ListBox1->ListCount(), 0);
  EXPECT_EQ(w->StaticText1->Text(), "Number of files found: 0");
}

// Every end of a scan leaves the count showing what the list holds, also
// when the count was left behind by a reset.
TEST_F(RunGuards, EveryEndOfAScanCountsWhatTheListHolds) {
  struct Case {
    const char* name;
    Lines lines;
    bool stop;
  } const cases[] = {
      {"finished", {"Carvetell,0,Finished"}, false},
      {"scanner gone", {"ALLDONE"}, false},
      {"unreadable part-way", {"FATALDISKERROR: read failed", "Carvetell,0,Finished"}, false},
      {"stopped", {"Carvetell,prompt:"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 3; ++i) w->Process_FoundFile("gif", "GIF", 512.0 * i, 43, "s");
    w->Cleanup_Reset();
    // Cleanup_Reset empties the list but leaves the text, so the 3 is now stale. Without this
    // check the later 0 would prove nothing about the end of the scan.
    ASSERT_EQ(w->StaticText1->Text(), "Number of files found: 3");
    w->executing = true;
    w->rangesmax = -1;
    w->Progress_Open();
    if (c.stop) w->myprogress->PushButton1->Push();
    for (const auto& l : c.lines) Scan(l);
    ASSERT_TRUE(fwtest::RunUntil(
        [&] { return !w->executing && !w->myprogress && !w->Timer_CompletedScanning->Running(); },
        20000));
    EXPECT_EQ(w->ListBox1->ListCount(), 0);
    EXPECT_EQ(w->StaticText1->Text(), "Number of files found: 0");
  }
}

TEST_F(RunGuards, AScanThatStopsReadingPartWayTellsWhere) {
  // Files found, then the scanner cannot read on.
  w->Cleanup_Reset();
  w->executing = true;
  w->rangesmax = -1;
  w->Progress_Open();
  Scan("Carvetell,4096,filefound,43,gif,GIF,3,1,0,s,");
  Scan("Carvetell,1048576,FilesCreated,1");
  // The last progress line stood at 1048576, while this one names 1049088, which is 512 bytes
  // further. The message uses the second number.
  Scan("FATALDISKERROR:at byte 1049088: read failed; 512 of 1024 bytes copied");
  Scan("Carvetell,prompt:");
  Scan("Carvetell,0,Finished");
  ASSERT_TRUE(fwtest::RunUntil([&] { return dialogs.size() >= 2; }, 20000));
  EXPECT_EQ(dialogs[0],
            fw::ReplaceAll(L::kText_DeviceReadUpTo(), "XXX", G::Str_FormatByteCount(1049088)))
      << "the byte the scanner names";
  EXPECT_EQ(dialogs[1], L::kText_RetroveSaveResults()) << "there are results to keep";
  EXPECT_FALSE(Shown(L::kCaption_Completed()));

  // The scanner gone without its end: the same, not a completion.
  dialogs.clear();
  w->executing = true;
  w->fataldiskerror = false;
  // Forgets the byte of the first failure. Here the scanner leaves without naming one, so the
  // message falls back on the progress reached, blocksread.
  w->fatalat = -1;
  w->Progress_Open();
  Scan("Carvetell,2048,FilesCreated,1");
  Scan("ALLDONE");
  ASSERT_TRUE(fwtest::RunUntil([&] { return !dialogs.empty(); }, 20000));
  EXPECT_EQ(dialogs[0], fw::ReplaceAll(L::kText_DeviceReadUpTo(), "XXX",
                                       G::Str_FormatByteCount(w->blocksread)));
  EXPECT_FALSE(w->executing);
  EXPECT_FALSE(w->myprogress);
}

// Four files are chosen and one can be written whole. The short one starts 100 bytes before the
// end of the device but claims 5000, another starts a megabyte past the end, and the last has a
// source that does not exist. The closing message has to say 1 of 4, not the number of files
// attempted.
TEST_F(RunGuards, ARecoveryTellsHowManyOfTheChosenFilesWereWrittenWhole) {
  w->PushButton3_Action();
  ASSERT_TRUE(WaitScanEnd(*w)) << Log();
  const std::string good = w->array_source[0];
  // A file that runs past the end of the source (a short copy), and one on a
  // source that cannot be opened.
  w->Process_FoundFile("gif", "GIF", (2 << 20) - 100, 5000, good);
  // And one that starts past its end: the scanner answers with an Error line.
  w->Process_FoundFile("gif", "GIF", 3 << 20, 43, good);
  w->Process_FoundFile("gif", "GIF", 4096, 43, "/nonexistent/source");
  // Rows are built by hand so that exactly these four files are selected. The files are kept in
  // order of their start, so the two near or past the end are the last two entries.
  w->ListBox1->DeleteAllRows();
  w->ListBox1->AddRow(Lines{"File.gif", "", "0", "", ""});
  w->ListBox1->AddRow(Lines{"File.gif", "", std::to_string(w->array_start.size() - 2), "", ""});
  w->ListBox1->AddRow(Lines{"File.gif", "", std::to_string(w->array_start.size() - 1), "", ""});
  // This file shares its start with others at the front, so its index is looked up by its source
  // and not assumed.
  for (std::size_t i = 0; i < w->array_source.size(); ++i)
    if (w->array_source[i] == "/nonexistent/source")
      w->ListBox1->AddRow(Lines{"File.gif", "", std::to_string(i), "", ""});
  for (int r = 0; r < w->ListBox1->ListCount(); ++r) w->ListBox1->Selected(r, true);
  w->ListBox1_Change();
  chosenFolder = root / "out";
  fs::create_directories(chosenFolder);
  dialogs.clear();
  answer = [](const std::string&) { return false; };
  w->PushButton1_Action();
  ASSERT_TRUE(fwtest::RunUntil([&] { return !dialogs.empty(); }, 60000)) << Log();
  std::string expected = fw::ReplaceAll(L::kText_RetrovePartlyWantToRename(), "XXX", "1");
  expected = fw::ReplaceAll(expected, "YYY", "4");
  EXPECT_EQ(dialogs, Lines{expected}) << Log();
  // The file past the end accounts for the Error line; the short copy and the source that cannot
  // be opened each give a FATALDISKERROR line.
  EXPECT_EQ(CountOf(Log(), ",Error,"), 1) << Log();
  EXPECT_EQ(CountOf(Log(), "FATALDISKERROR:"), 2) << Log();
  EXPECT_FALSE(w->recovering);

  // Nothing recovered at all: said so, no rename offer, no folder opened.
  w->ListBox1->DeleteAllRows();
  for (std::size_t i = 0; i < w->array_source.size(); ++i)
    if (w->array_source[i] == "/nonexistent/source")
      w->ListBox1->AddRow(Lines{"File.gif", "", std::to_string(i), "", ""});
  w->ListBox1->Selected(0, true);
  w->ListBox1_Change();
  dialogs.clear();
  opened.clear();
  w->PushButton1_Action();
  ASSERT_TRUE(fwtest::RunUntil([&] { return !dialogs.empty(); }, 60000)) << Log();
  EXPECT_EQ(dialogs, Lines{fw::ReplaceAll(L::kText_RetroveNoneSaved(), "YYY", "1")});
  EXPECT_TRUE(opened.empty());
}

// The test runs as root, and permission bits would not stop root from creating a folder, so a
// read-only file system is mounted in its place. The run has to end before the shell is started.
TEST_F(RunGuards, AnOutputFolderThatCannotBeMadeIsReported) {
  if (geteuid() != 0) GTEST_SKIP() << "a read-only mount needs root";
  ManyFilesSelected(2);
  chosenFolder = root / "ro";
  fs::create_directories(chosenFolder);
  ASSERT_EQ(::mount("tmpfs", chosenFolder.c_str(), "tmpfs", MS_RDONLY, "size=64k"), 0);
  // Unmounts on every way out, including a failed ASSERT, which returns from the test early.
  // MNT_DETACH lets go even if something still has the mount open.
  struct Unmount {
    fs::path p;
    ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
  } unmount{chosenFolder};
  w->ListBox1_Change();
  w->PushButton1_Action();
  ASSERT_TRUE(fwtest::RunUntil(
      [&] { return w->Thread_GeneralRetrove->State() == fw::Thread::NotRunning; }, 30000));
  fwtest::RunFor(200);
  EXPECT_EQ(dialogs, Lines{L::kText_OutputFolderNotCreated()});
  EXPECT_FALSE(w->recovering);
  EXPECT_FALSE(w->gAuthenticatedShell3->IsRunning());
}

// The first case saves into a folder that was never made. The second saves into one of 8192 bytes:
// the extension and type records alone take 26 + 21 = 47 bytes a file, about 94000 for 2000 files,
// so the file is begun and cannot be completed.
TEST_F(RunGuards, ASaveThatFailsSaysSo) {
  ManyFilesSelected(2000);
  struct Case {
    const char* name;
    bool full;
    std::string message;
  } cases[] = {
      {"the file cannot be created", false, L::kText_ResultsFileNotCreated()},
      {"the disk fills part-way", true, L::kText_ResultsSavedPartly()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Skips only the case that has to mount something; the other one still runs without root.
    if (c.full && geteuid() != 0) continue;
    dialogs.clear();
    const fs::path folder = root / (c.full ? "tiny" : "missing");
    // Starts out null, and a null unique_ptr does not call its deleter, so an unmount happens only
    // after the mount has succeeded. It runs at the end of each turn of the loop.
    std::unique_ptr<fs::path, void (*)(fs::path*)> unmount(nullptr, [](fs::path* p) {
      ::umount2(p->c_str(), MNT_DETACH);
      delete p;
    });
    if (c.full) {
      fs::create_directories(folder);
      ASSERT_EQ(::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=8k"), 0);
      unmount.reset(new fs::path(folder));
    }
    chosenFolder = folder / "results.dat";
    w->HandleMenu("FileSave");
    ASSERT_TRUE(fwtest::RunUntil(
        [&] { return w->SaveThread->State() == fw::Thread::NotRunning && !dialogs.empty(); },
        30000));
    EXPECT_EQ(dialogs, Lines{c.message});
    EXPECT_FALSE(w->myprogress);
    EXPECT_FALSE(w->archivebusy);
  }
}

// ---------------------------------------------------------------- item 7

TEST_F(RunGuards, ADeviceGoneFromTheDriveListEndsTheRunWithAMessage) {
  // The device itself stays attached; only its entry in the drive list is gone, and that alone
  // must keep a scan from starting.
  gDriveFunctions::gDrives = std::make_shared<gTypeValueArray>();
  w->PushButton3_Action();
  EXPECT_FALSE(w->executing);
  EXPECT_FALSE(w->myprogress);
  EXPECT_EQ(dialogs, Lines{L::kText_DeviceGone()});
  EXPECT_TRUE(w->PushButton3->Enabled());

  // A recovery whose device leaves: the rest is not sent and is counted.
  dialogs.clear();
  w->Process_FoundFile("gif", "GIF", 4096, 43, "s");
  // Builds by hand the state of a recovery that has been set up for one file and waits for its
  // first prompt. At that prompt the device cannot be found, so the file stays unsent and the end
  // message counts it as 0 of 1.
  w->array_selected = {true};
  w->array_done = {false};
  w->recoveryset[0] = {4096, 43, "GIF", "gif", "s"};
  w->recoverychosen = 1;
  w->recoveredwhole = 0;
  w->recovering = true;
  w->recind = -1;
  w->Progress_Open();
  Recover("Carvetell,prompt:");
  ASSERT_TRUE(fwtest::RunUntil([&] { return !dialogs.empty(); }, 20000));
  EXPECT_EQ(dialogs, Lines{fw::ReplaceAll(L::kText_RetroveNoneSaved(), "YYY", "1")});
  EXPECT_FALSE(w->recovering);
}

TEST_F(RunGuards, ARecoveryStepEndedByTheCatchAllEndsTheRecoveryVisibly) {
  // A prompt with a chosen file whose index lies outside the model.
  w->array_selected = {true};
  w->array_done = {false};
  w->recind = -1;
  w->recovering = true;
  w->Progress_Open();
  Recover("Carvetell,prompt:");
  // The flags, the window and the button are checked straight after the line, while the message is
  // waited for, as it may be shown from a later event.
  EXPECT_FALSE(w->recovering);
  EXPECT_FALSE(w->myprogress);
  EXPECT_TRUE(w->PushButton3->Enabled());
  ASSERT_TRUE(fwtest::RunUntil([&] { return !dialogs.empty(); }, 20000));
  EXPECT_EQ(dialogs, Lines{L::kText_UnableToContinueDueToAnUnexpectedError()});
}

// ---------------------------------------------------------------- item 9

TEST_F(RunGuards, AnArchiveIsReadOnlyForDisksOfTheMapAndFilesTheUserCanRead) {
  const std::string disk = devmap::DeviceFolder() + "r" + device;
  WriteFile(root / "readable", "x");
  struct Case {
    std::string source;
    bool filed;
  } const cases[] = {
      {disk, true},
      {(root / "readable").string(), true},
      {root.string(), true},  // a folder source
      {devmap::DeviceFolder() + "rdisk99", false},
      {devmap::DeviceFolder() + "r../../etc/hostname", false},
      {"/dev/null", false},
      {(root / "missing").string(), false},
      {"", false},
  };
  std::string bytes;
  double at = 0;
  for (const auto& c : cases) {
    bytes += GifRecords(at, c.source);
    at += 512;
  }
  chosenFolder = root / "foreign.dat";
  WriteFile(chosenFolder, bytes);
  w->OpenThread->Run();
  ASSERT_TRUE(
      fwtest::RunUntil([&] { return w->OpenThread->State() == fw::Thread::NotRunning; }, 30000));
  std::vector<std::string> filed(w->array_source.begin(), w->array_source.end());
  std::vector<std::string> want;
  for (const auto& c : cases)
    if (c.filed) want.push_back(c.source);
  EXPECT_EQ(filed, want);
  EXPECT_EQ(dialogs, Lines{L::kText_ArchiveSourcesRefused()});
}

// ---------------------------------------------------------------- item 11

TEST_F(RunGuards, TheProgressWindowCountsWhatTheListCounts) {
  double now = 1000;
  // The clock stands still unless the test moves it, so all seven files fall into the same second.
  // The scoped value puts the earlier hook back at the end.
  testsupport::ScopedValue clock(DriveRetroveProgressWindow::ClockHook, [&] { return now; });
  w->Cleanup_Reset();
  w->executing = true;
  w->Progress_Open();
  for (int i = 0; i < 7; ++i) w->Process_FoundFile("gif", "GIF", 512.0 * i, 43, "s");
  EXPECT_EQ(w->StaticText1->Text(), "Number of files found: 7");
  // The list's own count is up to date at once, while the progress window has drawn just the first
  // file of this second.
  EXPECT_EQ(w->myprogress->filecount->Text(), "1") << "held back within its second";
  now += 2;
  // No further file is filed after the clock moves, so the window has to catch up by itself;
  // otherwise it would stay at 1 until the next find.
  ASSERT_TRUE(fwtest::RunUntil([&] { return w->myprogress->filecount->Text() == "7"; }, 20000));
}

}  // namespace
