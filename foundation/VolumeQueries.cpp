/*
 * Asks command-line tools about a volume's format and the disk-arbitration daemon, and picks the
 * answers out of their text. The format query first checks the name against the device map, then
 * goes from ioreg to diskutil, stopping as soon as one step settles the answer. The default output
 * folder follows from the daemon's process ID.
 */
#include "foundation/VolumeQueries.h"

#include <utility>

#include "devicemap/devicemap.h"
#include "foundation/ShellCommand.h"
#include "system/locations.h"

namespace gBrambletideGlobals1 {
namespace {

fw::Text FirstLine(const fw::Text& text) {
  return fw::NthField(text, "\r", 1);
}

// The text between the first " = " and the next one.
fw::Text ContentHint(const fw::Text& result) {
  if (!fw::Contains(result, " = ")) return {};
  // A line `"Content Hint" = "Apple_HFS"` gives `"Apple_HFS"` here, and the next step removes the
  // quotes.
  fw::Text hint = fw::NthField(result, " = ", 2);
  hint = fw::ReplaceAll(hint, "\"", "");
  return fw::Trim(hint);
}

}  // namespace

bool Local_IsKnownDevice(const fw::Text& device) {
  if (KnownDeviceHook) return KnownDeviceHook(device);
  // The name's form is tested before the lookup, so a malformed name never reaches Find.
  return devmap::IsBsdName(device) && devmap::CurrentMap().Find(device) != nullptr;
}

fw::Text FS_GetVolumeFormat(const fw::Text& device) {
  // Only a mapped name reaches the command lines, and quoted at that.
  if (!Local_IsKnownDevice(device)) return {};
  const fw::Text quoted = "'" + device + "'";
  const fw::Text leaf = Local_RunCommand("ioreg -w 0 -c IOMedia |grep -A 25 -B 25 " + quoted +
                                         "|grep -B 40 \\|\\ \\}|grep -A 40 \\|\\ \\{|grep Leaf");
  // Only the first line counts; a device not reported there as a leaf gets no format.
  if (!fw::Contains(FirstLine(leaf), "Yes")) return {};

  const fw::Text hint = ContentHint(
      Local_RunCommand("ioreg -w 0 -c IOMedia |grep -A 25 -B 25 -m 1 " + quoted +
                       "|grep -B 40 \\|\\ \\}|grep -A 40 \\|\\ \\{|grep Content\\ Hint"));
  if (fw::Equals(hint, "Apple_HFS") || fw::Equals(hint, "48465300-0000-11AA-AA11-00306543ECAC"))
    return "applehfs";

  // Reached only when the content hint did not already name HFS, so this second tool is spared in
  // that case.
  const fw::Text info = Local_RunCommand("diskutil info " + quoted + "|grep File\\ System\\:");
  if (fw::Contains(info, "MS-DOS")) return "msdos";
  if (fw::Contains(info, "NTFS")) return "ntfs";
  if (fw::Contains(info, "HFS+")) return "applehfs";
  return {};
}

std::int32_t FS_GetArbitrationPID() {
  const fw::Text daemon = sys::DiskArbitrationDaemon();
  // The second grep removes the first one's own process line, which also contains the daemon's
  // name.
  const fw::Text line = FirstLine(Local_RunCommand("ps -axww|grep " + daemon + "|grep -v grep"));
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  std::int64_t pid = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    pid = pid * 10 + (line[i] - '0');
    if (pid > INT32_MAX) return 0;
  }
  return static_cast<std::int32_t>(pid);
}

sys::FolderItemPtr FS_GetOutputDefaultFolder() {
  if (FS_GetArbitrationPID() != 0) return nullptr;
  return sys::SpecialFolder(sys::Location::Volumes);
}

}  // namespace gBrambletideGlobals1
