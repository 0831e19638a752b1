#pragma once
// The preferences file of a helper application: "<entry up to its first
// "."> Prefs" in the user's preferences folder, in the layout of the
// application's own preferences file (the file key enciphered under the
// installation's key, then the enciphered body of PrefsLine records).

#include "framework/text.h"
#include "system/FolderItem.h"

namespace HelperPrefsFile {

using fw::Text;

// "Viewer.app" gives "Viewer Prefs"; a name without "." is used whole.
Text FileName(const Text& entry);
// The file in the user's preferences folder; nil without that folder.
sys::FolderItemPtr File(const Text& entry);

// Writes the file unless it exists (an existing file is never rewritten).
// Its "gRootPass" record holds the no-password text: the administrator
// password stays in the credential store. False when nothing was written.
bool WriteIfMissing(const Text& entry);

}  // namespace HelperPrefsFile
