#include "framework/statictext.h"

#include <QLabel>

#include "framework/line_ends.h"

namespace fw {

StaticText::StaticText() = default;
StaticText::~StaticText() = default;

void StaticText::CreateWidget(QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  SetWidget(l);
  Apply();
}

void StaticText::Apply() {
  auto* l = static_cast<QLabel*>(Widget());
  if (!l) return;
  l->setTextFormat(Qt::PlainText);
  l->setText(detail::ToQtLines(text_));
  l->setWordWrap(multiline_);
  Qt::Alignment a = Qt::AlignLeft;
  if (align_ == AlignCenter) a = Qt::AlignHCenter;
  if (align_ == AlignRight) a = Qt::AlignRight;
  l->setAlignment(a | (multiline_ ? Qt::AlignTop : Qt::AlignVCenter));
  QPalette p = l->palette();
  // The disabled group keeps the style's grey, so a disabled label dims.
  const QColor c(color_.Red, color_.Green, color_.Blue);
  p.setColor(QPalette::Active, QPalette::WindowText, c);
  p.setColor(QPalette::Inactive, QPalette::WindowText, c);
  l->setPalette(p);
}

int StaticText::TextHeightForWidth() const {
  auto* l = static_cast<QLabel*>(Widget());
  if (!l) return 0;
  const int h = multiline_ ? l->heightForWidth(Width()) : l->sizeHint().height();
  return h > 0 ? h : l->sizeHint().height();
}

void StaticText::Text(const std::string& t) {
  Live();
  if (t == text_) return;
  text_ = t;
  // Only the text changes: a label rewritten on every step of a long run
  // must not redo its palette and alignment each time.
  if (auto* l = static_cast<QLabel*>(Widget())) l->setText(detail::ToQtLines(text_));
}
void StaticText::TextAlign(int a) {
  Live();
  align_ = a;
  Apply();
}
void StaticText::Multiline(bool v) {
  Live();
  multiline_ = v;
  Apply();
}
void StaticText::TextColor(Color c) {
  Live();
  color_ = c;
  Apply();
}

void StaticText::Refresh(bool now) {
  Live();
  RectControl::Refresh(now);
}

}  // namespace fw
