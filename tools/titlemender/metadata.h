#pragma once
// Names for recovered files from their content, read by libraries made for
// each format: audio tags through TagLib, picture metadata through Exiv2,
// PDF titles through Poppler; OOXML and ODF titles from the document's zip
// member through Qt's XML reader. Every reader works on a descriptor that is
// already open (never on a path that could be a link) and gives nothing
// rather than failing when the file is damaged.

#include <cstdint>
#include <optional>
#include <string>

namespace titlemender {

// The whole file is read only for zip documents up to this size, and the
// largest member of an archive that is inflated.
inline constexpr std::size_t kWholeBytes = 32u << 20;
inline constexpr std::size_t kMaxMember = 1u << 20;

struct Exif {
  std::string make, model, dateTime;  // dateTime "YYYY:MM:DD HH:MM:SS"
};
// EXIF (else XMP) of any picture Exiv2 reads: JPEG, TIFF, PNG, WebP, HEIF, raw.
std::optional<Exif> ReadExif(int fd);

struct Tags {
  std::string artist, title;
  unsigned track = 0;
};
// Tags of any audio file TagLib reads, found by the extension of `name`
// and else by content.
std::optional<Tags> ReadTags(int fd, const std::string& name);
std::optional<std::string> ReadPdfTitle(int fd);
std::optional<std::string> ReadOfficeTitle(const std::string& zip);  // OOXML, ODF

// One member of a ZIP archive, inflated (at most kMaxMember bytes).
std::optional<std::string> ZipMember(const std::string& zip, const std::string& name);
// The text of the first element named `tag` (e.g. "dc:title") in XML.
std::optional<std::string> XmlElementText(const std::string& xml, const std::string& tag);

// The base name (no extension) the content of the open file suggests, cleaned
// for a file name; "" when the content names nothing. `name` is the file's
// present name (its extension is the found type).
std::string ProposeBaseName(int fd, const std::string& name);
// A text made safe as a file name: no "/", no control bytes, no leading
// dots, blanks collapsed, at most `limit` bytes (cut on a UTF-8 boundary).
std::string CleanName(const std::string& text, std::size_t limit = 120);

}  // namespace titlemender
