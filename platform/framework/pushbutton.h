#pragma once
// A push button. Return/Enter press the default button, Escape and
// Control+. the cancel button (see keys.h for the routing).

#include <functional>
#include <string>

#include "framework/control.h"
#include "framework/handler.h"

namespace fw {

class PushButton : public RectControl {
 public:
  PushButton();
  ~PushButton() override;

  const std::string& Caption() const { return caption_; }
  void Caption(const std::string& c);
  bool Default() const { return default_; }
  void Default(bool v);
  bool Cancel() const { return cancel_; }
  void Cancel(bool v);
  // Presses the button as a click would (raises Action when enabled).
  void Push();

  virtual void Event_Action() { RaiseHandler(onAction, *this); }
  virtual void Event_MouseEnter() { RaiseHandler(onMouseEnter, *this); }
  virtual void Event_MouseExit() { RaiseHandler(onMouseExit, *this); }
  void Event_Open() override { RaiseHandler(onOpen, *this); }
  std::function<void(PushButton&)> onAction, onMouseEnter, onMouseExit, onOpen;

  void CreateWidget(QWidget* parent) override;
  bool OwnsKey(const QKeyEvent& e) const override;
  unsigned long long DefaultStamp() const { return defaultStamp_; }
  unsigned long long CancelStamp() const { return cancelStamp_; }

 private:
  std::string caption_;
  bool default_ = false, cancel_ = false;
  unsigned long long defaultStamp_ = 0, cancelStamp_ = 0;
};

}  // namespace fw
