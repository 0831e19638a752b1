/*
 * Shows the main window, whose three panels each pair a device menu with a button that opens a
 * recovery window for the chosen device. DriveArbiter's callbacks disable the panels, start a
 * drive list build or ask for a refresh; the end of a build and a refresh both lead to UpdateData.
 * That enables the panels and has Thread1 run Fill, which rebuilds the menus from the shared
 * gDrives. Fill keeps drive0, drive1 and drive2 row for row in step with the menus, and
 * buttons_Action depends on this to turn a row number into a BSD name.
 */
#include "mainwindow/Window1.h"

#include <algorithm>

#include "app/FileTypes.h"
#include "app/Globals.h"
#include "app/MenuBar1.h"
#include "app/SubAppGlobals.h"
#include "devicemap/devicemap.h"
#include "devices/gDriveArbiter.h"
#include "devices/gDriveBuildDriveListClass.h"
#include "devices/gDriveFunctions.h"
#include "directrecovery/DriveRetroveUndeleteWindow.h"
#include "foundation/AppResources.h"
#include "foundation/FileDescription.h"
#include "foundation/MessageDialog.h"
#include "foundation/SharedGlobals.h"
#include "foundation/ShellCommand.h"
#include "foundation/ShellPaths.h"
#include "foundation/TextFormatting.h"
#include "foundation/VolumeQueries.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "foundation/gTypeValueArray.h"
#include "framework/application.h"
#include "framework/canvas.h"
#include "framework/errors.h"
#include "framework/filedialogs.h"
#include "framework/graphics.h"
#include "framework/localized.h"
#include "framework/menu.h"
#include "framework/picture.h"
#include "framework/popupmenu.h"
#include "framework/progressbar.h"
#include "framework/rectangle.h"
#include "framework/statictext.h"
#include "framework/text.h"
#include "framework/thread.h"
#include "framework/timer.h"
#include "mainwindow/gCanvasButton.h"
#include "mainwindow/gCanvasSubButton.h"
#include "scan/DriveRetroveWindow.h"
#include "system/FolderItem.h"
#include "system/shell.h"

namespace L = gBrambletideLanguageStrings;
namespace G = gBrambletideGlobals1;
using fw::Text;
using gDriveFunctions::gDriveOldDeviceCount;
using gDriveFunctions::gDriveOldDriveCount;
using gDriveFunctions::gDrives;

namespace {

// With tops of 8, 208 and 408, a height of 200 makes the three panels meet without a gap; the last
// one ends at 608.
constexpr int kPanelLeft = 451;
constexpr int kPanelWidth = 450;
constexpr int kPanelHeight = 200;

Text ReplaceName(const Text& text) {
  return fw::ReplaceAll(text, "#kApplication_Name", SubAppGlobals::kApplication_Name());
}

// The numeric value of a record's "Size"; 0 when empty or not a number.
double SizeOf(const gTypeValueClass& r) {
  return fw::Val(r.GetProperty("Size"));
}

// One record as the fill reads it, copied before the first yield so that a
// build running meanwhile cannot change it under the fill.
struct RowSource {
  Text name, mounted, displayName, bsdName, whole, driveTitle, content;
  double size = 0;
};

std::vector<RowSource> SnapshotDrives() {
  std::vector<RowSource> rows;
  // Without a list the result is empty, and Fill then leaves all three menus without rows.
  if (!gDrives) return rows;
  // The bound is inclusive, and an index that yields no record is skipped. The loop must stay free
  // of yields, or the records could come from two different builds.
  for (std::int32_t i = 0; i <= gDrives->GetItemCount(); ++i) {
    auto r = gDrives->GetItemByIndex(i);
    if (!r) continue;
    RowSource s;
    s.name = r->name;
    s.mounted = r->GetProperty("Mounted");
    s.displayName = r->GetProperty("DisplayName");
    s.bsdName = r->GetProperty("BSD Name");
    s.whole = r->GetProperty("Whole");
    s.driveTitle = r->GetProperty("Drive Title");
    s.content = r->GetProperty("Content");
    s.size = SizeOf(*r);
    rows.push_back(std::move(s));
  }
  return rows;
}

// The text between the first and the second "s" of a BSD name ("k1" for
// disk1 and disk1s2).
Text GroupKey(const Text& bsdName) {
  // Fields count from 1: "disk1s2" splits into "di", "k1" and "2". "disk10" gives "k10", so it
  // does not fall into the group of disk1.
  return fw::NthField(bsdName, "s", 2);
}

// What a menu had selected before a refill, by BSD name. `valid` stays false when nothing or a
// separator was selected, and the search for the old row is then skipped.
struct Kept {
  Text name;
  int part = 0;  // 0 the first (or only) part of a menu, 1 the Expert menu's grouped part
  bool valid = false;
};

}  // namespace

