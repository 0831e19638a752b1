/*
 * Reads partition tables and file system signatures through libblkid and turns them into the
 * content names the map shows. A range is first searched for a table when the caller asks for it;
 * only when no table turns up is the range itself examined for a file system. Each search uses its
 * own probe, freed on return, while the descriptor stays the caller's. Failures are not reported:
 * they look the same as finding nothing. Text from the disk can be passed through a cleaner that
 * drops odd characters and breaks up words that parsers look for.
 */
#include "probe.h"

#include <blkid/blkid.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

namespace devmap {

namespace {

struct ProbeDeleter {
  void operator()(blkid_struct_probe* p) const { blkid_free_probe(p); }
};
using ProbePtr = std::unique_ptr<blkid_struct_probe, ProbeDeleter>;

std::string Lookup(blkid_probe pr, const char* name) {
  const char* data = nullptr;
  size_t len = 0;
  // The length libblkid reports can count the closing zero byte, so zeros at the end are stripped
  // below.
  if (blkid_probe_lookup_value(pr, name, &data, &len) != 0 || !data) return "";
  std::string v(data, len);
  while (!v.empty() && v.back() == 0) v.pop_back();
  return v;
}

std::string Upper(std::string s) {
  // Passing a negative char to toupper is undefined, hence the cast to unsigned.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

ProbePtr NewProbe(int fd, std::uint64_t offset, std::uint64_t length) {
  ProbePtr pr(blkid_new_probe());
  if (!pr) return nullptr;
  if (blkid_probe_set_device(pr.get(), fd, static_cast<blkid_loff_t>(offset),
                             static_cast<blkid_loff_t>(length)) != 0)
    return nullptr;
  return pr;
}

}  // namespace

FsInfo ProbeFs(int fd, std::uint64_t offset, std::uint64_t length) {
  FsInfo fs;
  ProbePtr pr = NewProbe(fd, offset, length);
  if (!pr) return fs;
  // Tables are switched off here, so a range that begins with one is judged by its file system
  // signatures alone.
  blkid_probe_enable_partitions(pr.get(), 0);
  blkid_probe_enable_superblocks(pr.get(), 1);
  blkid_probe_set_superblocks_flags(
      pr.get(), BLKID_SUBLKS_TYPE | BLKID_SUBLKS_VERSION | BLKID_SUBLKS_UUID | BLKID_SUBLKS_LABEL);
  // Any result but 0 leaves the fields empty: nothing found, an error, or several signatures that
  // contradict each other.
  if (blkid_do_safeprobe(pr.get()) != 0) return fs;
  fs.type = Lookup(pr.get(), "TYPE");
  fs.version = Lookup(pr.get(), "VERSION");
  fs.uuid = Lookup(pr.get(), "UUID");
  fs.label = Lookup(pr.get(), "LABEL");
  return fs;
}

ProbeResult ProbeRange(int fd, std::uint64_t offset, std::uint64_t length, bool withParts) {
  ProbeResult res;
  if (withParts) {
    ProbePtr pr = NewProbe(fd, offset, length);
    if (pr) {
      blkid_probe_enable_superblocks(pr.get(), 0);
      blkid_probe_enable_partitions(pr.get(), 1);
      blkid_probe_set_partitions_flags(pr.get(), BLKID_PARTS_ENTRY_DETAILS);
      if (blkid_do_safeprobe(pr.get()) == 0) {
        blkid_partlist list = blkid_probe_get_partitions(pr.get());
        blkid_parttable tab = list ? blkid_partlist_get_table(list) : nullptr;
        if (tab) {
          const char* t = blkid_parttable_get_type(tab);
          res.table = t ? t : "";
          int n = blkid_partlist_numof_partitions(list);
          for (int i = 0; i < n; ++i) {
            blkid_partition par = blkid_partlist_get_partition(list, i);
            // An extended partition is only a container; the logical ones inside it are listed on
            // their own.
            if (!par || blkid_partition_is_extended(par)) continue;
            // Only the partitions of the top table (not nested BSD labels).
            if (blkid_partition_get_table(par) != tab && !blkid_partition_is_logical(par)) continue;
            PartInfo p;
            p.number = blkid_partition_get_partno(par);
            // libblkid counts in units of 512 bytes whatever the sector size of the disk: start
            // 2048 gives offset 1048576.
            p.offset = static_cast<std::uint64_t>(blkid_partition_get_start(par)) * 512;
            p.length = static_cast<std::uint64_t>(blkid_partition_get_size(par)) * 512;
            if (p.number <= 0 || p.length == 0 || p.offset >= length) continue;
            // The offset is known to be below the length here, so the subtraction cannot wrap. A
            // partition that runs past the end of the range is cut to what is there.
            p.length = std::min(p.length, length - p.offset);
            std::string type;
            if (res.table == "dos") {
              char buf[8];
              // The type is brought into the text form that PartTypeContent reads, such as "0x0c".
              std::snprintf(buf, sizeof buf, "0x%02x", blkid_partition_get_type(par));
              type = buf;
            } else {
              const char* ts = blkid_partition_get_type_string(par);
              type = ts ? ts : "";
            }
            p.content = PartTypeContent(res.table, type);
            const char* u = blkid_partition_get_uuid(par);
            p.partUuid = u ? Upper(u) : "";
            res.parts.push_back(p);
          }
          // The order in the table need not follow the partition numbers.
          std::sort(res.parts.begin(), res.parts.end(),
                    [](const PartInfo& a, const PartInfo& b) { return a.number < b.number; });
        }
      }
    }
  }
  // This covers three cases: no table was asked for, the table probe failed, or none was found.
  if (res.table.empty()) res.fs = ProbeFs(fd, offset, length);
  return res;
}

std::string SchemeContent(const std::string& table) {
  if (table == "dos") return "FDisk_partition_scheme";
  if (table == "gpt") return "GUID_partition_scheme";
  if (table == "mac") return "Apple_partition_scheme";
  // A table kind without a name of its own is shown under its cleaned libblkid name.
  return CleanText(table);
}

bool IsHfs(const std::string& fsType) {
  return fsType == "hfsplus" || fsType == "hfs";
}

std::string FsContent(const FsInfo& fs) {
  if (fs.type == "vfat") {
    if (fs.version == "FAT32") return "DOS_FAT_32";
    if (fs.version == "FAT12") return "DOS_FAT_12";
    // Any version other than FAT32 and FAT12 ends here, an empty one included.
    return "DOS_FAT_16";
  }
  if (IsHfs(fs.type)) return "Apple_HFS";
  if (fs.type == "ntfs") return "Windows_NTFS";
  if (fs.type == "exfat") return "Windows_NTFS";
  // The prefix takes in ext2, ext3 and ext4.
  if (fs.type.rfind("ext", 0) == 0 || fs.type == "xfs" || fs.type == "btrfs") return "Linux";
  // An empty result tells the caller that the type has no content name.
  return "";
}

std::string PartTypeContent(const std::string& table, const std::string& rawType) {
  std::string type = rawType;
  // A short "0x" type is read as a number even when the table is not "dos". "0x0c" becomes 12 and
  // gives "DOS_FAT_32"; text that is no number becomes 0 and ends in the default case as "0x00".
  if (table == "dos" || (type.size() <= 4 && type.rfind("0x", 0) == 0)) {
    unsigned v = static_cast<unsigned>(std::strtoul(type.c_str(), nullptr, 16));
    switch (v) {
      case 0x01:
        return "DOS_FAT_12";
      case 0x04:
      case 0x06:
      case 0x0e:
      case 0x14:
      case 0x16:
      case 0x1e:
        return "DOS_FAT_16";
      case 0x0b:
      case 0x0c:
      case 0x1b:
      case 0x1c:
        return "DOS_FAT_32";
      case 0x07:
        return "Windows_NTFS";
      case 0x82:
        return "Linux_Swap";
      case 0x83:
        return "Linux";
      case 0x8e:
        return "Linux_LVM";
      case 0xfd:
        return "Linux_RAID";
      case 0xa8:
        return "Apple_UFS";
      case 0xab:
        return "Apple_Boot";
      case 0xaf:
        return "Apple_HFS";
      case 0xee:
        return "GUID_partition_scheme";
      case 0xef:
        return "EFI";
      default: {
        char buf[8];
        // An unlisted code is shown as itself. The mask keeps it to two digits, so it fits the
        // buffer.
        std::snprintf(buf, sizeof buf, "0x%02X", v & 0xff);
        return buf;
      }
    }
  }
  // A GUID in text form has 36 characters, so one is recognised even when the table is not named.
  // Upper case makes the comparisons below independent of how it was written.
  if (table == "gpt" || type.size() == 36) {
    std::string g = Upper(type);
    if (g == "C12A7328-F81F-11D2-BA4B-00A0C93EC93B") return "EFI";
    if (g == "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7") return "Microsoft Basic Data";
    if (g == "0FC63DAF-8483-4772-8E79-3D69D8477DE4") return "Linux";
    if (g == "0657FD6D-A4AB-43C4-84E5-0933C84B4F4F") return "Linux_Swap";
    if (g == "E6D6D379-F507-44C2-A23C-238F2A3DF928") return "Linux_LVM";
    if (g == "A19D880F-05FC-4D3B-A006-743F0F84911E") return "Linux_RAID";
    return CleanText(g);
  }
  return CleanText(type);
}

std::string CleanText(const std::string& text) {
  std::string s;
  for (unsigned char c : text) {
    bool ok = std::isalnum(c) || c == ' ' || c == '.' || c == '_' || c == ',' || c == '+' ||
              c == '-' || c == '(' || c == ')' || c == '/' || c == ':' || c == '#' || c == '&' ||
              c == '@';
    if (c == '\t') c = ' ', ok = true;
    if (ok) s += static_cast<char>(c);
  }
  // Texts the command parsers search for must not turn up in a name.
  static const char* kWords[] = {"bsd name",      "leaf",        "content hint",
                                 "file system",   "sparse disk", "device serial",
                                 "serial number", "+-o",         "apple udif"};
  for (const char* w : kWords) {
    std::string lw = w;
    for (;;) {
      std::string lower = s;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      size_t at = lower.find(lw);
      if (at == std::string::npos) break;
      // A dot after the first character breaks the match: "leaf" becomes "l.eaf" and "+-o" becomes
      // "+.-o". The lower-case copy is then made afresh, because the insertion moved the
      // positions, and the search repeats until the word is gone.
      s.insert(at + 1, ".");
    }
  }
  // "disk" followed by a digit would look like a BSD name.
  for (size_t i = 0; i + 4 < s.size(); ++i) {
    // "mydisk3" becomes "mydisk 3".
    if (std::tolower(static_cast<unsigned char>(s[i])) == 'd' &&
        std::tolower(static_cast<unsigned char>(s[i + 1])) == 'i' &&
        std::tolower(static_cast<unsigned char>(s[i + 2])) == 's' &&
        std::tolower(static_cast<unsigned char>(s[i + 3])) == 'k' &&
        std::isdigit(static_cast<unsigned char>(s[i + 4])))
      s.insert(i + 4, " ");
  }
  std::string out;
  for (char c : s) {
    // Drops a blank at the start or right after another one.
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '-')) out.pop_back();
  return out;
}

}  // namespace devmap
