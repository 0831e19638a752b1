// Constructing a scan window for a device: the source settings, the title,
// the free-space option, the medium word, the filter; the Open event's
// edition switch; the option boxes' change flag; the control layout and how
// it follows a resize.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/gDriveFunctions.h"
#include "formats/RetroveFormatChoices.h"
#include "foundation/gTypeValueArray.h"
#include "framework/canvas.h"
#include "framework/checkbox.h"
#include "framework/listbox.h"
#include "framework/localized.h"
#include "framework/pushbutton.h"
#include "framework/rectangle.h"
#include "framework/statictext.h"
#include "framework/thread.h"
#include "framework/timer.h"
#include "fw_test_support.h"
#include "privileged/gAuthenticatedShell.h"
#include "scan_window_support.h"

using namespace scantest;

namespace {

// Opens scan windows for devices and checks what each window holds straight after opening, then
// how it reacts when its controls, its drive record or its size change. The tests get their window
// from OpenWindow with a device name or the default device, and read its public members and
// controls directly. The product name, the drive records and the format filter live outside the
// window, so a test that depends on one of them sets it before opening the window or calling its
// Open event again. Setup and teardown run around each test, so one test's shared state is not the
// starting point of the next.
class Construction : public ::testing::Test {
 protected:
  void SetUp() override { SetUpTest(); }
  void TearDown() override {
    fwtest::ResetFramework();
    TearDownTest();
  }
};

// One device and what its window must show. The freeSpace field is compared with both the value
// and the enabled state of CheckBox1, so an offered option is also expected to start ticked.
struct DeviceCase {
  const char* device;
  const char* blockSize;
  double size;
  const char* medium;
  bool freeSpace;
  const char* title;
};

TEST_F(Construction, SourceSettingsTitleOptionAndMediumFollowTheRecord) {
  const DeviceCase cases[] = {
      // A whole disk without a file system: no free-space scan, hard disk word.
      {"disk2", "512", 1073741824, "disk ", false, "Retrove : Stick"},
      // A FAT slice (not mounted here): free space offered and checked.
      {"disk2s1", "512", 536870912, "disk ", true, "Retrove : Stick"},
      {"disk3", "2048", 700000000, "CD ", false, "Retrove : Disc"},
      {"disk4", "2048", 4700000000.0, "disk ", false, "Retrove : Movie"},
      // HFS content overrides the record's block size; a size that is no
      // number gives 0.
      {"disk5s2", "4096", 0, "disk ", true, "Retrove : Mac"},
  };
  // Each turn opens a window of its own. The sizes are whole numbers that a double holds exactly,
  // so they can be compared for equality; 4700000000 would not fit in 32 bits.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    // A value no window produces. Without it, the "11111" left by the case before would satisfy
    // the filter check even if opening the window wrote nothing.
    DriveRetroveFunctions::gPrefs_RetroveFilter = "stale";
    auto w = OpenWindow(c.device);
    // ASSERT leaves the test here, so the controls of a window that failed to open are not read.
    ASSERT_TRUE(w->IsOpen());
    EXPECT_EQ(w->thedevice, c.device);
    EXPECT_EQ(w->dablocksizeyo, c.blockSize);
    EXPECT_EQ(w->devsize, c.size);
    EXPECT_EQ(w->myformat, c.medium);
    EXPECT_EQ(w->CheckBox1->Value(), c.freeSpace);
    EXPECT_EQ(w->CheckBox1->Enabled(), c.freeSpace);
    EXPECT_EQ(w->Title(), c.title);
    EXPECT_EQ(w->RetroveID, 0);
    EXPECT_EQ(DriveRetroveFunctions::gPrefs_RetroveFilter, "11111");
    EXPECT_EQ(w->StaticText1->Text(), "Number of files found: 0");
    EXPECT_TRUE(w->PushButton2->Visible());
    // Creation values of the run state.
    EXPECT_FALSE(w->started || w->changed || w->executing || w->cancelled || w->fataldiskerror);
    // The lists are parallel in use, so a fresh window must start with them empty; the null
    // pointers below show that neither a progress window nor a folder is attached yet.
    EXPECT_TRUE(w->array_start.empty() && w->array_selected.empty());
    EXPECT_EQ(w->myprogress, nullptr);
    EXPECT_EQ(w->thefolderitem, nullptr);
    w->Close();
  }
}

