/*
 * Builds a fixed 600 by 250 white window with three pictures and three lines of text, and decides
 * when it goes away. CreateControls starts Timer1, which closes the window if gDoneStartup is
 * still false when it fires. Timer2 stays idle until Event_Open finds Control and Shift held, and
 * then asks where the log goes. A key, a click and File > Close all end in Close.
 */
#include "app/gStartupWindow.h"

#include "app/FileTypes.h"
#include "app/MenuBar1.h"
#include "app/Neighbours.h"
#include "app/SubAppGlobals.h"
#include "foundation/SharedGlobals.h"
#include "foundation/VolumeQueries.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/canvas.h"
#include "framework/errors.h"
#include "framework/filedialogs.h"
#include "framework/graphics.h"
#include "framework/picture.h"
#include "framework/services.h"
#include "framework/statictext.h"
#include "framework/timer.h"

namespace G = gBrambletideGlobals1;
namespace L = gBrambletideLanguageStrings;

namespace {

void SmallSystem(fw::RectControl& c) {
  c.TextFont("SmallSystem");
  c.TextSize(0);
}

std::shared_ptr<fw::StaticText> CentredText(gStartupWindow& w, const char* name, int top,
                                            const fw::Text& text) {
  auto t = w.Add<fw::StaticText>(name);
  // As wide as the window, so centring the text in the control centres it in the window.
  t->SetBounds(0, top, 600, 20);
  SmallSystem(*t);
  t->TextAlign(fw::StaticText::AlignCenter);
  t->TextColor(fw::kBlack);
  t->Text(text);
  return t;
}

}  // namespace

void gStartupWindow::Layout() {
  Title(SubAppGlobals::kApplication_Name());
  SetSize(600, 250);
  Placement(fw::Placement::MainScreen);
  Frame(fw::Frame::MovableModal);
  Resizeable(false);
  CloseButton(true);
  MinimizeButton(true);
  MaximizeButton(false);
  HasBackColor(true);
  BackColor(fw::kWhite);
  // The menu bar's File > Close reaches it; the bar is not drawn in it.
  MenuBar(MenuBar1());
  MenuBarVisible(false);
}

void gStartupWindow::CreateControls() {
  Canvas1 = Add<fw::Canvas>("Canvas1");
  // Centred: 236 + 128 = 364, which leaves 236 of the 600 on the right as well.
  Canvas1->SetBounds(236, 36, 128, 128);
  Canvas1->onPaint = [this](fw::Canvas&, fw::Graphics& g) { Canvas1_Paint(g); };

  StaticText1 = CentredText(*this, "StaticText1", 168, SubAppGlobals::kApplication_Name());
  StaticText1->Bold(true);
  StaticText2 = CentredText(*this, "StaticText2", 183, SubAppGlobals::kApplication_Version);
  StaticText3 = CentredText(*this, "StaticText3", 220, L::kText_BrambletideCopyright());
  StaticText3->Multiline(true);

  Timer1 = Add<fw::Timer>("Timer1");
  Timer1->onAction = [this](fw::Timer&) { Timer1_Action(); };
  Timer1->Period(3000);
  // Runs from creation, without waiting for Event_Open.
  Timer1->Mode(1);

  Timer2 = Add<fw::Timer>("Timer2");
  Timer2->onAction = [this](fw::Timer&) { Timer2_Action(); };
  // Mode 0 keeps it from firing; Event_Open switches it to 1 when the keys are held.
  Timer2->Mode(0);
  Timer2->Period(1000);

  Canvas2 = Add<fw::Canvas>("Canvas2");
  Canvas2->SetBounds(10, 36, 95, 128);
  Canvas2->onPaint = [this](fw::Canvas&, fw::Graphics& g) { Canvas2_Paint(g); };

  Canvas3 = Add<fw::Canvas>("Canvas3");
  Canvas3->SetBounds(496, 36, 95, 128);
  Canvas3->onOpen = [this](fw::Canvas&) { Canvas3_Open(); };
  Canvas3->onPaint = [this](fw::Canvas&, fw::Graphics& g) { Canvas3_Paint(g); };
}

