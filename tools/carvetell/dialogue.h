#pragma once
// The application's side of a scanner run, without Qt: what a line that a
// window's privileged shell hands over is, and what the window may write
// back. Every window that conducts a run (the scan, its preview and
// recovery, the direct recovery) reads its lines through Hear and writes its
// answers under FitsOneLine, so that they agree line for line.
//
// A marker counts when it begins at the line's first or second byte
// (CheckLine); the two prompts are told apart before the result lines that
// they also begin like. The queue's end marker is separate (IsQueueEnd): only
// the scan takes note of it, right after the prompts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace carvetell {

// The answers besides option and source lines.
inline constexpr std::string_view kQuit = "q";  // no more input in this run
inline constexpr std::string_view kGoOn = "0";  // to "Continue?"

// The terminal takes one input line of at most this many bytes.
inline constexpr std::size_t kLongestAnswer = 4095;

// Printed by the privileged shell's queue: every queued command has run; and
// the marker the scan queues after the block-map tool (as
// "echo COMPLETED\,Setup").
inline constexpr std::string_view kQueueEnd = "ALLDONE";
inline constexpr std::string_view kSetupCompleted = "COMPLETED,Setup";

// No control bytes, and short enough for the terminal's one-line input: a
// line end inside an answer would reach the tool as a second answer, and
// the terminal cuts longer lines.
bool FitsOneLine(std::string_view text);
// A path that every option line of a run carries (an output folder): one
// line, at most half as long as one, so that the rest of each line fits.
bool FitsEveryAnswer(std::string_view path);
// The answer as it may be written: itself when it fits one line, else "q",
// which ends the tool's run.
std::string_view SafeAnswer(std::string_view answer);

enum class Heard {
  OptionPrompt,
  SourcePrompt,
  // Result lines ("Carvetell,").
  Progress,  // field 2 bytes read, field 4 files
  BadBlock,  // field 3 bad blocks so far
  FileFound,
  Finished,
  Continue,
  DiskFull,
  Error,        // field 4 on: the reason
  Listing,      // the format listing's TypesList and FileType lines
  OtherResult,  // notices and result lines of other kinds
  Fatal,        // "FATALDISKERROR:"
  // The block-map tool's lines.
  BlockSize,  // field 3 bytes
  TotalBlocks,
  EmbeddedStart,
  BlockMap,      // the Blankspace table
  MapCompleted,  // "Voidscout,COMPLETED"
  SetupCompleted,
  Other,
};
Heard Hear(std::string_view line);

// "ALLDONE" at the line's first or second byte, or as its last seven bytes
// (any case): the queue's end, also glued to a tool's last line.
bool IsQueueEnd(std::string_view line);

// Numbers of a line read as counts: the integer part, within 0..INT32_MAX.
std::int32_t BadBlockCount(std::string_view line);  // a BadBlock line's field 3
std::int32_t FilesWritten(std::string_view line);   // a progress line's field 4
std::int32_t BlockRatio(std::string_view line);     // a block-size line's field 3 / 512
// A progress line's field 2.
double BytesRead(std::string_view line);
// An Error line's reason: field 4 and all after it (a reason may hold ",").
std::string ErrorReason(std::string_view line);

}  // namespace carvetell
