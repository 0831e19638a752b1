// ioreg: the registry's storage media (IOMedia) and the serial numbers of
// their drives (ATADeviceNub, AppleAHCIDiskDriver), from the device map.
//
// Layout constraints of the readers: every media block has the object line
// directly before "| {", 19 property lines, then "| }"; "BSD Name" is the
// fifth property; whole disks come before their slices, in numeric order.

#include <sys/sysmacros.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "devicemap/devicemap.h"

namespace {

const char* YesNo(bool b) {
  return b ? "Yes" : "No";
}

void Prop(std::string& out, const char* key, const std::string& quoted) {
  out += "    |   \"";
  out += key;
  out += "\" = \"" + quoted + "\"\n";
}

void Bare(std::string& out, const char* key, const std::string& value) {
  out += "    |   \"";
  out += key;
  out += "\" = " + value + "\n";
}

std::string Id(unsigned long long n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", 0x100000000ULL + n * 0x10ULL);
  return buf;
}

void MediaBlock(std::string& out, const devmap::Media& m, unsigned long long index) {
  out += "+-o " + m.objectName + "  <class IOMedia, id " + Id(index) +
         ", registered, matched, active, busy 0 (0 ms), retain 12>\n";
  out += "    | {\n";
  Prop(out, "Content Hint", m.contentHint);
  Bare(out, "Ejectable", YesNo(m.ejectable));
  Bare(out, "Removable", YesNo(m.removable));
  Bare(out, "IOMediaIcon",
       "{\"IOBundleResourceFile\"=\"" + m.icon +
           "\",\"CFBundleIdentifier\"=\"com.brambletide.storage\"}");
  Prop(out, "BSD Name", m.bsdName);
  Bare(out, "Whole", YesNo(m.whole));
  // A second line with a closing brace shortly after "BSD Name", so that a
  // media-type match above it keeps the name within its context.
  Bare(out, "IOStorageFeatures", std::string("{\"Unmap\"=") + YesNo(false) + "}");
  Bare(out, "Leaf", YesNo(m.leaf));
  Bare(out, "Size", std::to_string(m.size));
  Bare(out, "Preferred Block Size", std::to_string(m.blockSize));
  Bare(out, "Writable", YesNo(m.writable));
  Prop(out, "Content", m.content);
  // Only HFS volumes carry a UUID: readers take any UUID as a sign of HFS.
  if (!m.uuid.empty())
    Prop(out, "UUID", m.uuid);
  else
    Bare(out, "Partition ID", std::to_string(m.slice));
  Bare(out, "BSD Unit", std::to_string(m.disk));
  Bare(out, "BSD Major", std::to_string(major(m.devno)));
  Bare(out, "BSD Minor", std::to_string(minor(m.devno)));
  Bare(out, "Physical Block Size", std::to_string(m.blockSize));
  Bare(out, "Base", std::to_string(m.backing == devmap::Backing::ImageFile ? m.offset : 0));
  Prop(out, "IOBusyInterest", "IOCommand is not serializable");
  out += "    | }\n";
}

// One entry per drive with a serial number; entries stand 12 lines apart so
// that a 10-line context around one title never reaches another's serial.
void SerialBlocks(std::string& out, const devmap::Map& map, const char* cls, const char* key) {
  unsigned long long index = 0;
  for (const devmap::Media& m : map.media) {
    ++index;
    if (!m.whole || m.image || m.serial.empty()) continue;
    std::string title =
        m.objectName.size() > 6 ? m.objectName.substr(0, m.objectName.size() - 6) : std::string();
    out += "+-o " + std::string(cls) + "  <class " + cls + ", id " + Id(index + 4096) +
           ", registered, matched, active, busy 0 (0 ms), retain 8>\n";
    out += "    {\n";
    out += "      \"Model\" = \"" + title + "\"\n";
    out += "      \"" + std::string(key) + "\" = \"" + m.serial + "\"\n";
    out += "    }\n";
    for (int i = 0; i < 7; ++i) out += "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string cls;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "-c" || a == "-w" || a == "-n" || a == "-k" || a == "-p" || a == "-d") &&
        i + 1 < argc) {
      if (a == "-c") cls = argv[i + 1];
      ++i;
    } else if (a.rfind("-c", 0) == 0 && a.size() > 2) {
      cls = a.substr(2);
    } else if (a.rfind("-w", 0) == 0 || a == "-l" || a == "-r" || a == "-x" || a == "-b" ||
               a == "-i" || a == "-t" || a == "-f" || a == "-a" || a == "-S" || a == "-s") {
      // Width and display options: output is never truncated.
    } else {
      std::fprintf(stderr, "ioreg: unknown option %s\n", argv[i]);
      return 1;
    }
  }
  std::string error;
  devmap::Map map = devmap::CurrentMap(&error);
  std::string out;
  if (cls.empty() || cls == "IOMedia") {
    unsigned long long index = 0;
    for (const devmap::Media& m : map.media) MediaBlock(out, m, ++index);
  } else if (cls == "ATADeviceNub") {
    SerialBlocks(out, map, "ATADeviceNub", "device serial");
  } else if (cls == "AppleAHCIDiskDriver") {
    SerialBlocks(out, map, "AppleAHCIDiskDriver", "Serial Number");
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
