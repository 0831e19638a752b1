/*
 * Holds a maximum and a value and hands both to the widget through Apply whenever one is set;
 * before CreateWidget has run, the setters just store them for it to pick up.
 */
#pragma once
// A progress bar. Maximum 0 shows an indeterminate, animated bar.

#include <functional>

#include "framework/control.h"
#include "framework/handler.h"

namespace fw {

class ProgressBar : public RectControl {
 public:
  ProgressBar();
  ~ProgressBar() override;

  int Maximum() const { return maximum_; }
  void Maximum(int m);
  int Value() const { return value_; }
  void Value(int v);

  void Event_Open() override { RaiseHandler(onOpen, *this); }
  std::function<void(ProgressBar&)> onOpen;

  void CreateWidget(QWidget* parent) override;

 private:
  void Apply();
  int maximum_ = 100;
  int value_ = 0;
};

}  // namespace fw
