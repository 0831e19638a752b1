/*
 * Runs ls, mount, ioreg, diskutil and df through Shell and cuts their text into device names,
 * properties, serials, mount points and usage. Lines are split at carriage returns, so the parsers
 * depend on Shell delivering that line ending. The string helpers ignore ASCII case, and the
 * public functions are built on them. Nothing is cached: functions that query the system run their
 * commands anew on each call, while MountPointFor works on mount output passed in by the caller.
 */
#include "command_parsers.h"

#include <cctype>
#include <cstdlib>

#include "test_support.h"

namespace devmaptest {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

size_t IFind(const std::string& text, const std::string& find, size_t from = 0) {
  return Lower(text).find(Lower(find), from);
}

bool IContains(const std::string& text, const std::string& find) {
  return IFind(text, find) != std::string::npos;
}

// Matches are located in a lowercased copy and cut from the original, which works because
// lowercasing byte by byte keeps offsets equal. It makes one pass and does not rescan what it
// inserted. The search string must not be empty, or pos would never advance.
std::string ReplaceAll(std::string text, const std::string& find, const std::string& with) {
  const std::string lower = Lower(text), lowerFind = Lower(find);
  std::string out;
  size_t pos = 0;
  for (;;) {
    size_t at = lower.find(lowerFind, pos);
    if (at == std::string::npos) break;
    out += text.substr(pos, at - pos) + with;
    pos = at + find.size();
  }
  return out + text.substr(pos);
}

// One pass only halves a run, four spaces becoming two, so it repeats until no pair is left.
std::string Collapse(std::string text) {
  while (text.find("  ") != std::string::npos) text = ReplaceAll(text, "  ", " ");
  return text;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// Empty text gives no fields at all, but a separator at the end adds an empty last field: "a,b,"
// gives three. The separator must not be empty and matches in either case.
std::vector<std::string> Split(const std::string& text, const std::string& sep) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  const std::string lower = Lower(text), lowerSep = Lower(sep);
  size_t pos = 0;
  for (;;) {
    size_t at = lower.find(lowerSep, pos);
    if (at == std::string::npos) {
      out.push_back(text.substr(pos));
      break;
    }
    out.push_back(text.substr(pos, at - pos));
    pos = at + sep.size();
  }
  return out;
}

}  // namespace

std::vector<std::string> Fields(const std::string& text, const std::string& sep) {
  return Split(text, sep);
}

int CountFields(const std::string& text, const std::string& sep) {
  return static_cast<int>(Split(text, sep).size());
}

// Counts from 1; a number outside the list gives an empty string.
std::string NthField(const std::string& text, const std::string& sep, int n) {
  auto f = Split(text, sep);
  return n >= 1 && n <= static_cast<int>(f.size()) ? f[n - 1] : "";
}

std::vector<std::string> DeviceListing(const std::string& folder) {
  std::string text = ReplaceAll(Shell("ls " + folder + "disk*").out, "\r", " ");
  text = Collapse(text);
  std::vector<std::string> names;
  for (const std::string& field : Split(text, " ")) {
    // Drops the folder by its length, so "/dev/disk0" with "/dev/" becomes "disk0". A field no
    // longer than the folder, such as the empty one after a trailing separator, stays in the list
    // as an empty name.
    std::string name = Trim(field.size() > folder.size() ? field.substr(folder.size()) : "");
    names.push_back(name);
  }
  return names;
}

int RawDeviceCount(const std::string& folder) {
  // Splits at the folder itself, so the empty piece before the first path is counted too: two
  // paths give 3.
  return CountFields(Shell("ls " + folder + "rdisk*").out, folder);
}

int MountLineCount() {
  return CountFields(Shell("mount").out, "\r");
}

