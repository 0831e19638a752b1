/*
 * Builds the scanner's output lines and takes them apart again. The formatters strip control bytes
 * from free text, while a found file's source and path go out unchanged, preceded by their byte
 * counts. On the reading side, Classify names a line's kind through CheckLine and FieldIs, and
 * ParseFound relies on the byte counts rather than on commas for the last two fields. A change to
 * a field's position must be made in the formatter and its reader together.
 */
#include "carvetell/result_line.h"

#include <algorithm>
#include <cctype>

#include "carvetell/no_case.h"

namespace carvetell {
namespace {

// For text inside a comma-separated field: a ',' kept here would shift each later field by one.
// Bytes from 128 up pass unchanged.
std::string CleanField(std::string_view text) {
  std::string r;
  r.reserve(text.size());
  for (char c : text) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) continue;
    r.push_back(c == ',' ? '.' : c);
  }
  return r;
}

// Keeps commas, so it suits only text that runs to the end of its line.
std::string CleanText(std::string_view text) {
  std::string r;
  for (char c : text) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b >= 32 && b != 127) r.push_back(c);
  }
  return r;
}

std::uint64_t Count(std::string_view text) {
  double v = NumericValue(text);
  if (!(v > 0)) return 0;
  // The limit lies just below 2^64, so the cast is only reached with a value that fits.
  if (v >= 1.8e19) return UINT64_MAX;
  return static_cast<std::uint64_t>(v);
}

}  // namespace

// Nine commas come before the source, and ParseFound counts on exactly that number. Source "a,b"
// with path "/o,1" ends the line as ",3,4,a,b,/o,1".
std::string FormatFound(const FoundFile& f) {
  std::string line = "Carvetell," + std::to_string(f.start) + ",filefound," +
                     std::to_string(f.length) + "," + CleanField(f.ext) + "," + CleanField(f.type) +
                     "," + CleanField(f.field7) + "," + std::to_string(f.source.size()) + "," +
                     std::to_string(f.path.size()) + ",";
  line += f.source;
  if (f.path.empty()) {
    line += ',';
  } else {
    line += ',';
    line += f.path;
  }
  return line;
}

std::string FormatProgress(std::uint64_t bytes, std::uint64_t files) {
  return "Carvetell," + std::to_string(bytes) + ",FilesCreated," + std::to_string(files);
}
// The word stands in field 2 and the count in field 3, unlike the other result lines, whose word
// is in field 3; Classify tests it accordingly.
std::string FormatBadBlock(std::uint64_t count) {
  return "Carvetell,BadBlock," + std::to_string(count);
}
std::string FormatDiskFull() {
  return "Carvetell,0,DiskFull";
}
std::string FormatFinished() {
  return "Carvetell,0,Finished";
}
std::string FormatTypesListStart() {
  return "Carvetell,0,TypesList,Start";
}
std::string FormatTypesListEnd() {
  return "Carvetell,0,TypesList,End";
}
std::string FormatFileType(std::string_view name) {
  return "Carvetell,0,FileType," + CleanField(name);
}
std::string FormatFatal(std::string_view why) {
  return "FATALDISKERROR:" + CleanText(why);
}
std::string FormatFatalAt(std::uint64_t at, std::string_view why) {
  return "FATALDISKERROR:at byte " + std::to_string(at) + ": " + CleanText(why);
}
std::string FormatError(std::string_view why) {
  return "Carvetell,0,Error," + CleanText(why);
}
std::string FormatNotice(std::string_view text) {
  return "Carvetell,0,Notice," + CleanText(text);
}

// The marker may start at the second byte, so one stray byte in front does no harm. The comparison
// minds case.
bool CheckLine(std::string_view line, std::string_view marker) {
  std::size_t at = line.find(marker);
  return at != std::string_view::npos && at <= 1;
}

