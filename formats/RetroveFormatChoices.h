#pragma once
// The custom-formats store and the format choices that pass from the format
// window to the scan window.
//
// The store keeps the user's custom formats in one enciphered file,
// "CarvelightMotifKinds" in the staging folder "Brambletide" of the user's
// Application Support folder; the scanner reads the same file with "-c".
// Plain text: one entry per format, "filetype:" CR "name:" <name> CR <body> CR,
// the body being definition lines each ended by CR.

#include <string>
#include <vector>

#include "framework/text.h"
#include "system/FolderItem.h"

namespace DriveRetroveFunctions {

// Parallel lists: index i of both describes one custom format.
inline std::vector<fw::Text> Retrove_CustomTypesName;
inline std::vector<fw::Text> Retrove_CustomTypesData;

// Names of the formats a scan keeps; empty keeps every found file. Written
// only when the format window closes.
inline std::vector<fw::Text> retroveformats;

// The scanner's category filter, one "1" or "0" per category; every scan
// window constructor sets it to "11111".
inline fw::Text gPrefs_RetroveFilter;

// Reloads both custom lists from the file (emptied whatever is read).
void Retrove_GetCustomTypesData();

// How the last read found the file. A file that exists but cannot be read
// (too large for the scanner, another key, damage) is refused: the lists
// stay empty and the file is never written over.
enum class StoreState { Missing, Read, Refused };
inline StoreState Retrove_StoreState = StoreState::Missing;

// Failed first: the catch-all gives it.
enum class StoreWrite { Failed, Written, Refused, TooLarge };
// Replaces the file with the current contents of both lists, unless the file
// on disk is one the reader refuses (left as it is) or the lists make a file
// larger than the scanner reads (nothing written).
StoreWrite Retrove_PutCustomTypesData();
// The custom-formats file, whether or not it exists; nil when its folder
// "Brambletide" (or a parent) is missing.
sys::FolderItemPtr FS_GetPatternTypes();

// The plain text of the file for these lists, and the lists read back from
// a plain text (what the writer and the reader do around the cipher).
fw::Text Retrove_EncodeCustomTypes(const std::vector<fw::Text>& names,
                                   const std::vector<fw::Text>& bodies);
void Retrove_DecodeCustomTypes(const fw::Text& plain, std::vector<fw::Text>* names,
                               std::vector<fw::Text>* bodies);

// A stored name as the scanner reports its finds (see carvetell).
fw::Text Retrove_CleanName(const fw::Text& name);

// True when `name` equals one of retroveformats (case ignored), or the list is
// empty: the scan keeps a found file of that format.
bool Retrove_FormatIsKept(const fw::Text& name);

}  // namespace DriveRetroveFunctions
