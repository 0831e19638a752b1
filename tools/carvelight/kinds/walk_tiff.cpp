// TIFF and the camera raw formats built on it.
#include <algorithm>

#include "carvelight/kinds/walk_view.h"
#include "carvelight/kinds/walkers.h"

namespace carve::walk {
namespace {

// Bounds both arrays of TiffWalk: push() keeps visited plus waiting IFDs within it, so neither
// ifds nor queue can overrun.
constexpr unsigned kMaxIfds = 64;
constexpr unsigned kMaxEntries = 2000;
constexpr std::uint32_t kMaxArray = 1u << 20;

// Bytes per value of a TIFF field type, 0 for an unknown one, which ifd() counts as a bad entry.
unsigned TypeSize(unsigned type) {
  switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
      return 1;
    case 3:
    case 8:
      return 2;
    case 4:
    case 9:
    case 11:
    case 13:
      return 4;
    case 5:
    case 10:
    case 12:
      return 8;
    default:
      return 0;
  }
}

// State of one walk: end grows to the furthest byte referenced, queue holds IFD offsets still to
// read and ifds those already taken. It starts at 8, the header's length.
struct TiffWalk {
  View& v;
  bool le;
  std::uint64_t end = 8;
  std::uint32_t ifds[kMaxIfds] = {};
  unsigned nIfds = 0;
  std::uint32_t queue[kMaxIfds] = {};
  unsigned nQueue = 0;
  bool dng = false;
  std::string make = {};

  // Refusing offsets already taken or waiting keeps IFDs that point at each other from looping.
  // Offsets below 8 fall in the header, so the 0 that closes a chain is dropped here too.
  void push(std::uint32_t at) {
    if (at < 8 || at >= v.limit()) return;
    for (unsigned i = 0; i < nIfds; ++i)
      if (ifds[i] == at) return;
    for (unsigned i = 0; i < nQueue; ++i)
      if (queue[i] == at) return;
    if (nIfds + nQueue < kMaxIfds) queue[nQueue++] = at;
  }
  // An end past the limit is kept only where limit() equals eod(), and WalkTiff then returns
  // cut(); otherwise it is ignored and the other references decide.
  void grow(std::uint64_t e) {
    if (e <= v.limit() || v.limit() == v.eod()) end = std::max(end, e);
  }
  // Value i of an entry; i is not checked against the count. Up to four bytes sit in the entry
  // itself: two of type 3 (2 bytes each) are at entry + 8 and entry + 10, while three take 6 bytes
  // and are read from the offset stored there.
  std::uint32_t value(std::uint64_t entry, unsigned type, std::uint32_t i) {
    const unsigned sz = TypeSize(type);
    const std::uint32_t count = v.u32(entry + 4, le);
    std::uint64_t at = count * sz <= 4 ? entry + 8 : v.u32(entry + 8, le);
    at += std::uint64_t{i} * sz;
    return sz == 2 ? v.u16(at, le) : v.u32(at, le);
  }
  // Offsets paired with byte counts: strips, tiles, the JPEG thumbnail.
  void pairs(std::uint64_t offEntry, std::uint64_t lenEntry) {
    const unsigned ot = v.u16(offEntry + 2, le), lt = v.u16(lenEntry + 2, le);
    // Where the two counts differ, only the offsets that have a length are used.
    const std::uint32_t n = std::min(v.u32(offEntry + 4, le), v.u32(lenEntry + 4, le));
    if (!v.ok() || (ot != 3 && ot != 4 && ot != 13) || (lt != 3 && lt != 4)) return;
    for (std::uint32_t i = 0; i < n && i < kMaxArray && v.ok(); ++i)
      grow(std::uint64_t{value(offEntry, ot, i)} + value(lenEntry, lt, i));
  }

