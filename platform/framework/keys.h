#pragma once
// Key codes as handlers see them, and the routing of a key press.
//
// A key reaches handlers as a one-character text: Return 13, keypad Enter 3,
// Escape 27, Backspace 8, Tab 9, Delete 127, arrows left 28, right 29, up 30,
// down 31, otherwise the typed character (UTF-8). Control and Meta chords are
// never delivered as characters: they go to the menu shortcuts, and
// Control+. is the user-cancel keystroke (as Escape is).
//
// Push buttons, check boxes and pop-up menus take no keyboard focus: keys go
// to the focused edit field or list, else to the window.
//
// Routing of a key press (chosen once, used by every window):
//   1. a chord: the menu item with that shortcut, if enabled; else nothing
//      (an edit field still gets its copy/paste chords);
//   2. the focused control's KeyDown; true ends it;
//   3. keys the focused control uses itself (typing in an edit field, arrows
//      in a list, space on a button) go to the control;
//   4. the window's KeyDown; true ends it;
//   5. Return/Enter press the default button, Escape and Control+. the
//      cancel button (when the window is still open).

#include <optional>
#include <string>

class QKeyEvent;

namespace fw {

class RectControl;
class Window;

// The handler text of a key press; nullopt for chords and keys without one.
std::optional<std::string> KeyText(const QKeyEvent& e);
// Whether the press is a Control or Meta chord.
bool IsChord(const QKeyEvent& e);
// Escape, or Control+. (the user-cancel keystroke).
bool IsCancelKey(const QKeyEvent& e);

namespace detail {
// Runs the routing above. `base` lets the Qt widget handle the key itself.
// Returns true when the key was consumed.
bool RouteKey(RectControl* control, Window* window, QKeyEvent* e, void (*base)(void*, QKeyEvent*),
              void* baseCtx);
}  // namespace detail

}  // namespace fw
