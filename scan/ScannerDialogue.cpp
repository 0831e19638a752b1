/*
 * Writes the answers of a scanner run to its privileged shell and turns the tools' result lines
 * into values the run keeps. Nothing is stored here: queues, the bad-block count and the block map
 * belong to the caller and are changed through references. The answering functions end in Answer,
 * the one place that writes to the shell. TakeCommon and TakeBlockMap return false for kinds they
 * don't handle, so a line handler can try one after the other and then switch on the rest.
 */
#include "scan/ScannerDialogue.h"

#include "blankspace/blankspace.h"
#include "carvetell/dialogue.h"
#include "devicemap/devicemap.h"
#include "foundation/LogModule.h"
#include "framework/errors.h"
#include "privileged/gAuthenticatedShell.h"
#include "scan/DriveRetroveProgressWindow.h"

namespace ScannerDialogue {

void Answer(gAuthenticatedShell& shell, std::string_view answer) {
  const fw::Text line(carvetell::SafeAnswer(answer));
  shell.WriteLine(line);
  LogModule::Application_Log(line);
}

void Quit(gAuthenticatedShell& shell) {
  Answer(shell, carvetell::kQuit);
}

void GoOn(gAuthenticatedShell& shell) {
  Answer(shell, carvetell::kGoOn);
}

bool AnswerQueued(gAuthenticatedShell& shell, std::vector<fw::Text>& queue) {
  if (queue.empty()) return false;
  // Copied before the erase, which destroys the queued string a reference would point to.
  const fw::Text answer = queue.front();
  queue.erase(queue.begin());
  Answer(shell, answer);
  return true;
}

void AnswerSource(gAuthenticatedShell& shell, std::vector<fw::Text>& sources, bool folder) {
  if (sources.empty()) return;
  // The parentheses are needed because + binds tighter than ?:, and without them a folder would
  // send only "-i ". With folder false, "/a/b" becomes "-d /a/b//".
  const fw::Text answer = (folder ? "-i " : "-d ") + sources.front() + "//";
  sources.erase(sources.begin());
  Answer(shell, answer);
}

bool TakeCommon(gAuthenticatedShell& shell, carvetell::Heard heard, std::string_view line,
                std::int32_t& badBlocks) {
  switch (heard) {
    case carvetell::Heard::BadBlock:
      // The number in the line replaces the count; it is not added to it.
      badBlocks = carvetell::BadBlockCount(line);
      return true;
    case carvetell::Heard::Continue:
      GoOn(shell);
      return true;
    default:
      return false;
  }
}

bool TakeBlockMap(carvetell::Heard heard, const sys::ElfData& line, std::int32_t& blockRatio,
                  sys::ElfData& table, double& count) {
  switch (heard) {
    case carvetell::Heard::BlockSize:
      // Setup_NewSegment hands out extents only while this ratio is at least 1, and otherwise
      // quits.
      blockRatio = carvetell::BlockRatio(line.String());
      return true;
    case carvetell::Heard::BlockMap:
      // The whole line is kept because ExtentAt parses entries out of it later. Table and count
      // must change together, as the count bounds the index.
      table = line;
      count = static_cast<double>(blankspace::TableCount(line.String()));
      return true;
    default:
      return false;
  }
}

fw::Text RawDevicePath(const fw::Text& device) {
  if (!devmap::IsBsdName(device)) throw fw::NilObjectException("not a device name");
  const fw::Text folder = devmap::DeviceFolder();
  if (folder.empty()) throw fw::NilObjectException("no device folder");
  // No slash is added, so the folder has to bring its own: "/dev/" and "disk2" give "/dev/rdisk2".
  return folder + "r" + device;
}

fw::Text DeviceSourceLine(const fw::Text& device) {
  return "-d " + RawDevicePath(device) + "//";
}

bool ProgressLive(const std::shared_ptr<DriveRetroveProgressWindow>& progress) {
  return progress && progress->IsOpen() && !progress->cancelled;
}

ExtentBytes ExtentAt(std::string_view table, std::int64_t index) {
  const auto extent = blankspace::TableEntry(table, index);
  // The index counts from 0. A double holds whole byte counts exactly up to 2^53.
  return {static_cast<double>(extent.startBytes()), static_cast<double>(extent.lengthBytes())};
}

}  // namespace ScannerDialogue
