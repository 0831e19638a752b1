#pragma once
// The message dialog of the helper module: every notice and yes-or-no
// question goes through Global_Dialog.

#include <cstdint>

#include "framework/text.h"

namespace gBrambletideGlobals1 {

// Shows the message with `affirmative` on the right (default) button and
// `other` on the left one; true for the right button, Return or Enter, false
// for the left button, Escape or any other close. When `other` equals the
// OK caption (ignoring case) the left button is hidden. Waits until closed.
bool Global_Dialog(const fw::Text& message, const fw::Text& affirmative, const fw::Text& other);
// A notice with one OK button.
bool Global_Dialog(const fw::Text& message);

// The window height for a message: 220 + 20 per started 280 pixels of its
// width in the small system font, measured as one line.
std::int32_t Global_DialogHeight(const fw::Text& message);

}  // namespace gBrambletideGlobals1
