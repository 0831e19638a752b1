/*
 * Shows a caption and frame through a QGroupBox, keeping the caption in the object.
 */
#include "framework/groupbox.h"

#include <QGroupBox>

namespace fw {

GroupBox::GroupBox() = default;
GroupBox::~GroupBox() = default;

void GroupBox::CreateWidget(QWidget* parent) {
  auto* g = new QGroupBox(parent);
  // Lets clicks pass through to whatever lies beneath the frame.
  g->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  g->setTitle(QString::fromStdString(caption_));
  SetWidget(g);
}

void GroupBox::Caption(const std::string& c) {
  Live();
  caption_ = c;
  if (auto* g = static_cast<QGroupBox*>(Widget())) g->setTitle(QString::fromStdString(c));
}

}  // namespace fw
