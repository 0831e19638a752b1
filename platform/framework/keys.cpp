/*
 * Turns Qt key presses into handler texts and decides who gets each press. RouteKey sorts out
 * chords first; other keys go through KeyText and are offered to the control's handler, the
 * control's own key handling, the window's handler and last the default or cancel button. Handlers
 * may close the window, so its state is checked again between the steps.
 */
#include "framework/keys.h"

#include <QKeyEvent>

#include "framework/application.h"
#include "framework/control.h"
#include "framework/errors.h"
#include "framework/menu.h"
#include "framework/services.h"
#include "framework/window.h"

namespace fw {

bool IsChord(const QKeyEvent& e) {
  return (e.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
}

// Escape counts with or without modifiers, a period only as part of a chord.
bool IsCancelKey(const QKeyEvent& e) {
  if (e.key() == Qt::Key_Escape) return true;
  return IsChord(e) && e.key() == Qt::Key_Period;
}

std::optional<std::string> KeyText(const QKeyEvent& e) {
  if (IsChord(e)) return std::nullopt;
  switch (e.key()) {
    case Qt::Key_Return:
      return std::string(1, '\r');
    case Qt::Key_Enter:
      return std::string(1, '\x03');
    case Qt::Key_Escape:
      return std::string(1, '\x1b');
    case Qt::Key_Backspace:
      return std::string(1, '\b');
    case Qt::Key_Tab:
      return std::string(1, '\t');
    case Qt::Key_Delete:
      return std::string(1, '\x7f');
    case Qt::Key_Left:
      return std::string(1, '\x1c');
    case Qt::Key_Right:
      return std::string(1, '\x1d');
    case Qt::Key_Up:
      return std::string(1, '\x1e');
    case Qt::Key_Down:
      return std::string(1, '\x1f');
    case Qt::Key_Home:
      return std::string(1, '\x01');
    case Qt::Key_End:
      return std::string(1, '\x04');
    case Qt::Key_PageUp:
      return std::string(1, '\x0b');
    case Qt::Key_PageDown:
      return std::string(1, '\x0c');
    default:
      break;
  }
  // Keys without text, such as Shift alone, end here. The rest is UTF-8, so one typed character
  // can take several bytes.
  QString t = e.text();
  if (t.isEmpty()) return std::nullopt;
  // Control characters other than the ones above carry no key of their own.
  if (t.size() == 1 && t.at(0).unicode() < 32) return std::nullopt;
  return t.toStdString();
}

namespace detail {

bool RouteKey(RectControl* control, Window* window, QKeyEvent* e, void (*base)(void*, QKeyEvent*),
              void* baseCtx) {
  // Holds the window until routing ends, since a handler below may drop the last other reference
  // to it.
  std::shared_ptr<Window> keep = window ? window->shared_from_this() : nullptr;
  // Noted before routing, so the keystroke registers even if a handler or menu item takes it.
  if (IsCancelKey(*e)) NoteCancelKeystroke();
  if (IsChord(*e)) {
    if (auto* app = App(); app && app->MenuBar()) {
      bool shift = (e->modifiers() & Qt::ShiftModifier) != 0;
      auto item = app->MenuBar()->FindShortcut(e->key(), shift);
      // Shift with the slash key may stand for a question mark, so a shortcut stored as '?' gets a
      // second try.
      if (!item && shift && e->key() == Qt::Key_Slash)
        item = app->MenuBar()->FindShortcut('?', shift);
      // A command nobody can take (Copy without a handler) leaves the chord
      // to the control: an edit field still copies and pastes.
      if (item && item->Enabled()) {
        item->Choose();
        e->accept();
        return true;
      }
    }
    // Comes after the menu lookup: an enabled item with this shortcut wins over the cancel button.
    if (IsCancelKey(*e)) {
      if (window && window->IsOpen()) window->PressCancelButton();
      e->accept();
      return true;
    }
    // The control may act on the chord, yet the result stays false.
    if (base && control && control->OwnsKey(*e)) base(baseCtx, e);
    return false;
  }
  auto key = KeyText(*e);
  if (control && key && Dispatch([&] { return control->RaiseKeyDown(*key); })) {
    e->accept();
    return true;
  }
  if (control && base && control->OwnsKey(*e)) {
    base(baseCtx, e);
    return true;
  }
  // The control's handler may have closed the window and still returned false.
  if (!window || !window->IsOpen()) return false;
  if (key && Dispatch([&] { return window->Event_KeyDown(*key); })) {
    e->accept();
    return true;
  }
  // Closed by its own handler: the key is used up, and no button is pressed.
  if (!window->IsOpen()) return true;
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    window->PressDefaultButton();
  } else if (e->key() == Qt::Key_Escape) {
    window->PressCancelButton();
  }
  e->accept();
  return true;
}

}  // namespace detail

}  // namespace fw
