/*
 * Answers questions about BSD device names, the volumes and registry data behind them, and the
 * records in gDrives. The name helpers are text rules built on the letter "s" and the digits after
 * it, and the larger queries rest on them. While a Drive_BuildSnapshot lives, known names and
 * volumes come from one stored copy. The two registry queries form a chain: a disk name gives an
 * object name, and the title cut from that gives the serial.
 */
#include "devices/gDriveFunctions.h"

#include <cctype>
#include <set>

#include "devicemap/devicemap.h"
#include "devices/gDriveTypeValueClass.h"
#include "foundation/LoopYield.h"
#include "foundation/SharedGlobals.h"
#include "foundation/ShellCommand.h"
#include "foundation/ShellPaths.h"
#include "foundation/TextFormatting.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/errors.h"
#include "framework/thread.h"
#include "system/mbs_kit.h"
#include "system/volumes.h"

namespace gDriveFunctions {

namespace g = gBrambletideGlobals1;
namespace L = gBrambletideLanguageStrings;

namespace {

bool IsDigit(char c) {
  // isdigit is undefined for negative values, so bytes above 127 are converted to unsigned first.
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}
bool IsAlnum(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// Skips any number of "s" + digits from `pos`; returns the position after.
size_t SkipSliceSuffixes(const Text& text, size_t pos) {
  // An "s" counts only with a digit right after it. From position 5 of "disk1s2s1" the loop takes
  // "s2", then "s1", and ends at 9, the full length.
  while (pos + 1 < text.size() && (text[pos] == 's' || text[pos] == 'S') &&
         IsDigit(text[pos + 1])) {
    pos += 1;
    while (pos < text.size() && IsDigit(text[pos])) ++pos;
  }
  return pos;
}

// The display names of the mounted volumes on `device` (a whole disk: any
// of its slices; a slice: the first volume of exactly that name).
Text VolumeNames(const Text& device, bool whole, bool& found) {
  found = false;
  std::vector<Text> names;
  const int count = sys::VolumeCount();
  for (int i = 0; i < count; ++i) {
    const auto volume = sys::Volume(i);
    const Text bsd = volume ? sys::DarwinVolumeNameMBS(volume) : Text();
    if (!bsd.empty()) {
      if (whole && Drive_BelongsTo(bsd, device)) {
        names.push_back(volume->DisplayName());
      } else if (!whole && fw::Equals(bsd, device)) {
        names.push_back(volume->DisplayName());
        found = true;
        break;
      }
    }
    g::Global_LoopYield();
  }
  // A whole disk counts as answered even with no volume mounted; for a slice, found tells
  // Str_NoteDevice whether to use the stored name.
  if (whole) found = true;
  return fw::Join(names, g::comma);
}

}  // namespace

int Drive_FieldsOnS(const Text& name) {
  return fw::CountFields(name, "s");
}

bool Drive_IsWhole(const Text& name) {
  return Drive_FieldsOnS(name) == 2;
}

Text Drive_WholeDiskName(const Text& name) {
  // Starts behind "disk", whose own "s" would otherwise end the name: "disk12s3" leaves "12s3",
  // cut before the "s" to "12". The first four bytes are not checked.
  const Text rest = fw::Mid(name, 5);
  const int s = fw::InStr(rest, "s");
  return "disk" + (s > 0 ? fw::Left(rest, s - 1) : rest);
}

Text Drive_ParentName(const Text& name) {
  // The second field is "k1" for both "disk1s2" and "disk1s2s1", so a nested slice leads to the
  // whole disk and not to the slice above it.
  return "dis" + fw::NthField(name, "s", 2);
}

bool Drive_BelongsTo(const Text& name, const Text& device) {
  if (device.empty() || name.size() < device.size() || !fw::BeginsWith(name, device)) return false;
  // The prefix alone is not enough, the suffixes must use up the rest: for "disk10" against
  // "disk1" the skip stops at 5 of 6 characters.
  return SkipSliceSuffixes(name, device.size()) == name.size();
}

bool Drive_NamedIn(const Text& text, const Text& disk) {
  if (disk.empty()) return false;
  int at = fw::InStr(1, text, disk);
  while (at > 0) {
    const size_t start = static_cast<size_t>(at - 1);
    const size_t end = SkipSliceSuffixes(text, start + disk.size());
    const bool before = start == 0 || !IsAlnum(text[start - 1]);
    const bool after = end >= text.size() || !IsAlnum(text[end]);
    if (before && after) return true;
    // A hit inside a longer word does not end the search. Looking for "disk1" in "disk10 disk1",
    // the hit at 1 fails on the "0" behind it, and the one at 8 succeeds.
    at = fw::InStr(at + 1, text, disk);
  }
  return false;
}

namespace {

struct Snapshot {
  int depth = 0;
  std::set<Text> names;
  std::vector<std::pair<Text, sys::FolderItemPtr>> volumes;  // BSD name, volume
};
Snapshot& Taken() {
  static Snapshot snapshot;
  return snapshot;
}

}  // namespace

Drive_BuildSnapshot::Drive_BuildSnapshot() {
  Snapshot& s = Taken();
  // Only the outermost snapshot reads the devices; a nested one raises the depth and shares the
  // view already taken.
  if (s.depth++ > 0) return;
  s.names.clear();
  s.volumes.clear();
  for (const auto& m : devmap::CurrentMap().media) s.names.insert(m.bsdName);
  const int count = sys::VolumeCount();
  for (int i = 0; i < count; ++i) {
    if (const auto volume = sys::Volume(i))
      s.volumes.emplace_back(sys::DarwinVolumeNameMBS(volume), volume);
    fw::YieldToScheduler();  // each name reads the whole map
  }
}

Drive_BuildSnapshot::~Drive_BuildSnapshot() {
  Snapshot& s = Taken();
  // The stored lists, and the volume pointers in them, are released when the last snapshot goes.
  if (--s.depth == 0) {
    s.names.clear();
    s.volumes.clear();
  }
}

sys::FolderItemPtr Drive_FindVolume(const Text& name) {
  // An empty name would match the first volume that is on no mapped device.
  if (name.empty()) return nullptr;
  const Snapshot& s = Taken();
  if (s.depth == 0) return g::FS_FindVolume(name);
  // A name missing from the list gives null without a fresh look-up, so a volume mounted during a
  // build is not seen until a later one.
  for (const auto& [bsd, volume] : s.volumes)
    if (fw::Equals(bsd, name)) return volume;
  return nullptr;
}

bool Drive_IsKnown(const Text& name) {
  // The form of the name is tested ahead of the hook, the snapshot and the map, so none of them
  // can admit a name that is not a BSD name.
  if (!devmap::IsBsdName(name)) return false;
  if (KnownDeviceHook) return KnownDeviceHook(name);
  if (Taken().depth > 0) return Taken().names.count(name) > 0;
  return devmap::CurrentMap().Find(name) != nullptr;
}

Text Drive_Quoted(const Text& name) {
  // Known names hold only letters and digits; the quotes keep it that way.
  return "'" + name + "'";
}

Text Drive_DeviceFolder() {
  return devmap::DeviceFolder();
}

std::shared_ptr<gDriveTypeValueClass> Drive_Record(const Text& name) {
  if (!gDrives) return nullptr;
  return std::dynamic_pointer_cast<gDriveTypeValueClass>(gDrives->GetItem(name));
}

Text gDrive_IORegName(const Text& device) {
  return fw::CatchAll([&]() -> Text {
    if (!Drive_IsKnown(device)) return {};
    // The greps work upwards: from the "BSD Name" line to the opening brace above it, then to the
    // line before that brace, which holds the object's name and class.
    const Text result = g::Local_RunCommand(
        "ioreg -c IOMedia | grep \\\"BSD\\ Name\\\"\\ \\=\\ \\\"" + Drive_Quoted(device) +
        "\\\" -B 20 | grep \\|\\ { -B 1 | grep \\<class");
    // Reduces "+-o Acme Stick Media <class IOMedia>" to "Acme Stick Media". The marker is four
    // characters long, hence the offset, and the cut at the next marker keeps only the first
    // object.
    const int at = fw::InStr(result, "+-o ");
    if (at == 0) return {};
    Text object = fw::Mid(result, at + 4);
    const int next = fw::InStr(object, "+-o ");
    if (next > 0) object = fw::Left(object, next - 1);
    const int cls = fw::InStr(object, "<class ");
    if (cls > 0) object = fw::Left(object, cls - 1);
    return fw::Trim(object);
  });
}

namespace {

Text SerialQuery(const Text& title, const char* cls, const char* key) {
  // The title is the device's own model text: passed to grep literally, as
  // one argument the shell does not interpret.
  const Text result = g::Local_RunCommand(Text("ioreg -c ") + cls + " | grep -F -A 10 -B 10 -e " +
                                          g::Str_EscapeChars(title) + " | grep " + key);
  // In "Serial Number" = "X1" the quotes make four fields: the text before, the key, the equals
  // sign and X1.
  return fw::Trim(fw::NthField(result, "\"", 4));
}

}  // namespace

Text gDrive_IORegSerial(const Text& title) {
  return fw::CatchAll([&]() -> Text {
    // An empty title would match every line, and so another drive's serial.
    if (fw::Trim(title).empty()) return {};
    Text serial = SerialQuery(title, "ATADeviceNub", "device\\ serial");
    if (!serial.empty()) return serial;
    // The second driver class is asked only when the first gave nothing.
    return SerialQuery(title, "AppleAHCIDiskDriver", "Serial\\ Number");
  });
}

bool gDrive_CheckForHFS(const Text& device) {
  return fw::CatchAll([&]() -> bool {
    if (!gDrives) return false;
    for (std::int32_t i = 0; i <= gDrives->GetItemCount(); ++i) {
      const auto record = gDrives->GetItemByIndex(i);
      // For a whole disk one matching slice is enough; for a slice only it and the slices nested
      // in it count.
      if (record && Drive_BelongsTo(record->name, device)) {
        if (fw::Equals(fw::Left(record->GetProperty("Content"), 9), "Apple_HFS") ||
            !record->GetProperty("UUID").empty())
          return true;
      }
      g::Global_LoopYield();
    }
    return false;
  });
}

Text Str_NoteDevice(const Text& device) {
  Text out;
  fw::CatchAll([&] {
    const auto record = gDrives ? gDrives->GetItem(device) : nullptr;
    if (!record) {
      // A device without a record gives a single line end, not an empty text.
      out = g::cr;
      return;
    }
    const bool whole = Drive_FieldsOnS(device) < 3;
    bool found = false;
    Text volumes = VolumeNames(device, whole, found);
    if (!whole && !found) volumes = record->GetProperty("DisplayName");
    out += volumes + g::cr;
    const Text title = record->GetProperty("Drive Title");
    if (!title.empty()) out += title + g::cr;
    const Text serial = record->GetProperty("Serial");
    if (!serial.empty()) out += L::kCaption_Serial() + g::colon + serial + g::cr;
    const Text size = record->GetProperty("Size");
    if (!size.empty())
      out += L::kCaption_TotalSize() + g::colon + g::Str_FormatByteCount(fw::Val(size)) + g::cr;
    for (std::int32_t i = 0; i <= record->GetPropertyCount(); ++i) {
      Text key, value;
      record->GetPropertyByIndex(i, key, value);
      // Drops "IconImage" and "IconImageMask", whose values are picture data, along with any other
      // key that starts the same way. This relies on fw::Equals ignoring case.
      if (!fw::Equals(fw::Left(key, 4), "icon")) out += key + g::colon + value + g::cr;
      g::Global_LoopYield();
    }
    out += g::cr;
  });
  return out;
}

}  // namespace gDriveFunctions
