#include "install/gInstallWindow.h"

#include "foundation/gBrambletideLanguageStrings.h"

void gInstallWindow::Layout() {
  Title("Install");
  SetSize(400, 140);
  Frame(fw::Frame::MovableModal);
}

void gInstallWindow::CreateControls() {
  StaticText1 = Add<fw::StaticText>("StaticText1");
  StaticText1->SetBounds(20, 20, 360, 60);
  StaticText1->Multiline(true);
  StaticText1->Text("The command-line tools are missing or out of date.");
  PushButton1 = Add<fw::PushButton>("PushButton1");
  PushButton1->SetBounds(280, 95, 100, 30);
  PushButton1->Caption(gBrambletideLanguageStrings::kCaption_OK());
  PushButton1->Default(true);
  PushButton1->onAction = [this](fw::PushButton&) { Close(); };
}

void gInstallWindow::Constructor() {
  CompleteConstruction();
  ShowModal();
}
