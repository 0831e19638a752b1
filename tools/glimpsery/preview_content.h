#pragma once
// What the preview shows of one file: the kind of its content and the bytes
// to show, read with bounds so that a damaged or huge file costs little.
// The kind comes from the content (the shared MIME database's magic rules),
// and from the found type in the file's extension when the content says
// nothing.

#include <cstdint>
#include <string>

namespace glimpsery {

// The numbers appear in the helper's trace; new kinds go at the end.
enum class ContentKind { Missing, Image, Text, Binary, Pdf, Audio, Video };

struct PreviewContent {
  ContentKind kind = ContentKind::Missing;
  std::string path;
  std::int64_t size = 0;    // the whole file
  std::string bytes;        // the first bytes read (bounded by kind)
  std::string description;  // the kind in words ("PNG image", "data")
  bool truncated = false;   // bytes holds less than the file
};

// Reads at most this much of a file for text, and for the hex view (also
// the fallback of a picture, document or recording that does not decode).
inline constexpr std::size_t kMaxTextBytes = 1u << 20;
inline constexpr std::size_t kMaxHexBytes = 64u << 10;

// Opens a regular file (never through a link) and classifies it.
PreviewContent LoadPreview(const std::string& path);

// Whether the bytes read as text: valid UTF-8 without NULs and with few
// control bytes besides tab, line feed, carriage return and form feed.
bool LooksLikeText(const std::string& bytes);
// A classic hex view: offset, 16 bytes in hex, their printable ASCII.
std::string HexView(const std::string& bytes);

}  // namespace glimpsery
