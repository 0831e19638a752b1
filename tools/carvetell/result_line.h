#pragma once
// The lines the scanner prints: prompts, result lines ("Carvetell,..."),
// and the fatal-disk-error status line. Formatting for the scanner, parsing
// for whoever reads them. What an extraction reports when the source cannot
// give every byte asked for is in tools/carvelight/extraction.md.

#include <cstdint>
#include <string>
#include <string_view>

namespace carvetell {

inline constexpr std::string_view kOptionPrompt = "Carvetell,prompt:";
inline constexpr std::string_view kSourcePrompt = "Carvetell,SourceFile,prompt:";
inline constexpr std::string_view kResultMarker = "Carvetell,";
inline constexpr std::string_view kFatalMarker = "FATALDISKERROR:";

// A found (or written) file.
struct FoundFile {
  std::uint64_t start = 0;
  std::uint64_t length = 0;
  std::string ext;     // field 5; "none" without extension
  std::string type;    // field 6: the format name
  std::string field7;  // not read by the application
  std::string source;  // as received in the source line, without "//"
  std::string path;    // output path; empty when nothing was written
};

// Formatting. Fields 5 to 7 lose control bytes and ','; the source and the
// path are never altered. Without a path the line ends with one ',' after
// the source, so it never ends with the source's own last bytes.
std::string FormatFound(const FoundFile& f);
std::string FormatProgress(std::uint64_t bytes, std::uint64_t files);
std::string FormatBadBlock(std::uint64_t count);
std::string FormatDiskFull();
std::string FormatFinished();
std::string FormatTypesListStart();
std::string FormatTypesListEnd();
std::string FormatFileType(std::string_view name);
std::string FormatFatal(std::string_view why);
// "FATALDISKERROR:at byte <at>: <why>": where the source stopped.
std::string FormatFatalAt(std::uint64_t at, std::string_view why);
// Ignored by every reader: field 3 "Error" or "Notice".
std::string FormatError(std::string_view why);
std::string FormatNotice(std::string_view text);

// Parsing, as the application reads lines.
// True when the marker's first occurrence begins at byte 1 or 2 of the line.
bool CheckLine(std::string_view line, std::string_view marker);
// Field n (from 1) of the line cut at ','; empty when missing.
std::string_view Field(std::string_view line, int n);
// The decimal number a text begins with (after leading blanks); 0 if none.
double NumericValue(std::string_view text);
// Fields compared without regard to case.
bool FieldIs(std::string_view line, int n, std::string_view word);

enum class LineKind {
  OptionPrompt,
  SourcePrompt,
  Progress,
  BadBlock,
  FileFound,
  Finished,
  Continue,
  DiskFull,
  TypesListStart,
  TypesListEnd,
  FileType,
  Fatal,
  OtherResult,  // a "Carvetell," line of another kind (errors, notices)
  Other,
};
LineKind Classify(std::string_view line);

// The byte a fatal-disk-error line names (FormatFatalAt), or -1 when it
// names none.
std::int64_t FatalAt(std::string_view line);

// Splits a found-file line: fields 2, 4, 5, 6, 7, then source and path taken
// by the byte counts of fields 8 and 9 from the two ends of the remainder.
FoundFile ParseFound(std::string_view line);

}  // namespace carvetell
