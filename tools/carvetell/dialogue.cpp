/*
 * Turns one line of a scanner run into a Heard value, pulls numbers or a reason out of it, and
 * vets what is written back. Hear asks Classify first and tests the block-map and setup markers
 * only on lines that Classify leaves as Other. The number and reason readers do not check what
 * kind of line they get, so a caller needs Hear's verdict before using them. No state is kept
 * between lines.
 */
#include "carvetell/dialogue.h"

#include "blankspace/blankspace.h"
#include "carvetell/no_case.h"
#include "carvetell/result_line.h"

namespace carvetell {
namespace {

std::int32_t CountOf(double value) {
  // Negated so that a NaN gives 0 as well.
  if (!(value > 0)) return 0;
  // Converting a double beyond the target's range is undefined, so large values stop here, before
  // the cast.
  if (value >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<std::int32_t>(value);
}

}  // namespace

bool FitsOneLine(std::string_view text) {
  if (text.size() > kLongestAnswer) return false;
  for (unsigned char c : text)
    if (c < 32 || c == 127) return false;
  return true;
}

bool FitsEveryAnswer(std::string_view path) {
  return FitsOneLine(path) && path.size() <= kLongestAnswer / 2;
}

// The result views either the caller's bytes or a constant, so the answer's storage must outlive
// it.
std::string_view SafeAnswer(std::string_view answer) {
  return FitsOneLine(answer) ? answer : kQuit;
}

Heard Hear(std::string_view line) {
  switch (Classify(line)) {
    case LineKind::OptionPrompt:
      return Heard::OptionPrompt;
    case LineKind::SourcePrompt:
      return Heard::SourcePrompt;
    case LineKind::Progress:
      return Heard::Progress;
    case LineKind::BadBlock:
      return Heard::BadBlock;
    case LineKind::FileFound:
      return Heard::FileFound;
    case LineKind::Finished:
      return Heard::Finished;
    case LineKind::Continue:
      return Heard::Continue;
    case LineKind::DiskFull:
      return Heard::DiskFull;
    case LineKind::TypesListStart:
    case LineKind::TypesListEnd:
    case LineKind::FileType:
      return Heard::Listing;
    case LineKind::OtherResult:
      return FieldIs(line, 3, "Error") ? Heard::Error : Heard::OtherResult;
    case LineKind::Fatal:
      return Heard::Fatal;
    case LineKind::Other:
      break;
  }
  if (CheckLine(line, blankspace::kBlockSizeMarker)) return Heard::BlockSize;
  if (CheckLine(line, blankspace::kTotalBlocksMarker)) return Heard::TotalBlocks;
  if (CheckLine(line, blankspace::kEmbeddedStartMarker)) return Heard::EmbeddedStart;
  if (CheckLine(line, blankspace::kMarker)) return Heard::BlockMap;
  if (CheckLine(line, blankspace::kCompletedMarker)) return Heard::MapCompleted;
  if (CheckLine(line, kSetupCompleted)) return Heard::SetupCompleted;
  return Heard::Other;
}

bool IsQueueEnd(std::string_view line) {
  if (CheckLine(line, kQueueEnd)) return true;
  // The size test keeps the subtraction from wrapping on short lines.
  return line.size() >= kQueueEnd.size() &&
         EqualNoCase(line.substr(line.size() - kQueueEnd.size()), kQueueEnd);
}

std::int32_t BadBlockCount(std::string_view line) {
  return CountOf(NumericValue(Field(line, 3)));
}

std::int32_t FilesWritten(std::string_view line) {
  return CountOf(NumericValue(Field(line, 4)));
}

std::int32_t BlockRatio(std::string_view line) {
  // The fraction is cut after dividing: 4096 gives 8, 256 gives 0.
  return CountOf(NumericValue(Field(line, 3)) / 512);
}

double BytesRead(std::string_view line) {
  return NumericValue(Field(line, 2));
}

std::string ErrorReason(std::string_view line) {
  std::size_t at = 0;
  // Steps past three commas, so "Carvetell,0,Error,read failed, stopped" yields "read failed,
  // stopped".
  for (int i = 1; i < 4; ++i) {
    at = line.find(',', at);
    if (at == std::string_view::npos) return {};
    ++at;
  }
  return std::string(line.substr(at));
}

}  // namespace carvetell