Window1::Window1() = default;
Window1::~Window1() = default;

// ---------------------------------------------------------------- layout

void Window1::Layout() {
  Title(SubAppGlobals::kApplication_Name());
  MenuBar(::MenuBar1());
  Placement(fw::Placement::MainScreen);
  // Minimum and maximum equal this size. The controls sit at fixed coordinates with every lock
  // off, so they would not follow a resize.
  SetSize(900, 645);
  MinWidth(900);
  MinHeight(645);
  MaxWidth(900);
  MaxHeight(645);
  Frame(fw::Frame::TexturedDocument);
  Composite(true);
  HasBackColor(true);
  BackColor(fw::HexColor(0xE6E6E6));
  Visible(true);
  FullScreen(false);
  MenuBarVisible(true);
  CloseButton(true);
  Resizeable(false);
  LiveResize(false);
  MaximizeButton(false);
  MinimizeButton(true);
}

void Window1::CreateControls() {
  _CreateControls0();
}

// Slot i stands for the same panel in PopupMenu1, desc, subbutton and buttons. The handlers get it
// back from sender.Index(), so the index given to Add and the array slot must be the same number.
// In `back`, slots 0 to 2 are the panel headings and 3 is the footer.
void Window1::_CreateControls0() {
  auto common = [](fw::RectControl& c) { c.SetLocks(false, false, false, false); };
  auto textFont = [](fw::RectControl& c) {
    c.TextFont("SmallSystem");
    c.TextSize(0);
    c.Bold(false);
    c.Italic(false);
    c.Underline(false);
  };
  auto rectangle = [&](const char* name, int top) {
    auto r = Add<fw::Rectangle>(name);
    common(*r);
    r->SetBounds(kPanelLeft, top, kPanelWidth, kPanelHeight);
    r->FillColor(fw::HexColor(0xFFFFFF));
    r->BorderColor(fw::HexColor(0x000000));
    r->BorderWidth(1);
    return r;
  };
  auto strip = [&](int i, int left, int top, int width) {
    auto c = Add<fw::Canvas>("back", i);
    common(*c);
    c->SetBounds(left, top, width, 28);
    c->AcceptFocus(false);
    c->AcceptTabs(false);
    c->EraseBackground(true);
    c->onPaint = [this](fw::Canvas& s, fw::Graphics& g) { back_Paint(s, g); };
    back[i] = c;
  };
  auto popup = [&](int i, int top) {
    auto p = Add<fw::PopupMenu>("PopupMenu1", i);
    common(*p);
    textFont(*p);
    p->SetBounds(611, top, 270, 30);
    // Stays off until UpdateData enables it, when there is a drive list to fill it from.
    p->Enabled(false);
    PopupMenu1[i] = p;
  };
  auto description = [&](int i, int top, int height, const Text& text) {
    auto d = Add<fw::StaticText>("desc", i);
    d->Text(text);
    common(*d);
    textFont(*d);
    d->SetBounds(611, top, 270, height);
    d->Enabled(false);
    d->TextAlign(fw::StaticText::AlignDefault);
    d->Multiline(true);
    d->TextColor(fw::kBlack);
    desc[i] = d;
  };
  auto pushButton = [&](int i, int top, const Text& caption) {
    auto b = Add<gCanvasSubButton>("subbutton", i);
    b->Caption(caption);
    common(*b);
    textFont(*b);
    b->SetBounds(461, top, 128, 30);
    b->Enabled(false);
    b->Default(false);
    b->Cancel(false);
    subbutton[i] = b;
  };
  auto pictureButton = [&](int i, int top) {
    auto b = Add<gCanvasButton>("buttons", i);
    common(*b);
    b->SetBounds(461, top, 128, 128);
    b->AcceptFocus(false);
    b->AcceptTabs(false);
    b->EraseBackground(true);
    b->onRefreshWindow = [this](gCanvasButton& s) { buttons_RefreshWindow(s); };
    // The callback passes the base type, but the sender is the gCanvasButton it was set on, so the
    // cast holds.
    b->onOpen = [this](fw::Canvas& s) { buttons_Open(static_cast<gCanvasButton&>(s)); };
    b->onAction = [this](gCanvasButton& s) { buttons_Action(s); };
    buttons[i] = b;
  };

  Rectangle2 = rectangle("Rectangle2", 208);
  Rectangle1 = rectangle("Rectangle1", 8);
  strip(0, kPanelLeft, 8, kPanelWidth);
  // One pixel above Rectangle2, which starts at 208, so the strip covers the line where two panels
  // meet. Strip 2 does the same at 407.
  strip(1, kPanelLeft, 207, kPanelWidth);
  Rectangle3 = rectangle("Rectangle3", 408);

  Canvas1 = Add<fw::Canvas>("Canvas1");
  common(*Canvas1);
  // The left edge at -1 puts the left line of the frame drawn by Canvas1_Paint just outside the
  // window.
  Canvas1->SetBounds(-1, 8, 440, 600);
  Canvas1->AcceptFocus(false);
  Canvas1->AcceptTabs(false);
  Canvas1->EraseBackground(true);
  Canvas1->onPaint = [this](fw::Canvas&, fw::Graphics& g) { Canvas1_Paint(g); };

  progress = Add<fw::ProgressBar>("progress");
  common(*progress);
  progress->SetBounds(9, 583, 414, 12);
  progress->Value(0);
  progress->Maximum(0);

  DriveArbiter = Add<gDriveArbiter>("DriveArbiter");
  DriveArbiter->Period(3000);
  DriveArbiter->Mode(2);
  DriveArbiter->onDisableButtons = [this](gDriveArbiter&) { DriveArbiter_DisableButtons(); };
  DriveArbiter->onBuildDriveList = [this](gDriveArbiter&) { DriveArbiter_BuildDriveList(); };
  // Goes straight to UpdateData: the menus are refilled from gDrives as it stands, with no build
  // started here.
  DriveArbiter->onUpdateList = [this](gDriveArbiter&) { DriveArbiter_UpdateList(); };

  gDriveBuildDriveListClass1 = Add<gDriveBuildDriveListClass>("gDriveBuildDriveListClass1");
  {
    auto& b = *gDriveBuildDriveListClass1;
    b.Priority(5);
    b.StackSize(0);
    b.devonly = false;
    b.nosmart = true;
    b.mediatype = "";
    b.allowcd = true;
    b.volumeonly = false;
    b.hidedevvolnames = false;
    b.allowCDsubvolumes = false;
    b.onStart = [this](gDriveBuildDriveListClass&) { gDriveBuildDriveListClass1_Start(); };
    b.onComplete = [this](gDriveBuildDriveListClass&) { gDriveBuildDriveListClass1_Complete(); };
    b.onGotDevice = [this](gDriveBuildDriveListClass&, std::int32_t n) {
      gDriveBuildDriveListClass1_GotDevice(n);
    };
    b.onGotQuantity = [this](gDriveBuildDriveListClass&, std::int32_t n) {
      gDriveBuildDriveListClass1_GotQuantity(n);
    };
  }

  Refresher = Add<fw::Timer>("Refresher");
  Refresher->Mode(0);
  Refresher->Period(1000);

  popup(0, 166);
  popup(1, 366);
  popup(2, 566);

  status = Add<fw::StaticText>("status");
  common(*status);
  textFont(*status);
  status->SetBounds(9, 518, 414, 20);
  status->Text("");
  status->TextAlign(fw::StaticText::AlignCenter);
  status->Multiline(false);
  status->TextColor(fw::kBlack);

  description(0, 51, 85, L::kText_DescriptionUndelete());
  description(1, 251, 85, L::kText_DescriptionRetrove());
  description(2, 444, 108, L::kText_DescriptionRetroveExpert());

  pushButton(0, 166, L::kCaption_Undelete());
  pushButton(1, 366, L::kCaption_Retrove());
  pushButton(2, 566, L::kCaption_Expert());

  strip(2, kPanelLeft, 407, kPanelWidth);
  // From -1, a width of 902 reaches one pixel past either side of the 900 wide window, and 618 +
  // 28 = 646 one past its height of 645. Only the top line of the frame shows.
  strip(3, -1, 618, 902);

  Thread1 = Add<fw::Thread>("Thread1");
  Thread1->Priority(5);
  Thread1->StackSize(0);
  Thread1->onRun = [this](fw::Thread&) { Thread1_Run(); };

  // Created after the push buttons, so subbutton[i] is there when InitialiseButton hands it to
  // Setup.
  pictureButton(0, 37);
  pictureButton(1, 237);
  pictureButton(2, 437);

  // What lies inside what: a panel's controls in its rectangle, the status
  // line and progress bar in the welcome canvas. The other headings and the
  // footer belong to the window.
  back[0]->Parent(Rectangle1);
  progress->Parent(Canvas1);
  status->Parent(Canvas1);
  // Listed by panel index and not by order of creation, as Rectangle2 is made before Rectangle1.
  const std::array<std::shared_ptr<fw::Rectangle>, 3> panels = {Rectangle1, Rectangle2, Rectangle3};
  for (int i = 0; i < 3; ++i)
    for (const std::shared_ptr<fw::RectControl>& c :
         std::initializer_list<std::shared_ptr<fw::RectControl>>{PopupMenu1[i], desc[i],
                                                                 subbutton[i], buttons[i]})
      c->Parent(panels[i]);
}

