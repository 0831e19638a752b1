/*
 * Builds the scan window for one device and connects it to its handlers. Layout and
 * _CreateControls0 set up the frame, the controls, the timers and threads, and three shells for
 * scan, preview and recovery, whose output lines go to methods of the window. Constructor works on
 * those controls, so they have to exist before it reaches them; it reads the device's record,
 * derives block size, size and format, adds a database entry and completes the window last.
 * Event_Open settles the title. The option boxes feed the changed flag, and CheckBox3 also
 * lengthens the filter.
 */
#include "scan/DriveRetroveWindow.h"

#include "app/Globals.h"
#include "app/MenuBar1.h"
#include "app/SubAppGlobals.h"
#include "devices/gDriveFunctions.h"
#include "formats/RetroveFormatChoices.h"
#include "foundation/SharedGlobals.h"
#include "foundation/ShellPaths.h"
#include "foundation/TextFormatting.h"
#include "foundation/VolumeQueries.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "foundation/gTypeValueArray.h"
#include "framework/canvas.h"
#include "framework/checkbox.h"
#include "framework/color.h"
#include "framework/errors.h"
#include "framework/listbox.h"
#include "framework/menu.h"
#include "framework/pushbutton.h"
#include "framework/rectangle.h"
#include "framework/statictext.h"
#include "framework/thread.h"
#include "framework/timer.h"
#include "privileged/gAuthenticatedShell.h"
#include "system/picture_kit.h"

namespace G = gBrambletideGlobals1;
namespace L = gBrambletideLanguageStrings;
using fw::Text;

namespace {

// Clears bold, italic and underline as well, so a control that needs one of these styles has to
// get it after this call.
void TextFont(fw::RectControl& c) {
  c.TextFont("SmallSystem");
  c.TextSize(0);
  c.Bold(false);
  c.Italic(false);
  c.Underline(false);
}

// Sets the idle state explicitly; scan, preview and recovery each get a shell of their own from
// here.
std::shared_ptr<gAuthenticatedShell> NewShell() {
  auto s = std::make_shared<gAuthenticatedShell>();
  s->KillWhenDone = false;
  s->passaccepted = false;
  s->processing = false;
  s->SetMode(0);
  return s;
}

}  // namespace

DriveRetroveWindow::DriveRetroveWindow() = default;
DriveRetroveWindow::~DriveRetroveWindow() = default;

// ---------------------------------------------------------------- layout

void DriveRetroveWindow::Layout() {
  Title(L::kCaption_Retrove());
  MenuBar(::MenuBar1());
  SetSize(800, 700);
  // The least size equals the opening size, so the window can only grow from the 800 by 700 for
  // which the control positions are worked out.
  MinWidth(800);
  MinHeight(700);
  MaxWidth(32000);
  MaxHeight(32000);
  Resizeable(true);
  LiveResize(true);
  Placement(fw::Placement::ParentWindow);
  Frame(fw::Frame::TexturedDocument);
  Composite(true);
  HasBackColor(true);
  BackColor(fw::HexColor(0xE6E6E6));
  Visible(true);
  FullScreen(false);
  MenuBarVisible(true);
  CloseButton(true);
  MinimizeButton(true);
  MaximizeButton(true);
}

void DriveRetroveWindow::CreateControls() {
  _CreateControls0();
}