TEST_F(Construction, ADeviceWithoutARecordLeavesNoWindow) {
  // OpenWindow still returns an object when there is no record. The device name is already stored
  // in it, while the block size and the medium, which come from the record, stay empty.
  auto w = OpenWindow("disk9");
  EXPECT_FALSE(w->IsOpen());
  EXPECT_EQ(w->thedevice, "disk9");
  EXPECT_EQ(w->dablocksizeyo, "");
  EXPECT_EQ(w->myformat, "");
  EXPECT_EQ(fw::WindowCount(), 0);
  // The refused window is released before the next one is opened, and the second open shows that
  // the failed attempt leaves nothing behind that blocks a later one.
  w.reset();
  auto next = OpenWindow("disk2");  // the main window's next click
  EXPECT_TRUE(next->IsOpen());
}

TEST_F(Construction, AnOpenEventAfterTheRecordHasGoneKeepsTheTitle) {
  auto w = OpenWindow("disk4");
  // This text differs from what the record gives, so a title rewritten by the second Open event
  // would be noticed.
  w->Title("Retrove : Movie (kept)");
  gDriveFunctions::gDrives->RemoveItem("disk4");
  w->Event_Open();
  EXPECT_EQ(w->Title(), "Retrove : Movie (kept)");
  // The second stage goes further: first only the record was absent from the collection, now the
  // collection pointer itself is empty. Event_Open has to cope with both.
  gDriveFunctions::gDrives.reset();
  w->Event_Open();
  EXPECT_EQ(w->Title(), "Retrove : Movie (kept)");
}

TEST_F(Construction, AProductNameWithLiltGivesTheUndeleteEdition) {
  for (const char* name : {"Gleanmaster", "Gleanmaster LILT", "liltworks"}) {
    SCOPED_TRACE(name);
    // The name has to be in place before the window opens, because the edition is chosen during
    // the Open event.
    fw::SetLocalizedString("SubAppGlobals.kApplication_Name", name);
    auto w = OpenWindow("disk3");
    // The expectation is computed with fw::Contains, so whether the capitals in "Gleanmaster LILT"
    // count is decided by that function and not by a value written here. Title and button must
    // then agree on the answer.
    const bool lilt = fw::Contains(name, "lilt");
    EXPECT_EQ(w->Title(), lilt ? "Undelete" : "Retrove : Disc");
    EXPECT_EQ(w->PushButton2->Visible(), !lilt);
    w->Close();
  }
}

TEST_F(Construction, OptionChangesCountOnlyAfterAScanStartedAndStayCounted) {
  // This device offers the free-space option and starts with it ticked, so setting it to false
  // below is a real change.
  auto w = OpenWindow("disk2s1");
  w->CheckBox1->Value(false);
  w->CheckBox3->Value(true);
  EXPECT_FALSE(w->changed);
  w->started = true;
  w->CheckBox3->Value(false);
  EXPECT_TRUE(w->changed);
  // CheckBox1 ends at the value it had when the scan started. The flag must stay set all the same:
  // it records that a change happened and is not worked out again from the current values.
  w->CheckBox1->Value(true);
  w->CheckBox1->Value(false);
  EXPECT_TRUE(w->changed);
}

TEST_F(Construction, FilterGetsASixthFlagWhileEmbeddedFilesAreAskedFor) {
  auto w = OpenWindow();
  EXPECT_EQ(w->Get_MyFilter(), "11111");
  // The filter is asked for again after each change of the box, so the sixth flag has to follow
  // its current state: "11111" grows to "111111" and shrinks back when the box is cleared.
  w->CheckBox3->Value(true);
  EXPECT_EQ(w->Get_MyFilter(), "111111");
  w->CheckBox3->Value(false);
  EXPECT_EQ(w->Get_MyFilter(), "11111");
}

// Expected place of one control. An index of -1 marks a control outside a control array; l, t, r
// and b are the locks to the left, top, right and bottom edges of the window.
struct Place {
  const char* name;
  int index;
  int left, top, width, height;
  bool l, t, r, b;
};

