#pragma once
// The password prompt a privileged shell sets for every sudo it runs: a
// per-shell nonce followed by "Password:". Only output whose unfinished tail
// ends with exactly that text is sudo asking; anything else that ends in
// "Password:" is some tool's output and never gets the password.

#include <string>
#include <string_view>

namespace SudoPrompt {

// 32 letters and digits from the system's secure random source (about 190
// bits). Letters and digits only: sudo expands "%" escapes and bash parses
// the line.
std::string NewNonce();

// The prompt text for a nonce: nonce + "Password:".
std::string PromptFor(std::string_view nonce);

// The line that sets the prompt in bash: export SUDO_PROMPT=<prompt>.
std::string ExportLine(std::string_view nonce);

// True when `tail` (output not yet ended by a CR) ends with the prompt.
bool IsPrompt(std::string_view tail, std::string_view nonce);

}  // namespace SudoPrompt
