/*
 * Formats numbers, byte counts and plain texts for display, with Str_Num as the shared step for
 * numbers.
 */
#include "foundation/TextFormatting.h"

#include <cmath>

#include "foundation/LoopYield.h"
#include "foundation/SharedGlobals.h"
#include "foundation/ValueEncoding.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/textformat.h"

namespace gBrambletideGlobals1 {

Text Str_Num(double x) {
  return fw::Format(x, "#");
}

Text Str_Num(double x, const Text& mask) {
  return fw::Format(x, mask);
}

// The unit is chosen by magnitude, so -2048 gives "-2.0 KB". It is chosen before rounding: 1048575
// is still below the MB limit and shows as "1,024.0 KB".
Text Str_FormatByteCount(double bytes) {
  namespace ls = gBrambletideLanguageStrings;
  const double magnitude = std::fabs(bytes);
  if (magnitude < 1024) return Str_Num(bytes, ",#") + " " + ls::kCaption_Bytes();
  if (magnitude < 1048576) return Str_Num(bytes / 1024, ",#.0") + " " + ls::kCaption_KB();
  if (magnitude < 1073741824) return Str_Num(bytes / 1024 / 1024, ",#.0") + " " + ls::kCaption_MB();
  return Str_Num(bytes / 1024 / 1024 / 1024, ",#.00") + " " + ls::kCaption_GB();
}

// Works on bytes, not characters: a two-byte UTF-8 letter becomes two dots.
Text Str_Asciify(const Text& text) {
  Text out(text);
  for (char& c : out) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code > 127) c = '.';
    Global_LoopYield();
  }
  return fw::DefineASCII(out);
}

Text Str_Underline(const Text& text) {
  return text + cr + Str_Pad("", static_cast<std::int32_t>(text.size()), fw::Asc("-")) + cr;
}

}  // namespace gBrambletideGlobals1
