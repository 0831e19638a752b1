#pragma once
// Every caption and sentence of the user interface. Each getter looks its
// text up under "gBrambletideLanguageStrings.<name>" with the English text
// as the default; placeholders ("#kApplication_Name", "88", "XXX", "YYY",
// the "0" of kText_FilesFound) are left for the caller to replace.

#include <vector>

#include "framework/text.h"

namespace gBrambletideLanguageStrings {

using fw::Text;

#define GLM_UI_TEXT(name, english) Text name();
#include "foundation/gBrambletideLanguageStrings.inc"
#undef GLM_UI_TEXT

// The maker's web-site address (a setting, see ProductSettings.h).
Text kCaption_BrambletideURL();

// Declares a text UTF-8 without changing its bytes.
Text MakeUTF(const Text& text);
// The texts through MakeUTF, joined in order.
Text concatenate(const Text& a, const Text& b);
Text concatenate(const Text& a, const Text& b, const Text& c);
Text concatenate(const Text& a, const Text& b, const Text& c, const Text& d, const Text& e);

// Every constant with its lookup key and English default (for listings and tests).
struct UIText {
  const char* name;
  Text (*getter)();
};
const std::vector<UIText>& AllUITexts();
Text LookupKey(const char* name);

}  // namespace gBrambletideLanguageStrings