std::map<std::string, Props> RegistryRecords() {
  std::string t =
      Shell(
          R"(ioreg -c IOMedia -w 0 |grep BSD\ Name -A 15 -B 15 | grep \|\ \{ -A 20|grep \|\ \} -B 20|grep -v +-o)")
          .out;
  // The order matters. Removing the bars leaves runs of spaces, which Collapse must shrink before
  // the patterns with a single leading space can match. A line like | "BSD Name" = "disk0" ends up
  // as BSD Name=disk0, and each closing brace after a space becomes a bullet that separates
  // records.
  t = ReplaceAll(t, "--\r", "");
  t = ReplaceAll(t, "|", "");
  t = ReplaceAll(t, " = ", "=");
  t = Collapse(t);
  t = ReplaceAll(t, " \"", "");
  t = ReplaceAll(t, " {\r", "");
  t = ReplaceAll(t, "\"", "");
  t = ReplaceAll(t, " }", "\xE2\x80\xA2");
  std::map<std::string, Props> out;
  for (const std::string& block : Split(t, "\xE2\x80\xA2")) {
    size_t at = IFind(block, "BSD Name=");
    std::string name;
    if (at != std::string::npos) {
      size_t start = at + 9;
      size_t end = block.find('\r', start);
      name = block.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    // Records without a BSD name share the empty key, and records with equal names merge, the
    // later value winning.
    Props& props = out[name];
    for (const std::string& line : Split(block, "\r")) {
      // Cuts at the first equals sign, so a value may contain more of them.
      size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string key = Trim(line.substr(0, eq));
      std::string value = line.substr(eq + 1);
      // Reduces the icon dictionary to its resource file name: what follows the 21 characters of
      // the key, up to the next brace or comma. Without that key the value becomes empty.
      if (Lower(key) == "iomediaicon") {
        std::string v = ReplaceAll(value, "\"", "");
        size_t f = IFind(v, "IOBundleResourceFile=");
        v = f == std::string::npos ? "" : v.substr(f + 21);
        v = v.substr(0, v.find('}'));
        v = v.substr(0, v.find(','));
        value = v;
      }
      if (Lower(key) != "iobusyinterest") props[key] = value;
    }
  }
  return out;
}

std::string MediaTypeHits(const std::string& mediatype) {
  return Shell("ioreg -w 0 -c IOMedia|grep " + mediatype + R"( -A 16|grep \} -B 20|grep BSD\ Name)")
      .out;
}

// The pattern includes the quotes around the device name, so disk1 does not match disk10. From the
// first hit it keeps what stands between "+-o " and "<class ", the registry entry's name.
std::string IORegName(const std::string& device) {
  std::string cmd = std::string("ioreg -c IOMedia | ") + R"(grep \"BSD\ Name\"\ \=\ \")" + device +
                    R"(\" -B 20 | )" + R"(grep \|\ { -B 1 | )" + R"(grep \<class)";
  std::string r = Shell(cmd).out;
  size_t at = r.find("+-o ");
  if (at == std::string::npos) return "";
  std::string t = r.substr(at + 4);
  size_t next = t.find("+-o ");
  if (next != std::string::npos) t = t.substr(0, next);
  size_t cls = t.find("<class ");
  if (cls != std::string::npos) t = t.substr(0, cls);
  return Trim(t);
}

namespace {
std::string SerialQuery(const std::string& cls, const std::string& title, const std::string& key) {
  std::string r = Shell("ioreg -c " + cls + " | grep -A 10 -B 10 -F -e " + EscapeChars(title) +
                        " | grep " + EscapeChars(key))
                      .out;
  std::vector<std::string> q = Split(r, "\"");
  // In "device serial" = "X1" the quotes cut out five pieces, and the fourth is X1. Fewer than
  // five means the value was missing or not closed.
  return q.size() >= 5 ? Trim(q[3]) : "";
}
}  // namespace

std::string IORegSerial(const std::string& title) {
  // Asks the ATA class first and falls back to the AHCI driver, which is searched under a
  // different property name.
  std::string s = SerialQuery("ATADeviceNub", title, "device serial");
  if (!s.empty()) return s;
  return SerialQuery("AppleAHCIDiskDriver", title, "Serial Number");
}

std::string LeafLine(const std::string& device) {
  std::string r = Shell("ioreg -w 0 -c IOMedia |grep -A 25 -B 25 " + device +
                        R"(|grep -B 40 \|\ \}|grep -A 40 \|\ \{|grep Leaf)")
                      .out;
  return r.substr(0, r.find('\r'));
}

std::string ContentHint(const std::string& device) {
  std::string r = Shell("ioreg -w 0 -c IOMedia |grep -A 25 -B 25 -m 1 " + device +
                        R"(|grep -B 40 \|\ \}|grep -A 40 \|\ \{|grep Content\ Hint)")
                      .out;
  size_t at = r.find(" = ");
  if (at == std::string::npos) return "";
  std::string h = r.substr(at + 3);
  size_t next = h.find(" = ");
  if (next != std::string::npos) h = h.substr(0, next);
  return Trim(ReplaceAll(h, "\"", ""));
}

std::string VolumeFormat(const std::string& device) {
  // Only media whose Leaf property says Yes get a format; others return empty before diskutil is
  // run.
  if (!IContains(LeafLine(device), "Yes")) return "";
  std::string hint = ContentHint(device);
  // The hint may be a partition type name or a GUID; either one settles the format without asking
  // diskutil.
  if (Lower(hint) == Lower("Apple_HFS") ||
      Lower(hint) == Lower("48465300-0000-11AA-AA11-00306543ECAC"))
    return "applehfs";
  std::string fs = Shell("diskutil info " + device + R"(|grep File\ System\:)").out;
  if (IContains(fs, "MS-DOS")) return "msdos";
  if (IContains(fs, "NTFS")) return "ntfs";
  if (IContains(fs, "HFS+")) return "applehfs";
  return "";
}

std::string MountPointFor(const std::string& mountOutput, const std::string& key) {
  for (const std::string& line : Split(mountOutput, "\r")) {
    if (!IContains(line, key)) continue;
    size_t paren = line.rfind('(');
    std::string t = paren == std::string::npos ? line : line.substr(paren + 1);
    // Drops the space and parenthesis before the options. For "/dev/disk1s1 on /Volumes/CARD
    // (msdos)", 37 - 6 - 2 keeps 29 characters, ending at CARD. Without a parenthesis the result
    // is -2, hence the signed type, and the answer is empty.
    long keep = static_cast<long>(line.size()) - static_cast<long>(t.size()) - 2;
    std::string left = keep < 1 ? "" : line.substr(0, static_cast<size_t>(keep));
    std::vector<std::string> parts = Split(left, " on ");
    return parts.size() >= 2 ? parts[1] : "";
  }
  return "";
}

DfUsage VolumeUsage(const std::string& mountPoint) {
  DfUsage u;
  std::string line = NthField(Shell("df " + EscapeChars(mountPoint) + "/").out, "\r", 2);
  line = Collapse(line);
  std::vector<std::string> f = Split(line, " ");
  if (f.size() < 5) return u;
  u.filesystem = f[0];
  // The block counts are multiplied by 512 to give bytes: 2048 blocks become 1048576. Field 1, the
  // total, is not used.
  u.used = std::to_string(std::strtoull(f[2].c_str(), nullptr, 10) * 512);
  u.available = std::to_string(std::strtoull(f[3].c_str(), nullptr, 10) * 512);
  u.percentage = f[4];
  u.ok = true;
  return u;
}

bool Present(const std::string& folder, const std::string& name) {
  // Absence is read from the "ls:" prefix of the error message, so Shell has to return error text
  // as well; any other output, even an empty one, counts as present.
  return !IContains(Shell("ls " + folder + name).out, "ls:");
}

}  // namespace devmaptest
