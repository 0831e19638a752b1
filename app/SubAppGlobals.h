#pragma once
// The product constants: the product name, the version and the two paths on
// the maker's web server. Each text is looked up in the localised strings
// under "SubAppGlobals.<name>" with the English text as the default.

#include "framework/text.h"

namespace SubAppGlobals {

fw::Text kApplication_Name();
fw::Text kApplication_URLforVersion();
fw::Text kApplication_URLforUpgrade();

// The running program's version text.
inline constexpr const char* kApplication_Version = "6.1.5";

}  // namespace SubAppGlobals
