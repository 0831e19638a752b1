// What the three runs of the scan window share besides the dialogue itself
// (scan/ScannerDialogue.h): the pieces of their option lines that name the
// source and the format definitions, and the filter of the extraction lines.

#include "app/SubAppGlobals.h"
#include "devices/gDriveFunctions.h"
#include "formats/RetroveFormatChoices.h"
#include "foundation/ShellPaths.h"
#include "foundation/gTypeValueClass.h"
#include "framework/errors.h"
#include "scan/DriveRetroveWindow.h"
#include "scan/ScannerDialogue.h"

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
  return ScannerDialogue::RawDevicePath(thedevice);
}

bool DriveRetroveWindow::Local_FolderSource() const {
  return thefolderitem && thefolderitem->Directory();
}
