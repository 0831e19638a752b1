/*
 * Turns file-system items into path texts and back, and answers small questions about items,
 * volumes and bundles. An escaped path starts from the item's POSIX path; only a volume root goes
 * further, with its device name looked up in the output of `mount`. FS_GetRoot serves both that
 * test and the total-space query. Nothing is cached here, so each call asks the system again.
 */
#include "foundation/ShellPaths.h"

#include "devicemap/devicemap.h"
#include "foundation/LoopYield.h"
#include "foundation/SharedGlobals.h"
#include "foundation/ShellCommand.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/text.h"
#include "system/TextInputStream.h"
#include "system/locations.h"
#include "system/mbs_kit.h"
#include "system/volumes.h"

namespace gBrambletideGlobals1 {

using gBrambletideLanguageStrings::concatenate;

// Octal leaves no quote, space or dollar sign of the input in the result: "/a" becomes $'/\141'.
// The digits need no fixed width, because what follows them is a backslash, a slash or the closing
// quote.
Text Str_EscapeChars(const Text& text) {
  Text out = "$'";
  for (char c : text) {
    // Without the unsigned cast, a byte above 127 could be negative where char is signed and give
    // a wrong octal number.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '/') {
      out += '/';
    } else {
      out += '\\';
      out += fw::Oct(byte);
    }
    Global_LoopYield();
  }
  out += '\'';
  return out;
}

Text Local_MountPointFromMount(const Text& mountOutput, const Text& key, bool& found) {
  found = false;
  if (key.empty()) return {};
  const Text lead = key + " on ";
  for (const Text& line : fw::Split(mountOutput, "\r")) {
    // The device field must be the key itself: "/dev/disk2s1" is not
    // "/dev/disk2s10". The mount point runs to the last " (", so a mount
    // point holding " on " or " (" is read whole.
    if (fw::BeginsWith(line, lead)) {
      found = true;
      const Text rest = line.substr(lead.size());
      // "/dev/disk2s1 on /Volumes/A (B) (hfs, local)" gives "/Volumes/A (B)". A line without " ("
      // gives everything after the lead.
      const size_t options = rest.rfind(" (");
      return options == Text::npos ? rest : rest.substr(0, options);
    }
    Global_LoopYield();
  }
  return {};
}

Text FS_FolderItemToEscapedUnixPath(const FolderItemPtr& item) {
  if (!item) return {};
  Text p = Str_EscapeChars(sys::UnixpathMBS(item));
  const FolderItemPtr root = FS_GetRoot(item);
  // The items are compared by value, not by pointer. A missing item has no root and keeps the path
  // computed above.
  if (root && *root == *item) {
    const Text device = sys::DarwinVolumeNameMBS(item);
    if (!device.empty()) {
      bool found = false;
      const Text mountPoint = Local_MountPointFromMount(Local_RunCommand("mount"),
                                                        devmap::DeviceFolder() + device, found);
      // Without a matching line the escaped POSIX path stays, so a failed or empty `mount` still
      // leaves a usable text.
      if (found) p = Str_EscapeChars(mountPoint);
    }
  }
  // The escaped text ends in its quote, so the folder's slash lands behind it: folder "/a" gives
  // $'/\141'/.
  if (item->Directory() && (p.empty() || p.back() != '/')) p = concatenate(p, "/");
  return p;
}

Text FS_FolderItemToUnescapedUnixPath(const FolderItemPtr& item) {
  if (!item) return {};
  Text p = sys::UnixpathMBS(item);
  // This has to come before the slash is added: a bundle "/X" becomes "/X.app" and then "/X.app/".
  if (fw::EndsWith(item->Name(), ".app") && !fw::EndsWith(p, ".app")) p += ".app";
  if (item->Directory() && (p.empty() || p.back() != '/')) p = concatenate(p, "/");
  return p;
}

FolderItemPtr FS_FileFromUnixPath(const Text& path) {
  if (FolderItemPtr item = sys::GetFolderItem(path, sys::PathMode::Shell)) return item;
  Text plain;
  for (char c : path)
    if (c != '\\') plain += c;
  return sys::ItemFromPosixPath(plain);
}

FolderItemPtr FS_GetResourcesFolder() {
  return sys::SpecialFolder(sys::Location::Resources);
}

// Climbs from parent to parent until there is none. An item without a parent is its own root,
// which FS_FolderItemToEscapedUnixPath relies on.
FolderItemPtr FS_GetRoot(const FolderItemPtr& item) {
  if (!item || !item->Exists()) return nullptr;
  FolderItemPtr at = item;
  while (FolderItemPtr parent = at->Parent()) {
    at = parent;
    Global_LoopYield();
  }
  return at;
}

Text FS_GetUniqueFileName(const Text& name, const FolderItemPtr& folder) {
  Text base = name, extension;
  // Only the last dot splits the name: "a.b.txt" gives base "a.b" and extension "txt".
  const size_t dot = name.rfind('.');
  if (dot != Text::npos) {
    base = name.substr(0, dot);
    extension = name.substr(dot + 1);
  }
  auto taken = [&](const Text& candidate) {
    const FolderItemPtr child = folder->Child(candidate);
    return child && child->Exists();
  };
  // The folder tests must stay ahead of taken(), which dereferences folder. Without an existing
  // folder the name comes back unchanged.
  if (!folder || !folder->Exists() || !taken(name)) return name;
  // With "Log.txt" taken, this tries "Log 1.txt", then "Log 2.txt", until one is free. The name is
  // not reserved, so the caller should create the file promptly.
  for (std::int64_t n = 1;; ++n) {
    const Text candidate = extension.empty() ? concatenate(base, " ", fw::Str(n))
                                             : concatenate(base, " ", fw::Str(n), ".", extension);
    if (!taken(candidate)) return candidate;
    Global_LoopYield();
  }
}

