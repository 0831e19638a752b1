#include "scan/DriveRetroveWindow.h"

#include "devices/gDriveFunctions.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "foundation/gTypeValueArray.h"
#include "framework/statictext.h"

void DriveRetroveWindow::Layout() {
  Title(gBrambletideLanguageStrings::kCaption_Expert());
  SetSize(500, 120);
  Placement(fw::Placement::MainScreen);
}

void DriveRetroveWindow::CreateControls() {
  StaticText1 = Add<fw::StaticText>("StaticText1");
  StaticText1->SetBounds(20, 20, 460, 80);
  StaticText1->Multiline(true);
}

void DriveRetroveWindow::Constructor(const std::string& name) {
  const auto& drives = gDriveFunctions::gDrives;
  auto record = drives ? drives->GetItem(name) : nullptr;
  if (!record) return;
  device = name;
  const std::string title = record->GetProperty("Drive Title");
  Title(title.empty() ? name : title);
  StaticText1->Text("/dev/" + name + "  " + record->GetProperty("Size"));
  CompleteConstruction();
}