void Window1::AddMenuHandlers() {
  AddMenuHandler("FileClose", [this] { return _FileClose_Action(); });
  AddMenuHandler("kCaptionFilekCaptionRescan",
                 [this] { return _kCaptionFilekCaptionRescan_Action(); });
  AddMenuHandler("FileAttachDiskImage", [this] { return _FileAttachDiskImage_Action(); });
  AddMenuHandler("FileRescan", [this] { return _FileRescan_Action(); });
}

// Gives null when the window has no menu bar, so callers must test the result.
std::shared_ptr<fw::MenuItem> Window1::MenuBarItem(const std::string& name) const {
  auto bar = MenuBar();
  if (!bar) return nullptr;
  return bar->FindItem(name);
}

// ---------------------------------------------------------------- painting

void Window1::back_Paint(fw::Canvas& sender, fw::Graphics& g) {
  fw::CatchAll([&] {
    auto edge = AppResources::bottomedge();
    // Without the picture the strip stays bare: the frame and the heading are skipped too.
    if (!edge) return;
    // The whole picture is stretched over the strip, whatever the strip's width.
    g.DrawPicture(*edge, 0, 0, sender.Width(), sender.Height(), 0, 0, edge->Width(),
                  edge->Height());
    g.ForeColor(fw::RGB(0, 0, 0));
    g.DrawRect(0, 0, g.Width(), g.Height());
    Text text;
    switch (sender.Index()) {
      case 0:
        text = L::kCaption_RecoverDeletedFiles();
        break;
      case 1:
        text = L::kCaption_RetroveAllFiles();
        break;
      case 2:
        text = L::kCaption_ExploreADrive();
        break;
      case 3:
        text = L::kText_BrambletideCopyright();
        break;
      default:
        return;
    }
    g.TextFont("SmallSystem");
    g.TextSize(0);
    const int w = g.StringWidth(text);
    g.ForeColor(fw::RGB(0, 0, 0));
    // Centres the text: in a strip 450 wide, a text 100 wide starts at 225 - 50 = 175.
    g.DrawString(text, g.Width() / 2 - w / 2, 18);
  });
}

