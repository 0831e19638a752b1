#pragma once
// Authenticated encryption for small files (AES-256-GCM).

#include <string>
#include <string_view>

namespace cipher {

// Enciphers data under a key text (any length; hashed to the AES key).
// The result is IV (12 bytes) + ciphertext + tag (16 bytes); empty data gives "".
std::string AESEncode(std::string_view data, std::string_view key);

// Undoes AESEncode with the same key text. Empty, short, damaged or
// wrong-key input gives "". Never throws.
std::string AESDecode(std::string_view data, std::string_view key);

}  // namespace cipher
