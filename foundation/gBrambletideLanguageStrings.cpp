/*
 * Defines the user-interface texts from one list, which is included twice under different macros:
 * first to make the getters, then to fill the table of names and getters. The web address is not
 * in that list, so its getter and its table row are written by hand.
 */
#include "foundation/gBrambletideLanguageStrings.h"

#include "foundation/ProductSettings.h"
#include "framework/localized.h"

namespace gBrambletideLanguageStrings {

Text LookupKey(const char* name) {
  return Text("gBrambletideLanguageStrings.") + name;
}

// `#name` makes the lookup key from the getter's own name, so renaming an entry also changes the
// key its translations must use.
#define GLM_UI_TEXT(name, english)                                  \
  Text name() {                                                     \
    return fw::SystemGetLocalizedString(LookupKey(#name), english); \
  }
#include "foundation/gBrambletideLanguageStrings.inc"
#undef GLM_UI_TEXT

Text kCaption_BrambletideURL() {
  return fw::SystemGetLocalizedString(LookupKey("kCaption_BrambletideURL"),
                                      gBrambletideGlobals1::Global_MakerWebAddress());
}

Text MakeUTF(const Text& text) {
  return fw::MakeUTF(text);
}

Text concatenate(const Text& a, const Text& b) {
  return MakeUTF(a) + MakeUTF(b);
}

Text concatenate(const Text& a, const Text& b, const Text& c) {
  return MakeUTF(a) + MakeUTF(b) + MakeUTF(c);
}

Text concatenate(const Text& a, const Text& b, const Text& c, const Text& d, const Text& e) {
  return MakeUTF(a) + MakeUTF(b) + MakeUTF(c) + MakeUTF(d) + MakeUTF(e);
}

const std::vector<UIText>& AllUITexts() {
  // Built on the first call and kept. It stores function pointers, not texts, so each getter call
  // looks its text up afresh.
  static const std::vector<UIText> all = {
#define GLM_UI_TEXT(name, english) {#name, &name},
#include "foundation/gBrambletideLanguageStrings.inc"
#undef GLM_UI_TEXT
      {"kCaption_BrambletideURL", &kCaption_BrambletideURL},
  };
  return all;
}

}  // namespace gBrambletideLanguageStrings