void Window1::Canvas1_Paint(fw::Graphics& g) {
  fw::CatchAll([&] {
    const int w = g.Width();
    const int h = g.Height();
    // The white ground has to come first, as the frame, texts and icon are drawn over it.
    g.ForeColor(fw::RGB(255, 255, 255));
    g.FillRect(0, 0, w, h);
    g.ForeColor(fw::RGB(0, 0, 0));
    g.DrawRect(0, 0, w, h);

    const Text title = ReplaceName(L::kCaption_WelcomeToApplicationName());
    g.TextFont("System");
    g.TextSize(0);
    g.Bold(true);
    g.Underline(true);
    g.DrawString(title, w / 2 - g.StringWidth(title) / 2, 220);

    g.Bold(false);
    g.Underline(false);
    // Starts 10 from the left and gets w - 20, which is 420 of 440, so the right margin is 10 as
    // well.
    g.DrawString(ReplaceName(Globals::kApplication_MainWindowText()), 10, 250, w - 20);

    // Subtracting 64 centres an image 128 wide: 440 / 2 - 64 = 156, with another 156 left over on
    // the right.
    G::Graphics_DrawReflectedIcon(g, AppResources::iconbmt(), AppResources::iconbmtmask(),
                                  w / 2 - 64, 10, 256, 256);
  });
}

