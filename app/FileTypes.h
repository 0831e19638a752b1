#pragma once
// The file types that the open and save dialogs filter by, referred to by
// their names ("text/plain", "special/any", ...).

#include <memory>
#include <string>
#include <vector>

#include "framework/filedialogs.h"

namespace FileTypes {

struct FileType {
  std::string Name;
  std::string Extensions;  // ";"-separated, each with its leading "."
  std::string MacType;
  std::string MacCreator;
};

inline std::shared_ptr<FileType> pDiskimage;
inline std::shared_ptr<FileType> pResult;
inline std::shared_ptr<FileType> pHtml;
inline std::shared_ptr<FileType> pTestFile;
inline std::shared_ptr<FileType> pTextPlain;
inline std::shared_ptr<FileType> pSpecialAny;
inline std::shared_ptr<FileType> pBrambletideVolumeArchive;
inline std::shared_ptr<FileType> pAny;

// Defines the eight types (process start).
void _Initialize();
// Releases them in the order they were made (process end).
void _Release();

// The type of that name (without regard to case), or null.
std::shared_ptr<FileType> Find(const std::string& name);
// The dialog filter of the type of that name: its extensions without the
// leading "."; an unknown type or one without extensions admits every file.
fw::FileTypeFilter Filter(const std::string& name);
// Whether a dialog filtered by the type of that name offers the file.
bool Admits(const std::string& typeName, const std::string& fileName);

}  // namespace FileTypes