// The result views the line's own bytes and is valid only as long as they are. A missing field and
// an empty one look the same.
std::string_view Field(std::string_view line, int n) {
  if (n < 1) return {};
  std::size_t start = 0;
  for (int k = 1; k < n; ++k) {
    std::size_t comma = line.find(',', start);
    if (comma == std::string_view::npos) return {};
    start = comma + 1;
  }
  std::size_t end = line.find(',', start);
  return line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// Reads no sign or exponent: "12.5x" gives 12.5, "-5" gives 0 and "1e3" gives 1.
double NumericValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  double v = 0;
  bool any = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    v = v * 10 + (text[i] - '0');
    any = true;
    ++i;
  }
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10) {
      v += (text[i] - '0') * scale;
      any = true;
    }
  }
  return any ? v : 0;
}

bool FieldIs(std::string_view line, int n, std::string_view word) {
  return EqualNoCase(Field(line, n), word);
}

LineKind Classify(std::string_view line) {
  // Both prompts also begin with the result marker, so testing them later would report them as
  // OtherResult.
  if (CheckLine(line, kOptionPrompt)) return LineKind::OptionPrompt;
  if (CheckLine(line, kSourcePrompt)) return LineKind::SourcePrompt;
  if (CheckLine(line, kResultMarker)) {
    if (FieldIs(line, 3, "FilesCreated")) return LineKind::Progress;
    if (FieldIs(line, 2, "BadBlock")) return LineKind::BadBlock;
    if (FieldIs(line, 3, "filefound")) return LineKind::FileFound;
    if (FieldIs(line, 3, "Finished")) return LineKind::Finished;
    if (FieldIs(line, 3, "Continue?")) return LineKind::Continue;
    if (FieldIs(line, 3, "DiskFull")) return LineKind::DiskFull;
    if (FieldIs(line, 3, "TypesList"))
      return FieldIs(line, 4, "Start") ? LineKind::TypesListStart : LineKind::TypesListEnd;
    if (FieldIs(line, 3, "FileType")) return LineKind::FileType;
    return LineKind::OtherResult;
  }
  if (CheckLine(line, kFatalMarker)) return LineKind::Fatal;
  return LineKind::Other;
}

std::int64_t FatalAt(std::string_view line) {
  if (!CheckLine(line, kFatalMarker)) return -1;
  constexpr std::string_view kAt = "at byte ";
  std::string_view rest = line.substr(line.find(kFatalMarker) + kFatalMarker.size());
  if (rest.substr(0, kAt.size()) != kAt) return -1;
  rest.remove_prefix(kAt.size());
  std::int64_t v = 0;
  std::size_t i = 0;
  for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i) {
    // Subtracting 9, the largest digit, makes one test serve for whichever digit follows. Numbers
    // too large for it give -1 instead of overflowing.
    if (v > (INT64_MAX - 9) / 10) return -1;
    v = v * 10 + (rest[i] - '0');
  }
  // Needs at least one digit and a ':' right after: "at byte 4096: read error" gives 4096, "at
  // byte 4096" gives -1.
  return i > 0 && i < rest.size() && rest[i] == ':' ? v : -1;
}

FoundFile ParseFound(std::string_view line) {
  FoundFile f;
  f.start = Count(Field(line, 2));
  f.length = Count(Field(line, 4));
  f.ext = std::string(Field(line, 5));
  f.type = std::string(Field(line, 6));
  f.field7 = std::string(Field(line, 7));
  std::uint64_t sourceLen = Count(Field(line, 8));
  std::uint64_t pathLen = Count(Field(line, 9));
  std::size_t at = 0;
  for (int k = 0; k < 9; ++k) {
    std::size_t comma = line.find(',', at);
    // A line cut short returns the fields read so far, with source and path empty.
    if (comma == std::string_view::npos) return f;
    at = comma + 1;
  }
  std::string_view rest = line.substr(at);
  // Both counts are capped at what remains, so a wrong count cannot reach outside the line. From
  // "a,b,/o,1" with counts 3 and 4, the first three bytes are the source and the last four the
  // path.
  f.source = std::string(rest.substr(0, std::min<std::uint64_t>(sourceLen, rest.size())));
  if (pathLen > 0)
    f.path = std::string(rest.substr(rest.size() - std::min<std::uint64_t>(pathLen, rest.size())));
  return f;
}

}  // namespace carvetell
