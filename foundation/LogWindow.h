#pragma once
// The log window: one editable, multi-line field that fills the window and
// receives the log lines. Reached through fw::Instance<LogWindow>().

#include <memory>

#include "framework/editfield.h"
#include "framework/text.h"
#include "framework/window.h"

class LogWindow : public fw::Window {
 public:
  void Layout() override;
  void CreateControls() override;
  void Event_Open() override;

  // Appends the line and a carriage return, keeping what the user typed.
  void AppendLine(const fw::Text& line);

  std::shared_ptr<fw::EditField> EditField1;
};