void DriveRetroveWindow::_CreateControls0() {
  // The locks are given as left, top, right, bottom. With bottom true they become true, false,
  // true, true, so the band keeps its distance from the lower edge and widens with the window;
  // otherwise it stays at the top.
  auto band = [&](const char* name, int top, bool bottom) {
    auto r = Add<fw::Rectangle>(name);
    r->SetBounds(0, top, 800, 60);
    r->SetLocks(true, !bottom, true, bottom);
    r->FillColor(fw::HexColor(0xFFFFFF));
    r->BorderWidth(0);
    r->BorderColor(fw::HexColor(0x000000));
    return r;
  };
  // Mode 0 leaves a timer idle until a run changes its mode.
  auto timer = [&](const char* name, int period, int mode) {
    auto t = Add<fw::Timer>(name);
    t->Period(period);
    t->Mode(mode);
    return t;
  };
  auto thread = [&](const char* name, int priority) {
    auto t = Add<fw::Thread>(name);
    t->Priority(priority);
    t->StackSize(0);
    return t;
  };
  // The three buttons of the row share top, height and width: lefts of 10, 270 and 530 with a
  // width of 250 leave gaps of 10. At 195 to 225 they sit centred in the band from 180 to 240.
  // Locks and the default flag differ, so the callers set them.
  auto button = [&](const char* name, int left, const Text& help, const Text& caption) {
    auto b = Add<fw::PushButton>(name);
    b->HelpTag(help);
    b->Caption(caption);
    b->SetBounds(left, 195, 250, 30);
    TextFont(*b);
    b->Cancel(false);
    return b;
  };
  // One pair of handlers serves all the bars and tells them apart by index. Canvas1 has four
  // places, so i has to be 0 to 3, and a fifth bar needs a larger array.
  auto bar = [&](int i, int top, bool bottom) {
    auto c = Add<fw::Canvas>("Canvas1", i);
    c->SetBounds(0, top, 800, 28);
    c->SetLocks(true, !bottom, true, bottom);
    c->EraseBackground(true);
    c->AcceptFocus(false);
    c->AcceptTabs(false);
    c->onPaint = [this](fw::Canvas& s, fw::Graphics& g) { Canvas1_Paint(s.Index(), g); };
    c->onMouseDown = [this](fw::Canvas& s, int x, int y) {
      return Canvas1_MouseDown(s.Index(), x, y);
    };
    Canvas1[i] = c;
  };

  Rectangle2 = band("Rectangle2", 180, false);
  // The lower band ends at 612 + 60 = 672, exactly where bar 2 starts; that bar ends at 672 + 28 =
  // 700, the height of the window.
  Rectangle1 = band("Rectangle1", 612, true);

  gAuthenticatedShell1 = NewShell();
  gAuthenticatedShell2 = NewShell();
  gAuthenticatedShell3 = NewShell();
  // The handlers of shells, controls, timers and threads hold a plain this, so none of them may
  // call back after the window is gone.
  gAuthenticatedShell1->GotLine = [this](gAuthenticatedShell&, const sys::ElfData& line) {
    gAuthenticatedShell1_GotLine(line);
  };
  // A scan shell that ends on its own (refused password, killed from
  // outside) ends the scan instead of leaving it running without a scanner.
  gAuthenticatedShell1->Done = [this](gAuthenticatedShell& shell) {
    // Lets only an unexpected end through. After "Finished" the end step is already due, and a
    // restart replaces the shell on purpose. A stop clears the scan's state before the kill, so
    // the Done that the kill causes finds executing false and returns.
    if (!executing || scanfinished || startingscan || archivebusy || counting || !IsOpen()) return;
    // A shell that reports failure goes through the cancel step, marked as not the user's doing;
    // an end without that mark is reported as an unreadable source.
    if (shell.failed)
      Local_StopScan(false);
    else
      Local_EndScanUnreadable();
  };
  gAuthenticatedShell2->GotLine = [this](gAuthenticatedShell&, const sys::ElfData& line) {
    gAuthenticatedShell2_GotLine(line);
  };
  gAuthenticatedShell3->GotLine = [this](gAuthenticatedShell&, const sys::ElfData& line) {
    gAuthenticatedShell3_GotLine(line);
  };

  Timer_CompletedRetrove = timer("Timer_CompletedRetrove", 500, 0);
  Timer_CompletedRetrove->onAction = [this](fw::Timer&) { Timer_CompletedRetrove_Action(); };
  Thread_GeneralRetrove = thread("Thread_GeneralRetrove", 2);
  Thread_GeneralRetrove->onRun = [this](fw::Thread&) { Thread_GeneralRetrove_Run(); };

  CheckBox1 = Add<fw::CheckBox>("CheckBox1");
  CheckBox1->HelpTag(L::kText_CheckBoxFreespace());
  CheckBox1->Caption(L::kCaption_FreeSpaceOnly());
  CheckBox1->SetBounds(10, 131, 170, 20);
  CheckBox1->SetLocks(true, true, true, false);
  TextFont(*CheckBox1);
  // Only a starting value: Constructor sets the box again from the volume's format.
  CheckBox1->Value(false);
  CheckBox1->Enabled(true);
  CheckBox1->onAction = [this](fw::CheckBox&) { CheckBox1_Action(); };

  PushButton1 = Add<fw::PushButton>("PushButton1");
  PushButton1->HelpTag(L::kText_ButtonRetroveSelected());
  PushButton1->Caption(L::kCaption_RetroveSelectedFiles());
  PushButton1->SetBounds(290, 627, 250, 30);
  PushButton1->SetLocks(true, false, true, true);
  TextFont(*PushButton1);
  // Nothing is selected in a new window, so there is nothing to recover yet.
  PushButton1->Enabled(false);
  PushButton1->Default(false);
  PushButton1->Cancel(false);
  PushButton1->onAction = [this](fw::PushButton&) { PushButton1_Action(); };

  Timer_CompletedScanning = timer("Timer_CompletedScanning", 500, 0);
  Timer_CompletedScanning->onAction = [this](fw::Timer&) { Timer_CompletedScanning_Action(); };
  OpenThread = thread("OpenThread", 5);
  OpenThread->onRun = [this](fw::Thread&) { OpenThread_Run(); };

  StaticText1 = Add<fw::StaticText>("StaticText1");
  StaticText1->Text(L::kText_FilesFound());
  StaticText1->SetBounds(10, 585, 780, 20);
  StaticText1->SetLocks(true, false, true, true);
  TextFont(*StaticText1);
  StaticText1->Multiline(false);
  StaticText1->TextAlign(fw::StaticText::AlignCenter);
  StaticText1->TextColor(fw::HexColor(0x000000));

  SaveThread = thread("SaveThread", 5);
  SaveThread->onRun = [this](fw::Thread&) { SaveThread_Run(); };
  CountThread = thread("CountThread", 5);
  CountThread->onRun = [this](fw::Thread&) { CountThread_Run(); };

  PushButton2 =
      button("PushButton2", 10, L::kText_ButtonFileFormats(), L::kCaption_SupportFileFormats());
  PushButton2->SetLocks(true, true, false, false);
  PushButton2->Enabled(true);
  PushButton2->Default(false);
  PushButton2->onAction = [this](fw::PushButton&) { PushButton2_Action(); };
  PushButton2->onOpen = [this](fw::PushButton&) { PushButton2_Open(); };

  PushButton3 = button("PushButton3", 530, L::kText_ButtonStartScan(), L::kCaption_StartNewScan());
  PushButton3->SetLocks(false, true, true, false);
  PushButton3->Enabled(true);
  PushButton3->Default(true);
  PushButton3->onAction = [this](fw::PushButton&) { PushButton3_Action(); };

  CheckBox3 = Add<fw::CheckBox>("CheckBox3");
  CheckBox3->HelpTag(L::kText_CheckboxEmbeddedFiles());
  CheckBox3->Caption(L::kCaption_SearchForEmbedded());
  CheckBox3->SetBounds(10, 151, 388, 20);
  CheckBox3->SetLocks(true, true, true, false);
  TextFont(*CheckBox3);
  CheckBox3->Value(false);
  CheckBox3->Enabled(true);
  CheckBox3->onAction = [this](fw::CheckBox&) { CheckBox3_Action(); };

  // The indexes do not follow the order on screen: from top to bottom the bars are 3, 1, 0 and 2.
  // Canvas1_Caption relies on the same numbers.
  bar(0, 239, false);
  bar(1, 99, false);
  bar(2, 672, true);

  PushButton4 =
      button("PushButton4", 270, L::kText_ButtonImportScan(), L::kCaption_ImportPriorScan());
  PushButton4->SetLocks(true, true, true, false);
  PushButton4->Enabled(true);
  PushButton4->Default(true);
  PushButton4->onAction = [this](fw::PushButton&) { PushButton4_Action(); };

  bar(3, -1, false);

  StaticText2 = Add<fw::StaticText>("StaticText2");
  StaticText2->Text(L::kText_RetroveInstructions());
  StaticText2->SetBounds(10, 30, 780, 65);
  StaticText2->SetLocks(true, true, true, false);
  TextFont(*StaticText2);
  StaticText2->Multiline(true);
  StaticText2->TextAlign(fw::StaticText::AlignCenter);
  StaticText2->TextColor(fw::HexColor(0x000000));

  ListBox1 = Add<fw::ListBox>("ListBox1");
  ListBox1->InitialValue(L::kCaption_Description() + "\t" + L::kCaption_Size() + "\t" +
                         L::kCaption_Index() + "\t" + L::kCaption_Count() + "\t" +
                         L::kCaption_Offset() + "\t" + L::kCaption_Source());
  ListBox1->SetBounds(10, 280, 780, 300);
  // Locked on all four sides, the list takes up any added height, while the text, button and bar
  // below it move with the lower edge. It ends at 280 + 300 = 580, just above StaticText1 at 585.
  ListBox1->SetLocks(true, true, true, true);
  TextFont(*ListBox1);
  ListBox1->ColumnCount(5);
  // One share for each of the five columns, adding up to 100%; a change to ColumnCount needs a
  // change here too.
  ListBox1->ColumnWidths("40%,20%,10%,15%,15%");
  ListBox1->HasHeading(true);
  ListBox1->Hierarchical(true);
  ListBox1->SelectionType(fw::ListBox::SelectionMultiple);
  ListBox1->ColumnsResizable(true);
  ListBox1->ScrollBarVertical(true);
  ListBox1->ScrollBarHorizontal(false);
  ListBox1->DefaultRowHeight(0);
  ListBox1->HeadingIndex(-1);
  ListBox1->onExpandRow = [this](fw::ListBox&, int row) { ListBox1_ExpandRow(row); };
  ListBox1->onChange = [this](fw::ListBox&) { ListBox1_Change(); };
  ListBox1->onCompareRows = [this](fw::ListBox&, int r1, int r2, int col, int& result) {
    return ListBox1_CompareRows(r1, r2, col, result);
  };
  ListBox1->onMouseDown = [this](fw::ListBox&, int x, int y) { return ListBox1_MouseDown(x, y); };

  // The only timer here created with a mode other than 0, so it does not wait for a run to arm it.
  Timer1 = timer("Timer1", 3000, 1);
  Timer1->onAction = [this](fw::Timer&) { Timer1_Action(); };
  Timer_RanOutOfSpace = timer("Timer_RanOutOfSpace", 500, 0);
  Timer_RanOutOfSpace->onAction = [this](fw::Timer&) { Timer_RanOutOfSpace_Action(); };
  Timer_FileFound = timer("Timer_FileFound", 500, 0);
  Timer_FileFound->onAction = [this](fw::Timer&) { Local_FlushFound(); };

  // Both Start and Import carry the default flag; Return presses the one
  // flagged last, and that is to be Start.
  PushButton3->Default(true);
}

