#pragma once
// The lines the application answers the scanner's prompts with.
//
// Option line: flags "-" + one character, in any order, each at most once,
// separated by runs of blanks. Numbers are decimal digits; an empty number
// reads as 0 ("-b" then defaults to 512; a "-b" value given must be a
// multiple of 512 up to kMaxBlockSize). Path and type values (-a -c -h -p)
// may hold blanks and commas: a value runs to the first "//" that is followed
// by a blank or the end of the line (a folder path thus ends "///"). A value
// cannot hold "//" followed by a blank, nor begin with a blank.
//
// Source line: "-d " + source + "//" or "-i " + folder + "//".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace carvetell {

inline constexpr std::uint64_t kMaxBlockSize = 1u << 20;

struct OptionLine {
  // Flags without a value.
  bool scan = false;    // -v: report found files, write nothing
  bool direct = false;  // -1: write every found file into -p
  bool list = false;    // -z: list the built-in formats
  bool w = false, s = false, u = false;

  // Numbers; absent and empty both read as 0.
  std::uint64_t offset = 0;      // -o
  std::uint64_t length = 0;      // -l
  std::uint64_t blockSize = 0;   // -b as sent; see EffectiveBlockSize()
  std::uint64_t fileNumber = 0;  // -f

  // Texts, as sent.
  std::string deviceSize;  // -t
  std::string filter;      // -x: "0"/"1" per category, sixth "1" = embedded
  std::string medium;      // -e

  // Paths and type, without their "//".
  std::optional<std::string> kinds;   // -a
  std::optional<std::string> custom;  // -c
  std::optional<std::string> type;    // -h
  std::optional<std::string> output;  // -p

  std::string flags;  // every flag character seen, in order

  bool Has(char flag) const { return flags.find(flag) != std::string::npos; }
  // 512 when "-b" is absent or empty.
  std::uint64_t EffectiveBlockSize() const { return blockSize ? blockSize : 512; }
  // Category position 1..5 enabled by "-x" (absent or empty: all).
  bool CategoryEnabled(int position) const;
  bool Embedded() const { return filter.size() >= 6 && filter[5] == '1'; }
};

// False with *error set (a short reason) when the line is malformed.
bool ParseOptionLine(std::string_view line, OptionLine* out, std::string* error);

struct SourceLine {
  bool folder = false;  // "-i"
  std::string path;     // exactly as sent, without the "//"
};

// Refuses empty paths and paths holding control bytes (they would be
// reported back altered).
bool ParseSourceLine(std::string_view line, SourceLine* out, std::string* error);

}  // namespace carvetell
