// Disks backed by the bytes of a file, and the pieces of a candidate that
// file-backed and block-device disks build alike.

#include <fcntl.h>
#include <unistd.h>

#include "candidates.h"
#include "open_source.h"
#include "probe.h"

namespace devmap {

// Keyed by file, not by path, so another path to the same file gives the same identity: device
// 2049 and inode 77 give "image:2049:77".
std::string ImageIdentity(dev_t dev, ino_t ino) {
  return "image:" + std::to_string(static_cast<std::uint64_t>(dev)) + ":" +
         std::to_string(static_cast<std::uint64_t>(ino));
}

void SetFs(Media& m, const FsInfo& fs) {
  m.fsType = fs.type;
  m.fsVersion = fs.version;
  m.fsLabel = CleanText(fs.label);
  m.fsUuid = CleanText(fs.uuid);
}

// Sets only identity and description. Size, backing and byte range are left as they are, and
// FileCandidate fills them in itself.
void ShowAsImage(Candidate& c, const std::string& path, dev_t dev, ino_t ino) {
  c.identity = ImageIdentity(dev, ino);
  Media& w = c.whole;
  w.model = "Apple UDIF read-write";
  w.objectName = "Apple UDIF read-write Media";
  w.image = true;
  w.serial.clear();
  w.icon = "External.icns";
  w.internal = false;
  w.ejectable = true;
  w.backingFile = path;
  w.fileDev = dev;
  w.fileIno = ino;
}

// Everything not reset here is inherited, including size, offset and length, which still describe
// the whole disk until the caller replaces them. The whole disk must therefore be described before
// its slices are made.
Media SliceOf(const Media& whole, int number) {
  Media s = whole;
  s.whole = false;
  s.slice = number;
  s.objectName = "Untitled " + std::to_string(number) + " Media";
  s.content = s.contentHint = s.uuid = "";
  s.fsType = s.fsVersion = s.fsLabel = s.fsUuid = "";
  return s;
}

Candidate FileCandidate(const std::string& path, std::uint64_t size, dev_t dev, ino_t ino) {
  Candidate c;
  ShowAsImage(c, path, dev, ino);
  Media& w = c.whole;
  w.whole = true;
  w.size = size;
  w.blockSize = 512;
  w.writable = ::access(path.c_str(), W_OK) == 0;
  w.backing = Backing::ImageFile;
  w.offset = 0;
  w.length = size;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  // A file that cannot be opened still gives a disk, with no slices and no contents.
  if (!fd) return c;
  ProbeResult pr = ProbeRange(fd.get(), 0, size, true);
  if (!pr.table.empty()) {
    w.content = w.contentHint = SchemeContent(pr.table);
    for (const PartInfo& p : pr.parts) {
      Media s = SliceOf(w, p.number);
      s.offset = p.offset;
      s.length = p.length;
      s.size = p.length;
      // The partition's offset counts from the start of the file, because the probe above began at
      // 0.
      FsInfo fs = ProbeFs(fd.get(), p.offset, p.length);
      SetFs(s, fs);
      // The type from the partition table wins; the file system found inside is used only when the
      // table gives none.
      s.content = s.contentHint = p.content.empty() ? FsContent(fs) : p.content;
      // Only HFS volumes carry a uuid here: the file system's own, or the partition's when that is
      // empty.
      s.uuid = IsHfs(fs.type) ? (fs.uuid.empty() ? p.partUuid : CleanText(fs.uuid)) : "";
      c.slices.push_back(s);
    }
  } else {
    // Without a partition table the file system fills the whole disk, so its description goes on
    // the disk itself and there are no slices.
    SetFs(w, pr.fs);
    w.content = w.contentHint = FsContent(pr.fs);
    w.uuid = IsHfs(pr.fs.type) ? CleanText(pr.fs.uuid) : "";
  }
  return c;
}

}  // namespace devmap
