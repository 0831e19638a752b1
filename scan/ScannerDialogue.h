#pragma once
// A window's side of one scanner run through its privileged shell, shared by
// the scan window's three runs (scan, preview, recovery) and the
// direct-recovery window. Each run's line handler hears a line once
// (carvetell::Hear), lets TakeCommon (and, in a run fed extent by extent,
// TakeBlockMap) take the kinds every run takes alike, and hands the rest to
// steps of its own. The answers go out through here: each is written as one
// line of the terminal, or as "q" (which ends the tool's run) when it would
// not be one, and is logged as written.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "carvetell/dialogue.h"
#include "framework/text.h"
#include "system/ElfData.h"

class gAuthenticatedShell;
class DriveRetroveProgressWindow;

namespace ScannerDialogue {

// Writes the answer (or "q", see above) and logs what was written.
void Answer(gAuthenticatedShell& shell, std::string_view answer);
// "q": nothing more for this run.
void Quit(gAuthenticatedShell& shell);
// "0", the answer to "Continue?".
void GoOn(gAuthenticatedShell& shell);
// Answers with the first queued line and takes it off; false when none is queued.
bool AnswerQueued(gAuthenticatedShell& shell, std::vector<fw::Text>& queue);
// The option prompt of a run fed first from its queue and then extent by
// extent: the first queued line, else the next extent (`nextExtent` writes
// its line, or "q") while one is left, else "q".
template <class NextExtent>
void AnswerOptionPrompt(gAuthenticatedShell& shell, std::vector<fw::Text>& queue, bool extentLeft,
                        NextExtent&& nextExtent) {
  if (AnswerQueued(shell, queue)) return;
  if (extentLeft)
    nextExtent();
  else
    Quit(shell);
}
// Answers a source prompt with the first queued source ("-i " for a folder
// source, else "-d ", then the source and "//") and takes it off; nothing
// when none is queued (a further prompt in one run).
void AnswerSource(gAuthenticatedShell& shell, std::vector<fw::Text>& sources, bool folder);

// The result lines every run takes alike: the bad-block count kept in
// `badBlocks`, and "0" to "Continue?". True when the line was one of them.
bool TakeCommon(gAuthenticatedShell& shell, carvetell::Heard heard, std::string_view line,
                std::int32_t& badBlocks);
// What a run fed extent by extent keeps of the block-map tool's lines: its
// block size in 512-byte sectors, and the table line with its count. True
// when the line was one of them.
bool TakeBlockMap(carvetell::Heard heard, const sys::ElfData& line, std::int32_t& blockRatio,
                  sys::ElfData& table, double& count);

// The raw node of a device of the map: the device folder + "r" + the name.
// Only a device name of the map reaches a command line or the scanner: any
// other name, or no device folder, throws.
fw::Text RawDevicePath(const fw::Text& device);
// The source line of a device: "-d " + its raw node + "//".
fw::Text DeviceSourceLine(const fw::Text& device);

// The run's progress window is there, open and not stopped: a run whose
// window is gone or stopped ends at its next line.
bool ProgressLive(const std::shared_ptr<DriveRetroveProgressWindow>& progress);

// Extent `index` of a Blankspace table, in bytes (saturated).
struct ExtentBytes {
  double start = 0;
  double length = 0;
};
ExtentBytes ExtentAt(std::string_view table, std::int64_t index);

}  // namespace ScannerDialogue