// ---------------------------------------------------------------- device cycle

void Window1::DriveArbiter_DisableButtons() {
  fw::CatchAll([&] {
    for (int i = 0; i <= 2; ++i) {
      buttons[i]->Disable(true);
      PopupMenu1[i]->Enabled(false);
      desc[i]->Enabled(false);
      back[i]->Enabled(false);
      // Other threads may run here, at a point where only some of the panels are disabled.
      fw::YieldToScheduler();
    }
  });
}

void Window1::DriveArbiter_BuildDriveList() {
  fw::CatchAll([&] { gDriveBuildDriveListClass1->Run(); });
}

void Window1::DriveArbiter_UpdateList() {
  fw::CatchAll([&] { UpdateData(); });
}

void Window1::gDriveBuildDriveListClass1_Start() {
  fw::CatchAll([&] {
    gDriveBuildDriveListClass1->minsize = 0;
    gDriveBuildDriveListClass1->maxsize = 0;
    status->Text(L::kCaption_Searching());
    // Stays 0 until GotQuantity brings the number of devices to expect.
    progress->Maximum(0);
  });
}

void Window1::gDriveBuildDriveListClass1_GotQuantity(std::int32_t n) {
  fw::CatchAll([&] {
    status->Text(L::kCaption_Searching());
    // A negative count is taken as 0. The value is then pulled down if the new maximum is lower: a
    // value of 7 with a maximum of 5 becomes 5.
    progress->Maximum(std::max(n, 0));
    if (progress->Value() > progress->Maximum()) progress->Value(progress->Maximum());
  });
}

void Window1::gDriveBuildDriveListClass1_GotDevice(std::int32_t n) {
  fw::CatchAll([&] {
    status->Text(L::kCaption_Searching());
    // Records left from earlier builds can carry the count past the maximum.
    progress->Value(std::clamp(n, 0, std::max(progress->Maximum(), 0)));
  });
}

void Window1::gDriveBuildDriveListClass1_Complete() {
  fw::CatchAll([&] { UpdateData(); });
}

// Reached at the end of a build and on the arbiter's request for a refresh. The panels are enabled
// before the menus are refilled, so a button can be pressed during a fill; buttons_Action checks
// the row for that reason too.
void Window1::UpdateData() {
  fw::CatchAll([&] {
    for (int i = 0; i <= 2; ++i) {
      buttons[i]->Disable(false);
      PopupMenu1[i]->Enabled(true);
      desc[i]->Enabled(true);
      back[i]->Enabled(true);
    }
    status->Text("");
    progress->Value(0);
    progress->Maximum(100);
    Setup_Pops();
  });
}

void Window1::Setup_Pops() {
  fw::CatchAll([&] {
    // A request while a fill runs makes that fill start over when it ends.
    if (Thread1->State() != fw::Thread::NotRunning) {
      // One flag serves any number of requests: three during one fill cause a single further fill,
      // which reads gDrives afresh.
      fillRequested_ = true;
      return;
    }
    Thread1->Run();
  });
}

void Window1::Thread1_Run() {
  do {
    // Cleared before the fill and not after it, or a request made while Fill yields would be lost.
    fillRequested_ = false;
    // Caught inside the loop, so that a fill that throws does not drop a request still waiting.
    fw::CatchAll([&] { Fill(); });
  } while (fillRequested_ && IsOpen());
}

