// What surrounds the scan window's work: its menu commands and keys, the
// section bars, the one-shot front timer, the format button, closing, and
// the progress window that every run shares.
#include "app/Globals.h"
#include "formats/DriveRetroveFormatsWindow.h"
#include "foundation/AppResources.h"
#include "foundation/SharedGlobals.h"
#include "foundation/ShellPaths.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/application.h"
#include "framework/canvas.h"
#include "framework/checkbox.h"
#include "framework/errors.h"
#include "framework/graphics.h"
#include "framework/listbox.h"
#include "framework/menu.h"
#include "framework/picture.h"
#include "framework/pushbutton.h"
#include "framework/services.h"
#include "privileged/gAuthenticatedShell.h"
#include "scan/DriveRetroveFunctions.h"
#include "scan/DriveRetroveProgressWindow.h"
#include "scan/DriveRetroveWindow.h"
#include "scan/ScannerDialogue.h"

namespace G = gBrambletideGlobals1;
namespace L = gBrambletideLanguageStrings;
using fw::Text;

// ---------------------------------------------------------------- menus

void DriveRetroveWindow::AddMenuHandlers() {
  // The name must be the menu item's own, and the lambdas hold a bare this, so the handlers must
  // not outlive the window.
  AddMenuHandler("FileClose", [this] { return _FileClose_Action(); });
  AddMenuHandler("EditSelectAll", [this] { return _EditSelectAll_Action(); });
  AddMenuHandler("FileSave", [this] { return _FileSave_Action(); });
  AddMenuHandler("FileOpen", [this] { return _FileOpen_Action(); });
  AddMenuHandler("FileQuit", [this] { return _FileQuit_Action(); });
}

bool DriveRetroveWindow::_FileClose_Action() {
  fw::CatchAll([&] {
    // Raised before Close, so that code which Close sets off already sees it; Cleanup_Reset lowers
    // it for the next run.
    cancelled = true;
    Close();
  });
  return false;
}

bool DriveRetroveWindow::_FileQuit_Action() {
  // Quitting only raises the flag here; the window is not closed by this method.
  cancelled = true;
  return false;
}

std::shared_ptr<fw::MenuItem> DriveRetroveWindow::MenuItemNamed(const char* name) const {
  // Without a menu bar the result is null, so a caller of the accessors below has to test what it
  // gets.
  auto bar = MenuBar();
  return bar ? bar->FindItem(name) : nullptr;
}

