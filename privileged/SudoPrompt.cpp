/*
 * Makes the per-shell sudo prompt and recognises it at the end of output. The exported text and
 * the text compared with it come from one function, so the two cannot differ.
 */
#include "privileged/SudoPrompt.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace SudoPrompt {

namespace {
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kNonceLength = 32;
}  // namespace

std::string NewNonce() {
  std::string nonce;
  while (nonce.size() < kNonceLength) {
    unsigned char bytes[64];
    ssize_t got = getrandom(bytes, sizeof bytes, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("no secure random source");
    }
    // Only 8 of 256 byte values are rejected, so 64 bytes normally yield the 32 letters in one
    // pass; otherwise the outer loop draws more.
    for (ssize_t i = 0; i < got && nonce.size() < kNonceLength; ++i) {
      // 248 = 4 * 62: rejecting the rest keeps every letter equally likely.
      if (bytes[i] < 248) nonce += kAlphabet[bytes[i] % kAlphabet.size()];
    }
  }
  return nonce;
}

std::string PromptFor(std::string_view nonce) {
  return std::string(nonce) + "Password:";
}

std::string ExportLine(std::string_view nonce) {
  return "export SUDO_PROMPT=" + PromptFor(nonce);
}

bool IsPrompt(std::string_view tail, std::string_view nonce) {
  // Without a nonce, any output ending in "Password:" would match.
  if (nonce.empty()) return false;
  const std::string prompt = PromptFor(nonce);
  return tail.size() >= prompt.size() && tail.substr(tail.size() - prompt.size()) == prompt;
}

}  // namespace SudoPrompt