// Works in five steps: remember the selections, empty the menus, add volumes and whole disks, add
// the Expert menu's grouped rows, restore the selections. Every AddRow or AddSeparator needs one
// push_back on the matching vector, since the row number is the only link between a menu and its
// devices.
void Window1::Fill() {
  progress->Maximum(0);

  // The selections are kept by device and part of the menu, so that a row
  // added or removed before the chosen one does not move the choice.
  std::array<Kept, 3> kept;
  // Pointers and not copies, so that the last loop sees the refilled vectors through them.
  const std::array<const std::vector<std::string>*, 3> maps = {&drive0, &drive1, &drive2};
  for (int i = 0; i <= 2; ++i) {
    const int s = PopupMenu1[i]->ListIndex();
    const auto& m = *maps[i];
    // Nothing selected gives a negative index, and a separator has an empty name; neither is kept.
    if (s >= 0 && static_cast<std::size_t>(s) < m.size() && !m[s].empty()) {
      kept[i].name = m[s];
      // drive2FirstPart_ still holds the old number of volume rows here, so this must precede its
      // reset. With two volumes, rows 0 and 1 are part 0, row 2 is the separator, and row 3
      // onwards is part 1.
      kept[i].part = (i == 2 && static_cast<std::size_t>(s) >= drive2FirstPart_) ? 1 : 0;
      kept[i].valid = true;
    }
  }

  // Emptied before the first yield, so a button pressed while the rows are being deleted finds no
  // device and does nothing.
  drive0.clear();
  drive1.clear();
  drive2.clear();
  drive2FirstPart_ = 0;
  for (int i = 0; i <= 2; ++i) {
    PopupMenu1[i]->DeleteAllRows();
    fw::YieldToScheduler();
  }

  // Taken after the yields above, so that it holds the list as it is when the new rows are about
  // to be added.
  const std::vector<RowSource> records = SnapshotDrives();

  for (const RowSource& r : records) {
    const Text sizeText = G::Str_FormatByteCount(r.size);
    if (fw::Equals(r.mounted, "true")) {
      const Text format = G::FS_GetVolumeFormat(r.name);
      // Only mounted volumes in one of these two formats are offered in the first menu. The same
      // row also goes into the first part of the Expert menu.
      if (fw::Equals(format, "msdos") || fw::Equals(format, "applehfs")) {
        const Text row = r.displayName + " " + sizeText;
        PopupMenu1[0]->AddRow(row);
        drive0.push_back(r.bsdName);
        PopupMenu1[2]->AddRow(row);
        drive2.push_back(r.bsdName);
        // Moves on with each volume and so ends as the index of the first row after the volumes.
        drive2FirstPart_ = drive2.size();
      }
    }
    // Separate from the test above, so a record that is both mounted and whole can appear in the
    // first two menus.
    if (fw::Equals(r.whole, "yes") && r.size > 0) {
      const Text mounts = G::Local_RunCommand("mount");
      Text row = L::MakeUTF(r.driveTitle + " ");
      row += L::MakeUTF(sizeText);
      row += L::MakeUTF(" /dev/" + r.bsdName + " ");
      // The added "s" looks for slices of this disk alone: "disk1s" is found in "/dev/disk1s2" but
      // not in "/dev/disk10s1".
      if (!fw::Contains(mounts, r.bsdName + "s"))
        row += L::MakeUTF(" (" + L::kCaption_NotMounted() + ")");
      drive1.push_back(r.bsdName);
      PopupMenu1[1]->AddRow(row);
    }
    fw::YieldToScheduler();
  }

  Text lastKey;
  for (const RowSource& r : records) {
    const Text key = GroupKey(r.bsdName);
    // Each key is compared only with the one before, so grouping depends on a disk's records being
    // adjacent. disk0, disk0s1, disk1 give k0, k0, k1, and separators before disk0 and disk1. The
    // empty start value puts the first one between the volumes and the groups.
    if (key != lastKey) {
      PopupMenu1[2]->AddSeparator();
      drive2.push_back("");
      lastKey = key;
    }
    Text row = " /dev/" + r.bsdName + " ";
    if (fw::Equals(r.whole, "yes"))
      row += r.driveTitle + " ";
    else if (fw::Equals(r.mounted, "true") && fw::Equals(r.content, "Apple_HFS"))
      row += r.displayName + " ";
    // A record without a size gets no row and no name, which keeps menu and vector equally long.
    if (r.size > 0) {
      row += G::Str_FormatByteCount(r.size);
      PopupMenu1[2]->AddRow(row);
      drive2.push_back(r.bsdName);
    }
    fw::YieldToScheduler();
  }

  for (int i = 0; i <= 2; ++i) {
    const auto& m = *maps[i];
    // Row 0 is the fallback when nothing was kept or the kept device is gone.
    int row = 0;
    if (kept[i].valid) {
      for (std::size_t k = 0; k < m.size(); ++k) {
        // A volume such as disk1s2 can stand in both parts of the Expert menu. Without this test,
        // a choice made in the grouped part would jump to the volume row above it.
        const int part = (i == 2 && k >= drive2FirstPart_) ? 1 : 0;
        if (part == kept[i].part && fw::Equals(m[k], kept[i].name)) {
          row = static_cast<int>(k);
          break;
        }
      }
    }
    // Never a separator: with no volume in the Expert menu's first part its
    // row 0 is one, and the button would open nothing.
    while (static_cast<std::size_t>(row) + 1 < m.size() && m[static_cast<std::size_t>(row)].empty())
      ++row;
    // An empty menu gets -1, which buttons_Action turns away. Otherwise the row is capped at the
    // last one: row 4 in a menu of three becomes 2.
    auto& menu = *PopupMenu1[i];
    if (menu.ListCount() == 0)
      menu.ListIndex(-1);
    else
      menu.ListIndex(std::min(row, menu.ListCount() - 1));
    fw::YieldToScheduler();
  }

  progress->Maximum(100);
}