TEST_F(Construction, ControlsAreCreatedInOrderAtTheirPlaces) {
  auto w = OpenWindow();
  EXPECT_EQ(w->Width(), 800);
  EXPECT_EQ(w->Height(), 700);
  EXPECT_EQ(w->MinWidth(), 800);
  EXPECT_EQ(w->MinHeight(), 700);
  EXPECT_EQ(w->Frame(), fw::Frame::TexturedDocument);

  // The order of the entries matters as well as their numbers, since the names are compared below
  // with the window's controls in sequence. A new control has to be entered at its creation
  // position.
  const Place places[] = {
      {"Rectangle2", -1, 0, 180, 800, 60, true, true, true, false},
      {"Rectangle1", -1, 0, 612, 800, 60, true, false, true, true},
      {"CheckBox1", -1, 10, 131, 170, 20, true, true, true, false},
      {"PushButton1", -1, 290, 627, 250, 30, true, false, true, true},
      {"StaticText1", -1, 10, 585, 780, 20, true, false, true, true},
      {"PushButton2", -1, 10, 195, 250, 30, true, true, false, false},
      {"PushButton3", -1, 530, 195, 250, 30, false, true, true, false},
      {"CheckBox3", -1, 10, 151, 388, 20, true, true, true, false},
      {"Canvas1", 0, 0, 239, 800, 28, true, true, true, false},
      {"Canvas1", 1, 0, 99, 800, 28, true, true, true, false},
      {"Canvas1", 2, 0, 672, 800, 28, true, false, true, true},
      {"PushButton4", -1, 270, 195, 250, 30, true, true, true, false},
      {"Canvas1", 3, 0, -1, 800, 28, true, true, true, false},
      {"StaticText2", -1, 10, 30, 780, 65, true, true, true, false},
      {"ListBox1", -1, 10, 280, 780, 300, true, true, true, true},
  };
  // The cast keeps only controls with a place in the window, dropping timers and the like. An
  // array index is appended to the name, so Canvas1 with index 0 becomes "Canvas10", while
  // CheckBox1 with index -1 stays as it is.
  std::vector<std::string> visual;
  for (const auto& c : w->Controls())
    if (std::dynamic_pointer_cast<fw::RectControl>(c))
      visual.push_back(c->Name() + (c->Index() >= 0 ? std::to_string(c->Index()) : ""));
  std::vector<std::string> expected;
  for (const auto& p : places)
    expected.push_back(p.name + (p.index >= 0 ? std::to_string(p.index) : std::string()));
  EXPECT_EQ(visual, expected);

  for (const auto& p : places) {
    SCOPED_TRACE(std::string(p.name) + std::to_string(p.index));
    auto c = w->Get<fw::RectControl>(p.name, p.index);
    EXPECT_EQ(c->Left(), p.left);
    EXPECT_EQ(c->Top(), p.top);
    EXPECT_EQ(c->Width(), p.width);
    EXPECT_EQ(c->Height(), p.height);
    EXPECT_EQ(c->LockLeft(), p.l);
    EXPECT_EQ(c->LockTop(), p.t);
    EXPECT_EQ(c->LockRight(), p.r);
    EXPECT_EQ(c->LockBottom(), p.b);
    if (!std::dynamic_pointer_cast<fw::Rectangle>(c) && !std::dynamic_pointer_cast<fw::Canvas>(c)) {
      EXPECT_EQ(c->TextFont().Name, "SmallSystem");
    }
  }

  // Non-visual members: timers, threads and shells as laid out.
  EXPECT_EQ(w->Timer1->Period(), 3000);
  EXPECT_EQ(w->Timer1->Mode(), 1);
  for (auto t : {w->Timer_CompletedRetrove, w->Timer_CompletedScanning, w->Timer_RanOutOfSpace}) {
    EXPECT_EQ(t->Period(), 500);
    EXPECT_EQ(t->Mode(), 0);
  }
  EXPECT_EQ(w->Thread_GeneralRetrove->Priority(), 2);
  for (auto t : {w->OpenThread, w->SaveThread, w->CountThread}) EXPECT_EQ(t->Priority(), 5);
  for (auto s : {w->gAuthenticatedShell1, w->gAuthenticatedShell2, w->gAuthenticatedShell3}) {
    // ASSERT is needed because the next two checks dereference the pointer.
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->KillWhenDone);
    EXPECT_FALSE(s->IsRunning());
  }

  // Captions, help texts and the starting states of the buttons.
  EXPECT_EQ(w->CheckBox1->Caption(), "Free Space Only");
  EXPECT_EQ(w->CheckBox3->Caption(), "Search for embedded files");
  EXPECT_EQ(w->PushButton1->Caption(), "Retrove selected files");
  EXPECT_FALSE(w->PushButton1->Enabled());
  EXPECT_EQ(w->PushButton2->Caption(), "Supported File Formats...");
  EXPECT_EQ(w->PushButton3->Caption(), "Start a new scan");
  EXPECT_TRUE(w->PushButton3->Default());
  EXPECT_TRUE(w->PushButton4->Default());
  // Return presses the button flagged last: Start, not Import.
  EXPECT_GT(w->PushButton3->DefaultStamp(), w->PushButton4->DefaultStamp());
  EXPECT_EQ(w->PushButton4->Caption(), "Import a prior scan");
  EXPECT_EQ(w->PushButton4->HelpTag(),
            "Press this button to import the results that were saved by a prior scan.");
  // The 49 characters are the first sentence, the space after it and two carriage returns; the
  // rest of the text is not checked.
  EXPECT_EQ(w->StaticText2->Text().substr(0, 49),
            "The retrove function is a multi-stage process. \r\r");

  // The list: five visible columns and the hidden source column.
  auto& list = *w->ListBox1;
  EXPECT_EQ(list.ColumnCount(), 5);
  EXPECT_EQ(list.ColumnWidths(), "40%,20%,10%,15%,15%");
  EXPECT_TRUE(list.Hierarchical());
  EXPECT_EQ(list.SelectionType(), fw::ListBox::SelectionMultiple);
  EXPECT_EQ(list.HeadingIndex(), -1);
  const std::vector<std::string> headings = {"Description", "Size",   "Index",
                                             "Count",       "Offset", "Source"};
  // The loop goes one past ColumnCount on purpose: column 5 is the hidden one and must carry its
  // heading too.
  for (int c = 0; c < 6; ++c) EXPECT_EQ(list.Heading(c), headings[c]);
  EXPECT_EQ(list.ListCount(), 0);
}

