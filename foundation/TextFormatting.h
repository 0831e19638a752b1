#pragma once
// Number and text formatting of the helper module.

#include "framework/text.h"

namespace gBrambletideGlobals1 {

using fw::Text;

// x by the mask "#": rounded whole number, all digits, no grouping; 0 gives "0".
Text Str_Num(double x);
// x by a digit mask: "#", ",#", ",#.0", ",#.00", "0000000" or 32 zeros.
Text Str_Num(double x, const Text& mask);
// "1,023 Bytes", "1.5 KB", "1,024.0 MB", "2.00 GB" (steps of 1024, no unit above GB).
Text Str_FormatByteCount(double bytes);
// Every byte outside 32..127 replaced by "."; as many bytes as the text.
Text Str_Asciify(const Text& text);
// The text, cr, one "-" per byte, cr.
Text Str_Underline(const Text& text);

}  // namespace gBrambletideGlobals1
