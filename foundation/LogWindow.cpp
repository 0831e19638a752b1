#include "foundation/LogWindow.h"

#include <QPlainTextEdit>

#include "foundation/gBrambletideLanguageStrings.h"

void LogWindow::Layout() {
  Title(gBrambletideLanguageStrings::kCaption_Logs());
  SetSize(300, 300);
  Placement(fw::Placement::Default);
  Frame(fw::Frame::GlobalFloating);
  CloseButton(true);
  MinimizeButton(true);
  MaximizeButton(false);
  Resizeable(true);
  MinWidth(64);
  MinHeight(64);
  MaxWidth(32000);
  MaxHeight(32000);
}

void LogWindow::CreateControls() {
  EditField1 = Add<fw::EditField>("EditField1");
  EditField1->SetBounds(0, 0, 300, 280);
  EditField1->SetLocks(true, true, true, true);
  EditField1->MultiLine(true);
  EditField1->Border(true);
  EditField1->ScrollbarVertical(true);
  EditField1->TextFont("monaco");
  EditField1->TextSize(9);
  EditField1->TextColor(fw::kBlack);
  EditField1->ReadOnly(false);
  EditField1->LimitText(0);
}

void LogWindow::Event_Open() {
  // The Tab key moves the focus instead of typing a tab.
  if (auto* edit = qobject_cast<QPlainTextEdit*>(EditField1->Widget()))
    edit->setTabChangesFocus(true);
}

void LogWindow::AppendLine(const fw::Text& line) {
  // Appending, not re-setting the whole text: a scan logs a line per file.
  EditField1->AppendText(line + "\r");
}
