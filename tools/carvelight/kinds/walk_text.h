#pragma once
// Plain text (UTF-8, ASCII included): where a text file may start, for the
// engine, which tries the text kinds (no signature) only there.

#include <cstddef>
#include <cstdint>

namespace carve::walk {

// Bytes of a text file: printable ASCII, tab, line ends, form feed, and
// bytes of UTF-8 sequences (checked whole by the walker).
inline bool TextByte(unsigned char c) {
  return (c >= 0x20 && c != 0x7F && c != 0xC0 && c != 0xC1 && c < 0xF5) || c == '\t' || c == '\n' ||
         c == '\r' || c == '\f';
}

// Bytes checked at a candidate text start, and before it.
inline constexpr std::size_t kTextProbe = 64;
// The shortest text file found.
inline constexpr std::size_t kMinText = 24;

// True when a text file may start at p (n bytes there): the kTextProbe
// bytes before it (`before`, nBefore of them: fewer at the start of the
// range) are not all text, and it starts with at least kMinText bytes of
// text (up to kTextProbe, or to the first byte that is not text) holding a
// blank or a line end and more than three different bytes.
inline bool TextStart(const unsigned char* p, std::size_t n, const unsigned char* before,
                      std::size_t nBefore) {
  if (nBefore >= kTextProbe) {
    bool all = true;
    for (std::size_t i = nBefore - kTextProbe; i < nBefore && all; ++i) all = TextByte(before[i]);
    if (all) return false;
  }
  bool blank = false;
  unsigned seen[8] = {}, distinct = 0;
  std::size_t i = 0;
  for (; i < kTextProbe && i < n; ++i) {
    const unsigned char c = p[i];
    if (!TextByte(c)) break;
    blank = blank || c == ' ' || c == '\n';
    const unsigned bit = 1u << (c & 31);
    if (!(seen[c >> 5] & bit)) seen[c >> 5] |= bit, ++distinct;
  }
  return i >= kMinText && (i == kTextProbe || i < n) && blank && distinct > 3;
}

}  // namespace carve::walk
