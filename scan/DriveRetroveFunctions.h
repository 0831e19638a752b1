#pragma once
// The hand-off to the two helper applications in the Resources folder:
// "path.txt" in the user's private runtime folder (sys::PrivateRuntimeFolder)
// holds one line, the absolute path of the item to work on; then the helper
// is launched (a running copy is told to read the file again instead).
// Nothing waits for a helper or reads anything back.
//
// The namespace is shared with the format choices (formats/).

#include <string_view>

#include "framework/text.h"
#include "system/FolderItem.h"

namespace DriveRetroveFunctions {

// The preview's copy in the temporary folder is named this, then given the
// found file's extension ("789012347891.jpg").
inline constexpr std::string_view kPreviewName = "789012347891";
// The helpers: bundle names in the Resources folder and signatures.
inline constexpr std::string_view kPreviewApp = "Glimpsery.app";
inline constexpr std::string_view kPreviewSignature = "GlmY";
inline constexpr std::string_view kRenameApp = "Titlemender.app";
inline constexpr std::string_view kRenameSignature = "TmnD";
inline constexpr std::string_view kPathFileName = "path.txt";

// Writes "path.txt" for `file` and launches Glimpsery. A missing item,
// runtime folder or helper launches nothing and shows nothing.
void Retrove_ShowPreview(const sys::FolderItemPtr& file);
// Writes "path.txt" for `folder` and launches Titlemender. True when the
// steps ran without a runtime error, whatever their outcome (a missing
// runtime folder or helper included); false for no folder or after an error.
bool Retrove_RenameFiles(const sys::FolderItemPtr& folder);
// Deletes the preview files of the temporary folder (first "."-field
// kPreviewName), each renamed to a throw-away name first; at most 100 a call.
void Retrove_RemovePreview();
// Sends the quit message ("Quit"/"Quit") to GlmY and then TmnD, whether or
// not they run.
void Retrove_QuitHelpers();

// The hand-off file: "path.txt" in the private runtime folder; nullptr when
// there is no such folder. The helpers read the same file.
sys::FolderItemPtr Retrove_PathFile();
// Replaces "path.txt" by one line, `path`; false when it could not be written.
bool Local_WritePathFile(const fw::Text& path);

}  // namespace DriveRetroveFunctions
