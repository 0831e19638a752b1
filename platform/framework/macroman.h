#pragma once
// Conversion between Mac Roman and UTF-8.

#include <string_view>

#include "framework/text.h"

namespace fw {

// Each byte of `text`, read as Mac Roman, as UTF-8.
Text MacRomanToUTF8(std::string_view text);
// UTF-8 to Mac Roman; characters Mac Roman lacks, and invalid bytes, become "?".
Text UTF8ToMacRoman(std::string_view text);
// Converts between the encodings this platform knows. UTF-8 and ASCII are
// the same bytes here; None is taken as UTF-8.
Text ConvertEncoding(std::string_view text, TextEncoding from, TextEncoding to);

}  // namespace fw
