// The machine's block devices as candidates for the map: which disks count,
// what they are called, and what they hold.

#include <fcntl.h>
#include <libudev.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>

#include "candidates.h"
#include "mounts.h"
#include "open_source.h"
#include "probe.h"
#include "sysfs_block.h"

namespace devmap {

namespace {

bool StartsWith(const std::string& s, const char* p) {
  return s.rfind(p, 0) == 0;
}

struct UdevDeleter {
  void operator()(udev* u) const { udev_unref(u); }
};
struct UdevDeviceDeleter {
  void operator()(udev_device* d) const { udev_device_unref(d); }
};

// udev's properties of one device; "" for each when udev does not know it.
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

// RAM disks, a card's boot and replay-protected areas, hidden disks and
// empty drives (but optical ones) are no disks to show.
bool ExcludedDisk(const SysfsDisk& d) {
  const std::string& n = d.name;
  if (StartsWith(n, "ram") || StartsWith(n, "zram")) return true;
  if (StartsWith(n, "mmcblk") &&
      (n.find("boot") != std::string::npos || n.find("rpmb") != std::string::npos))
    return true;
  if (d.hidden == "1") return true;
  if (d.Bytes() == 0 && !StartsWith(n, "sr")) return true;
  return false;
}

// The attached image a loop device shows over its whole file; nullptr for
// any other loop device. A loop over one volume's bytes (a mounted volume
// of an image) is that volume, not another disk.
const ImageEntry* LoopImage(const SysfsDisk& d, const std::vector<ImageEntry>& images) {
  struct stat st {};
  if (d.loopBackingFile.empty() || ::stat(d.loopBackingFile.c_str(), &st) != 0) return nullptr;
  if (d.Attribute("loop/offset") != "0" || d.Attribute("loop/sizelimit") != "0") return nullptr;
  const ImageEntry* image = nullptr;
  for (const ImageEntry& im : images)
    if (im.dev == st.st_dev && im.ino == st.st_ino) image = &im;
  return image;
}

// Whether the map shows the disk; *image is the attached image it stands for.
bool Shown(const SysfsDisk& d, const std::vector<ImageEntry>& images, const ImageEntry** image) {
  *image = nullptr;
  if (d.IsLoop()) {
    *image = LoopImage(d, images);
    return *image != nullptr;
  }
  return !ExcludedDisk(d);
}

Media WholeDisk(const SysfsDisk& d) {
  Media w;
  w.whole = true;
  w.backing = Backing::BlockDevice;
  w.linuxName = d.name;
  w.node = "/dev/" + d.name;
  w.devno = d.Devno();
  w.diskseq = d.Sequence();
  w.probedAt = d.WritesCompleted();
  w.size = d.Bytes();
  w.blockSize = d.BlockSize();
  w.writable = d.ro != "1";
  return w;
}

std::string Underscores(std::string s) {
  std::replace(s.begin(), s.end(), '_', ' ');
  return s;
}

// What the hardware says of itself: udev's names first, then sysfs's.
struct Labels {
  std::string vendor, model, serial, wwid;
};

Labels ReadLabels(const SysfsDisk& d, const Props& props) {
  Labels l;
  l.vendor = props.Get("ID_VENDOR").empty() ? d.Attribute("device/vendor")
                                            : Underscores(props.Get("ID_VENDOR"));
  l.model = props.Get("ID_MODEL").empty() ? d.Attribute("device/model")
                                          : Underscores(props.Get("ID_MODEL"));
  l.serial = props.Get("ID_SERIAL_SHORT");
  if (l.serial.empty()) l.serial = d.Attribute("serial");
  if (l.serial.empty()) l.serial = d.Attribute("device/serial");
  l.wwid = props.Get("ID_WWN");
  if (l.wwid.empty()) l.wwid = d.Attribute("wwid");
  if (l.wwid.empty()) l.wwid = d.Attribute("device/wwid");
  return l;
}

// The title of a disk without vendor and model, by its kind; mapped and RAID
// volumes also carry their own identity (into *identity), a card its name
// (into *model).
std::string KindTitle(const SysfsDisk& d, std::string* identity, std::string* model) {
  if (StartsWith(d.name, "dm-")) {
    std::string uuid = d.Attribute("dm/uuid");
    *identity = "dm:" + (uuid.empty() ? d.Attribute("dm/name") : uuid);
    return "Mapped Volume " + d.Attribute("dm/name");
  }
  if (StartsWith(d.name, "md")) {
    std::string uuid = d.Attribute("md/uuid");
    if (!uuid.empty()) *identity = "md:" + uuid;
    return "RAID Volume";
  }
  if (StartsWith(d.name, "sr")) return "Optical Drive";
  if (StartsWith(d.name, "mmcblk")) {
    std::string name = d.Attribute("device/name");
    if (!name.empty()) *model = name;
    return "Memory Card";
  }
  if (StartsWith(d.name, "vd") || StartsWith(d.name, "xvd")) return "Virtual Disk";
  return "Disk";
}

// The disk's model, serial and object name, and the identity its name is
// remembered by.
void NameDisk(const SysfsDisk& d, const Props& props, Candidate& c) {
  Media& w = c.whole;
  Labels l = ReadLabels(d, props);
  std::string fallback = KindTitle(d, &c.identity, &l.model);
  // PCI ids ("0x1af4") are no vendor name.
  if (l.vendor.rfind("0x", 0) == 0) l.vendor.clear();
  if (l.model.rfind("0x", 0) == 0) l.model.clear();
  std::string title = CleanText(l.vendor + " " + l.model);
  if (title.empty()) title = CleanText(fallback);
  w.model = title + " (" + CleanText(d.name) + ")";
  w.serial = CleanText(l.serial);
  w.objectName = w.model + " Media";
  if (!c.identity.empty()) return;
  if (!l.wwid.empty())
    c.identity = "wwn:" + l.wwid;
  else if (!w.serial.empty())
    c.identity = "serial:" + title + ":" + w.serial;
  else if (d.Sequence())
    c.identity = "seq:" + std::to_string(d.Sequence());
  else
    c.identity = "node:" + d.name + ":" + std::to_string(d.Devno());
}

// Icon and the optical, removable, ejectable and internal flags.
void SetKind(const SysfsDisk& d, const Props& props, Media& w) {
  bool optical = StartsWith(d.name, "sr");
  bool card = StartsWith(d.name, "mmcblk");
  w.optical = optical;
  if (optical) {
    w.icon = props.Get("ID_CDROM_DVD") == "1" ? "DVD.icns" : "CD.icns";
    w.removable = w.ejectable = true;
  } else if (d.removable == "1" || card) {
    w.icon = "Removable.icns";
    w.removable = w.ejectable = true;
  } else if (d.sys.find("/usb") != std::string::npos) {
    w.icon = "External.icns";
    w.ejectable = true;
  } else {
    w.icon = "Internal.icns";
    w.internal = true;
  }
}

// The disk's partitions by number.
std::vector<const SysfsPartition*> ByNumber(const SysfsDisk& d) {
  std::vector<const SysfsPartition*> parts;
  for (const SysfsPartition& p : d.partitions) parts.push_back(&p);
  std::sort(parts.begin(), parts.end(), [](const SysfsPartition* a, const SysfsPartition* b) {
    return a->Number() < b->Number();
  });
  return parts;
}

// The last snapshot's entry for an unchanged disk, whose probed contents are
// reused. A disk in use keeps its contents whatever it writes.
const Media* Cached(const std::vector<Media>& previous, const SysfsDisk& d, bool inUse) {
  const std::uint64_t diskseq = d.Sequence();
  for (const Media& m : previous)
    if (m.backing == Backing::BlockDevice && m.linuxName == d.name && m.devno == d.Devno() &&
        m.diskseq == diskseq && m.size == d.Bytes() && diskseq != 0 &&
        (inUse || m.probedAt == d.WritesCompleted()))
      return &m;
  return nullptr;
}

// The last snapshot's entry for a partition of an unchanged disk.
const Media* CachedSlice(const std::vector<Media>& previous, const SysfsPartition& p) {
  const Media* found = nullptr;
  for (const Media& m : previous)
    if (!m.whole && m.linuxName == p.name && m.devno == p.Devno() && m.size == p.Bytes())
      found = &m;
  return found;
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

// A disk opened for probing; its partitions are read through it too.
struct OpenedDisk {
  UniqueFd fd;
  ProbeResult probe;
};

// The whole disk's contents, read from its node, or from udev when the node
// cannot be opened.
void ProbeWhole(const SysfsDisk& d, const Props& props, Media& w, OpenedDisk& opened) {
  opened.fd = UniqueFd(::open(w.node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (opened.fd) {
    opened.probe = ProbeRange(opened.fd.get(), 0, d.Bytes(), true);
    const ProbeResult& pr = opened.probe;
    if (!pr.table.empty()) {
      w.content = SchemeContent(pr.table);
    } else {
      SetFs(w, pr.fs);
      w.content = FsContent(pr.fs);
      w.uuid = IsHfs(pr.fs.type) ? CleanText(pr.fs.uuid) : "";
    }
  } else {
    std::string table = props.Get("ID_PART_TABLE_TYPE");
    if (!table.empty() || !d.partitions.empty()) {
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

// A partition's contents, read through the opened disk, or from udev.
void ProbeSlice(const SysfsPartition& p, udev* u, const OpenedDisk& opened, Media& s) {
  if (opened.fd) {
    FsInfo fs = ProbeFs(opened.fd.get(), p.StartBytes(), p.Bytes());
    SetFs(s, fs);
    std::string ptype;
    std::string partUuid;
    for (const PartInfo& pi : opened.probe.parts)
      if (pi.number == p.Number()) ptype = pi.content, partUuid = pi.partUuid;
    s.content = ptype.empty() ? FsContent(fs) : ptype;
    s.uuid = IsHfs(fs.type) ? (fs.uuid.empty() ? partUuid : CleanText(fs.uuid)) : "";
    return;
  }
  Props pp(u, p.sys);
  FsInfo fs{pp.Get("ID_FS_TYPE"), pp.Get("ID_FS_VERSION"), pp.Get("ID_FS_UUID"),
            pp.Get("ID_FS_LABEL")};
  SetFs(s, fs);
  std::string ptype = pp.Get("ID_PART_ENTRY_TYPE");
  s.content =
      ptype.empty() ? FsContent(fs) : PartTypeContent(pp.Get("ID_PART_ENTRY_SCHEME"), ptype);
  s.uuid = IsHfs(fs.type)
               ? (fs.uuid.empty() ? CleanText(pp.Get("ID_PART_ENTRY_UUID")) : CleanText(fs.uuid))
               : "";
}

// The disk's contents and its slices: from the last snapshot for an unchanged
// disk, else probed.
void ReadContents(const SysfsDisk& d, const Props& props, udev* u, const Media* cached,
                  const std::vector<Media>& previous, Candidate& c) {
  Media& w = c.whole;
  OpenedDisk opened;
  if (cached) {
    CopyContents(*cached, w);
    w.probedAt = cached->probedAt;  // unchanged, so the snapshot stays as it is
  } else if (d.Bytes() > 0) {
    ProbeWhole(d, props, w, opened);
  }
  for (const SysfsPartition* p : ByNumber(d)) {
    Media s = SliceOf(w, p->Number());
    s.linuxName = p->name;
    s.node = "/dev/" + p->name;
    s.devno = p->Devno();
    s.size = p->Bytes();
    s.writable = p->ro != "1" && d.ro != "1";
    const Media* pc = cached ? CachedSlice(previous, *p) : nullptr;
    if (pc)
      CopyContents(*pc, s);
    else
      ProbeSlice(*p, u, opened, s);
    s.contentHint = s.content;
    c.slices.push_back(s);
  }
}

// An image on a loop device whose partitions the kernel did not scan: its
// slices are byte ranges of the backing file.
void SlicesFromImageFile(const ImageEntry& image, Candidate& c) {
  struct stat st {};
  if (::stat(image.path.c_str(), &st) != 0) return;
  Candidate fc =
      FileCandidate(image.path, static_cast<std::uint64_t>(st.st_size), st.st_dev, st.st_ino);
  if (fc.slices.empty()) return;
  c.whole.content = c.whole.contentHint = fc.whole.content;
  c.slices = fc.slices;
}

}  // namespace

std::vector<Candidate> ScanBlockDevices(const std::vector<ImageEntry>& images,
                                        const std::vector<Media>& previous) {
  return CandidatesOf(ReadSysfsDisks(), images, previous);
}

std::vector<Candidate> CandidatesOf(const std::vector<SysfsDisk>& disks,
                                    const std::vector<ImageEntry>& images,
                                    const std::vector<Media>& previous) {
  const std::set<dev_t> mounted = MountedDevices();
  std::unique_ptr<udev, UdevDeleter> u(udev_new());
  std::vector<Candidate> out;
  for (const SysfsDisk& d : disks) {
    const ImageEntry* image = nullptr;
    if (!Shown(d, images, &image)) continue;
    Props props(u.get(), d.sys);
    Candidate c;
    c.whole = WholeDisk(d);
    NameDisk(d, props, c);
    SetKind(d, props, c.whole);
    if (image) ShowAsImage(c, image->path, image->dev, image->ino);
    const Media* cached = Cached(previous, d, DiskInUse(d, mounted));
    ReadContents(d, props, u.get(), cached, previous, c);
    if (image && c.slices.empty()) SlicesFromImageFile(*image, c);
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace devmap
