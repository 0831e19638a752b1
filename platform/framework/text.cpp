/*
 * Works on texts as plain byte strings, with no state kept between calls. Searches, splits and
 * replacements go through FindFolded, which gives offsets from 0 or npos; InStr turns these into
 * positions from 1, with 0 for no match. Comparisons use the same Fold, so ASCII letters match in
 * either case while other bytes must be equal. Asc and IsValidUTF8 rest on DecodeUTF8, Hex and Oct
 * on InBase.
 */
#include "framework/text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>

namespace fw {
namespace {

char Fold(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Byte offset of the first case-insensitive match at or after `from`, or npos.
size_t FindFolded(std::string_view text, std::string_view find, size_t from) {
  // The size test also keeps the unsigned subtraction below from wrapping when the search text is
  // the longer one.
  if (find.empty() || find.size() > text.size()) return std::string_view::npos;
  const size_t last = text.size() - find.size();
  // A start past the last possible match skips the loop and gives npos, so callers may pass an
  // offset equal to the text's length.
  for (size_t i = from; i <= last; ++i) {
    size_t j = 0;
    while (j < find.size() && Fold(text[i + j]) == Fold(find[j])) ++j;
    if (j == find.size()) return i;
  }
  return std::string_view::npos;
}

bool IsTrimmed(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Length of the UTF-8 sequence at `p` and its code point; 0 when invalid.
int DecodeUTF8(std::string_view s, size_t p, std::uint32_t& code) {
  // The caller must pass an offset inside the text. The lead byte gives the length, its low bits
  // start the code point, and each further byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 =
  // 0xE9.
  const auto b0 = static_cast<unsigned char>(s[p]);
  if (b0 < 0x80) {
    code = b0;
    return 1;
  }
  int n;
  std::uint32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2, code = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, code = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, code = b0 & 0x07, min = 0x10000;
  } else {
    // A continuation byte (10xxxxxx) cannot start a sequence, nor can F8 and above.
    return 0;
  }
  if (p + n > s.size()) return 0;
  for (int i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[p + i]);
    if ((b & 0xC0) != 0x80) return 0;
    code = (code << 6) | (b & 0x3F);
  }
  // Rejects a code point written in more bytes than it needs (C0 80 would decode to 0, below the
  // minimum 0x80), values past the Unicode range and the surrogates.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

Text InBase(std::int64_t n, int base) {
  // Negative values down to INT32_MIN are cut to 32 bits; lower ones keep all 64, so they give 16
  // hexadecimal digits.
  std::uint64_t u =
      n < 0 && n >= INT32_MIN ? static_cast<std::uint32_t>(n) : static_cast<std::uint64_t>(n);
  if (u == 0) return "0";
  Text out;
  while (u) {
    // The lowest digit comes first, so each one goes in at the front: 26 in base 16 gives "A",
    // then "1A".
    out.insert(out.begin(), "0123456789ABCDEF"[u % base]);
    u /= base;
  }
  return out;
}

}  // namespace

bool Equals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

// Folding goes to lower case, so "_" (95) sorts before "A", which counts as "a" (97). Bytes
// compare unsigned, which puts those above 127 after all ASCII. If one text is the start of the
// other, the shorter comes first: "ab" against "ABC" gives -1.
int StrComp(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(Fold(a[i]));
    const auto y = static_cast<unsigned char>(Fold(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool Contains(std::string_view text, std::string_view find) {
  return FindFolded(text, find, 0) != std::string_view::npos;
}

int InStr(int start, std::string_view text, std::string_view find) {
  if (start < 1) start = 1;
  // With start at least 1 the cast cannot wrap. An empty text ends here for every start.
  if (static_cast<size_t>(start) > text.size()) return 0;
  const size_t at = FindFolded(text, find, static_cast<size_t>(start - 1));
  return at == std::string_view::npos ? 0 : static_cast<int>(at + 1);
}

int InStr(std::string_view text, std::string_view find) {
  return InStr(1, text, find);
}

bool BeginsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && Equals(text.substr(0, prefix.size()), prefix);
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && Equals(text.substr(text.size() - suffix.size()), suffix);
}

// Must agree with CountFields and NthField on what a field is: a separator at the end leaves one
// last empty field, so "a,b," on "," gives "a", "b" and "". An empty text gives no fields at all.
std::vector<Text> Split(std::string_view text, std::string_view sep) {
  std::vector<Text> out;
  if (text.empty()) return out;
  if (sep.empty()) {
    out.emplace_back(text);
    return out;
  }
  size_t from = 0;
  for (;;) {
    const size_t at = FindFolded(text, sep, from);
    if (at == std::string_view::npos) break;
    out.emplace_back(text.substr(from, at - from));
    from = at + sep.size();
  }
  // After a separator at the very end, from equals the text's length, which substr accepts and
  // answers with an empty field.
  out.emplace_back(text.substr(from));
  return out;
}

int CountFields(std::string_view text, std::string_view sep) {
  if (text.empty()) return 0;
  if (sep.empty()) return 1;
  int n = 1;
  size_t from = 0;
  for (;;) {
    const size_t at = FindFolded(text, sep, from);
    if (at == std::string_view::npos) return n;
    ++n;
    from = at + sep.size();
  }
}

Text NthField(std::string_view text, std::string_view sep, int n) {
  if (n < 1 || text.empty()) return {};
  if (sep.empty()) return n == 1 ? Text(text) : Text();
  size_t from = 0;
  for (int i = 1;; ++i) {
    const size_t at = FindFolded(text, sep, from);
    // Field n runs from the end of separator n - 1 to the next separator, or to the end of the
    // text for the last field. In "a,b" field 2 starts at offset 2 and no separator follows, so it
    // is "b".
    if (i == n)
      return Text(text.substr(from, at == std::string_view::npos ? text.npos : at - from));
    if (at == std::string_view::npos) return {};
    from = at + sep.size();
  }
}

Text Join(const std::vector<Text>& parts, std::string_view sep) {
  Text out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

Text ReplaceAll(std::string_view text, std::string_view find, std::string_view with) {
  if (find.empty()) return Text(text);
  Text out;
  size_t from = 0;
  for (;;) {
    const size_t at = FindFolded(text, find, from);
    if (at == std::string_view::npos) break;
    out += text.substr(from, at - from);
    out += with;
    // Searching goes on behind the match in the source text, so matches never overlap: replacing
    // "aa" by "a" in "aaa" gives "aa", not "a".
    from = at + find.size();
  }
  out += text.substr(from);
  return out;
}

Text Replace(std::string_view text, std::string_view find, std::string_view with) {
  const size_t at = FindFolded(text, find, 0);
  if (at == std::string_view::npos) return Text(text);
  Text out(text.substr(0, at));
  out += with;
  out += text.substr(at + find.size());
  return out;
}

int Len(std::string_view text) {
  return static_cast<int>(text.size());
}

Text Left(std::string_view text, int count) {
  if (count <= 0) return {};
  return Text(text.substr(0, static_cast<size_t>(count)));
}

Text Right(std::string_view text, int count) {
  if (count <= 0) return {};
  // Clamped first, as the size minus a larger count would wrap.
  const size_t n = std::min(text.size(), static_cast<size_t>(count));
  return Text(text.substr(text.size() - n));
}

Text Mid(std::string_view text, int start) {
  return Mid(text, start, -1);
}

Text Mid(std::string_view text, int start, int count) {
  if (start < 1) start = 1;
  // Position 1 is offset 0. The test below is needed because substr throws when the offset lies
  // beyond the end.
  const size_t from = static_cast<size_t>(start - 1);
  if (from >= text.size() || count == 0) return {};
  return Text(text.substr(from, count < 0 ? text.npos : static_cast<size_t>(count)));
}

Text LTrim(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsTrimmed(text[i])) ++i;
  return Text(text.substr(i));
}

Text RTrim(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && IsTrimmed(text[n - 1])) --n;
  return Text(text.substr(0, n));
}

Text Trim(std::string_view text) {
  // RTrim's temporary result lives until the whole expression ends, and LTrim returns a copy of
  // its own.
  return LTrim(RTrim(text));
}

Text Lowercase(std::string_view text) {
  Text out(text);
  for (char& c : out) c = Fold(c);
  return out;
}

Text Uppercase(std::string_view text) {
  Text out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The scan picks out the number before from_chars sees it, so an exponent is not read: "1.5e3"
// gives 1.5. A second point ends the number too.
double Val(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  const size_t begin = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false, point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // A lone sign or point is no number.
  if (!digits) return 0;
  std::string number(text.substr(begin, i - begin));
  // from_chars accepts a leading minus but no plus.
  if (number[0] == '+') number.erase(0, 1);
  double value = 0;
  std::from_chars(number.data(), number.data() + number.size(), value);
  return value;
}

namespace {

// Digits from `at`, added while the value is below `bound`.
long long LeadingDigits(std::string_view text, size_t at, long long bound) {
  // The bound is tested before a digit is added, so the result can have one digit more than the
  // largest value below the bound. With a bound of 10^8, "1234567890" gives 123456789, and the
  // last digit is passed over.
  long long v = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
    if (v < bound) v = v * 10 + (text[at] - '0');
  return v;
}

}  // namespace

long LeadingProcessNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return static_cast<long>(LeadingDigits(text, i, 100'000'000));
}

long long LeadingFieldNumber(std::string_view field) {
  // The sign is skipped here and applied to the result, as LeadingDigits reads digits only; a sign
  // with no digit behind it gives 0.
  const bool sign = !field.empty() && (field[0] == '-' || field[0] == '+');
  const long long v = LeadingDigits(field, sign ? 1 : 0, 1'000'000'000'000LL);
  return sign && field[0] == '-' ? -v : v;
}

Text Str(std::int64_t n) {
  return std::to_string(n);
}

// The lead byte tells the length and carries the top bits; each byte after it carries six. 0xE9
// becomes C3 A9. A code above 0x10FFFF gives an empty text.
Text Chr(std::uint32_t code) {
  Text out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code <= 0x10FFFF) {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

Text ChrB(std::uint8_t byte) {
  return Text(1, static_cast<char>(byte));
}

std::uint32_t Asc(std::string_view text) {
  if (text.empty()) return 0;
  std::uint32_t code = 0;
  if (DecodeUTF8(text, 0, code) == 0) return static_cast<unsigned char>(text[0]);
  return code;
}

std::uint8_t AscB(std::string_view text) {
  return text.empty() ? 0 : static_cast<std::uint8_t>(text[0]);
}

Text Hex(std::int64_t n) {
  return InBase(n, 16);
}
Text Oct(std::int64_t n) {
  return InBase(n, 8);
}

bool IsValidUTF8(std::string_view text) {
  // Steps by whole sequences, so a stray byte anywhere ends the check. An empty text is valid, and
  // EncodingOf therefore calls it UTF-8.
  std::uint32_t code;
  for (size_t i = 0; i < text.size();) {
    const int n = DecodeUTF8(text, i, code);
    if (n == 0) return false;
    i += static_cast<size_t>(n);
  }
  return true;
}

TextEncoding EncodingOf(std::string_view text) {
  return IsValidUTF8(text) ? TextEncoding::UTF8 : TextEncoding::None;
}

}  // namespace fw