  // One IFD: false when it is not one.
  bool ifd(std::uint32_t at) {
    const unsigned n = v.u16(at, le);
    if (!v.ok() || n == 0 || n > kMaxEntries) return false;
    const std::uint64_t list = at + 2;
    // Count, entries and next-IFD offset: at 8 with 10 entries, list is 10 and the end 10 + 120 +
    // 4 = 134.
    grow(list + 12 * n + 4);
    std::uint64_t so = 0, sl = 0, to = 0, tl = 0, jo = 0, jl = 0;
    unsigned bad = 0;
    for (unsigned i = 0; i < n; ++i) {
      const std::uint64_t e = list + 12 * i;
      const unsigned tag = v.u16(e, le), type = v.u16(e + 2, le);
      const std::uint32_t count = v.u32(e + 4, le);
      if (!v.ok()) return false;
      const unsigned sz = TypeSize(type);
      if (!sz) {
        // Up to four entries of unknown type are skipped; a fifth means this is no IFD.
        if (++bad > 4) return false;
        continue;
      }
      const std::uint64_t bytes = std::uint64_t{count} * sz;
      if (bytes > 4) grow(std::uint64_t{v.u32(e + 8, le)} + bytes);
      switch (tag) {
        // Only the entry's position is kept, since its partner may come later; 0 can mean absent
        // because list is at least 10.
        case 0x111:
          so = e;
          break;
        case 0x117:
          sl = e;
          break;
        case 0x144:
          to = e;
          break;
        case 0x145:
          tl = e;
          break;
        case 0x201:
          jo = e;
          break;
        case 0x202:
          jl = e;
          break;
        case 0xC612:
          dng = true;
          break;
        case 0x10F:
          // The first maker found stays; 16 bytes are enough for the prefix tests in WalkTiff.
          if (make.empty() && type == 2 && count > 1) {
            const std::uint64_t a = count <= 4 ? e + 8 : v.u32(e + 8, le);
            if (const unsigned char* p = v.at(a, std::min<std::uint32_t>(count, 16)))
              make.assign(reinterpret_cast<const char*>(p), std::min<std::uint32_t>(count, 16));
          }
          break;
        case 0x14A:   // sub-IFDs
        case 0x8769:  // Exif
        case 0x8825:  // GPS
        case 0xA005:  // interoperability
          if (type == 4 || type == 13)
            for (std::uint32_t k = 0; k < count && k < 16; ++k) push(value(e, type, k));
          break;
        default:
          break;
      }
    }
    if (so && sl) pairs(so, sl);
    if (to && tl) pairs(to, tl);
    if (jo && jl) {
      const std::uint64_t a = value(jo, v.u16(jo + 2, le), 0);
      const std::uint64_t b = value(jl, v.u16(jl + 2, le), 0);
      if (v.ok()) grow(a + b);
    }
    push(v.u32(list + 12 * n, le));  // next IFD
    return v.ok();
  }
};

}  // namespace

// Every IFD (chained, sub-IFDs, Exif, GPS) and everything they point at:
// the file ends at the furthest byte referenced. DNG is told by its version
// tag, NEF and ARW by the maker, CR2 by its marker after the header.
Found WalkTiff(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  bool le;
  if (v.is(0, std::string_view("II*\0", 4)))
    le = true;
  else if (v.is(0, std::string_view("MM\0*", 4)))
    le = false;
  else
    return {};
  TiffWalk w{v, le};
  const std::uint32_t first = v.u32(4, le);
  if (!v.ok() || first < 8) return {};
  w.push(first);
  bool firstIfd = true;
  while (w.nQueue) {
    const std::uint32_t at = w.queue[0];
    std::copy(w.queue + 1, w.queue + w.nQueue, w.queue);
    --w.nQueue;
    // Recorded before it is read, so an IFD that points at itself is refused by push().
    w.ifds[w.nIfds++] = at;
    // A bad first IFD rejects the file. A later one only loses its remaining references, and the
    // failure is cleared so that the next IFD's reads are judged on their own.
    if (!w.ifd(at)) {
      if (firstIfd) return {};
      v.clearFail();
    }
    firstIfd = false;
  }
  if (w.end > v.limit()) return v.cut();
  const Kind* as = Refined(kind, "TIFF");
  // The order decides: the CR2 marker wins over the DNG tag, and that over the maker, so a DNG
  // naming NIKON stays DNG.
  if (v.is(8, "CR\x02"))
    as = Refined(kind, "CR2");
  else if (w.dng)
    as = Refined(kind, "DNG");
  else if (w.make.rfind("NIKON", 0) == 0)
    as = Refined(kind, "NEF");
  else if (w.make.rfind("SONY", 0) == 0)
    as = Refined(kind, "ARW");
  return Len(w.end, as);
}

}  // namespace carve::walk