// ---------------------------------------------------------------- mode buttons

void Window1::InitialiseButton(std::int32_t index) {
  fw::CatchAll([&] {
    std::shared_ptr<fw::Picture> picture, mask;
    Text title, help;
    switch (index) {
      case 0:
        picture = AppResources::iconundelete();
        mask = AppResources::iconundeletemask();
        title = L::kCaption_Undelete();
        help = L::kText_ButtonUndelete();
        break;
      case 1:
        picture = AppResources::buttonicon();
        mask = AppResources::buttoniconmask();
        title = L::kCaption_Retrove();
        help = L::kText_ButtonRetrove();
        break;
      case 2:
        picture = AppResources::iconbase_find();
        mask = AppResources::iconbase_find_mask();
        title = L::kCaption_Expert();
        help = L::kText_ButtonExpertRetrove();
        break;
      // An unknown index leaves before the arrays below are read with it.
      default:
        return;
    }
    buttons[index]->Setup(picture, mask, nullptr, nullptr, title, help, nullptr, nullptr, false,
                          subbutton[index]);
  });
}

void Window1::buttons_Open(gCanvasButton& sender) {
  InitialiseButton(sender.Index());
}

void Window1::buttons_RefreshWindow(gCanvasButton&) {
  fw::CatchAll([&] { Refresh(true); });
}

void Window1::buttons_Action(gCanvasButton& sender) {
  fw::CatchAll([&] {
    const int i = sender.Index();
    if (i < 0 || i > 2) return;
    const std::array<const std::vector<std::string>*, 3> maps = {&drive0, &drive1, &drive2};
    const int row = PopupMenu1[i]->ListIndex();
    const auto& m = *maps[i];
    // Covers an empty menu, whose index is -1, and a row whose device has not been added yet.
    if (row < 0 || static_cast<std::size_t>(row) >= m.size()) return;
    // A copy, because a refill while the new window opens may clear the vector.
    const Text device = m[row];
    // The first two panels share one window class and differ only in the caption passed to it.
    if (i == 2)
      fw::New<DriveRetroveWindow>(device);
    else
      fw::New<DriveRetroveUndeleteWindow>(device,
                                          i == 0 ? L::kCaption_Undelete() : L::kCaption_Retrove());
  });
}

// ---------------------------------------------------------------- menus

void Window1::RunBootDiscMountSequence() {
  const Text folder = devmap::DeviceFolder();
  // Each listed path begins with the folder, so two disks give three fields, the first one empty.
  // The inclusive loop below then tries disk0 to disk3. The pattern takes one character after
  // "disk", so disk10 is not counted.
  const int n = fw::CountFields(G::Local_RunCommand("ls " + folder + "disk?"), folder);
  Text line;
  // Joined with semicolons, so a number without a disk does not keep the later commands from
  // running.
  for (int k = 0; k <= n; ++k) line += "disktool -m disk" + fw::Str(k) + ";";
  line += "mount";
  G::Local_RunCommand(line);
}

bool Window1::_FileClose_Action() {
  fw::CatchAll([&] { Close(); });
  return false;
}

