#pragma once
// Where the scanner is installed and the settings installed beside it.

#include <string>

namespace carve {

// The folder holding the running executable, with a trailing '/'.
std::string ExecutableFolder();

// "FormatsKey=" of installation.conf in `folder`; empty when missing or not
// 32 digits.
std::string ReadFormatsKey(const std::string& folder);

}  // namespace carve
