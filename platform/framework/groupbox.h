/*
 * Declares a group frame that stores its caption itself, so it can be read without a widget and is
 * put into the widget when CreateWidget builds one.
 */
#pragma once
// A framed group with a caption.

#include <functional>
#include <string>

#include "framework/control.h"
#include "framework/handler.h"

namespace fw {

class GroupBox : public RectControl {
 public:
  GroupBox();
  ~GroupBox() override;

  const std::string& Caption() const { return caption_; }
  void Caption(const std::string& c);

  void Event_Open() override { RaiseHandler(onOpen, *this); }
  std::function<void(GroupBox&)> onOpen;

  void CreateWidget(QWidget* parent) override;

 private:
  std::string caption_;
};

}  // namespace fw
