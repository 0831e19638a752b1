/*
 * Builds the new-version window and carries out its actions. The check box stores the preference
 * at once, while the File > Web Check caption follows when the window closes. OK and File > Close
 * both end in Close, but OK opens the upgrade page first.
 */
#include "app/ETPhoneHomeWindow.h"

#include "app/ETPhoneHomeModule.h"
#include "app/MenuBar1.h"
#include "app/Neighbours.h"
#include "app/SubAppGlobals.h"
#include "foundation/ProductSettings.h"
#include "foundation/SharedGlobals.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/checkbox.h"
#include "framework/errors.h"
#include "framework/menu.h"
#include "framework/pushbutton.h"
#include "framework/services.h"
#include "framework/statictext.h"

namespace G = gBrambletideGlobals1;
namespace L = gBrambletideLanguageStrings;

void ETPhoneHomeWindow::Layout() {
  Title(L::kCaption_NewVersion());
  SetSize(360, 150);
  Frame(fw::Frame::Document);
  CloseButton(true);
  MinimizeButton(false);
  MaximizeButton(false);
  Resizeable(false);
  Placement(fw::Placement::FrontmostCentred);
  MenuBar(MenuBar1());
}

void ETPhoneHomeWindow::CreateControls() {
  const auto small = [](fw::RectControl& c) {
    c.TextFont("SmallSystem");
    c.TextSize(0);
  };
  StaticText1 = Add<fw::StaticText>("StaticText1");
  // The controls span 10 to 350 of the window's 360 width. Downwards, the text ends at 70, where
  // the check box starts, and the button ends at 137 of 150.
  StaticText1->SetBounds(10, 10, 340, 60);
  small(*StaticText1);
  StaticText1->Multiline(true);
  StaticText1->TextAlign(fw::StaticText::AlignCenter);
  StaticText1->Text(L::kText_NewVersion());

  CheckBox1 = Add<fw::CheckBox>("CheckBox1");
  CheckBox1->SetBounds(10, 70, 340, 20);
  small(*CheckBox1);
  CheckBox1->HelpTag(L::kText_CheckboxDisableFutureChecks());
  CheckBox1->Caption(L::kText_DisableFutureChecksForNewVersions());
  // The action captures this, so the control must not fire after the window is gone.
  CheckBox1->onAction = [this](fw::CheckBox&) { CheckBox1_Action(); };

  PushButton1 = Add<fw::PushButton>("PushButton1");
  PushButton1->SetBounds(10, 102, 340, 35);
  small(*PushButton1);
  PushButton1->HelpTag(L::kText_ButtonShowNewVersion());
  PushButton1->Caption(L::kCaption_OK());
  PushButton1->Default(true);
  PushButton1->onAction = [this](fw::PushButton&) { PushButton1_Action(); };
}

void ETPhoneHomeWindow::AddMenuHandlers() {
  // Registered by the item's name in MenuBar1, so the two must match.
  AddMenuHandler("FileClose", [this] { return _FileClose_Action(); });
}

void ETPhoneHomeWindow::CheckBox1_Action() {
  fw::CatchAll(
      [this] {
        G::gPrefsDisableFutureVersionChecks = CheckBox1->Value();
        // Written straight away, so the choice does not depend on a later write of the
        // preferences.
        Neighbours::Global_WritePrefs();
      },
      G::Global_DoNothing);
}

fw::Text ETPhoneHomeWindow::UpgradeAddress() {
  // No separator is added, so the two parts must fit together as they stand.
  return G::Global_MakerWebAddress() + SubAppGlobals::kApplication_URLforUpgrade();
}

void ETPhoneHomeWindow::PushButton1_Action() {
  fw::CatchAll(
      [this] {
        // If opening the page throws, Close is skipped and the window stays open.
        fw::ShowURL(UpgradeAddress());
        Close();
      },
      G::Global_DoNothing);
}

bool ETPhoneHomeWindow::_FileClose_Action() {
  return fw::CatchAll(
      [this] {
        Close();
        return false;
      },
      G::Global_DoNothing);
}

void ETPhoneHomeWindow::Event_Close() {
  fw::CatchAll(
      [this] {
        // The caption names what choosing the item would do: with checks off it offers to enable
        // them.
        if (auto bar = MenuBar())
          if (auto item = bar->FindItem("FileWebCheck"))
            item->Text(G::gPrefsDisableFutureVersionChecks ? L::kCaption_EnableWebCheck()
                                                           : L::kCaption_DisableWebCheck());
      },
      G::Global_DoNothing);
}
