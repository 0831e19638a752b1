#pragma once
// What the scanner accepts of the custom-formats file, shared with the
// application that writes it: the size limits and the name a custom format's
// finds carry.

#include <cstddef>
#include <string>
#include <string_view>

namespace carvetell {

// The file (enciphered, and its plain text) and the number of entries.
inline constexpr std::size_t kMaxCustomFile = 4u << 20;
inline constexpr std::size_t kMaxCustomEntries = 1000;

// A custom format's name as its finds report it (field 6): every byte
// outside 32..127 and every ',' becomes '.'.
std::string CustomFormatName(std::string_view name);

}  // namespace carvetell