// ---------------------------------------------------------------- construction

void DriveRetroveWindow::Constructor(const std::string& device) {
  fw::CatchAll([&] {
    thedevice = device;
    // Null both when the device map has not been made and when it has no entry for this name;
    // either way the return below skips CompleteConstruction.
    auto record = gDriveFunctions::gDrives ? gDriveFunctions::gDrives->GetItem(thedevice) : nullptr;
    if (!record) return;  // no window: the user gets no message either way
    dablocksizeyo = record->GetProperty("Preferred Block Size");
    devsize = fw::Val(record->GetProperty("Size"));
    Title(L::kCaption_Retrove() + G::colon + record->GetProperty("Drive Title"));
    // Has to follow the assignment from the record, since it overrides the preferred block size
    // for HFS devices.
    if (gDriveFunctions::gDrive_CheckForHFS(thedevice)) dablocksizeyo = "4096";

    const Text format = G::FS_GetVolumeFormat(thedevice);
    // The free-space option is offered, and preset, for these two formats only. For any other
    // format the box is both disabled and cleared, so it cannot stay checked out of the user's
    // reach.
    const bool freeSpace = fw::Equals(format, "msdos") || fw::Equals(format, "applehfs");
    CheckBox1->Enabled(freeSpace);
    CheckBox1->Value(freeSpace);

    // The trailing space is part of the value: a device with a volume gives "disk", one without
    // gives "disk " or, going by its icon, "CD ". Code that compares or joins myformat has to
    // allow for both forms.
    if (G::FS_FindVolume(thedevice)) {
      myformat = "disk";
    } else {
      const Text icon = record->GetProperty("IOMediaIcon");
      const bool cd = fw::Equals(icon, "CD-R.icns") || fw::Equals(icon, "CD-RW.icns") ||
                      fw::Equals(icon, "CD.icns");
      myformat = cd ? "CD " : "disk ";
    }

    Text note = L::MakeUTF("");
    const Text display = record->GetProperty("DisplayName");
    // The separator is added together with the name, so a record without a display name gives a
    // note that starts with the drive title.
    if (!display.empty()) note += display + G::colon;
    note += record->GetProperty("Drive Title") + G::colon + record->GetProperty("Serial") + G::cr;
    note += gDriveFunctions::Str_NoteDevice(thedevice);
    auto icon = sys::BinaryStringtoPictureMBS(record->GetProperty("IconImage"));
    auto mask = sys::BinaryStringtoPictureMBS(record->GetProperty("IconMask"));
    const Text summary = Globals::FS_GetSummaryText(thedevice);
    // The id is kept so that the window can refer to its entry later. The entry is added before
    // construction completes, so an error further down leaves it in place.
    RetroveID = Globals::Database_Retroves_Add(icon, mask, summary, note);

    // This preference is shared and not a member, so opening a window resets the filter for scan
    // windows that are already open as well.
    DriveRetroveFunctions::gPrefs_RetroveFilter = "11111";
    // The 0 in the text marks the place of the number. Every 0 is replaced, so a translation may
    // not contain another one.
    StaticText1->Text(fw::ReplaceAll(L::kText_FilesFound(), "0",
                                     G::Str_Num(static_cast<double>(array_start.size()), ",#")));
    // Comes last, so that the window is completed only with its source, options and database id in
    // place.
    CompleteConstruction();
  });
}

