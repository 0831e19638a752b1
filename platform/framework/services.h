#pragma once
// Desktop services: web addresses, opening files, the keyboard state and the
// user-cancel keystroke.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace fw {

// Opens a web address in the default browser (xdg-open). Returns at once;
// false when no opener could be started.
bool ShowURL(const std::string& url);
// Opens a file or folder with its default application (xdg-open).
bool OpenWithDefaultApp(const std::filesystem::path& item);
// The same; `failed` runs later from the event loop when no application
// opened the item (the opener could not start, or it ended with a failure).
void OpenWithDefaultApp(const std::filesystem::path& item, std::function<void()> failed);
// Tests receive here what ShowURL/OpenWithDefaultApp would hand to the
// desktop; empty: xdg-open, with the target as one argument, never through
// a shell.
inline std::function<bool(const std::string& target)> OpenerHook;

// The keyboard's modifier state at this moment.
struct Keyboard {
  static bool AsyncControlKey();
  static bool AsyncShiftKey();
  static bool AsyncOptionKey();
  // Tests hold keys here: the modifier state as Qt would read it from the
  // keyboard (Qt::KeyboardModifiers bits); empty: the keyboard.
  static inline std::optional<int> TestQtModifiers;
};

// True when the user pressed the cancel keystroke (Escape or Control+.)
// since the last call.
bool UserCancelled();
void NoteCancelKeystroke();

}  // namespace fw
