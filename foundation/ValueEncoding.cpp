/*
 * Packs values into texts and reads them back. Prefs_MakeLine writes each length with Str_MakeLong
 * and Prefs_ReadLines reads it with Str_ReturnLong, so a change to the record layout must be made
 * on both sides.
 */
#include "foundation/ValueEncoding.h"

#include "foundation/LoopYield.h"
#include "foundation/TextFormatting.h"

namespace gBrambletideGlobals1 {

// Key "ab" with value "c" takes 4 + 2 + 4 + 1 = 11 bytes. The lengths count bytes, so the fields
// may hold any byte.
Text Prefs_MakeLine(const Text& key, const Text& value) {
  Text out = Str_MakeLong(static_cast<std::int32_t>(key.size()));
  out += key;
  out += Str_MakeLong(static_cast<std::int32_t>(value.size()));
  out += value;
  return out;
}

Text Str_MakeLong(std::int32_t n) {
  // Shifting the unsigned form keeps negative numbers well defined: 258 gives 00 01 02 after a
  // leading 00, and -1 gives four FF bytes.
  const auto u = static_cast<std::uint32_t>(n);
  Text out(4, '\0');
  out[0] = static_cast<char>(u >> 24);
  out[1] = static_cast<char>((u >> 16) & 0xFF);
  out[2] = static_cast<char>((u >> 8) & 0xFF);
  out[3] = static_cast<char>(u & 0xFF);
  return out;
}

std::int32_t Str_ReturnLong(const Text& t) {
  if (t.size() < 4) return 0;
  std::uint32_t u = 0;
  // The unsigned cast matters: a sign-extended byte of 80 hex or more would overwrite the higher
  // bytes through the OR.
  for (int i = 0; i < 4; ++i) u = (u << 8) | static_cast<unsigned char>(t[static_cast<size_t>(i)]);
  return static_cast<std::int32_t>(u);
}

Text Str_MakeBoolean(bool b) {
  return b ? "true" : "false";
}

bool Str_ReturnBoolean(const Text& t) {
  return fw::Equals(t, "true");
}

// A double holds whole numbers exactly only up to 2^53, whatever the 32 digits suggest.
Text Str_MakeLongLong(double x) {
  return Str_Num(x, Text(32, '0'));
}

double Str_ReturnLongLong(const Text& t) {
  return fw::Val(t);
}

Text Str_Pad(const Text& t, std::int32_t width, std::int32_t code) {
  if (width <= 0) return {};
  const auto w = static_cast<size_t>(width);
  if (w < t.size()) return t.substr(0, w);
  Text pad = fw::Chr(static_cast<std::uint32_t>(code));
  // An empty pad would never grow in the doubling loop below, so the text is returned unpadded.
  if (pad.empty()) return t;
  while (pad.size() < w) pad += pad;
  return (t + pad).substr(0, w);
}

std::vector<KeyValue> Prefs_ReadLines(const Text& data, size_t start) {
  std::vector<KeyValue> out;
  size_t pos = start;
  // Reads one length-prefixed field at pos; false ends the walk.
  auto field = [&](Text& into) {
    // The size comparison comes first because `start` may lie past the end, where the unsigned
    // subtraction would wrap.
    if (data.size() < pos || data.size() - pos < 4) return false;
    const std::int32_t n = Str_ReturnLong(data.substr(pos, 4));
    if (n < 0 || static_cast<size_t>(n) > data.size() - pos - 4) return false;
    into = data.substr(pos + 4, static_cast<size_t>(n));
    pos += 4 + static_cast<size_t>(n);
    return true;
  };
  while (pos < data.size() && data.size() - pos >= 2) {
    KeyValue pair;
    // A good key with a broken value drops the whole pair; earlier records are kept.
    if (!field(pair.first) || !field(pair.second)) break;
    out.push_back(std::move(pair));
    Global_LoopYield();
  }
  return out;
}

fw::TextEncoding Local_SystemEncoding() {
  return fw::TextEncoding::UTF8;
}

fw::TextEncoding Local_GetUnicodeStringEncoding(const Text& t) {
  if (fw::EncodingOf(t) == fw::TextEncoding::UTF8) return fw::TextEncoding::UTF8;
  return Local_SystemEncoding();
}

}  // namespace gBrambletideGlobals1
