/*
 * Turns records into lines of text and back, and moves them to and from disk. Media pass through
 * MediaToRecord, EncodeRecord and WriteRecords on the way out, and through ReadRecords and
 * RecordToMedia on the way in. Escaping keeps tabs and line breaks out of the values, so the
 * decoder can split on them directly. The rename gives a reader either the old file or the new
 * one, while MapLock keeps its holders from working on the folder at the same time.
 */
#include "map_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "devicemap_internal.h"

namespace devmap {

namespace {

// '%' is escaped too, which makes the step reversible: "a=b" becomes "a%3Db", and a literal "%41"
// becomes "%2541" and comes back as "%41".
std::string Escape(const std::string& v) {
  std::string out;
  for (unsigned char c : v) {
    if (c == '%' || c == '\t' || c == '\n' || c == '\r' || c == '=') {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A '%' without two hex digits after it is copied as it stands.
std::string Unescape(const std::string& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '%' && i + 2 < v.size()) {
      int h = HexDigit(v[i + 1]), l = HexDigit(v[i + 2]);
      if (h >= 0 && l >= 0) {
        out += static_cast<char>(h * 16 + l);
        i += 2;
        continue;
      }
    }
    out += v[i];
  }
  return out;
}

// A missing key or a value without digits reads as 0, so a record lacking a field still loads.
std::uint64_t U64(const Record& r, const char* key) {
  auto it = r.find(key);
  if (it == r.end()) return 0;
  return std::strtoull(it->second.c_str(), nullptr, 10);
}

std::string Str(const Record& r, const char* key) {
  auto it = r.find(key);
  return it == r.end() ? std::string() : it->second;
}

bool Flag(const Record& r, const char* key) {
  return Str(r, key) == "1";
}

}  // namespace

// Keys are written unescaped and so must not contain a tab, '=' or line break. The map is sorted
// by key, so equal records give equal text, which the fingerprint's content hash relies on.
std::string EncodeRecord(const Record& r) {
  std::string line;
  for (const auto& [k, v] : r) {
    if (!line.empty()) line += '\t';
    line += k + "=" + Escape(v);
  }
  return line;
}

// Splits at tabs first and at the first '=' of each field next, and unescapes last, so
// "a=1\tb=x%3Dy" gives a as "1" and b as "x=y". A field without '=' is dropped, and a repeated key
// keeps its last value.
Record DecodeRecord(const std::string& line) {
  Record r;
  size_t start = 0;
  while (start <= line.size()) {
    size_t tab = line.find('\t', start);
    std::string field =
        line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
    size_t eq = field.find('=');
    if (eq != std::string::npos) r[field.substr(0, eq)] = Unescape(field.substr(eq + 1));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return r;
}

std::optional<std::vector<Record>> ReadRecords(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<Record> out;
  if (!in) {
    if (errno == ENOENT) return out;
    struct stat st {};
    // The stream need not leave errno as the failed open set it, so stat is asked before a missing
    // file is reported as unreadable.
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return out;
    return std::nullopt;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    out.push_back(DecodeRecord(line));
  }
  return out;
}

bool WriteRecords(const std::string& path, const std::vector<Record>& records) {
  std::string text;
  for (const Record& r : records) text += EncodeRecord(r) + "\n";
  size_t slash = path.rfind('/');
  // The temporary file goes in the same folder because a rename works only within one file system:
  // "/m/map" is written as "/m/.tmp-map-XXXXXX". Without a slash, npos + 1 wraps to 0 and the
  // folder part is empty.
  std::string tmpl = path.substr(0, slash + 1) + ".tmp-" + path.substr(slash + 1) + "-XXXXXX";
  // mkostemp overwrites the X's in place, so it needs a writable, null-terminated buffer.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  int fd = ::mkostemp(buf.data(), O_CLOEXEC);
  if (fd < 0) return false;
  UniqueFd guard(fd);
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    // A write may take only part of the data, so the loop goes on from where it stopped.
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::unlink(buf.data());
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  ::fchmod(fd, 0644);
  // mkostemp creates the file with mode 0600, so the mode is widened while it still has its
  // temporary name. If the rename fails, the previous file stays as it was.
  if (::rename(buf.data(), path.c_str()) != 0) {
    ::unlink(buf.data());
    return false;
  }
  return true;
}

// Waits until the lock is free. On failure fd_ stays empty, so callers have to check locked().
MapLock::MapLock(const std::string& mapFolder) {
  std::string path = mapFolder + kLockFile;
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return;
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return;
  }
  // The descriptor is kept only once the lock is held; closing it gives the lock up.
  fd_ = std::move(fd);
}

// The keys must match those in RecordToMedia; a field added on one side only is lost on the way
// through the file.
Record MediaToRecord(const Media& m) {
  Record r;
  r["bsd"] = m.bsdName;
  r["disk"] = std::to_string(m.disk);
  r["slice"] = std::to_string(m.slice);
  r["whole"] = m.whole ? "1" : "0";
  r["leaf"] = m.leaf ? "1" : "0";
  r["object"] = m.objectName;
  r["model"] = m.model;
  r["serial"] = m.serial;
  r["size"] = std::to_string(m.size);
  r["bsize"] = std::to_string(m.blockSize);
  r["writable"] = m.writable ? "1" : "0";
  r["removable"] = m.removable ? "1" : "0";
  r["ejectable"] = m.ejectable ? "1" : "0";
  r["optical"] = m.optical ? "1" : "0";
  r["internal"] = m.internal ? "1" : "0";
  r["image"] = m.image ? "1" : "0";
  r["content"] = m.content;
  r["hint"] = m.contentHint;
  r["uuid"] = m.uuid;
  r["fstype"] = m.fsType;
  r["fsversion"] = m.fsVersion;
  r["fslabel"] = m.fsLabel;
  r["fsuuid"] = m.fsUuid;
  r["icon"] = m.icon;
  r["backing"] = m.backing == Backing::ImageFile ? "file" : "block";
  r["node"] = m.node;
  r["linux"] = m.linuxName;
  r["devno"] = std::to_string(static_cast<std::uint64_t>(m.devno));
  r["diskseq"] = std::to_string(m.diskseq);
  r["probedat"] = std::to_string(m.probedAt);
  r["file"] = m.backingFile;
  r["filedev"] = std::to_string(static_cast<std::uint64_t>(m.fileDev));
  r["fileino"] = std::to_string(static_cast<std::uint64_t>(m.fileIno));
  r["offset"] = std::to_string(m.offset);
  r["length"] = std::to_string(m.length);
  return r;
}

Media RecordToMedia(const Record& r) {
  Media m;
  m.bsdName = Str(r, "bsd");
  // Read as signed, so a negative disk number comes back as written.
  m.disk = static_cast<int>(std::strtol(Str(r, "disk").c_str(), nullptr, 10));
  m.slice = static_cast<int>(U64(r, "slice"));
  m.whole = Flag(r, "whole");
  m.leaf = Flag(r, "leaf");
  m.objectName = Str(r, "object");
  m.model = Str(r, "model");
  m.serial = Str(r, "serial");
  m.size = U64(r, "size");
  m.blockSize = static_cast<std::uint32_t>(U64(r, "bsize"));
  m.writable = Flag(r, "writable");
  m.removable = Flag(r, "removable");
  m.ejectable = Flag(r, "ejectable");
  m.optical = Flag(r, "optical");
  m.internal = Flag(r, "internal");
  m.image = Flag(r, "image");
  m.content = Str(r, "content");
  m.contentHint = Str(r, "hint");
  m.uuid = Str(r, "uuid");
  m.fsType = Str(r, "fstype");
  m.fsVersion = Str(r, "fsversion");
  m.fsLabel = Str(r, "fslabel");
  m.fsUuid = Str(r, "fsuuid");
  m.icon = Str(r, "icon");
  // Any text but "file", including a missing field, means a block device.
  m.backing = Str(r, "backing") == "file" ? Backing::ImageFile : Backing::BlockDevice;
  m.node = Str(r, "node");
  m.linuxName = Str(r, "linux");
  m.devno = static_cast<dev_t>(U64(r, "devno"));
  m.diskseq = U64(r, "diskseq");
  m.probedAt = U64(r, "probedat");
  m.backingFile = Str(r, "file");
  m.fileDev = static_cast<dev_t>(U64(r, "filedev"));
  m.fileIno = static_cast<ino_t>(U64(r, "fileino"));
  m.offset = U64(r, "offset");
  m.length = U64(r, "length");
  return m;
}

}  // namespace devmap
