/*
 * Declares a text field whose text and settings live in the object, so they outlast the widget
 * that shows them. Each event is a virtual method whose base version raises the matching
 * std::function, so a user of the class can override the method or assign a handler. An override
 * that doesn't call the base version bypasses the handler.
 */
#pragma once
// A text field, single- or multi-line. Line ends in Text are carriage
// returns, as everywhere in the application.

#include <functional>
#include <string>

#include "framework/control.h"
#include "framework/handler.h"

namespace fw {

class EditField : public RectControl {
 public:
  EditField();
  ~EditField() override;

  std::string Text() const;
  void Text(const std::string& t);
  // Appends at the end (and scrolls there).
  void AppendText(const std::string& t);
  bool ReadOnly() const { return readOnly_; }
  void ReadOnly(bool v);
  bool MultiLine() const { return multiLine_; }
  void MultiLine(bool v);
  bool Password() const { return password_; }
  void Password(bool v);
  void ScrollbarVertical(bool v);
  bool Border() const { return border_; }
  void Border(bool v);
  int LimitText() const { return limit_; }
  void LimitText(int n);
  Color TextColor() const { return color_; }
  void TextColor(Color c);
  // 2 centres and 3 aligns right; other values align left. Only a single-line field applies it.
  int TextAlign() const { return align_; }
  void TextAlign(int a);
  void SelectAll();

  virtual bool Event_KeyDown(const std::string& key) { return RaiseHandler(onKeyDown, *this, key); }
  virtual void Event_TextChange() { RaiseHandler(onTextChange, *this); }
  virtual void Event_LostFocus() { RaiseHandler(onLostFocus, *this); }
  virtual void Event_GotFocus() { RaiseHandler(onGotFocus, *this); }
  void Event_Open() override { RaiseHandler(onOpen, *this); }
  std::function<bool(EditField&, const std::string&)> onKeyDown;
  std::function<void(EditField&)> onTextChange, onLostFocus, onGotFocus, onOpen;

  void CreateWidget(QWidget* parent) override;
  bool RaiseKeyDown(const std::string& key) override { return Event_KeyDown(key); }
  bool OwnsKey(const QKeyEvent& e) const override;
  void TextEdited(const std::string& t);

 private:
  void Rebuild();
  void Apply();

  // The getter reads this copy and not the widget, so each user edit must be stored here through
  // TextEdited.
  std::string text_;
  bool readOnly_ = false, multiLine_ = false, password_ = false, scrollV_ = true, border_ = true;
  int limit_ = 0;
  int align_ = 0;
  Color color_ = kBlack;
  // True while code writes to the widget, so that its change signal isn't taken for typing.
  bool applying_ = false;
};

}  // namespace fw
