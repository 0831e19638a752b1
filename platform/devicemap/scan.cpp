#include <dirent.h>
#include <fcntl.h>
#include <libudev.h>
#include <linux/loop.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "candidates.h"
#include "devicemap_internal.h"
#include "mounts.h"
#include "probe.h"

namespace devmap {

std::string ReadSysfsLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return "";
  while (!line.empty() && (line.back() == ' ' || line.back() == '\n' || line.back() == '\r'))
    line.pop_back();
  size_t start = line.find_first_not_of(' ');
  return start == std::string::npos ? "" : line.substr(start);
}

namespace {

bool Exists(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}

std::uint64_t Num(const std::string& text) {
  return std::strtoull(text.c_str(), nullptr, 10);
}

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  if (!::realpath(path.c_str(), buf)) return "";
  return buf;
}

std::string BaseName(const std::string& p) {
  size_t s = p.rfind('/');
  return s == std::string::npos ? p : p.substr(s + 1);
}

std::string DirName(const std::string& p) {
  size_t s = p.rfind('/');
  return s == std::string::npos ? "" : p.substr(0, s);
}

struct SysEntry {
  std::string name;
  std::string sys;  // canonical sysfs folder
  dev_t devno = 0;
  bool isPart = false;
  int partno = 0;
  std::string parent;
  std::uint64_t size = 0;
  std::uint64_t start = 0;  // partitions: byte offset in the disk
  bool ro = false;
  bool removable = false;
  std::uint64_t diskseq = 0;
  std::uint32_t lbs = 512;
  std::uint64_t writes = 0;  // writes completed, from stat
};

bool StartsWith(const std::string& s, const char* p) {
  return s.rfind(p, 0) == 0;
}

bool ExcludedDisk(const SysEntry& e) {
  const std::string& n = e.name;
  if (StartsWith(n, "ram") || StartsWith(n, "zram")) return true;
  if (StartsWith(n, "mmcblk") &&
      (n.find("boot") != std::string::npos || n.find("rpmb") != std::string::npos))
    return true;
  if (ReadSysfsLine(e.sys + "/hidden") == "1") return true;
  if (e.size == 0 && !StartsWith(n, "sr")) return true;
  return false;
}

struct UdevDeleter {
  void operator()(udev* u) const { udev_unref(u); }
};
struct UdevDeviceDeleter {
  void operator()(udev_device* d) const { udev_device_unref(d); }
};

class Props {
 public:
  Props(udev* u, const std::string& sys) {
    if (u) dev_.reset(udev_device_new_from_syspath(u, sys.c_str()));
  }
  std::string Get(const char* key) const {
    if (!dev_) return "";
    const char* v = udev_device_get_property_value(dev_.get(), key);
    return v ? v : "";
  }

 private:
  std::unique_ptr<udev_device, UdevDeviceDeleter> dev_;
};

std::string Underscores(std::string s) {
  std::replace(s.begin(), s.end(), '_', ' ');
  return s;
}

// Reuses the probed contents of an unchanged device from the last snapshot.
// `inUse`: the disk or one of its partitions is mounted or held by another
// device; its writes are then no sign of a new layout.
const Media* Cached(const std::vector<Media>& previous, const SysEntry& e, std::uint64_t diskseq,
                    bool inUse) {
  for (const Media& m : previous)
    if (m.backing == Backing::BlockDevice && m.linuxName == e.name && m.devno == e.devno &&
        m.diskseq == diskseq && m.size == e.size && diskseq != 0 &&
        (inUse || m.probedAt == e.writes))
      return &m;
  return nullptr;
}

bool HasHolders(const std::string& sys) {
  bool any = false;
  if (DIR* d = ::opendir((sys + "/holders").c_str())) {
    while (dirent* de = ::readdir(d))
      if (de->d_name[0] != '.') any = true;
    ::closedir(d);
  }
  return any;
}

