#pragma once
// Desktop services: web addresses, opening files, the keyboard state and the
// user-cancel keystroke.

#include <filesystem>
#include <functional>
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
// What ShowURL/OpenWithDefaultApp hand to the desktop; tests replace it.
// The argument is passed as one argument, never through a shell.
using OpenerHook = std::function<bool(const std::string& target)>;
OpenerHook SetOpenerHook(OpenerHook hook);

// The keyboard's modifier state at this moment.
struct Keyboard {
  static bool AsyncControlKey();
  static bool AsyncShiftKey();
  static bool AsyncOptionKey();
  // Tests: forces the answers (nullopt-like reset with Clear).
  static void SetTestModifiers(bool control, bool shift);
  // Tests: the modifier state as Qt would read it from the keyboard
  // (Qt::KeyboardModifiers bits), so the keys are read as from a keyboard.
  static void SetTestQtModifiers(int qtModifiers);
  static void ClearTestModifiers();
};

// True when the user pressed the cancel keystroke (Escape or Control+.)
// since the last call.
bool UserCancelled();
void NoteCancelKeystroke();

}  // namespace fw
