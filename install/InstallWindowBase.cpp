/*
 * Builds the common controls of the two windows and leads their events to the derived class. A
 * click on the start button and the Return key take the same path: the progress bar turns
 * indeterminate, then Start runs. When the shell is done, its callback calls the derived
 * gAuthenticatedShell1_Done. The handlers use the controls without a null test, so a derived
 * window must have called AddProgressBar and AddStartButton before events arrive.
 */
#include "install/InstallWindowBase.h"

#include "foundation/AppResources.h"
#include "foundation/SharedGlobals.h"
#include "foundation/ShellPaths.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/errors.h"
#include "framework/graphics.h"
#include "framework/picture.h"
#include "privileged/PrivilegedServices.h"

namespace g = gBrambletideGlobals1;
namespace L = gBrambletideLanguageStrings;

InstallWindowBase::~InstallWindowBase() {
  // The derived part is already gone here, and gAuthenticatedShell1_Done is pure virtual. Clearing
  // the callbacks keeps the shell, which is destroyed after this body, from calling into the
  // window. The pointer is null if AddShell was never called.
  if (gAuthenticatedShell1) {
    gAuthenticatedShell1->Done = nullptr;
    gAuthenticatedShell1->ReadyToStart = nullptr;
    gAuthenticatedShell1->GotLine = nullptr;
  }
}

void InstallWindowBase::LayoutCommon(const fw::Text& title) {
  Title(title);
  // The bounds in the Add helpers are fixed numbers for this size and must change with it.
  SetSize(480, 308);
  Frame(fw::Frame::TexturedDocument);
  Composite(true);
  Placement(fw::Placement::ParentWindowCentred);
  BackColor(fw::RGB(0xE6, 0xE6, 0xE6));
  HasBackColor(true);
  MaximizeButton(false);
  Resizeable(false);
  MenuBarVisible(true);
}

void InstallWindowBase::AddMenuHandlers() {
  AddMenuHandler("FileClose", [this] { return _FileClose_Action(); });
}

void InstallWindowBase::Canvas1_Paint(fw::Graphics& gr) {
  fw::CatchAll(
      [&] {
        // The program's icon through its mask at 0, 0.
        auto icon = AppResources::buttonicon();
        auto mask = AppResources::buttoniconmask();
        // Without an icon the canvas stays unpainted; without a mask the icon is drawn with the
        // picture's mask untouched.
        if (!icon) return;
        fw::Picture picture(icon->Width(), icon->Height(), 24);
        if (mask)
          picture.Mask().GetGraphics().DrawPicture(*mask, 0, 0, icon->Width(), icon->Height());
        picture.GetGraphics().DrawPicture(*icon, 0, 0);
        gr.DrawPicture(picture, 0, 0);
      },
      g::Global_DoNothing);
}

void InstallWindowBase::Canvas2_Paint(fw::Graphics& gr) {
  fw::CatchAll(
      [&] {
        // The footer strip with the copyright line centred on it.
        if (auto edge = AppResources::bottomedge())
          gr.DrawPicture(*edge, 0, 0, gr.Width(), gr.Height(), 0, 0, edge->Width(), edge->Height());
        gr.TextFont("SmallSystem");
        gr.TextSize(0);
        const fw::Text line = L::kText_BrambletideCopyright();
        const int x = static_cast<int>(gr.Width() / 2.0 - gr.StringWidth(line) / 2.0);
        gr.DrawString(line, x, 18);
      },
      g::Global_DoNothing);
}

void InstallWindowBase::PushButton1_Action() {
  fw::CatchAll(
      [&] {
        // A maximum of 0 makes the bar indeterminate. It is set before Start, so that the
        // procedure begins with the bar already changed.
        ProgressBar1->Maximum(0);
        Start();
      },
      g::Global_DoNothing);
}

bool InstallWindowBase::Event_KeyDown(const std::string& key) {
  return fw::CatchAll(
      [&] {
        // "\x03" is the Enter key of the keypad.
        if (key == "\r" || key == "\x03") {
          // Keys do not pass through the button, so its state is tested here. A window that
          // disables the button while it works thereby blocks a second start from the keyboard.
          if (PushButton1->Enabled()) {
            ProgressBar1->Maximum(0);
            Start();
          }
        } else if (key == "\x1b") {
          PrivilegedServices::QuitApplication();
        } else if (key == "?") {
          g::FS_ShowHelp(g::myurl);
        }
        return false;
      },
      g::Global_DoNothing);
}

bool InstallWindowBase::_FileClose_Action() {
  return fw::CatchAll(
      [&] {
        Close();
        return false;
      },
      g::Global_DoNothing);
}

void InstallWindowBase::AddButtonStrip() {
  Rectangle1 = Add<fw::Rectangle>("Rectangle1");
  // The strip covers 220 to 280, where the footer begins; the footer's 28 pixels then reach the
  // window's height of 308.
  Rectangle1->SetBounds(0, 220, 480, 60);
  Rectangle1->FillColor(fw::kWhite);
  Rectangle1->BorderWidth(0);
}

void InstallWindowBase::AddLogoCanvas() {
  Canvas1 = Add<fw::Canvas>("Canvas1");
  // Centred across the window: 176 + 128 + 176 = 480.
  Canvas1->SetBounds(176, 10, 128, 128);
  Canvas1->onPaint = [this](fw::Canvas&, fw::Graphics& gr) { Canvas1_Paint(gr); };
}

void InstallWindowBase::AddShell() {
  gAuthenticatedShell1 = std::make_unique<gAuthenticatedShell>();
  gAuthenticatedShell1->KillWhenDone = true;
  // Only Done is connected here. ReadyToStart and GotLine are left to the derived window, and the
  // destructor clears all three.
  gAuthenticatedShell1->Done = [this](gAuthenticatedShell&) { gAuthenticatedShell1_Done(); };
}

void InstallWindowBase::AddProgressBar() {
  ProgressBar1 = Add<fw::ProgressBar>("ProgressBar1");
  ProgressBar1->SetBounds(10, 195, 460, 12);
  ProgressBar1->Maximum(100);
  ProgressBar1->Value(0);
}

void InstallWindowBase::AddBlurb(const fw::Text& text) {
  StaticText1 = Add<fw::StaticText>("StaticText1");
  // Fits between the logo, which ends at 138, and the progress bar, which starts at 195.
  StaticText1->SetBounds(10, 145, 460, 40);
  StaticText1->Text(text);
  StaticText1->TextAlign(fw::StaticText::AlignCenter);
  StaticText1->Multiline(true);
  StaticText1->TextColor(fw::kBlack);
  StaticText1->TextFont("SmallSystem");
  StaticText1->TextSize(0);
}

void InstallWindowBase::AddFooterCanvas() {
  Canvas2 = Add<fw::Canvas>("Canvas2");
  Canvas2->SetBounds(0, 280, 480, 28);
  Canvas2->onPaint = [this](fw::Canvas&, fw::Graphics& gr) { Canvas2_Paint(gr); };
}

void InstallWindowBase::AddStartButton(const fw::Text& caption) {
  PushButton1 = Add<fw::PushButton>("PushButton1");
  // Centred in the white strip: 130 pixels remain on the left and right, 15 above and below.
  PushButton1->SetBounds(130, 235, 220, 30);
  PushButton1->Caption(caption);
  PushButton1->HelpTag(L::kText_ButtonStart());
  PushButton1->Default(true);
  PushButton1->Cancel(false);
  PushButton1->TextFont("SmallSystem");
  PushButton1->TextSize(0);
  PushButton1->onAction = [this](fw::PushButton&) { PushButton1_Action(); };
}
