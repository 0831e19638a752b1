#pragma once
// Small metadata readers for naming recovered files by their content. Every
// reader works on bytes already read (bounded) and checks each offset, so a
// damaged file gives no name rather than a crash.

#include <cstdint>
#include <optional>
#include <string>

namespace titlemender {

// What the readers see of one file: its first and last bytes, and the whole
// file when it is small enough to be an archive worth opening.
struct FileView {
  std::string head;  // up to kHeadBytes from the start
  std::string tail;  // up to kTailBytes from the end (may overlap head)
  std::optional<std::string> whole;
  std::int64_t size = 0;
};

inline constexpr std::size_t kHeadBytes = 4u << 20;
inline constexpr std::size_t kTailBytes = 1u << 20;
inline constexpr std::size_t kWholeBytes = 32u << 20;
// Largest member of an archive that is inflated.
inline constexpr std::size_t kMaxMember = 1u << 20;

struct Exif {
  std::string make, model, dateTime;  // dateTime "YYYY:MM:DD HH:MM:SS"
};
std::optional<Exif> ReadExif(const std::string& bytes);  // JPEG or TIFF

struct Tags {
  std::string artist, title;
};
std::optional<Tags> ReadId3(const FileView& file);        // ID3v2, else ID3v1
std::optional<Tags> ReadVorbis(const std::string& head);  // FLAC, Ogg Vorbis/Opus
std::optional<std::string> ReadPdfTitle(const FileView& file);
std::optional<std::string> ReadOfficeTitle(const std::string& zip);  // OOXML, ODF

// One member of a ZIP archive, inflated (at most kMaxMember bytes).
std::optional<std::string> ZipMember(const std::string& zip, const std::string& name);
// The text of the first element `tag` (e.g. "dc:title") in XML, unescaped.
std::optional<std::string> XmlElementText(const std::string& xml, const std::string& tag);

// The base name (no extension) the content suggests, cleaned for a file
// name; "" when the content names nothing.
std::string ProposeBaseName(const FileView& file);
// A text made safe as a file name: no "/", no control bytes, no leading
// dots, blanks collapsed, at most `limit` bytes (cut on a UTF-8 boundary).
std::string CleanName(const std::string& text, std::size_t limit = 120);

}  // namespace titlemender
