#pragma once
// A check box. Setting Value from code raises Action as a click does.

#include <functional>
#include <string>

#include "framework/control.h"
#include "framework/handler.h"

namespace fw {

class CheckBox : public RectControl {
 public:
  CheckBox();
  ~CheckBox() override;

  const std::string& Caption() const { return caption_; }
  void Caption(const std::string& c);
  bool Value() const { return value_; }
  // Raises Action when the value changes.
  void Value(bool v);

  virtual void Event_Action() { RaiseHandler(onAction, *this); }
  void Event_Open() override { RaiseHandler(onOpen, *this); }
  std::function<void(CheckBox&)> onAction, onOpen;

  void CreateWidget(QWidget* parent) override;
  bool OwnsKey(const QKeyEvent& e) const override;
  bool RaiseKeyDown(const std::string& key) override;

 private:
  std::string caption_;
  bool value_ = false;
};

}  // namespace fw