void CopyContents(const Media& from, Media& to) {
  to.content = from.content;
  to.contentHint = from.contentHint;
  to.uuid = from.uuid;
  to.fsType = from.fsType;
  to.fsVersion = from.fsVersion;
  to.fsLabel = from.fsLabel;
  to.fsUuid = from.fsUuid;
}

void SetFs(Media& m, const FsInfo& fs) {
  m.fsType = fs.type;
  m.fsVersion = fs.version;
  m.fsLabel = CleanText(fs.label);
  m.fsUuid = CleanText(fs.uuid);
}

}  // namespace

std::string ImageIdentity(dev_t dev, ino_t ino) {
  return "image:" + std::to_string(static_cast<std::uint64_t>(dev)) + ":" +
         std::to_string(static_cast<std::uint64_t>(ino));
}

std::vector<ImageEntry> ImagesFromRecords(const std::vector<Record>& records) {
  std::vector<ImageEntry> out;
  for (const Record& r : records) {
    ImageEntry e;
    auto get = [&](const char* k) {
      auto it = r.find(k);
      return it == r.end() ? std::string() : it->second;
    };
    e.disk = static_cast<int>(std::strtol(get("disk").c_str(), nullptr, 10));
    e.path = get("path");
    e.dev = static_cast<dev_t>(Num(get("dev")));
    e.ino = static_cast<ino_t>(Num(get("ino")));
    e.loop = get("loop");
    e.ownLoop = get("ownloop") == "1";
    if (!e.path.empty()) out.push_back(e);
  }
  return out;
}

std::vector<Record> ImagesToRecords(const std::vector<ImageEntry>& images) {
  std::vector<Record> out;
  for (const ImageEntry& e : images) {
    Record r;
    r["disk"] = std::to_string(e.disk);
    r["path"] = e.path;
    r["dev"] = std::to_string(static_cast<std::uint64_t>(e.dev));
    r["ino"] = std::to_string(static_cast<std::uint64_t>(e.ino));
    r["loop"] = e.loop;
    r["ownloop"] = e.ownLoop ? "1" : "0";
    out.push_back(r);
  }
  return out;
}

Candidate FileCandidate(const std::string& path, std::uint64_t size, dev_t dev, ino_t ino) {
  Candidate c;
  c.identity = ImageIdentity(dev, ino);
  Media& w = c.whole;
  w.whole = true;
  w.image = true;
  w.model = "Apple UDIF read-write";
  w.objectName = "Apple UDIF read-write Media";
  w.size = size;
  w.blockSize = 512;
  w.writable = ::access(path.c_str(), W_OK) == 0;
  w.ejectable = true;
  w.icon = "External.icns";
  w.backing = Backing::ImageFile;
  w.backingFile = path;
  w.fileDev = dev;
  w.fileIno = ino;
  w.offset = 0;
  w.length = size;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return c;
  ProbeResult pr = ProbeRange(fd, 0, size, true);
  if (!pr.table.empty()) {
    w.content = w.contentHint = SchemeContent(pr.table);
    for (const PartInfo& p : pr.parts) {
      Media s = w;
      s.whole = false;
      s.slice = p.number;
      s.objectName = "Untitled " + std::to_string(p.number) + " Media";
      s.offset = p.offset;
      s.length = p.length;
      s.size = p.length;
      FsInfo fs = ProbeFs(fd, p.offset, p.length);
      SetFs(s, fs);
      s.content = s.contentHint = p.content.empty() ? FsContent(fs) : p.content;
      s.uuid = IsHfs(fs.type) ? (fs.uuid.empty() ? p.partUuid : CleanText(fs.uuid)) : "";
      c.slices.push_back(s);
    }
  } else {
    SetFs(w, pr.fs);
    w.content = w.contentHint = FsContent(pr.fs);
    w.uuid = IsHfs(pr.fs.type) ? CleanText(pr.fs.uuid) : "";
  }
  ::close(fd);
  return c;
}