bool Window1::_kCaptionFilekCaptionRescan_Action() {
  // Resets the drive count alone; _FileRescan_Action also resets the device count and shortens the
  // arbiter's period.
  gDriveOldDriveCount = 0;
  return false;
}

bool Window1::_FileAttachDiskImage_Action() {
  fw::CatchAll([&] {
    auto chosen = fw::GetOpenFolderItem(FileTypes::Filter("special/any"));
    if (!chosen) return;
    auto item = sys::GetFolderItem(chosen->string());
    if (!item || !item->Exists()) return;
    sys::Shell shell;
    shell.SetMode(0);
    // -nomount attaches the image without mounting its volumes. The path is escaped because it
    // becomes part of a command line.
    shell.Execute("hdid -nomount " + G::FS_FolderItemToEscapedUnixPath(item));
    // Reset whether or not the command succeeded, and before a dialog can hold things up.
    gDriveOldDriveCount = 0;
    // The command's lines name it ("hdid: attach failed - ..."); the user
    // sees only what follows the " - ".
    auto reasonIn = [](const Text& output, const Text& marker) {
      // Line feeds become carriage returns first, so output with either line ending splits alike.
      for (const Text& line : fw::Split(fw::ReplaceAll(output, "\n", "\r"), "\r")) {
        const auto at = fw::Lowercase(line).find(fw::Lowercase(marker));
        // "hdid: attach failed - no mountable file systems" gives "no mountable file systems". The
        // marker is matched without regard to case.
        if (at != Text::npos) return fw::Trim(line.substr(at + marker.size()));
      }
      return Text();
    };
    Text message;
    Text reason;
    // The exit code is tested first, but a zero code can still come with a "volume not mounted"
    // line. If neither applies, the message stays empty and no dialog appears.
    if (shell.ExitCode() != 0) {
      reason = reasonIn(shell.Result(), "attach failed - ");
      message = fw::SystemGetLocalizedString("Window1.kText_ImageNotAttached",
                                             "The disk image \"XXX\" could not be attached.");
    } else if (const Text r = reasonIn(shell.Result(), "volume not mounted - "); !r.empty()) {
      reason = r;
      message = L::kText_ImageNotMounted();
    }
    if (message.empty()) return;
    // Replaced before the reason is added, so an "XXX" within the reason is left as it is.
    message = fw::ReplaceAll(message, "XXX", item->Name());
    if (!reason.empty()) {
      // Makes a sentence of the reason: "no mountable file systems" becomes "No mountable file
      // systems."
      message += "\r\r" + fw::Uppercase(reason.substr(0, 1)) + reason.substr(1);
      if (reason.back() != '.') message += ".";
    }
    G::Global_Dialog(message);
  });
  return false;
}

bool Window1::_FileRescan_Action() {
  fw::CatchAll([&] {
    if (G::gCDBuild) RunBootDiscMountSequence();
    // No real count is -1, so neither old value can match a new count.
    gDriveOldDeviceCount = -1;
    gDriveOldDriveCount = -1;
    // Down from the 3000 set in _CreateControls0, so the rescan need not wait out the usual
    // period.
    DriveArbiter->Period(1);
  });
  return false;
}

// ---------------------------------------------------------------- window events

void Window1::Event_Open() {
  fw::CatchAll([&] {
    if (G::gCDBuild) RunBootDiscMountSequence();
    gDriveOldDriveCount = -1;
  });
}

bool Window1::Event_KeyDown(const std::string& key) {
  fw::CatchAll([&] {
    // This is the Escape character.
    if (key == "\x1b")
      fw::Quit(0);
    else if (key == "?")
      G::FS_ShowHelp(G::myurl);
  });
  return false;
}

// True keeps the window open, hence the negation: choosing Quit makes the dialog true and the
// result false. While gDoQuit is set, as the uninstaller does, nothing is asked.
bool Window1::Event_CancelClose(bool) {
  return fw::CatchAll([&] {
    if (G::gDoQuit) return false;
    return !G::Global_Dialog(L::kCaption_Areyousureyouwishtoquit(), L::kCaption_Quit(),
                             L::kCaption_Cancel());
  });
}

// Closing this window ends the application, however the close was started.
void Window1::Event_Close() {
  fw::Quit(0);
}
