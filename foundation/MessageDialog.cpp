/*
 * Measures a message, opens a gDialogWindow tall enough for it and returns the window's result;
 * the one-argument form ends in the same path.
 */
#include "foundation/MessageDialog.h"

#include <algorithm>
#include <cmath>

#include "foundation/SharedGlobals.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "foundation/gDialogWindow.h"
#include "framework/errors.h"
#include "framework/graphics.h"
#include "framework/picture.h"

namespace gBrambletideGlobals1 {

std::int32_t Global_DialogHeight(const fw::Text& message) {
  fw::Picture p(300, 205, 32);
  fw::Graphics& g = p.GetGraphics();
  g.TextFont("SmallSystem");
  g.TextSize(0);
  // Measured as one line: line breaks do not count.
  fw::Text line = message;
  std::erase_if(line, [](char c) { return c == '\r' || c == '\n'; });
  const int w = line.empty() ? 0 : g.StringWidth(line);
  // A started step counts in full: an empty message gives 220, a width of 280 gives 240 and 281
  // gives 260.
  const int n = static_cast<int>(std::ceil(w / 280.0));
  return static_cast<std::int32_t>(220 + 20 * n);
}

bool Global_Dialog(const fw::Text& message, const fw::Text& affirmative, const fw::Text& other) {
  return fw::CatchAll(
      [&] {
        const std::int32_t height = Global_DialogHeight(message);
        auto w = fw::New<gDialogWindow>(message, static_cast<int>(height), affirmative, other);
        return w->result;
      },
      [] { Global_DoNothing(); });
}

bool Global_Dialog(const fw::Text& message) {
  // OK in both places makes the second caption match the OK caption, which hides the left button.
  const fw::Text ok = gBrambletideLanguageStrings::kCaption_OK();
  return Global_Dialog(message, ok, ok);
}

}  // namespace gBrambletideGlobals1
