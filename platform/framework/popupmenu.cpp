/*
 * Keeps the rows and the selected index in the control and mirrors them into a QComboBox once
 * CreateWidget has made one. Changes from code run with the combo's signals blocked. A user's pick
 * arrives through activated and UserPicked at ListIndex, which raises Event_Change if the index
 * differs. Row and combo indices must stay equal, so a separator takes up a row of its own.
 */
#include "framework/popupmenu.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QSignalBlocker>

#include "framework/control_widget.h"
#include "framework/errors.h"
#include "framework/keys.h"
#include "framework/window.h"

namespace fw {

namespace {
const char* kSeparator = "-";

class QtPopup : public detail::ControlWidget<QComboBox, PopupMenu> {
 public:
  QtPopup(QWidget* parent, PopupMenu* o) : ControlWidget(parent, o) {
    setFocusPolicy(Qt::NoFocus);  // buttons take no keyboard focus (keys.h)
    connect(this, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { RaiseEvent(&PopupMenu::UserPicked, i); });
  }
};
}  // namespace

PopupMenu::PopupMenu() = default;
PopupMenu::~PopupMenu() = default;

void PopupMenu::CreateWidget(QWidget* parent) {
  SetWidget(new QtPopup(parent, this));
  Rebuild();
}

void PopupMenu::Rebuild() {
  auto* c = static_cast<QComboBox*>(Widget());
  if (!c) return;
  QSignalBlocker block(c);
  c->clear();
  for (auto& r : rows_) {
    if (r == kSeparator)
      c->insertSeparator(c->count());
    else
      c->addItem(QString::fromStdString(r));
  }
  c->setCurrentIndex(listIndex_);
}

void PopupMenu::AddRow(const std::string& text) {
  Live();
  rows_.push_back(text);
  if (auto* c = static_cast<QComboBox*>(Widget())) {
    QSignalBlocker block(c);
    c->addItem(QString::fromStdString(text));
    // Qt selects the first item added to an empty combo; putting the index back keeps -1 as no
    // selection.
    c->setCurrentIndex(listIndex_);
  }
}

void PopupMenu::AddSeparator() {
  Live();
  rows_.push_back(kSeparator);
  if (auto* c = static_cast<QComboBox*>(Widget())) {
    QSignalBlocker block(c);
    c->insertSeparator(c->count());
    c->setCurrentIndex(listIndex_);
  }
}

void PopupMenu::DeleteAllRows() {
  Live();
  rows_.clear();
  listIndex_ = -1;
  Rebuild();
}

void PopupMenu::RemoveRow(int row) {
  Live();
  if (row < 0 || row >= ListCount()) throw OutOfBoundsException("popup row out of bounds");
  rows_.erase(rows_.begin() + row);
  // Removing the selected last row moves the selection up: with 3 rows and index 2, the index
  // becomes 1. Removing a sole selected row gives -1. Event_Change is not raised here.
  if (listIndex_ >= ListCount()) listIndex_ = ListCount() - 1;
  Rebuild();
}

const std::string& PopupMenu::List(int row) const {
  if (row < 0 || row >= ListCount()) throw OutOfBoundsException("popup row out of bounds");
  return rows_[row];
}

void PopupMenu::ListIndex(int i) {
  Live();
  if (i < -1 || i >= ListCount()) throw OutOfBoundsException("popup index out of bounds");
  if (auto* c = static_cast<QComboBox*>(Widget())) {
    QSignalBlocker block(c);
    c->setCurrentIndex(i);
  }
  if (i == listIndex_) return;
  listIndex_ = i;
  // Keeps this menu alive if the handler drops the last other reference to it.
  auto keep = weak_from_this().lock();
  Dispatch([&] { Event_Change(); });
}

void PopupMenu::UserPicked(int i) {
  if (i < 0 || i >= ListCount()) return;
  ListIndex(i);
}

void PopupMenu::InitialValue(const std::string& lines) {
  Live();
  rows_.clear();
  std::string cur;
  for (char ch : lines) {
    // CR and LF both end a row and empty pieces are dropped, so "A\r\nB\n\nC" gives A, B and C.
    if (ch == '\r' || ch == '\n') {
      if (!cur.empty()) rows_.push_back(cur);
      cur.clear();
    } else {
      cur += ch;
    }
  }
  if (!cur.empty()) rows_.push_back(cur);
  listIndex_ = -1;
  Rebuild();
}

}  // namespace fw
