#pragma once
// What the preview shows of one file: the kind of its content and the bytes
// to show, read with bounds so that a damaged or huge file costs little.

#include <cstdint>
#include <string>

namespace glimpsery {

enum class ContentKind { Missing, Image, Text, Binary };

struct PreviewContent {
  ContentKind kind = ContentKind::Missing;
  std::string path;
  std::int64_t size = 0;    // the whole file
  std::string bytes;        // the first bytes read (bounded by kind)
  std::string description;  // the kind in words ("PNG image", "data")
  bool truncated = false;   // bytes holds less than the file
};

// Reads at most this much of a file for an image, and for text or hex.
inline constexpr std::size_t kMaxImageBytes = 64u << 20;
inline constexpr std::size_t kMaxTextBytes = 1u << 20;
inline constexpr std::size_t kMaxHexBytes = 64u << 10;

// Opens a regular file (never through a link) and classifies it.
PreviewContent LoadPreview(const std::string& path);

// The kind of `head` (a file's first bytes) by its signature; "" if none.
std::string DescribeSignature(const std::string& head);
// Whether the bytes read as text: valid UTF-8 without NULs and with few
// control bytes besides tab, line feed, carriage return and form feed.
bool LooksLikeText(const std::string& bytes);
// A classic hex view: offset, 16 bytes in hex, their printable ASCII.
std::string HexView(const std::string& bytes);

}  // namespace glimpsery
