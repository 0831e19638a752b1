#pragma once
// A label. Alignment 0 default (left), 1 left, 2 centre, 3 right.

#include <functional>
#include <string>

#include "framework/control.h"
#include "framework/handler.h"

namespace fw {

class StaticText : public RectControl {
 public:
  enum { AlignDefault = 0, AlignLeft = 1, AlignCenter = 2, AlignRight = 3 };

  StaticText();
  ~StaticText() override;

  const std::string& Text() const { return text_; }
  void Text(const std::string& t);
  int TextAlign() const { return align_; }
  void TextAlign(int a);
  bool Multiline() const { return multiline_; }
  void Multiline(bool v);
  // The height its text takes at its width (wrapped when several lines).
  int TextHeightForWidth() const;
  Color TextColor() const { return color_; }
  void TextColor(Color c);
  // Repaints at once when now is true.
  void Refresh(bool now = false) override;

  void Event_Open() override { RaiseHandler(onOpen, *this); }
  std::function<void(StaticText&)> onOpen;

  void CreateWidget(QWidget* parent) override;

 private:
  void Apply();
  std::string text_;
  int align_ = AlignDefault;
  bool multiline_ = false;
  Color color_ = kBlack;
};

}  // namespace fw
