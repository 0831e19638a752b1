// ZIP and the formats built on it (OOXML, OpenDocument, EPUB).
#include <algorithm>

#include "byteorder/byte_order.h"
#include "carvelight/kinds/walk_deflate.h"
#include "carvelight/kinds/walk_view.h"
#include "carvelight/kinds/walkers.h"

namespace carve::walk {
namespace {

constexpr std::uint32_t kLocal = 0x04034B50, kCentral = 0x02014B50, kEnd = 0x06054B50;
constexpr std::uint32_t kEnd64 = 0x06064B50, kLocator64 = 0x07064B50;
constexpr unsigned kMaxEntries = 1u << 20;

struct Names {
  std::string mimetype;  // the stored "mimetype" entry's content
  bool contentTypes = false, word = false, xl = false, ppt = false, manifest = false;

  void see(std::string_view n) {
    if (n == "[Content_Types].xml") contentTypes = true;
    if (n.rfind("word/", 0) == 0) word = true;
    if (n.rfind("xl/", 0) == 0) xl = true;
    if (n.rfind("ppt/", 0) == 0) ppt = true;
    if (n == "META-INF/manifest.xml") manifest = true;
  }
  const Kind* refine(const Kind& kind) const {
    if (mimetype == "application/epub+zip") return Refined(kind, "EPUB");
    if (mimetype == "application/vnd.oasis.opendocument.text") return Refined(kind, "ODT");
    if (mimetype == "application/vnd.oasis.opendocument.spreadsheet") return Refined(kind, "ODS");
    if (mimetype == "application/vnd.oasis.opendocument.presentation") return Refined(kind, "ODP");
    if (contentTypes && word) return Refined(kind, "DOCX");
    if (contentTypes && xl) return Refined(kind, "XLSX");
    if (contentTypes && ppt) return Refined(kind, "PPTX");
    return Refined(kind, "ZIP");
  }
};

// Zip64 sizes from an extra field, for the fields that read 0xFFFFFFFF.
void Zip64Sizes(View& v, std::uint64_t extra, unsigned len, std::uint64_t* usize,
                std::uint64_t* csize) {
  for (std::uint64_t k = extra; k + 4 <= extra + len;) {
    const unsigned id = v.u16le(k), n = v.u16le(k + 2);
    if (!v.ok()) return;
    if (id == 1) {
      std::uint64_t at = k + 4;
      if (*usize == 0xFFFFFFFF && at + 8 <= k + 4 + n) *usize = v.u64le(at), at += 8;
      if (*csize == 0xFFFFFFFF && at + 8 <= k + 4 + n) *csize = v.u64le(at);
      return;
    }
    k += 4 + n;
  }
}

}  // namespace

// Local entries by their sizes (or, when streamed, up to their data
// descriptor), the central directory, and the end record with its comment.
// The entries' names (and the stored "mimetype") refine the kind. Only an
// end record that describes the directory before it confirms the end; a
// local header that fails its checks (sizes unset without Zip64, a name
// with control bytes, a streamed deflate entry that does not decode) ends
// the file before it, and without an end record the file ends after its
// last whole part.
Found WalkZip(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  if (v.u32le(0) != kLocal || !v.ok()) return {};
  std::uint64_t off = 0;
  Names names;
  unsigned entries = 0;
  while (v.u32le(off) == kLocal && v.ok()) {
    const unsigned char* h = v.at(off, 30);
    if (!h) return v.cut();
    const unsigned version = h[4], flags = byteorder::Le16(h + 6), method = byteorder::Le16(h + 8);
    std::uint64_t csize = byteorder::Le32(h + 18);
    std::uint64_t usize = byteorder::Le32(h + 22);
    const unsigned nameLen = byteorder::Le16(h + 26), extraLen = byteorder::Le16(h + 28);
    if (method > 99 || nameLen == 0 || version > 100) return entries ? Len(off) : Found{};
    const unsigned char* n = v.at(off + 30, nameLen);
    if (!n) return v.cut();
    const std::string name(reinterpret_cast<const char*>(n), nameLen);
    for (unsigned char c : name)
      if (c < 0x20 || c == 0x7F) return entries ? Len(off) : Found{};
    names.see(name);
    Zip64Sizes(v, off + 30 + nameLen, extraLen, &usize, &csize);
    v.clearFail();
    if (!(flags & 8) && (csize == 0xFFFFFFFF || usize == 0xFFFFFFFF))
      return entries ? Len(off) : Found{};
    const std::uint64_t data = off + 30 + nameLen + extraLen;
    if (entries == 0 && name == "mimetype" && method == 0 && csize <= 80) {
      if (const unsigned char* m = v.at(data, static_cast<std::size_t>(csize)))
        names.mimetype.assign(reinterpret_cast<const char*>(m), static_cast<std::size_t>(csize));
    }
    if ((flags & 8) && method == 8) {
      // Streamed deflate: the descriptor (its signature optional) follows
      // the stream's end, and its compressed size matches.
      std::uint64_t produced = 0;
      bool cut = false;
      const std::uint64_t e = SkipDeflate(v, data, &produced, &cut);
      if (e == npos) return cut ? v.cut() : entries ? Len(off) : Found{};
      std::uint64_t d = e;
      if (v.u32le(d) == 0x08074B50) d += 4;
      v.clearFail();
      if (v.u32le(d + 4) == e - data && v.u32le(d + 8) == static_cast<std::uint32_t>(produced))
        off = d + 12;
      else if (v.u64le(d + 4) == e - data && v.u64le(d + 12) == produced)
        off = d + 20;
      else
        return v.ok() ? (entries ? Len(off) : Found{}) : v.cut();
    } else if (flags & 8) {
      // Streamed otherwise: the descriptor follows the data; its compressed
      // size must match the distance.
      std::uint64_t k = data, found = npos;
      while ((k = v.find(k, v.limit(), "PK\x07\x08")) != npos) {
        if (v.u32le(k + 8) == k - data) {
          found = k + 16;
          break;
        }
        if (v.u64le(k + 8) == k - data) {
          found = k + 24;
          break;
        }
        v.clearFail();
        ++k;
      }
      if (found == npos) return v.cut();
      off = found;
    } else {
      if (csize > v.limit()) return v.cut();
      off = data + csize;
    }
    if (off > v.limit()) return v.cut();
    if (++entries > kMaxEntries) return {};
  }
  v.clearFail();
  // Central directory.
  const std::uint64_t cdStart = off;
  unsigned central = 0;
  while (v.u32le(off) == kCentral && v.ok()) {
    const unsigned char* h = v.at(off, 46);
    if (!h) return v.cut();
    const unsigned nameLen = byteorder::Le16(h + 28), extraLen = byteorder::Le16(h + 30),
                   commentLen = byteorder::Le16(h + 32);
    if (entries == 0) {
      if (const unsigned char* n = v.at(off + 46, nameLen))
        names.see(std::string_view(reinterpret_cast<const char*>(n), nameLen));
    }
    off += 46 + nameLen + extraLen + commentLen;
    if (++central > kMaxEntries) return {};
  }
  v.clearFail();
  const std::uint64_t cdEnd = off;
  if (v.u32le(off) == kEnd64) {
    const std::uint64_t size = v.u64le(off + 4);
    if (!v.ok() || size > (1u << 20)) return v.cut();
    off += 12 + size;
  }
  if (v.u32le(off) == kLocator64) off += 20;
  // No end record: the parts up to here, unconfirmed (cut where the data
  // ran out).
  if (!v.has(off, 22)) return v.cut();
  if (v.u32le(off) != kEnd || !v.ok()) return Len(cdEnd, names.refine(kind));
  const unsigned cdEntries = v.u16le(off + 10);
  const std::uint32_t cdSize = v.u32le(off + 12), cdOffset = v.u32le(off + 16);
  const unsigned comment = v.u16le(off + 20);
  if (!v.ok()) return v.cut();
  // The end record must describe this directory (unless Zip64 stands in).
  if (cdOffset != 0xFFFFFFFF && (cdOffset != cdStart || cdSize != cdEnd - cdStart) &&
      !(cdEntries == 0xFFFF))
    return {};
  off += 22 + comment;
  if (off > v.limit()) return v.cut();
  return End(off, names.refine(kind));
}

}  // namespace carve::walk
