/*
 * Keeps a check box's value the same in the control and its Qt widget, and raises Action once per
 * change. A click arrives through the toggled signal and takes the same Value(bool) path as code
 * does.
 */
#include "framework/checkbox.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QSignalBlocker>

#include "framework/control_widget.h"
#include "framework/errors.h"
#include "framework/keys.h"
#include "framework/window.h"

namespace fw {

namespace {

class QtCheckBox : public detail::ControlWidget<QCheckBox, CheckBox> {
 public:
  QtCheckBox(QWidget* parent, CheckBox* o) : ControlWidget(parent, o) {
    setFocusPolicy(Qt::NoFocus);  // buttons take no keyboard focus (keys.h)
    connect(this, &QCheckBox::toggled, this,
            [this](bool on) { RaiseEvent([on](CheckBox& c) { c.Value(on); }); });
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override { RouteKeyPress(e); }
};

}  // namespace

CheckBox::CheckBox() = default;
CheckBox::~CheckBox() = default;

void CheckBox::CreateWidget(QWidget* parent) {
  auto* b = new QtCheckBox(parent, this);
  b->setText(QString::fromStdString(caption_));
  // When value_ is true this emits toggled, but Value(true) finds value_ already equal and returns
  // before raising Action.
  b->setChecked(value_);
  SetWidget(b);
}

bool CheckBox::OwnsKey(const QKeyEvent& e) const {
  return e.key() == Qt::Key_Space;
}
bool CheckBox::RaiseKeyDown(const std::string&) {
  return false;
}

void CheckBox::Caption(const std::string& c) {
  Live();
  caption_ = c;
  if (auto* b = static_cast<QCheckBox*>(Widget())) b->setText(QString::fromStdString(c));
}

void CheckBox::Value(bool v) {
  Live();
  if (auto* b = static_cast<QCheckBox*>(Widget()); b && b->isChecked() != v) {
    // After a click the widget already matches and this is skipped; when code sets the value,
    // blocking keeps toggled from re-entering Value.
    QSignalBlocker block(b);
    b->setChecked(v);
  }
  if (v == value_) return;
  value_ = v;
  // Keeps the control alive if the handler drops the last other reference.
  auto keep = weak_from_this().lock();
  Dispatch([&] { Event_Action(); });
}

}  // namespace fw
