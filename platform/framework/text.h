#pragma once
// Text helpers. A text is a byte string, UTF-8 on this platform; every length
// and position counts bytes. Comparisons, searches, splits and replace-alls
// ignore case (ASCII letters only).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

using Text = std::string;

// Encodings a text can be declared in. The bytes never carry a tag here, so
// declaring an encoding changes nothing; conversion is in macroman.h.
enum class TextEncoding { None, UTF8, ASCII, MacRoman };

// Case-insensitive comparison and search.
bool Equals(std::string_view a, std::string_view b);
// -1, 0 or 1, comparing bytes after ASCII case folding.
int StrComp(std::string_view a, std::string_view b);
bool Contains(std::string_view text, std::string_view find);
// 1-based position of the first `find` at or after byte `start`; 0 when
// absent or when `find` is empty. A start below 1 counts as 1.
int InStr(int start, std::string_view text, std::string_view find);
int InStr(std::string_view text, std::string_view find);
bool BeginsWith(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);

// Orders texts without regard to case (for maps and sorting).
struct CaseLess {
  bool operator()(std::string_view a, std::string_view b) const { return StrComp(a, b) < 0; }
};

// Fields split on `sep`, empty fields kept. CountFields of "" is 0; an empty
// separator makes the whole text one field.
int CountFields(std::string_view text, std::string_view sep);
// Field n (1-based); "" when n is out of range.
Text NthField(std::string_view text, std::string_view sep, int n);
std::vector<Text> Split(std::string_view text, std::string_view sep);
Text Join(const std::vector<Text>& parts, std::string_view sep);

// Every occurrence of `find` replaced, left to right, without re-scanning
// replaced text; an empty `find` changes nothing.
Text ReplaceAll(std::string_view text, std::string_view find, std::string_view with);
// The first occurrence only.
Text Replace(std::string_view text, std::string_view find, std::string_view with);

// Byte slices; out-of-range counts are clamped.
int Len(std::string_view text);
Text Left(std::string_view text, int count);
Text Right(std::string_view text, int count);
// From 1-based byte `start` to the end, or `count` bytes (a negative count
// means to the end).
Text Mid(std::string_view text, int start);
Text Mid(std::string_view text, int start, int count);

// Removes blanks, tabs and line ends (CR, LF, VT, FF) from both ends / one end.
Text Trim(std::string_view text);
Text LTrim(std::string_view text);
Text RTrim(std::string_view text);

Text Lowercase(std::string_view text);
Text Uppercase(std::string_view text);

// Skips leading blanks and tabs, then reads the longest leading decimal
// number (optional sign, digits, at most one "."); 0 when there is none.
double Val(std::string_view text);
// The whole decimal number at the start of a text; 0 when no digit is there.
// Digits stop counting once the value reaches a bound, so nothing overflows.
// A process number as `ps` prints it first on a line: blanks and tabs
// skipped, no sign, nine digits at the most.
long LeadingProcessNumber(std::string_view text);
// A number field of a tool's line: an optional sign as its first byte (no
// blanks); digits past 10^12 are not added.
long long LeadingFieldNumber(std::string_view field);
// Plain decimal text of a whole number, no grouping.
Text Str(std::int64_t n);

// The character of a code point, UTF-8 encoded (one byte below 128).
Text Chr(std::uint32_t code);
// A text of exactly one byte.
Text ChrB(std::uint8_t byte);
// Code point of the first character; a byte that starts no valid UTF-8
// sequence gives its own value; "" gives 0.
std::uint32_t Asc(std::string_view text);
// Value of the first byte, 0 for "".
std::uint8_t AscB(std::string_view text);

// Upper-case hexadecimal and octal. A negative value that fits 32 bits is
// written as its 32-bit two's complement (Hex(-1) is "FFFFFFFF").
Text Hex(std::int64_t n);
Text Oct(std::int64_t n);

// Int32 arithmetic that wraps instead of overflowing.
constexpr std::int32_t WrapInt32(std::int64_t n) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(n)));
}
constexpr std::int32_t AddInt32(std::int32_t a, std::int32_t b) {
  return WrapInt32(static_cast<std::int64_t>(a) + b);
}
constexpr std::int32_t SubInt32(std::int32_t a, std::int32_t b) {
  return WrapInt32(static_cast<std::int64_t>(a) - b);
}
constexpr std::int32_t MulInt32(std::int32_t a, std::int32_t b) {
  return WrapInt32(static_cast<std::int64_t>(static_cast<std::uint32_t>(a)) *
                   static_cast<std::uint32_t>(b));
}

// Declares a text UTF-8 / ASCII without converting its bytes.
inline Text MakeUTF(Text text) {
  return text;
}
inline Text DefineASCII(Text text) {
  return text;
}
inline Text DefineEncoding(Text text, TextEncoding) {
  return text;
}
// The encoding a text carries: UTF-8 when its bytes are valid UTF-8, else None.
TextEncoding EncodingOf(std::string_view text);
bool IsValidUTF8(std::string_view text);

}  // namespace fw
