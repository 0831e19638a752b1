#pragma once
// Value encoding of the helper module: the length-prefixed key/value record
// (PrefsLine), its four-byte big-endian length field, Boolean and large-count
// texts, padding and the text-encoding queries.

#include <cstdint>
#include <utility>
#include <vector>

#include "framework/text.h"

namespace gBrambletideGlobals1 {

using fw::Text;

// One record: length of key, key, length of value, value.
Text Prefs_MakeLine(const Text& key, const Text& value);
// The four bytes of n, most significant first.
Text Str_MakeLong(std::int32_t n);
// Bytes 1 to 4 of t as a big-endian Int32 (wrapping: FF FF FF FF is -1).
// A text shorter than four bytes gives 0.
std::int32_t Str_ReturnLong(const Text& t);

Text Str_MakeBoolean(bool b);
// True for "true" in any letter case, false for everything else.
bool Str_ReturnBoolean(const Text& t);

// Whole number, zero-padded to 32 digits.
Text Str_MakeLongLong(double x);
// The decimal number t spells (leading zeros allowed); 0 when none.
double Str_ReturnLongLong(const Text& t);

// t cut or right-padded to exactly `width` bytes with the character `code`.
Text Str_Pad(const Text& t, std::int32_t width, std::int32_t code);

using KeyValue = std::pair<Text, Text>;
// Walks the records of `data` from byte offset `start`. Each length is
// bounded by the bytes left: a length field cut short, a negative length or
// one reaching past the end ends the walk (the incomplete record is not
// returned). The walk also ends when fewer than two bytes remain.
std::vector<KeyValue> Prefs_ReadLines(const Text& data, size_t start = 0);

// The system's text encoding (UTF-8 here).
fw::TextEncoding Local_SystemEncoding();
// The encoding t carries: UTF-8 when its bytes are UTF-8; else no Japanese
// encoding is guessed and the system encoding is returned.
fw::TextEncoding Local_GetUnicodeStringEncoding(const Text& t);

}  // namespace gBrambletideGlobals1