void gStartupWindow::AddMenuHandlers() {
  // The name must match that of the item in the shared menu bar.
  AddMenuHandler("FileClose", [this] { return _FileClose_Action(); });
}

void gStartupWindow::Canvas1_Paint(fw::Graphics& g) {
  fw::CatchAll(
      [&] {
        auto icon = Neighbours::buttonicon();
        auto mask = Neighbours::buttoniconmask();
        if (!icon) return;
        // Icon and mask are combined in a new picture on each paint, so the shared pictures from
        // Neighbours are never altered. Without an icon nothing is drawn; without a mask the new
        // picture's own mask is left as created.
        fw::Picture p(icon->Width(), icon->Height(), 32);
        if (mask) p.Mask().GetGraphics().DrawPicture(*mask, 0, 0);
        p.GetGraphics().DrawPicture(*icon, 0, 0);
        g.DrawPicture(p, 0, 0);
      },
      G::Global_DoNothing);
}

void gStartupWindow::Canvas2_Paint(fw::Graphics& g) {
  fw::CatchAll(
      [&] {
        if (auto p = Neighbours::iconmac()) g.DrawPicture(*p, 0, 0);
      },
      G::Global_DoNothing);
}

void gStartupWindow::Canvas3_Open() {
  fw::CatchAll([this] { Canvas3->Visible(true); }, G::Global_DoNothing);
}

void gStartupWindow::Canvas3_Paint(fw::Graphics& g) {
  fw::CatchAll(
      [&] {
        if (auto p = Neighbours::iconuniversal()) g.DrawPicture(*p, 0, 0);
      },
      G::Global_DoNothing);
}

void gStartupWindow::Timer1_Action() {
  fw::CatchAll(
      [this] {
        // If start-up ends before the timer fires, the window stays until it is dismissed. The
        // same test keeps the window open when it serves as the About box later on.
        if (!G::gDoneStartup) Close();
      },
      G::Global_DoNothing);
}

void gStartupWindow::Event_Open() {
  fw::CatchAll(
      [this] {
        // Both keys must be down at this moment; pressing them after the window has opened has no
        // effect.
        if (fw::Keyboard::AsyncControlKey() && fw::Keyboard::AsyncShiftKey()) Timer2->Mode(1);
      },
      G::Global_DoNothing);
}

void gStartupWindow::Timer2_Action() {
  fw::CatchAll(
      [] {
        fw::SaveAsDialog dialog;
        dialog.Request.ActionButtonCaption = L::kCaption_Save();
        dialog.Request.CancelButtonCaption = L::kCaption_Cancel();
        dialog.Request.Filter.push_back(FileTypes::Filter("text/plain"));
        // With no default folder the dialog keeps its own starting place.
        if (auto folder = G::FS_GetOutputDefaultFolder())
          dialog.Request.InitialDirectory = folder->Path();
        dialog.Request.SuggestedFileName = SubAppGlobals::kApplication_Name() + " Logs";
        auto chosen = dialog.ShowModal();
        // Cancelling leaves the stream null, as does a path that yields no item, and logging then
        // goes to the screen. Choosing a file does not clear gLogToScreen if it was already set.
        G::logfilestream = chosen ? sys::FolderItem::FromPath(chosen->string()) : nullptr;
        if (!G::logfilestream) G::gLogToScreen = true;
      },
      G::Global_DoNothing);
}

bool gStartupWindow::Event_KeyDown(const std::string&) {
  // The key itself is not looked at, and the method returns false whether or not Close succeeds.
  fw::CatchAll([this] { Close(); }, G::Global_DoNothing);
  return false;
}

bool gStartupWindow::Event_MouseDown(int, int) {
  fw::CatchAll([this] { Close(); }, G::Global_DoNothing);
  return false;
}

bool gStartupWindow::_FileClose_Action() {
  return fw::CatchAll(
      [this] {
        Close();
        return false;
      },
      G::Global_DoNothing);
}
