/*
 * Encrypts and decrypts whole buffers in memory with OpenSSL's GCM mode. Both functions hash the
 * key text to the AES key and share one layout, so a change to the lengths or their order makes
 * stored data unreadable. Failures come back as an empty string, and the context is freed on every
 * return path.
 */
#include "cipher/aes.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <memory>

namespace cipher {
namespace {

constexpr int kIvLen = 12;
constexpr int kTagLen = 16;

using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// SHA-256 gives exactly the 32 bytes that AES-256 takes, whatever the length of the text.
std::array<unsigned char, 32> DeriveKey(std::string_view key) {
  std::array<unsigned char, 32> out{};
  SHA256(reinterpret_cast<const unsigned char*>(key.data()), key.size(), out.data());
  return out;
}

const unsigned char* Bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

std::string AESEncode(std::string_view data, std::string_view key) {
  if (data.empty()) return {};
  auto k = DeriveKey(key);
  // For 5 bytes of data this is 33 bytes: IV at 0 to 11, ciphertext at 12 to 16, tag at 17 to 32.
  std::string out(kIvLen + data.size() + kTagLen, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  // GCM must not reuse an IV under the same key, so each call draws a new one; equal inputs
  // therefore give different results.
  if (RAND_bytes(o, kIvLen) != 1) return {};
  CtxPtr ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx) return {};
  int len = 0;
  int total = 0;
  // Cipher first, then IV length, then key and IV: the length has to be set before the IV is
  // loaded.
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kIvLen, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, k.data(), o) != 1)
    return {};
  // EVP lengths are int: feed large inputs in chunks.
  size_t pos = 0;
  while (pos < data.size()) {
    int chunk = static_cast<int>(std::min<size_t>(data.size() - pos, 1 << 30));
    if (EVP_EncryptUpdate(ctx.get(), o + kIvLen + total, &len, Bytes(data) + pos, chunk) != 1)
      return {};
    total += len;
    pos += chunk;
  }
  // GCM adds no bytes here, but the tag can be read only after this call.
  if (EVP_EncryptFinal_ex(ctx.get(), o + kIvLen + total, &len) != 1) return {};
  total += len;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLen, o + kIvLen + total) != 1)
    return {};
  out.resize(kIvLen + total + kTagLen);
  return out;
}

std::string AESDecode(std::string_view data, std::string_view key) {
  // The shortest valid input is 29 bytes, since AESEncode never produces an empty ciphertext.
  if (data.size() <= static_cast<size_t>(kIvLen + kTagLen)) return {};
  auto k = DeriveKey(key);
  const unsigned char* in = Bytes(data);
  const size_t body = data.size() - kIvLen - kTagLen;
  std::string out(body, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  CtxPtr ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx) return {};
  int len = 0;
  size_t total = 0;
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kIvLen, nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, k.data(), in) != 1)
    return {};
  size_t pos = 0;
  while (pos < body) {
    int chunk = static_cast<int>(std::min<size_t>(body - pos, 1 << 30));
    if (EVP_DecryptUpdate(ctx.get(), o + total, &len, in + kIvLen + pos, chunk) != 1) return {};
    total += len;
    pos += chunk;
  }
  std::array<unsigned char, kTagLen> tag{};
  std::copy(in + kIvLen + body, in + data.size(), tag.begin());
  // The expected tag has to be set before the final call, which compares it.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLen, tag.data()) != 1) return {};
  // Until this succeeds the decrypted bytes are unverified, so on failure they are dropped.
  if (EVP_DecryptFinal_ex(ctx.get(), o + total, &len) != 1) return {};
  total += len;
  out.resize(total);
  return out;
}

}  // namespace cipher