namespace {

// False once a copy failed, which ends the whole copy.
bool CopyInto(const FolderItemPtr& source, const FolderItemPtr& destination) {
  // Anything that is not a folder ends the recursion with a plain file copy.
  if (!source->Directory()) return source->CopyFileTo(destination);
  const FolderItemPtr folder = destination->Child(source->Name());
  if (!folder) return false;
  // Failing to create the folder is accepted when one of that name is already there; the copy then
  // goes into the existing folder.
  if (!folder->CreateAsFolder() && !folder->Directory()) return false;
  const int count = source->Count();
  // TrueItem counts from 1, unlike sys::Volume in FS_FindVolume. An entry that comes back null is
  // skipped and does not end the copy.
  for (int i = 1; i <= count; ++i) {
    const FolderItemPtr entry = source->TrueItem(i);
    if (entry && !CopyInto(entry, folder)) return false;
    Global_LoopYield();
  }
  return true;
}

}  // namespace

void FS_CopyFolder(const FolderItemPtr& source, const FolderItemPtr& destination) {
  if (!source || !destination) return;
  CopyInto(source, destination);
}

// Measures the volume root, so a missing item gives 0. FS_GetFreeSpace passes the item itself on,
// without testing that it exists.
double FS_GetTotalSpace(const FolderItemPtr& item) {
  const FolderItemPtr root = FS_GetRoot(item);
  return root ? static_cast<double>(sys::VolumeSizeMBS(root)) : 0;
}

double FS_GetFreeSpace(const FolderItemPtr& item) {
  return item ? static_cast<double>(sys::VolumeFreeSizeMBS(item)) : 0;
}

// Each value is a separate bit, so the sum can be taken apart again: invisible and locked gives
// 16384 + 4096 = 20480.
double FS_FinderFlags(const FolderItemPtr& item) {
  if (!item || !item->Exists()) return 0;
  double flags = 0;
  if (!item->Visible()) flags += 16384;
  if (item->Alias()) flags += 32768;
  if (item->Locked()) flags += 4096;
  return flags;
}

std::int32_t FS_UserID(const FolderItemPtr& item) {
  const auto permissions = sys::PermissionsMBS(item);
  return permissions ? permissions->UserID : 0;
}

std::int32_t FS_GroupID(const FolderItemPtr& item) {
  const auto permissions = sys::PermissionsMBS(item);
  return permissions ? permissions->GroupID : 0;
}

// "a.tar.gz" gives "gz", without the dot; a name ending in a dot gives "".
Text FS_GetExtension(const FolderItemPtr& item) {
  if (!item) return {};
  const Text name = item->Name();
  const size_t dot = name.rfind('.');
  return dot == Text::npos ? Text() : name.substr(dot + 1);
}

Text FS_MakeCleanFileName(const Text& text) {
  return fw::ReplaceAll(fw::ReplaceAll(text, ":", "-"), "/", "-");
}

// Reads the list line by line, not as XML: the value must stand on the line right after its key.
// "<string>1.2</string>" gives "1.2". The scan runs to the end of the file, so the last match
// wins.
Text FS_GetAppVersion(const FolderItemPtr& bundle) {
  if (!bundle) return {};
  const FolderItemPtr contents = bundle->Child("Contents");
  const FolderItemPtr plist = contents ? contents->Child("Info.plist") : nullptr;
  const auto stream = plist ? plist->OpenAsTextFile() : nullptr;
  if (!stream) return {};
  Text result;
  while (!stream->EndOfFile()) {
    const Text line = stream->ReadLine();
    if (fw::Contains(line, "<key>CFBundleGetInfoString</key>")) {
      Text next = stream->ReadLine();
      next = fw::ReplaceAll(next, "<string>", "");
      next = fw::ReplaceAll(next, "</string>", "");
      result = fw::Trim(next);
    }
  }
  stream->Close();
  return result;
}

// True means that the item was found and the launch requested; how the launch went is not looked
// at.
bool FS_LaunchSubApp(const Text& name) {
  const FolderItemPtr resources = FS_GetResourcesFolder();
  if (!resources || !resources->Exists()) return false;
  const FolderItemPtr app = resources->Child(name);
  if (!app || !app->Exists()) return false;
  sys::LaunchMBS(app, true);
  return true;
}

// Compares bare device names, so `device` must come without the device folder in front. No match
// gives nullptr.
FolderItemPtr FS_FindVolume(const Text& device) {
  const int count = sys::VolumeCount();
  for (int i = 0; i < count; ++i) {
    const FolderItemPtr volume = sys::Volume(i);
    if (volume && fw::Equals(sys::DarwinVolumeNameMBS(volume), device)) return volume;
    Global_LoopYield();
  }
  return nullptr;
}

void FS_MakeLoginItem() {}

Text FS_WindowsGetDriveType(const FolderItemPtr&) {
  return {};
}
Text FS_WindowsGetVolumeName(const FolderItemPtr&) {
  return {};
}
Text FS_WindowsGetVolumeSerial(const FolderItemPtr&) {
  return {};
}

}  // namespace gBrambletideGlobals1