void DriveRetroveWindow::Event_Open() {
  fw::CatchAll([&] {
    // A product name containing "Lilt" gets the undelete title without a source name, and no
    // file-formats button.
    if (fw::Contains(SubAppGlobals::kApplication_Name(), "Lilt")) {
      Title(L::kCaption_Undelete());
      PushButton2->Visible(false);
    } else {
      Text name;
      // A file or folder source goes first, then the name of the device's volume; the drive title
      // from the record is the last resort.
      if (thefolderitem) {
        name = thefolderitem->Name();
      } else if (auto volume = G::FS_FindVolume(thedevice)) {
        name = volume->Name();
      } else {
        const auto& drives = gDriveFunctions::gDrives;
        auto record = drives ? drives->GetItem(thedevice) : nullptr;
        // This leaves the whole step, so the chronology entry and the window menu update below are
        // skipped too.
        if (!record) return;  // gone since construction: the title stays
        name = record->GetProperty("Drive Title");
      }
      Title(L::kCaption_Retrove() + G::colon + name);
    }
    Globals::Database_Chronology_Add(L::kCaption_Analyze(), L::kCaption_WindowOpened(), "");
    Globals::Menu_SetWindows();
  });
}

// ---------------------------------------------------------------- options

void DriveRetroveWindow::CheckBox1_Action() {
  // Before the first start there is no scan that the options could differ from, so only later
  // clicks count. Setting the box back does not clear the flag.
  if (started) changed = true;
}

void DriveRetroveWindow::CheckBox3_Action() {
  if (started) changed = true;
}

// Works on a copy, so repeated calls do not lengthen the shared preference: "11111" stays as it is
// with CheckBox3 clear and gives "111111" with it checked. The box is read at each call, so the
// result follows its present state.
Text DriveRetroveWindow::Get_MyFilter() {
  return fw::CatchAll([&]() -> Text {
    Text filter = DriveRetroveFunctions::gPrefs_RetroveFilter;
    if (CheckBox3->Value()) filter += "1";
    return filter;
  });
}
