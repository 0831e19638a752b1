#include "built_samples.h"

#include <cstdint>

namespace carve::test {
namespace {

void Be16(std::string& s, unsigned v) {
  s += static_cast<char>(v >> 8);
  s += static_cast<char>(v);
}
void Le16(std::string& s, unsigned v) {
  s += static_cast<char>(v);
  s += static_cast<char>(v >> 8);
}
void Le32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
}

std::string Segment(unsigned marker, const std::string& body) {
  std::string s = "\xFF";
  s += static_cast<char>(marker);
  Be16(s, static_cast<unsigned>(body.size() + 2));
  return s + body;
}

// A baseline-shaped JPEG: tables, one scan whose data holds stuffed bytes and
// restart markers (the walker does not decode it).
std::string TinyJpeg(int scanBytes) {
  std::string j = "\xFF\xD8";
  j += Segment(0xDB, std::string(65, '\x01'));
  j += Segment(0xC0, std::string("\x08\x00\x10\x00\x10\x01\x01\x11\x00", 9));
  j += Segment(0xC4, std::string(29, '\x00'));
  j += Segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));
  for (int i = 0; i < scanBytes; ++i) {
    j += static_cast<char>(0x20 + i % 0x50);
    if (i % 37 == 5) j += std::string("\xFF\x00", 2);
    if (i % 101 == 7) j += "\xFF\xD3";
  }
  return j + "\xFF\xD9";
}

}  // namespace

std::string BuildJpegWithThumbnail() {
  const std::string thumb = TinyJpeg(120);
  // Exif: TIFF header, IFD0 with no entries pointing on to IFD1, which gives
  // the thumbnail's offset and length.
  std::string tiff = "II*";
  tiff += '\0';
  Le32(tiff, 8);
  Le16(tiff, 0);   // IFD0: no entries
  Le32(tiff, 14);  // next IFD
  Le16(tiff, 2);   // IFD1
  const std::uint32_t thumbAt = 14 + 2 + 2 * 12 + 4;
  Le16(tiff, 0x0201), Le16(tiff, 4), Le32(tiff, 1), Le32(tiff, thumbAt);
  Le16(tiff, 0x0202), Le16(tiff, 4), Le32(tiff, 1),
      Le32(tiff, static_cast<std::uint32_t>(thumb.size()));
  Le32(tiff, 0);
  tiff += thumb;
  std::string app1 = std::string("Exif\0\0", 6) + tiff;
  std::string j = "\xFF\xD8";
  j += Segment(0xE1, app1);
  const std::string rest = TinyJpeg(3000);
  return j + rest.substr(2);
}

}  // namespace carve::test