// The argument serves twice, as the method's name and, through #item, as the text that is looked
// up, so an accessor must be spelled exactly like its menu item. Nothing is cached: each call
// searches the current menu bar.
#define GLM_MENU_ACCESSOR(item)                                    \
  std::shared_ptr<fw::MenuItem> DriveRetroveWindow::item() const { \
    return MenuItemNamed(#item);                                   \
  }
GLM_MENU_ACCESSOR(FileMenu)
GLM_MENU_ACCESSOR(FileOpen)
GLM_MENU_ACCESSOR(FileSave)
GLM_MENU_ACCESSOR(FileClose)
GLM_MENU_ACCESSOR(FileRescan)
GLM_MENU_ACCESSOR(FileAttachDiskImage)
GLM_MENU_ACCESSOR(FileWebCheck)
GLM_MENU_ACCESSOR(FileQuit)
GLM_MENU_ACCESSOR(EditMenu)
GLM_MENU_ACCESSOR(EditUndo)
GLM_MENU_ACCESSOR(UntitledMenu1)
GLM_MENU_ACCESSOR(EditCut)
GLM_MENU_ACCESSOR(EditCopy)
GLM_MENU_ACCESSOR(EditPaste)
GLM_MENU_ACCESSOR(EditClear)
GLM_MENU_ACCESSOR(UntitledMenu0)
GLM_MENU_ACCESSOR(EditSelectAll)
GLM_MENU_ACCESSOR(HelMenu)
GLM_MENU_ACCESSOR(HelpMenu)
GLM_MENU_ACCESSOR(AppleAbout)
GLM_MENU_ACCESSOR(UntitledMenu4)
GLM_MENU_ACCESSOR(ApplekCaptionInstall)
GLM_MENU_ACCESSOR(HelpVisitWebsite)
GLM_MENU_ACCESSOR(UntitledMenu3)
#undef GLM_MENU_ACCESSOR

// ---------------------------------------------------------------- keys

bool DriveRetroveWindow::Event_KeyDown(const std::string& key) {
  fw::CatchAll([&] {
    if (key == "\x1b") {
      Close();
    } else if (key == "?") {
      G::FS_ShowHelp(G::myurl);
    } else if (key == " ") {
      // Only where the option is offered: a free-space scan needs a FAT or
      // HFS volume.
      if (CheckBox1->Enabled()) CheckBox1->Value(!CheckBox1->Value());
    } else if (key == "\x1e") {
      const int index = ListBox1->ListIndex();
      // At index 0 there is no row above, so the selection stays.
      if (index > 0) ListBox1->ListIndex(index - 1);
    } else if (key == "\x1f") {
      const int index = ListBox1->ListIndex();
      // With 5 rows the last index is 4: from 3 it moves to 4, from 4 it stays. In an empty list
      // the bound is -1, so an index of -1 is left alone.
      if (index < ListBox1->ListCount() - 1) ListBox1->ListIndex(index + 1);
    }
  });
  return false;
}

// ---------------------------------------------------------------- closing

void DriveRetroveWindow::Event_Close() {
  fw::CatchAll([&] {
    // Goes first: Progress_Close detaches onStop, so taking the progress window down does not
    // report a stop to a window that is itself closing.
    Progress_Close();
    DriveRetroveFunctions::Retrove_RemovePreview();
    // The braced list holds copies of the three handles; a null or idle one is skipped.
    for (const auto& shell : {gAuthenticatedShell1, gAuthenticatedShell2, gAuthenticatedShell3}) {
      if (shell && shell->IsRunning()) shell->KillYourself();
    }
    DriveRetroveFunctions::Retrove_QuitHelpers();
    Globals::Database_Chronology_Add(L::kCaption_Retrove(), L::kCaption_WindowClosed(), "");
  });
}

// ---------------------------------------------------------------- section bars

Text DriveRetroveWindow::Canvas1_Caption(int index) {
  // The index tells which of the bars is asking. An unknown one gets an empty caption, and
  // Canvas1_Paint then shows just the edge picture.
  switch (index) {
    case 0:
      return L::kCaption_Found();
    case 1:
      return L::kCaption_Options();
    case 2:
      return L::kText_BrambletideCopyright();
    case 3:
      return L::kCaption_Instructions();
    default:
      return {};
  }
}

void DriveRetroveWindow::Canvas1_Paint(int index, fw::Graphics& g) {
  fw::CatchAll([&] {
    if (auto edge = AppResources::bottomedge()) {
      // The whole picture is the source and the whole bar the target, so it is stretched to
      // whatever size the bar has. It is drawn before the caption, which would otherwise be
      // covered.
      g.DrawPicture(*edge, 0, 0, g.Width(), g.Height(), 0, 0, edge->Width(), edge->Height());
    }
    const Text caption = Canvas1_Caption(index);
    g.TextFont("SmallSystem");
    g.TextSize(0);
    // Measured only after font and size are set, since the width depends on both. In a bar 200
    // wide a caption of 80 starts at 60; one wider than the bar starts left of 0 and is cut at
    // both ends.
    const int width = g.StringWidth(caption);
    g.DrawString(caption, (g.Width() - width) / 2, 18);
  });
}

bool DriveRetroveWindow::Canvas1_MouseDown(int index, int x, int y) {
  (void)x;
  (void)y;
  fw::CatchAll([&] {
    if (index == 2) fw::ShowURL(L::kCaption_BrambletideURL());
  });
  return false;
}

// ---------------------------------------------------------------- timer, format button

void DriveRetroveWindow::Timer1_Action() {
  fw::CatchAll([&] {
    if (auto app = fw::App()) app->Frontmost(true);
  });
}

void DriveRetroveWindow::PushButton2_Open() {
  fw::CatchAll([&] { PushButton2->Visible(true); });
}

void DriveRetroveWindow::PushButton2_Action() {
  fw::CatchAll([&] {
    auto formats = fw::New<DriveRetroveFormatsWindow>();
    // shared_from_this needs a window that a shared_ptr already owns, so this cannot run from the
    // constructor.
    formats->ShowModalWithin(shared_from_this());
  });
}

// ---------------------------------------------------------------- progress window

void DriveRetroveWindow::Progress_Open() {
  fw::CatchAll([&] {
    // A window the user closed is not shown again: a fresh one takes its place.
    if (myprogress && !myprogress->IsOpen()) myprogress.reset();
    // A progress window that is still open is used again, with the onStop it already has.
    if (!myprogress) {
      myprogress = fw::New<DriveRetroveProgressWindow>();
      // Weak, because this window owns the progress window and that one owns the callback: a
      // shared pointer here would close a ring and keep both alive.
      std::weak_ptr<fw::Window> owner = shared_from_this();
      myprogress->onStop = [owner] {
        // The lock keeps the window alive for the length of the call and fails once it is gone.
        // The static cast holds because the pointer was made from this object.
        if (auto w = std::static_pointer_cast<DriveRetroveWindow>(owner.lock()))
          w->Local_ProgressStopped();
      };
    }
    myprogress->Show();
    // With no known device size the total is left as it was; the archive threads set it to 0
    // themselves after this call.
    if (devsize > 0) myprogress->SetTotalSize(devsize);
    myprogress->SetByteCount(0);
  });
}

void DriveRetroveWindow::Progress_Close() {
  fw::CatchAll([&] {
    if (!myprogress) return;
    // The member is emptied before Close, so whatever runs during the close finds no progress
    // window, and a nested call returns at the test above.
    auto window = std::move(myprogress);
    myprogress.reset();
    // Must come before Close, so that closing from here cannot end up in Local_ProgressStopped.
    window->onStop = nullptr;
    window->Close();
  });
}

bool DriveRetroveWindow::Local_ProgressLive() const {
  // The archive loops ask this before each record and end early once it turns false.
  return ScannerDialogue::ProgressLive(myprogress);
}
