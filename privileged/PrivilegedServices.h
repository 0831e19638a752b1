#pragma once
// What the privileged shell and its dialog call of their neighbours, each in
// one place: the message box, the application's quit, the product name and
// the log (with the held password masked). Tests replace the hooks.

#include <cstddef>
#include <functional>
#include <string_view>

#include "framework/text.h"

namespace PrivilegedServices {

using fw::Text;

// The one-button message box (default: the foundation's Global_Dialog).
inline std::function<void(const Text&)> MessageHook;
void Global_Dialog(const Text& message);

// The message shown before the application quits when the user may not use
// sudo.
inline constexpr const char* kNoSudoRights =
    "This operation requires admin access. You are currently logged into this computer using an "
    "account with no admin privileges. Please use a different account or contact your "
    "administrator.";

// Asks the application to quit (default: the framework's quit sequence).
inline std::function<void()> QuitHook;
void QuitApplication();

// The product name, "Gleanmaster" unless localised.
Text kApplication_Name();

// What stands in the log for the password: one fixed token whatever the
// password's length, so neither its length nor its letters show.
inline constexpr const char* kPasswordToken = "[password]";
// Every occurrence of the held password (when there is one) replaced by
// kPasswordToken.
Text MaskPassword(const Text& text);
// The log entry, masked.
void Log(const Text& message);
void LogUnmasked(std::string_view fixed);
// A text of our own (a string literal) cannot hold the password: logged as
// it is, so a short password does not blot out its letters.
template <std::size_t N>
void Log(const char (&fixed)[N]) {
  LogUnmasked(std::string_view(fixed, N - 1));
}

}  // namespace PrivilegedServices
