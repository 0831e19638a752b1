// What the three runs of the scan window share: the answers they write to the
// scanner, the pieces of their option lines that name the source and the
// format definitions, and the filter of the extraction lines.

#include "app/SubAppGlobals.h"
#include "carvetell/result_line.h"
#include "devicemap/devicemap.h"
#include "devices/gDriveFunctions.h"
#include "formats/RetroveFormatChoices.h"
#include "foundation/LogModule.h"
#include "foundation/ShellPaths.h"
#include "foundation/gTypeValueClass.h"
#include "framework/errors.h"
#include "privileged/gAuthenticatedShell.h"
#include "scan/DriveRetroveWindow.h"

namespace G = gBrambletideGlobals1;
using fw::Text;

Text DriveRetroveWindow::Local_ExtractFilter() {
  Text filter = "11111";
  const Text name = SubAppGlobals::kApplication_Name();
  if (fw::Equals(fw::Left(name, 15), "Deepsleuthworks")) filter += "1";
  return filter;
}

Text DriveRetroveWindow::Local_DeviceSizeText() const {
  auto record = gDriveFunctions::gDrives ? gDriveFunctions::gDrives->GetItem(thedevice) : nullptr;
  if (!record) throw fw::NilObjectException("the device has left the drive list");
  return record->GetProperty("Size");
}

Text DriveRetroveWindow::Local_CustomFormatsPiece() {
  auto file = DriveRetroveFunctions::FS_GetPatternTypes();
  if (!file || !file->Exists()) return "";
  return " -c " + G::FS_FolderItemToUnescapedUnixPath(file) + "//";
}

Text DriveRetroveWindow::Local_RawDevicePath() const {
  // Only a device name of the map reaches a command line or the scanner.
  if (!devmap::IsBsdName(thedevice)) throw fw::NilObjectException("not a device name");
  const Text folder = devmap::DeviceFolder();
  if (folder.empty()) throw fw::NilObjectException("no device folder");
  return folder + "r" + thedevice;
}

bool DriveRetroveWindow::Local_FitsOneLine(const Text& text) {
  if (text.size() > kLongestAnswer) return false;
  for (unsigned char c : text)
    if (c < 32 || c == 127) return false;
  return true;
}

void DriveRetroveWindow::Local_Answer(gAuthenticatedShell& shell, const Text& answer) {
  // A line end inside an answer would reach the tool as a second answer, and
  // the terminal cuts longer lines: such an answer ends the tool's run instead.
  const Text line = Local_FitsOneLine(answer) ? answer : Text("q");
  shell.WriteLine(line);
  LogModule::Application_Log(line);
}

bool DriveRetroveWindow::Local_AnswerQueued(gAuthenticatedShell& shell, std::vector<Text>& queue) {
  if (queue.empty()) return false;
  const Text answer = queue.front();
  queue.erase(queue.begin());
  Local_Answer(shell, answer);
  return true;
}

void DriveRetroveWindow::Local_AnswerSource(gAuthenticatedShell& shell,
                                            std::vector<Text>& sources) {
  // A further source prompt in one run has nothing to answer.
  if (sources.empty()) return;
  const Text kind = thefolderitem && thefolderitem->Directory() ? "-i " : "-d ";
  const Text answer = kind + sources.front() + "//";
  sources.erase(sources.begin());
  Local_Answer(shell, answer);
}

bool DriveRetroveWindow::Local_CommonResult(gAuthenticatedShell& shell, const std::string& line) {
  if (carvetell::FieldIs(line, 2, "BadBlock")) {
    BadBlocks = static_cast<std::int32_t>(carvetell::NumericValue(carvetell::Field(line, 3)));
    return true;
  }
  if (carvetell::FieldIs(line, 3, "Continue?")) {
    Local_Answer(shell, "0");
    return true;
  }
  return false;
}