TEST_F(Construction, ResizingStretchesTheListAndMovesTheLowerPieces) {
  auto w = OpenWindow();
  // Both sides grow by 200, from 800 by 700. The places are read only after the framework has been
  // given time to run.
  w->SetSize(1000, 900);
  fwtest::RunFor(20);
  // The numbers follow from the locks. ListBox1 is locked on all four sides, so 780 by 300 becomes
  // 980 by 500. PushButton1 is locked left, right and bottom: its top goes from 627 to 827 and its
  // width from 250 to 450. PushButton3 is locked right but not left, so it keeps its width and
  // moves from 530 to 730. PushButton2, locked left and top, stays put.
  struct {
    const char* name;
    int index, left, top, width, height;
  } const after[] = {
      {"ListBox1", -1, 10, 280, 980, 500},    {"StaticText1", -1, 10, 785, 980, 20},
      {"PushButton1", -1, 290, 827, 450, 30}, {"PushButton2", -1, 10, 195, 250, 30},
      {"PushButton3", -1, 730, 195, 250, 30}, {"PushButton4", -1, 270, 195, 450, 30},
      {"Canvas1", 2, 0, 872, 1000, 28},       {"Canvas1", 3, 0, -1, 1000, 28},
      {"Rectangle1", -1, 0, 812, 1000, 60},   {"CheckBox3", -1, 10, 151, 588, 20},
  };
  for (const auto& a : after) {
    SCOPED_TRACE(a.name);
    auto c = w->Get<fw::RectControl>(a.name, a.index);
    EXPECT_EQ(c->Left(), a.left);
    EXPECT_EQ(c->Top(), a.top);
    EXPECT_EQ(c->Width(), a.width);
    EXPECT_EQ(c->Height(), a.height);
  }
}

}  // namespace
