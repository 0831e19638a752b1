#pragma once
// Length-preserving encoding keyed by a text (AES-256-CTR, key and counter
// derived from the key text). The same key gives the same key stream, so
// decoding undoes encoding; n bytes in give n bytes out.

#include <string>
#include <string_view>

namespace cipher {

std::string BrambletideEncode(std::string_view data, std::string_view key);
std::string BrambletideDecode(std::string_view data, std::string_view key);

}  // namespace cipher
