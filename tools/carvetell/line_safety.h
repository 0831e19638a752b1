#pragma once
// Lines the privileged shell would take for its own: the scanner must never
// print them. A line is unsafe when one of the shell's markers begins at its
// first or second byte, when it holds the sudo refusal text, or when it ends
// with a queue marker or a password prompt (case ignored at the end).

#include <string_view>

namespace carvetell {

bool IsSafeLine(std::string_view line);

}  // namespace carvetell
