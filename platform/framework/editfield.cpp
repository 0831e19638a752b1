/*
 * Keeps a text field's state in plain members and mirrors it into a Qt widget, a QPlainTextEdit
 * when multi-line and a QLineEdit otherwise. Property setters store the value, and Apply pushes
 * the whole state into the widget, or does nothing while there is none. User edits travel the
 * other way, from Qt's signals to TextEdited, which stores the text and raises Event_TextChange.
 * The applying_ flag keeps the two directions apart.
 */
#include "framework/editfield.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>

#include "framework/control_widget.h"
#include "framework/errors.h"
#include "framework/keys.h"
#include "framework/line_ends.h"
#include "framework/window.h"

namespace fw {

namespace {

// Adds key routing and focus events to either Qt widget class. Base handles a focus change first,
// so the event is raised after Qt has processed it.
template <class Base>
class QtField : public detail::ControlWidget<Base, EditField> {
 public:
  QtField(QWidget* parent, EditField* o) : detail::ControlWidget<Base, EditField>(parent, o) {}

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    // When RouteKeyPress returns true the Qt widget never sees the key, so it types nothing.
    if (!this->RouteKeyPress(e)) Base::keyPressEvent(e);
  }
  void focusInEvent(QFocusEvent* e) override {
    Base::focusInEvent(e);
    this->RaiseEvent(&EditField::Event_GotFocus);
  }
  void focusOutEvent(QFocusEvent* e) override {
    Base::focusOutEvent(e);
    this->RaiseEvent(&EditField::Event_LostFocus);
  }
};

}  // namespace

EditField::EditField() = default;
EditField::~EditField() = default;

void EditField::CreateWidget(QWidget* parent) {
  QWidget* w;
  if (multiLine_) {
    auto* e = new QtField<QPlainTextEdit>(parent, this);
    QObject::connect(e, &QPlainTextEdit::textChanged, e, [this, e] {
      // textChanged also fires when code changes the text, so the flag is tested to report only
      // the user's edits.
      if (!applying_) TextEdited(detail::FromQtLines(e->toPlainText()));
    });
    w = e;
  } else {
    auto* e = new QtField<QLineEdit>(parent, this);
    // textEdited fires for user edits but not for setText, so no applying_ test is needed here.
    QObject::connect(e, &QLineEdit::textEdited, e,
                     [this](const QString& s) { TextEdited(detail::FromQtLines(s)); });
    w = e;
  }
  SetWidget(w);
  Apply();
}

// The Qt class of a widget can't change, so a new widget replaces the old one. Text and settings
// survive because CreateWidget applies them from the members.
void EditField::Rebuild() {
  QWidget* old = Widget();
  if (!old) return;
  QWidget* parent = old->parentWidget();
  SetWidget(nullptr);
  // Deletion is deferred because this may run inside one of the old widget's own events, which
  // must still return through it.
  old->deleteLater();
  CreateWidget(parent);
}

void EditField::Apply() {
  QWidget* w = Widget();
  if (!w) return;
  applying_ = true;
  QPalette p = w->palette();
  p.setColor(QPalette::Text, QColor(color_.Red, color_.Green, color_.Blue));
  w->setPalette(p);
  if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
    // Setting the text resets the cursor and undo history, so it is written only when it differs;
    // changing the colour, for example, leaves them alone.
    if (detail::FromQtLines(e->toPlainText()) != text_) e->setPlainText(detail::ToQtLines(text_));
    e->setReadOnly(readOnly_);
    e->setVerticalScrollBarPolicy(scrollV_ ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    e->setFrameShape(border_ ? QFrame::StyledPanel : QFrame::NoFrame);
  } else if (auto* l = qobject_cast<QLineEdit*>(w)) {
    if (detail::FromQtLines(l->text()) != text_) l->setText(detail::ToQtLines(text_));
    l->setReadOnly(readOnly_);
    l->setEchoMode(password_ ? QLineEdit::Password : QLineEdit::Normal);
    l->setFrame(border_);
    // A limit of 0 or less falls back to 32767, QLineEdit's own default.
    l->setMaxLength(limit_ > 0 ? limit_ : 32767);
    Qt::Alignment a = Qt::AlignLeft;
    if (align_ == 2) a = Qt::AlignHCenter;
    if (align_ == 3) a = Qt::AlignRight;
    l->setAlignment(a | Qt::AlignVCenter);
  }
  applying_ = false;
}

std::string EditField::Text() const {
  return text_;
}

void EditField::Text(const std::string& t) {
  Live();
  // Setting the same text raises no event. This also ends the recursion when a change handler sets
  // the text again to a settled value.
  if (t == text_) return;
  text_ = t;
  Apply();
  // Holds a shared reference during the handler, so that a handler dropping the last other owner
  // doesn't destroy this object in mid-call.
  auto keep = weak_from_this().lock();
  Dispatch([&] { Event_TextChange(); });
}

// Inserts only the new part in a multi-line field, through a copy of the cursor, instead of
// resetting the whole text. The event is raised even when t is empty.
void EditField::AppendText(const std::string& t) {
  Live();
  text_ += t;
  if (auto* e = qobject_cast<QPlainTextEdit*>(Widget())) {
    applying_ = true;
    QTextCursor c = e->textCursor();
    c.movePosition(QTextCursor::End);
    c.insertText(detail::ToQtLines(t));
    e->verticalScrollBar()->setValue(e->verticalScrollBar()->maximum());
    applying_ = false;
  } else {
    Apply();
  }
  auto keep = weak_from_this().lock();
  Dispatch([&] { Event_TextChange(); });
}

// Doesn't call Apply, since the widget already shows this text.
void EditField::TextEdited(const std::string& t) {
  text_ = t;
  auto keep = weak_from_this().lock();
  Dispatch([&] { Event_TextChange(); });
}

void EditField::ReadOnly(bool v) {
  Live();
  readOnly_ = v;
  Apply();
}

void EditField::MultiLine(bool v) {
  Live();
  if (v == multiLine_) return;
  multiLine_ = v;
  Rebuild();
}

void EditField::Password(bool v) {
  Live();
  password_ = v;
  Apply();
}

void EditField::ScrollbarVertical(bool v) {
  Live();
  scrollV_ = v;
  Apply();
}

void EditField::Border(bool v) {
  Live();
  border_ = v;
  Apply();
}

void EditField::LimitText(int n) {
  Live();
  limit_ = n;
  Apply();
}

void EditField::TextColor(Color c) {
  Live();
  color_ = c;
  Apply();
}

void EditField::TextAlign(int a) {
  Live();
  align_ = a;
  Apply();
}

void EditField::SelectAll() {
  Live();
  if (auto* e = qobject_cast<QPlainTextEdit*>(Widget())) e->selectAll();
  if (auto* l = qobject_cast<QLineEdit*>(Widget())) l->selectAll();
}

// Escape is never claimed, and Return and Enter only when multi-line, where they start a new line.
bool EditField::OwnsKey(const QKeyEvent& e) const {
  switch (e.key()) {
    case Qt::Key_Escape:
      return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return multiLine_;
    default:
      return true;
  }
}

}  // namespace fw
