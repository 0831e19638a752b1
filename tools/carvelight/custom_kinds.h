#pragma once
// The user's custom formats ("-c"): an enciphered file of entries
// "filetype:" CR "name:" <name> CR <body lines> CR. See custom_formats.md for
// the meaning of the body lines.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "carvelight/kinds/kind.h"
#include "carvetell/custom_formats.h"

namespace carve {

struct CustomIdentifier {
  std::int64_t at = 0;     // idfrom (start) or idto (end; -1: searched for)
  std::int64_t extra = 0;  // end identifiers: bytes that follow it
  std::string bytes;
};

struct CustomPattern {
  std::vector<CustomIdentifier> starts;
  std::vector<CustomIdentifier> ends;
};

// Kinds made from custom entries; their walker reads the pattern kept here, so
// the set must outlive every scan that uses its kinds.
class CustomKindSet {
 public:
  CustomKindSet() = default;
  ~CustomKindSet();
  CustomKindSet(const CustomKindSet&) = delete;
  CustomKindSet& operator=(const CustomKindSet&) = delete;

  const std::vector<std::unique_ptr<Kind>>& kinds() const { return kinds_; }
  void Add(Kind kind, CustomPattern pattern);

 private:
  std::vector<std::unique_ptr<Kind>> kinds_;
  std::vector<std::unique_ptr<CustomPattern>> patterns_;
};

// Limits on what is accepted.
using carvetell::kMaxCustomEntries;
using carvetell::kMaxCustomFile;

// Parses deciphered text. False (with *error) when it is damaged; then `out`
// holds nothing.
bool ParseCustomKinds(std::string_view plain, CustomKindSet* out, std::string* error);

// Reads, deciphers and parses a custom-formats file.
bool LoadCustomKinds(const std::string& path, std::string_view key, CustomKindSet* out,
                     std::string* error);

// The walker of every custom kind.
Found CustomWalker(Reader& src, std::uint64_t pos, const Kind& kind);

}  // namespace carve
