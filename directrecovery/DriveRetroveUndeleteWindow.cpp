#include "directrecovery/DriveRetroveUndeleteWindow.h"

#include "devices/gDriveFunctions.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "foundation/gTypeValueArray.h"
#include "framework/pushbutton.h"
#include "framework/statictext.h"

namespace L = gBrambletideLanguageStrings;

void DriveRetroveUndeleteWindow::Layout() {
  SetSize(500, 200);
  Placement(fw::Placement::MainScreen);
}

void DriveRetroveUndeleteWindow::CreateControls() {
  StaticText1 = Add<fw::StaticText>("StaticText1");
  StaticText1->SetBounds(20, 20, 460, 90);
  StaticText1->Multiline(true);
  StaticText2 = Add<fw::StaticText>("StaticText2");
  StaticText2->SetBounds(20, 120, 460, 20);
  PushButton1 = Add<fw::PushButton>("PushButton1");
  PushButton1->SetBounds(380, 155, 100, 30);
  PushButton1->Enabled(false);
}

void DriveRetroveUndeleteWindow::Constructor(const std::string& name, const std::string& caption) {
  Title(caption);
  PushButton1->Caption(caption);
  StaticText1->Text(fw::Equals(caption, L::kCaption_Undelete()) ? L::kText_DescriptionUndelete()
                                                                : L::kText_DescriptionRetrove());
  device = name;
  const auto& drives = gDriveFunctions::gDrives;
  auto record = drives ? drives->GetItem(name) : nullptr;
  if (!record) return;
  filter = "11111";
  StaticText2->Text("/dev/" + name + "  " + record->GetProperty("Size"));
  CompleteConstruction();
}
