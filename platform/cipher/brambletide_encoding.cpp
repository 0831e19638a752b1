/*
 * Runs data through an AES counter-mode key stream that depends on the key text alone. Encoding
 * and decoding are the same operation, so both public functions call Apply. A different key gives
 * other bytes of the same length, not an error; an empty result means empty input or a failed
 * OpenSSL call.
 */
#include "cipher/brambletide_encoding.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <memory>

namespace cipher {
namespace {

// The format stores no IV, so the AES key and the initial counter both
// come from the key text: SHA-512 over a fixed label and the key text.
std::string Apply(std::string_view data, std::string_view key) {
  if (data.empty()) return {};
  // The label is part of the derivation: changing it changes the key stream, and data encoded
  // before no longer decodes.
  static constexpr std::string_view kLabel = "glm-encoding-v1:";
  std::string material(kLabel);
  material.append(key);
  std::array<unsigned char, SHA512_DIGEST_LENGTH> digest{};
  SHA512(reinterpret_cast<const unsigned char*>(material.data()), material.size(), digest.data());
  // Of the 64 digest bytes, 0 to 31 are the key and 32 to 47 the initial counter; the last 16 are
  // not used.
  const unsigned char* aes_key = digest.data();
  const unsigned char* iv = digest.data() + 32;

  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      &EVP_CIPHER_CTX_free);
  if (!ctx) return {};
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ctr(), nullptr, aes_key, iv) != 1) return {};
  std::string out(data.size(), '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  const auto* in = reinterpret_cast<const unsigned char*>(data.data());
  size_t pos = 0;
  while (pos < data.size()) {
    int chunk = static_cast<int>(std::min<size_t>(data.size() - pos, 1 << 30));
    int len = 0;
    if (EVP_EncryptUpdate(ctx.get(), o + pos, &len, in + pos, chunk) != 1) return {};
    // Counter mode holds nothing back, so len equals chunk, input and output advance together, and
    // no final call is needed.
    pos += static_cast<size_t>(len);
  }
  return out;
}

}  // namespace

std::string BrambletideEncode(std::string_view data, std::string_view key) {
  return Apply(data, key);
}

std::string BrambletideDecode(std::string_view data, std::string_view key) {
  return Apply(data, key);
}

}  // namespace cipher
