/*
 * Holds the fill colour, border colour and border width of a rectangle control, white with a black
 * border of width 1 until set; a width of 0 or less leaves the fill alone.
 */
#pragma once
// A filled rectangle with an optional border.

#include <functional>

#include "framework/control.h"
#include "framework/handler.h"

namespace fw {

class Rectangle : public RectControl {
 public:
  Rectangle();
  ~Rectangle() override;

  Color FillColor() const { return fill_; }
  void FillColor(Color c);
  Color BorderColor() const { return border_; }
  void BorderColor(Color c);
  int BorderWidth() const { return borderWidth_; }
  void BorderWidth(int w);

  void Event_Open() override { RaiseHandler(onOpen, *this); }
  std::function<void(Rectangle&)> onOpen;

  void CreateWidget(QWidget* parent) override;

 private:
  Color fill_ = kWhite;
  Color border_ = kBlack;
  int borderWidth_ = 1;
};

}  // namespace fw