std::vector<Candidate> ScanBlockDevices(const std::vector<ImageEntry>& images,
                                        const std::vector<Media>& previous) {
  std::vector<SysEntry> entries;
  if (DIR* d = ::opendir("/sys/class/block")) {
    while (dirent* de = ::readdir(d)) {
      std::string name = de->d_name;
      if (name.empty() || name[0] == '.') continue;
      SysEntry e;
      e.name = name;
      e.sys = RealPath("/sys/class/block/" + name);
      if (e.sys.empty()) continue;
      e.devno = ParseDevno(ReadSysfsLine(e.sys + "/dev"));
      e.size = Num(ReadSysfsLine(e.sys + "/size")) * 512;
      e.ro = ReadSysfsLine(e.sys + "/ro") == "1";
      if (Exists(e.sys + "/partition")) {
        e.isPart = true;
        e.partno = static_cast<int>(Num(ReadSysfsLine(e.sys + "/partition")));
        e.parent = BaseName(DirName(e.sys));
        e.start = Num(ReadSysfsLine(e.sys + "/start")) * 512;
      } else {
        e.removable = ReadSysfsLine(e.sys + "/removable") == "1";
        e.diskseq = Num(ReadSysfsLine(e.sys + "/diskseq"));
        // Fifth field of stat: writes completed. A new file system or
        // partition table means writes, so contents are read again.
        std::string stat = ReadSysfsLine(e.sys + "/stat");
        std::istringstream fields(stat);
        std::uint64_t v = 0;
        for (int i = 0; i < 5 && fields >> v; ++i) e.writes = v;
        std::uint32_t lbs =
            static_cast<std::uint32_t>(Num(ReadSysfsLine(e.sys + "/queue/logical_block_size")));
        if (lbs) e.lbs = lbs;
      }
      entries.push_back(e);
    }
    ::closedir(d);
  }
  std::sort(entries.begin(), entries.end(),
            [](const SysEntry& a, const SysEntry& b) { return a.name < b.name; });

  std::set<dev_t> mounted;
  for (const MountEntry& m : ReadMounts()) mounted.insert(m.devno);
  std::unique_ptr<udev, UdevDeleter> u(udev_new());
  std::vector<Candidate> out;
  for (const SysEntry& e : entries) {
    if (e.isPart) continue;
    const ImageEntry* image = nullptr;
    if (StartsWith(e.name, "loop")) {
      std::string backing = ReadSysfsLine(e.sys + "/loop/backing_file");
      struct stat st {};
      if (backing.empty() || ::stat(backing.c_str(), &st) != 0) continue;
      // A loop over one volume's bytes (a mounted volume of an image) is
      // that volume, not another disk.
      if (ReadSysfsLine(e.sys + "/loop/offset") != "0" ||
          ReadSysfsLine(e.sys + "/loop/sizelimit") != "0")
        continue;
      for (const ImageEntry& im : images)
        if (im.dev == st.st_dev && im.ino == st.st_ino) image = &im;
      if (!image) continue;
    } else if (ExcludedDisk(e)) {
      continue;
    }
    Props props(u.get(), e.sys);
    Candidate c;
    Media& w = c.whole;
    w.whole = true;
    w.backing = Backing::BlockDevice;
    w.linuxName = e.name;
    w.node = "/dev/" + e.name;
    w.devno = e.devno;
    w.diskseq = e.diskseq;
    w.probedAt = e.writes;
    w.size = e.size;
    w.blockSize = e.lbs;
    w.writable = !e.ro;

    std::string vendor = props.Get("ID_VENDOR").empty() ? ReadSysfsLine(e.sys + "/device/vendor")
                                                        : Underscores(props.Get("ID_VENDOR"));
    std::string model = props.Get("ID_MODEL").empty() ? ReadSysfsLine(e.sys + "/device/model")
                                                      : Underscores(props.Get("ID_MODEL"));
    std::string serial = props.Get("ID_SERIAL_SHORT");
    if (serial.empty()) serial = ReadSysfsLine(e.sys + "/serial");
    if (serial.empty()) serial = ReadSysfsLine(e.sys + "/device/serial");
    std::string wwid = props.Get("ID_WWN");
    if (wwid.empty()) wwid = ReadSysfsLine(e.sys + "/wwid");
    if (wwid.empty()) wwid = ReadSysfsLine(e.sys + "/device/wwid");
    bool optical = StartsWith(e.name, "sr");
    bool usb = e.sys.find("/usb") != std::string::npos;
    bool card = StartsWith(e.name, "mmcblk");
    std::string fallback = "Disk";
    if (StartsWith(e.name, "vd") || StartsWith(e.name, "xvd")) fallback = "Virtual Disk";
    if (StartsWith(e.name, "dm-")) {
      fallback = "Mapped Volume " + ReadSysfsLine(e.sys + "/dm/name");
      std::string uuid = ReadSysfsLine(e.sys + "/dm/uuid");
      c.identity = "dm:" + (uuid.empty() ? ReadSysfsLine(e.sys + "/dm/name") : uuid);
    } else if (StartsWith(e.name, "md")) {
      fallback = "RAID Volume";
      std::string uuid = ReadSysfsLine(e.sys + "/md/uuid");
      if (!uuid.empty()) c.identity = "md:" + uuid;
    } else if (optical) {
      fallback = "Optical Drive";
    } else if (card) {
      fallback = "Memory Card";
      std::string name = ReadSysfsLine(e.sys + "/device/name");
      if (!name.empty()) model = name;
    }
    // PCI ids ("0x1af4") are no vendor name.
    if (vendor.rfind("0x", 0) == 0) vendor.clear();
    if (model.rfind("0x", 0) == 0) model.clear();
    std::string title = CleanText(vendor + " " + model);
    if (title.empty()) title = CleanText(fallback);
    w.model = title + " (" + CleanText(e.name) + ")";
    w.serial = CleanText(serial);
    w.objectName = w.model + " Media";
    if (c.identity.empty()) {
      if (!wwid.empty())
        c.identity = "wwn:" + wwid;
      else if (!w.serial.empty())
        c.identity = "serial:" + title + ":" + w.serial;
      else if (e.diskseq)
        c.identity = "seq:" + std::to_string(e.diskseq);
      else
        c.identity = "node:" + e.name + ":" + std::to_string(e.devno);
    }
    w.optical = optical;
    if (optical) {
      w.icon = props.Get("ID_CDROM_DVD") == "1" ? "DVD.icns" : "CD.icns";
      w.removable = w.ejectable = true;
    } else if (e.removable || card) {
      w.icon = "Removable.icns";
      w.removable = w.ejectable = true;
    } else if (usb) {
      w.icon = "External.icns";
      w.ejectable = true;
    } else {
      w.icon = "Internal.icns";
      w.internal = true;
    }
    if (image) {
      c.identity = ImageIdentity(image->dev, image->ino);
      w.model = "Apple UDIF read-write";
      w.objectName = "Apple UDIF read-write Media";
      w.image = true;
      w.serial.clear();
      w.icon = "External.icns";
      w.internal = false;
      w.ejectable = true;
      w.backingFile = image->path;
      w.fileDev = image->dev;
      w.fileIno = image->ino;
    }

    std::vector<const SysEntry*> parts;
    for (const SysEntry& p : entries)
      if (p.isPart && p.parent == e.name) parts.push_back(&p);
    std::sort(parts.begin(), parts.end(),
              [](const SysEntry* a, const SysEntry* b) { return a->partno < b->partno; });

    bool inUse = mounted.count(e.devno) || HasHolders(e.sys);
    for (const SysEntry* p : parts) inUse = inUse || mounted.count(p->devno) || HasHolders(p->sys);
    const Media* cached = Cached(previous, e, e.diskseq, inUse);
    int fd = -1;
    ProbeResult pr;
    if (cached) {
      CopyContents(*cached, w);
      w.probedAt = cached->probedAt;  // unchanged, so the snapshot stays as it is
    } else if (e.size > 0) {
      fd = ::open(w.node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        pr = ProbeRange(fd, 0, e.size, true);
        if (!pr.table.empty()) {
          w.content = SchemeContent(pr.table);
        } else {
          SetFs(w, pr.fs);
          w.content = FsContent(pr.fs);
          w.uuid = IsHfs(pr.fs.type) ? CleanText(pr.fs.uuid) : "";
        }
      } else {
        std::string table = props.Get("ID_PART_TABLE_TYPE");
        if (!table.empty() || !parts.empty()) {
          w.content = SchemeContent(table);
        } else {
          FsInfo fs{props.Get("ID_FS_TYPE"), props.Get("ID_FS_VERSION"), props.Get("ID_FS_UUID"),
                    props.Get("ID_FS_LABEL")};
          SetFs(w, fs);
          w.content = FsContent(fs);
          w.uuid = IsHfs(fs.type) ? CleanText(fs.uuid) : "";
        }
      }
      w.contentHint = w.content;
    }

    for (const SysEntry* p : parts) {
      Media s = w;
      s.whole = false;
      s.slice = p->partno;
      s.linuxName = p->name;
      s.node = "/dev/" + p->name;
      s.devno = p->devno;
      s.size = p->size;
      s.writable = !p->ro && !e.ro;
      s.objectName = "Untitled " + std::to_string(p->partno) + " Media";
      s.content = s.contentHint = s.uuid = "";
      s.fsType = s.fsVersion = s.fsLabel = s.fsUuid = "";
      const Media* pc = nullptr;
      if (cached)
        for (const Media& m : previous)
          if (!m.whole && m.linuxName == p->name && m.devno == p->devno && m.size == p->size)
            pc = &m;
      if (pc) {
        CopyContents(*pc, s);
      } else if (fd >= 0) {
        FsInfo fs = ProbeFs(fd, p->start, p->size);
        SetFs(s, fs);
        std::string ptype;
        std::string partUuid;
        for (const PartInfo& pi : pr.parts)
          if (pi.number == p->partno) ptype = pi.content, partUuid = pi.partUuid;
        s.content = ptype.empty() ? FsContent(fs) : ptype;
        s.uuid = IsHfs(fs.type) ? (fs.uuid.empty() ? partUuid : CleanText(fs.uuid)) : "";
      } else {
        Props pp(u.get(), p->sys);
        FsInfo fs{pp.Get("ID_FS_TYPE"), pp.Get("ID_FS_VERSION"), pp.Get("ID_FS_UUID"),
                  pp.Get("ID_FS_LABEL")};
        SetFs(s, fs);
        std::string ptype = pp.Get("ID_PART_ENTRY_TYPE");
        s.content =
            ptype.empty() ? FsContent(fs) : PartTypeContent(pp.Get("ID_PART_ENTRY_SCHEME"), ptype);
        s.uuid = IsHfs(fs.type) ? (fs.uuid.empty() ? CleanText(pp.Get("ID_PART_ENTRY_UUID"))
                                                   : CleanText(fs.uuid))
                                : "";
      }
      s.contentHint = s.content;
      c.slices.push_back(s);
    }
    if (fd >= 0) ::close(fd);
    // An image on a loop device whose partitions the kernel did not scan:
    // its slices are byte ranges of the backing file.
    if (image && c.slices.empty()) {
      struct stat st {};
      if (::stat(image->path.c_str(), &st) == 0) {
        Candidate fc = FileCandidate(image->path, static_cast<std::uint64_t>(st.st_size), st.st_dev,
                                     st.st_ino);
        if (!fc.slices.empty()) {
          w.content = w.contentHint = fc.whole.content;
          c.slices = fc.slices;
        }
      }
    }
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace devmap
