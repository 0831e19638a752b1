#pragma once
// Plain text (UTF-8, ASCII included): where a text file may start, for the
// engine, which tries the text kinds (no signature) only there.

#include <cstddef>
#include <cstdint>

namespace carve::walk {

// Bytes of a text file: printable ASCII, tab, line ends, form feed, and
// bytes of UTF-8 sequences (checked whole by the walker).
inline bool AsciiText(unsigned char c) {
  return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
inline bool TextByte(unsigned char c) {
  return (c >= 0x20 && c != 0x7F && c != 0xC0 && c != 0xC1 && c < 0xF5) || c == '\t' || c == '\n' ||
         c == '\r' || c == '\f';
}

// Length of the UTF-8 sequence at p (n bytes there) when it is text; 0
// when it is not, n + 1 when the bytes end inside it.
inline std::size_t TextSequence(const unsigned char* p, std::size_t n) {
  const unsigned char c = p[0];
  if (c < 0x80) return AsciiText(c) ? 1 : 0;
  std::size_t len;
  if (c >= 0xC2 && c <= 0xDF)
    len = 2;
  else if (c >= 0xE0 && c <= 0xEF)
    len = 3;
  else if (c >= 0xF0 && c <= 0xF4)
    len = 4;
  else
    return 0;
  if (n < len) return n + 1;
  for (std::size_t i = 1; i < len; ++i)
    if ((p[i] & 0xC0) != 0x80) return 0;
  if (c == 0xE0 && p[1] < 0xA0) return 0;  // overlong
  if (c == 0xED && p[1] > 0x9F) return 0;  // surrogates
  if (c == 0xF0 && p[1] < 0x90) return 0;  // overlong
  if (c == 0xF4 && p[1] > 0x8F) return 0;  // past U+10FFFF
  return len;
}

// A quick look at the first bytes of a block: ASCII text, or a UTF-8
// sequence (a byte-order mark included).
inline bool MayStartText(const unsigned char* p, std::size_t n) {
  if (n < 4) return false;
  if (AsciiText(p[0])) return AsciiText(p[1]) && AsciiText(p[2]) && AsciiText(p[3]);
  const std::size_t len = TextSequence(p, n);
  return len > 1 && len <= n;
}

// Bytes checked at a candidate text start, and before it.
inline constexpr std::size_t kTextProbe = 64;
// The shortest text file found.
inline constexpr std::size_t kMinText = 24;

// True when a text file may start at p (n bytes there): it starts with at
// least kMinText bytes of text (up to kTextProbe, or to the first byte that
// is not text) holding a blank or a line end and more than three different
// bytes, and the kTextProbe bytes before it (`before`, nBefore of them:
// fewer at the start of the range) are not all text.
inline bool TextStart(const unsigned char* p, std::size_t n, const unsigned char* before,
                      std::size_t nBefore) {
  bool blank = false;
  unsigned seen[8] = {}, distinct = 0;
  std::size_t i = 0;
  const std::size_t probe = n < kTextProbe ? n : kTextProbe;
  while (i < probe) {
    const unsigned char c = p[i];
    const std::size_t len = TextSequence(p + i, n - i);
    if (len == 0 || len > n - i) break;
    blank = blank || c == ' ' || c == '\n';
    const unsigned bit = 1u << (c & 31);
    if (!(seen[c >> 5] & bit)) seen[c >> 5] |= bit, ++distinct;
    i += len;
  }
  if (i < kMinText || (i < kTextProbe && i == n) || !blank || distinct <= 3) return false;
  if (nBefore >= kTextProbe) {
    for (std::size_t k = nBefore - kTextProbe; k < nBefore; ++k)
      if (!TextByte(before[k])) return true;
    return false;
  }
  return true;
}

}  // namespace carve::walk
