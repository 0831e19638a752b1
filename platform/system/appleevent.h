#pragma once
// Messages to our helper applications. Each helper listens on a local
// socket named after its signature ("GlmY", "TmnD") in the user's private
// runtime folder (see helper_listener.h for the helper's side). A message is
// one line: "AE1", the event class and the event id, separated by tabs.

#include <string>
#include <string_view>

namespace sys {

// Events the helpers understand.
inline constexpr std::string_view kQuitClass = "Quit";  // with id "Quit"
inline constexpr std::string_view kQuitID = "Quit";
inline constexpr std::string_view kCoreClass = "aevt";  // with id "quit" or "rapp"
inline constexpr std::string_view kCoreQuitID = "quit";
inline constexpr std::string_view kOpenAgainID = "rapp";  // launched again: re-read the hand-off

// "Quit"/"Quit" and "aevt"/"quit".
bool IsQuitEvent(std::string_view eventClass, std::string_view eventID);

// The user's private runtime folder, with a trailing "/":
// $XDG_RUNTIME_DIR/Brambletide/ when XDG_RUNTIME_DIR is the user's own 0700
// folder, else /run/user/<uid>/Brambletide/, else /tmp/Brambletide-<uid>/.
// Each is created with mode 0700 and used only when it is a folder (not a
// link) owned by the user with no group or other access. "" when none is.
std::string PrivateRuntimeFolder();
// Tests put the folder elsewhere ("" restores the default); it is verified
// in the same way.
void SetPrivateRuntimeFolder(const std::string& folder);

// Socket path of a helper; "" for an invalid signature (1 to 16 of
// A-Z a-z 0-9 _ -) or when there is no runtime folder.
std::string HelperSocketPath(std::string_view signature);

// Sends the event to the helper with that signature and returns at once:
// true when a running helper took the message, false when none listens or
// the class, id or signature is not valid (1 to 32 printable ASCII bytes, no
// tab). Never blocks.
bool SendAppleEvent(std::string_view eventClass, std::string_view eventID,
                    std::string_view signature);

// A helper already running is told to re-read its hand-off ("aevt"/"rapp");
// true when one took the request, so no second copy is to be started.
bool HandOffToRunningHelper(std::string_view signature);

}  // namespace sys
