// Walkers of chunked and boxed containers: RIFF, IFF, ISO base media, EBML,
// ASF, FLV, MPEG program and transport streams, Ogg.
#include <algorithm>
#include <vector>

#include "byteorder/byte_order.h"
#include "carvelight/kinds/walk_view.h"
#include "carvelight/kinds/walkers.h"

namespace carve::walk {
namespace {

bool FourCC(const unsigned char* p) {
  for (int i = 0; i < 4; ++i)
    if (p[i] < 0x20 || p[i] > 0x7E) return false;
  return true;
}

// How the chunks of a RIFF or IFF form tile it.
enum class Tiling { Exact, Short, Over };

// Walks the chunks in [from, end) (little- or big-endian sizes, padded to
// even); *last gets the type of the last whole chunk ("LIST" with its list
// type), *lastSize its size, *stop where the walk ended.
Tiling Chunks(View& v, std::uint64_t from, std::uint64_t end, bool le, std::string* last,
              std::uint64_t* lastSize, std::uint64_t* stop) {
  std::uint64_t off = from;
  for (unsigned n = 0; off + 8 <= end && n < 100000; ++n) {
    const unsigned char* c = v.at(off, 8);
    if (!c || !FourCC(c)) break;
    const std::uint64_t size = v.u32(off + 4, le);
    if (off + 8 + size > end) {
      *stop = off;
      return Tiling::Over;
    }
    last->assign(reinterpret_cast<const char*>(c), 4);
    if (*last == "LIST" && size >= 4) {
      if (const unsigned char* l = v.at(off + 8, 4))
        last->append(reinterpret_cast<const char*>(l), 4);
    }
    *lastSize = size;
    off += 8 + size + (size & 1);
  }
  *stop = off;
  // Some writers leave out the pad byte of an odd last chunk.
  return off == end || off == end + 1 ? Tiling::Exact : Tiling::Short;
}

// Chunks holding a form's bulk data: a form ending with one has its end
// from declared sizes only.
bool BulkChunk(const std::string& type) {
  return type == "data" || type == "LISTmovi" || type == "VP8 " || type == "VP8L" ||
         type == "ANMF" || type == "SSND" || type == "APCM";
}

}  // namespace

// RIFF: the outer chunk's size (AVI continues through its "AVIX" parts); its
// chunks must tile it. A chunk reaching past the declared size makes it no
// file; one that is not a chunk ends the file there. The end is confirmed
// when the chunks tile it and the last is not bulk data (AVI's index).
Found WalkRiff(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  const unsigned char* p = v.at(0, 20);
  if (!p || std::memcmp(p, "RIFF", 4) != 0 || !FourCC(p + 8) || !FourCC(p + 12)) return {};
  const std::string form(reinterpret_cast<const char*>(p + 8), 4);
  const std::uint32_t size = v.u32le(4);
  if (size < 12) return {};
  std::uint64_t end = 8 + std::uint64_t{size} + (size & 1);
  std::string last;
  std::uint64_t lastSize = 0, stop = 0;
  const std::uint64_t inner = std::min<std::uint64_t>(8 + std::uint64_t{size}, v.limit());
  Tiling t = Chunks(v, 12, inner, true, &last, &lastSize, &stop);
  v.clearFail();
  if (t == Tiling::Over && inner == 8 + std::uint64_t{size}) return {};
  if (t != Tiling::Exact) {
    if (stop <= 12) return inner < 8 + std::uint64_t{size} ? v.cut() : Found{};
    return inner < 8 + std::uint64_t{size} ? v.cut() : Len(stop);
  }
  bool confirmed = !BulkChunk(last) && lastSize <= (1u << 20);
  if (form == "AVI ") {
    while (v.is(end, "RIFF") && v.is(end + 8, "AVIX")) {
      const std::uint32_t s = v.u32le(end + 4);
      if (!v.ok() || s < 4) break;
      end += 8 + std::uint64_t{s} + (s & 1);
      confirmed = false;
    }
  }
  if (end > v.limit()) return v.cut();
  const Kind* as = nullptr;
  if (form == "WAVE")
    as = Refined(kind, "WAV");
  else if (form == "AVI ")
    as = Refined(kind, "AVI");
  else if (form == "WEBP")
    as = Refined(kind, "WebP");
  return confirmed ? End(end, as) : Len(end, as);
}

// IFF (AIFF, AIFF-C): the FORM chunk's big-endian size, tiled by its
// chunks as in RIFF.
Found WalkIff(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  const unsigned char* p = v.at(0, 16);
  if (!p || std::memcmp(p, "FORM", 4) != 0 || !FourCC(p + 8) || !FourCC(p + 12)) return {};
  const std::uint32_t size = v.u32be(4);
  if (size < 12 || size > 0x7FFFFFFF) return {};
  const std::uint64_t declared = 8 + std::uint64_t{size};
  const std::uint64_t end = declared + (size & 1);
  std::string last;
  std::uint64_t lastSize = 0, stop = 0;
  const std::uint64_t inner = std::min(declared, v.limit());
  const Tiling t = Chunks(v, 12, inner, false, &last, &lastSize, &stop);
  v.clearFail();
  if (inner < declared) return v.cut();
  if (t == Tiling::Over) return {};
  if (t == Tiling::Short) return stop > 12 ? Len(stop) : Found{};
  if (end > v.limit()) return v.cut();
  return !BulkChunk(last) && lastSize <= (1u << 20) ? End(end) : Len(end);
}

namespace {

bool TopLevelBox(std::string_view t) {
  static constexpr std::string_view kTypes[] = {"ftyp", "moov", "mdat", "free", "skip", "wide",
                                                "uuid", "meta", "moof", "mfra", "sidx", "ssix",
                                                "styp", "pdin", "prft", "emsg", "pnot", "junk"};
  for (std::string_view k : kTypes)
    if (t == k) return true;
  return false;
}

const Kind* IsoRefine(const Kind& kind, const std::string& brands) {
  // brands: major brand, then the compatible ones, four bytes each.
  auto has = [&](std::string_view b) {
    for (std::size_t i = 0; i + 4 <= brands.size(); i += 4)
      if (brands.compare(i, 4, b) == 0) return true;
    return false;
  };
  const std::string major = brands.substr(0, 4);
  if (brands.empty() || major == "qt  ") return Refined(kind, "MOV");
  if (major == "M4A " || major == "M4B " || major == "M4P ") return Refined(kind, "M4A");
  if (major.rfind("M4V", 0) == 0) return Refined(kind, "M4V");
  if (major == "crx ") return Refined(kind, "CR3");
  if (major.rfind("3gp", 0) == 0 || major.rfind("3g2", 0) == 0) return Refined(kind, "3GP");
  if (major == "avif" || major == "avis" || ((major == "mif1" || major == "msf1") && has("avif")))
    return Refined(kind, "AVIF");
  if (major == "heic" || major == "heix" || major == "hevc" || major == "heim" || major == "heis" ||
      major == "hevm" || major == "hevs" || major == "mif1" || major == "msf1")
    return Refined(kind, "HEIC");
  return Refined(kind, "MP4");
}

// True when the boxes inside [from, end) tile it exactly.
bool BoxesTile(View& v, std::uint64_t from, std::uint64_t end) {
  std::uint64_t off = from;
  for (unsigned n = 0; off + 8 <= end && n < 4096; ++n) {
    const unsigned char* c = v.at(off, 8);
    if (!c || !FourCC(c + 4)) return false;
    std::uint64_t size = byteorder::Be32(c);
    if (size == 1) size = v.u64be(off + 8);
    if (!v.ok() || size < 8 || size > end - off) return false;
    off += size;
  }
  return off == end;
}

}  // namespace

// ISO base media (MP4, MOV, 3GP, M4A, HEIC...): top-level boxes by their
// sizes while their types are top-level types; the brand refines the kind.
// The end is confirmed when the last box is a structure box (moov, meta,
// moof, mfra) whose own boxes tile it; media data last ends it by its
// declared size only.
Found WalkIsoBmff(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  std::uint64_t off = 0, lastAt = 0;
  std::string brands, last;
  bool body = false;  // a moov, meta or moof box
  while (true) {
    const unsigned char* p = v.at(off, 8);
    if (!p) {
      if (off < v.limit()) return body ? v.cut() : Found{};
      break;
    }
    std::uint64_t size = byteorder::Be32(p);
    const std::string type(reinterpret_cast<const char*>(p + 4), 4);
    if (!TopLevelBox(type)) break;
    if (type == "ftyp" && off != 0) break;  // the next file
    if (size == 1) {
      size = v.u64be(off + 8);
      if (!v.ok()) return body ? v.cut() : Found{};
      if (size < 16) break;
    } else if (size == 0) {  // runs to the end of the file: unknown here
      return body ? v.cut() : Found{};
    } else if (size < 8) {
      break;
    }
    if (off == 0 && type == "ftyp") {
      if (size < 16 || size > 4096) return {};
      const unsigned char* b = v.at(8, static_cast<std::size_t>(size - 8));
      if (!b) return {};
      brands.assign(reinterpret_cast<const char*>(b), 4);
      for (std::uint64_t i = 8; i + 4 <= size - 8; i += 4)
        brands.append(reinterpret_cast<const char*>(b + i), 4);
    }
    if (type == "moov" || type == "meta" || type == "moof") body = true;
    if (size > v.limit() - std::min(off, v.limit()))
      return body || type == "mdat" ? v.cut() : Found{};
    last = type;
    lastAt = off;
    off += size;
  }
  if (!body || off == 0) return {};
  v.clearFail();
  const Kind* as = IsoRefine(kind, brands);
  if ((last == "moov" || last == "moof" || last == "mfra") && BoxesTile(v, lastAt + 8, off))
    return End(off, as);
  if (last == "meta" && BoxesTile(v, lastAt + 12, off)) return End(off, as);
  return Len(off, as);
}

namespace {

// EBML variable-length integers: an element ID keeps its length marker, a
// size does not; all-ones sizes are "unknown".
struct Vint {
  std::uint64_t value = 0;
  unsigned len = 0;
  bool unknown = false;
};

Vint ReadVint(View& v, std::uint64_t off, bool id) {
  Vint r;
  const unsigned b = v.u8(off);
  if (!v.ok() || b == 0) return r;
  unsigned len = 1;
  while (!(b & (0x80u >> (len - 1)))) ++len;
  if (id && len > 4) return r;
  const unsigned char* p = v.at(off, len);
  if (!p) return r;
  std::uint64_t x = id ? b : (b & (0xFFu >> len));
  bool ones = x == (0xFFu >> len);
  for (unsigned i = 1; i < len; ++i) {
    x = x << 8 | p[i];
    ones = ones && p[i] == 0xFF;
  }
  r.value = x;
  r.len = len;
  r.unknown = !id && ones;
  return r;
}

bool SegmentChild(std::uint64_t id) {
  switch (id) {
    case 0x114D9B74:
    case 0x1549A966:
    case 0x1654AE6B:
    case 0x1F43B675:
    case 0x1C53BB6B:
    case 0x1043A770:
    case 0x1254C367:
    case 0x1941A469:
    case 0xEC:
    case 0xBF:
      return true;
    default:
      return false;
  }
}

bool ClusterChild(std::uint64_t id) {
  switch (id) {
    case 0xE7:
    case 0xA7:
    case 0xAB:
    case 0xA3:
    case 0xA0:
    case 0xAF:
    case 0x5854:
    case 0xEC:
    case 0xBF:
      return true;
    default:
      return false;
  }
}

}  // namespace

// EBML (Matroska, WebM): the header element, then the Segment by its size;
// a Segment (or Cluster) of unknown size is walked child by child.
Found WalkEbml(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  Vint id = ReadVint(v, 0, true);
  if (id.value != 0x1A45DFA3) return {};
  Vint hs = ReadVint(v, 4, false);
  if (!hs.len || hs.unknown || hs.value > 4096) return {};
  const std::uint64_t hdrEnd = 4 + hs.len + hs.value;
  std::string docType;
  for (std::uint64_t off = 4 + hs.len; off < hdrEnd;) {
    Vint cid = ReadVint(v, off, true);
    if (!cid.len) return {};
    Vint cs = ReadVint(v, off + cid.len, false);
    if (!cs.len || cs.unknown) return {};
    const std::uint64_t data = off + cid.len + cs.len;
    if (cid.value == 0x4282 && cs.value <= 32) {
      if (const unsigned char* p = v.at(data, static_cast<std::size_t>(cs.value)))
        docType.assign(reinterpret_cast<const char*>(p), static_cast<std::size_t>(cs.value));
    }
    off = data + cs.value;
  }
  if (docType != "webm" && docType != "matroska") return {};
  const Kind* as = Refined(kind, docType == "webm" ? "WebM" : "MKV");
  std::uint64_t off = hdrEnd;
  Vint sid = ReadVint(v, off, true);
  if (sid.value != 0x18538067) return v.cut().length ? Found{v.cut().length, as} : Found{};
  Vint ss = ReadVint(v, off + 4, false);
  if (!ss.len) return {};
  off += 4 + ss.len;
  if (!ss.unknown) {
    const std::uint64_t end = off + ss.value;
    if (end > v.limit()) return Found{v.cut().length, as};
    // The Segment's children must tile it; the end is confirmed when they
    // do and the last is not a Cluster (media data).
    std::uint64_t k = off, lastId = 0;
    for (unsigned n = 0; k < end && n < 1000000; ++n) {
      Vint cid = ReadVint(v, k, true);
      if (!cid.len || !SegmentChild(cid.value)) break;
      Vint cs = ReadVint(v, k + cid.len, false);
      if (!cs.len || cs.unknown || cs.value > end - k - cid.len - cs.len) break;
      k += cid.len + cs.len + cs.value;
      lastId = cid.value;
    }
    v.clearFail();
    if (k != end) return k > off ? Len(k, as) : Found{};
    return lastId != 0x1F43B675 ? End(end, as) : Len(end, as);
  }
  // Unknown size: children up to the first element that is not one.
  while (true) {
    Vint cid = ReadVint(v, off, true);
    if (!cid.len || !SegmentChild(cid.value)) break;
    Vint cs = ReadVint(v, off + cid.len, false);
    if (!cs.len) break;
    const std::uint64_t data = off + cid.len + cs.len;
    if (!cs.unknown) {
      if (data + cs.value > v.limit()) return Found{v.cut().length, as};
      off = data + cs.value;
      continue;
    }
    if (cid.value != 0x1F43B675) break;
    off = data;
    while (true) {
      Vint bid = ReadVint(v, off, true);
      if (!bid.len || !ClusterChild(bid.value)) break;
      Vint bs = ReadVint(v, off + bid.len, false);
      if (!bs.len || bs.unknown) break;
      const std::uint64_t e = off + bid.len + bs.len + bs.value;
      if (e > v.limit()) return Found{v.cut().length, as};
      off = e;
    }
  }
  return Len(off, as);
}

namespace {

constexpr std::string_view kAsfHeader(
    "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
constexpr std::string_view kAsfData(
    "\x36\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
constexpr std::string_view kAsfSimpleIndex(
    "\x90\x08\x00\x33\xB1\xE5\xCF\x11\x89\xF4\x00\xA0\xC9\x03\x49\xCB", 16);
constexpr std::string_view kAsfIndex(
    "\xD3\x29\xE2\xD6\xDA\x35\xD1\x11\x90\x34\x00\xA0\xC9\x03\x49\xBE", 16);
constexpr std::string_view kAsfMediaIndex(
    "\xF8\x03\xB1\xFE\xAD\x12\x64\x4C\x84\x0F\x2A\x1D\x2F\x7A\xD4\x8C", 16);
constexpr std::string_view kAsfStream(
    "\x91\x07\xDC\xB7\xB7\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65", 16);
constexpr std::string_view kAsfVideo(
    "\xC0\xEF\x19\xBC\x4D\x5B\xCF\x11\xA8\xFD\x00\x80\x5F\x5C\x44\x2B", 16);

}  // namespace

// ASF (WMA, WMV): top-level objects (header, data, indexes) by their sizes;
// a video stream in the header makes it WMV, else WMA.
Found WalkAsf(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  if (!v.is(0, kAsfHeader)) return {};
  const std::uint64_t hsize = v.u64le(16);
  const std::uint32_t nobj = v.u32le(24);
  if (!v.ok() || hsize < 30 || hsize > (64u << 20) || nobj > 1000) return {};
  bool video = false, audio = false;
  for (std::uint64_t off = 30; off + 24 <= hsize;) {
    const std::uint64_t s = v.u64le(off + 16);
    if (!v.ok() || s < 24 || s > hsize - off) break;
    if (v.is(off, kAsfStream)) {
      if (v.is(off + 24, kAsfVideo))
        video = true;
      else
        audio = true;
    }
    off += s;
  }
  std::uint64_t off = hsize;
  bool data = false, lastData = false;
  while (true) {
    const unsigned char* p = v.at(off, 24);
    if (!p) break;
    const std::string_view guid(reinterpret_cast<const char*>(p), 16);
    const bool isData = guid == kAsfData;
    if (!isData && guid != kAsfSimpleIndex && guid != kAsfIndex && guid != kAsfMediaIndex) break;
    const std::uint64_t s = v.u64le(off + 16);
    if (s < 24) break;
    if (s > v.limit() - off) return data || isData ? v.cut() : Found{};
    data = data || isData;
    lastData = isData;
    off += s;
  }
  if (!data) return v.eod() < v.limit() ? v.cut() : Found{};
  (void)audio;
  // An index after the data confirms the data object's size.
  const Kind* as = Refined(kind, video ? "WMV" : "WMA");
  return lastData ? Len(off, as) : End(off, as);
}

// FLV: header, then tags, each followed by its size; up to the last tag
// whose trailing size agrees (which confirms it).
Found WalkFlv(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  if (!v.is(0, "FLV\x01")) return {};
  const unsigned flags = v.u8(4);
  const std::uint32_t hsize = v.u32be(5);
  if (!v.ok() || (flags & ~5u) || hsize < 9 || hsize > 1024) return {};
  std::uint64_t off = hsize + 4;
  unsigned tags = 0;
  while (true) {
    const unsigned char* p = v.at(off, 11);
    if (!p) return tags ? v.cut() : Found{};
    const unsigned type = p[0] & 0x1F;
    const std::uint32_t size = byteorder::Be24(p + 1);
    if ((type != 8 && type != 9 && type != 18) || (p[0] & 0xC0) || p[8] || p[9] || p[10]) break;
    const std::uint64_t next = off + 11 + size;
    const std::uint32_t back = v.u32be(next);
    if (!v.ok()) return tags ? v.cut() : Found{};
    if (back != 11 + size) break;
    off = next + 4;
    ++tags;
  }
  if (!tags) return {};
  return End(off);
}

namespace {

// Length of the MPEG-PS packet or pack header at p (n bytes there), or 0.
std::size_t PsPacket(const unsigned char* p, std::size_t n) {
  if (n < 6 || p[0] || p[1] || p[2] != 1) return 0;
  if (p[3] == 0xBA) {
    if (n < 14) return 0;
    if ((p[4] & 0xC0) == 0x40) return 14 + (p[13] & 7);
    if ((p[4] & 0xF0) == 0x20) return 12;
    return 0;
  }
  if (p[3] >= 0xBB) return 6 + byteorder::Be16(p + 4);
  return 0;
}

// True when packets walked from the last pack header in the 64 KiB before
// pos land exactly on pos: pos is then inside a stream.
bool PsPacketsEndAt(Reader& src, std::uint64_t pos) {
  static constexpr std::size_t kBack = 64 * 1024;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(pos, kBack));
  if (n < 12) return false;
  std::vector<unsigned char> buf(n);
  if (src.read(pos - n, buf.data(), n) != n) return false;
  for (std::size_t i = n - 12 + 1; i-- > 0;) {
    if (buf[i] || buf[i + 1] || buf[i + 2] != 1 || buf[i + 3] != 0xBA) continue;
    std::size_t k = i;
    for (int steps = 0; k < n && steps < 4096; ++steps) {
      const std::size_t len = PsPacket(buf.data() + k, n - k);
      if (!len) break;
      k += len;
    }
    return k == n;
  }
  return false;
}

}  // namespace

// MPEG program stream: packs, system headers and PES packets by their
// lengths, up to the end code. A pack that the packets before it end at is
// inside a stream, no start.
Found WalkMpegPs(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  if (!v.is(0, std::string_view("\0\0\1\xBA", 4))) return {};
  if (PsPacketsEndAt(src, pos)) return {};
  std::uint64_t off = 0, lastScr = 0;
  unsigned packs = 0;
  while (true) {
    const unsigned char* p = v.at(off, 6);
    if (!p) return packs ? v.cut() : Found{};
    if (p[0] || p[1] || p[2] != 1) break;
    const unsigned code = p[3];
    if (code == 0xB9) return End(off + 4);
    if (code == 0xBA) {
      const unsigned char* h = v.at(off, 14);
      if (!h) return packs ? v.cut() : Found{};
      std::uint64_t scr;
      std::uint64_t next;
      if ((h[4] & 0xC0) == 0x40) {
        scr = std::uint64_t{(h[4] >> 3) & 7u} << 30 | std::uint64_t{h[4] & 3u} << 28 |
              std::uint64_t{h[5]} << 20 | (std::uint64_t{h[6]} >> 3) << 15 |
              std::uint64_t{h[6] & 3u} << 13 | std::uint64_t{h[7]} << 5 | h[8] >> 3;
        next = off + 14 + (h[13] & 7);
      } else if ((h[4] & 0xF0) == 0x20) {
        scr = std::uint64_t{(h[4] >> 1) & 7u} << 30 | std::uint64_t{h[5]} << 22 |
              (std::uint64_t{h[6]} >> 1) << 15 | std::uint64_t{h[7]} << 7 | h[8] >> 1;
        next = off + 12;
      } else {
        break;
      }
      // The clock never runs back inside one stream: a pack that does
      // starts the next file.
      if (packs && scr < lastScr) break;
      lastScr = scr;
      off = next;
      ++packs;
    } else if (code >= 0xBB) {
      off += 6 + byteorder::Be16(p + 4);
    } else {
      break;
    }
  }
  if (!packs) return {};
  return Len(off);
}

// MPEG transport stream: 188-byte packets, each starting with 0x47. A
// packet with two whole packets before it is inside a stream, no start.
Found WalkMpegTs(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  if (pos >= 2 * 188) {
    unsigned char a = 0, b = 0;
    if (src.read(pos - 188, &a, 1) == 1 && src.read(pos - 376, &b, 1) == 1 && a == 0x47 &&
        b == 0x47)
      return {};
  }
  std::uint64_t off = 0;
  while (true) {
    const unsigned char* p = v.at(off, 188);
    if (!p || p[0] != 0x47) break;
    off += 188;
  }
  if (off < 4 * 188) return {};
  return Len(off);
}

namespace {

// The Ogg page checksum (CRC-32, polynomial 0x04C11DB7, not reflected).
struct OggCrcTable {
  std::uint32_t t[256];
  OggCrcTable() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i << 24;
      for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
      t[i] = c;
    }
  }
};
const OggCrcTable kOggCrc;

// True when the page of `len` bytes at off matches its checksum.
bool OggPageOk(View& v, std::uint64_t off, std::uint64_t len) {
  std::uint32_t crc = 0;
  for (std::uint64_t k = 0; k < len;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(View::kWindow, len - k));
    const unsigned char* p = v.at(off + k, n);
    if (!p) return false;
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned b = k + i >= 22 && k + i < 26 ? 0 : p[i];
      crc = (crc << 8) ^ kOggCrc.t[((crc >> 24) ^ b) & 0xFF];
    }
    k += n;
  }
  return crc == v.u32le(off + 22) && v.ok();
}

}  // namespace

// Ogg: pages by their segment tables until every logical stream has ended.
// The last page of each stream must match its checksum for the end to be
// confirmed; one that does not ends the file before it.
Found WalkOgg(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  constexpr unsigned kMaxStreams = 32;
  std::uint32_t serials[kMaxStreams];
  bool ended[kMaxStreams];
  unsigned streams = 0, open = 0;
  std::uint64_t off = 0;
  const Kind* as = nullptr;
  while (true) {
    const unsigned char* p = v.at(off, 27);
    if (!p) return streams ? Found{v.cut().length, as} : Found{};
    if (std::memcmp(p, "OggS", 4) != 0 || p[4] != 0 || (p[5] & ~7u)) break;
    const unsigned type = p[5];
    const std::uint32_t serial = byteorder::Le32(p + 14);
    const unsigned nseg = p[26];
    const unsigned char* seg = v.at(off + 27, nseg);
    if (!seg) return streams ? Found{v.cut().length, as} : Found{};
    std::uint64_t body = 0;
    for (unsigned i = 0; i < nseg; ++i) body += seg[i];
    unsigned s = 0;
    while (s < streams && serials[s] != serial) ++s;
    if (s == streams) {
      if (!(type & 2) || streams == kMaxStreams) break;  // a page of a stream never begun
      if (streams && open == 0) break;
      serials[streams] = serial;
      ended[streams++] = false;
      ++open;
      if (off == 0) {
        const std::uint64_t pkt = off + 27 + nseg;
        if (v.is(pkt, "\x80theora"))
          as = Refined(kind, "OGV");
        else
          as = Refined(kind, "OGG");
      }
    }
    if (off == 0 && !(type & 2)) return {};
    const std::uint64_t page = off;
    off += 27 + nseg + body;
    if (off > v.limit()) return Found{v.cut().length, as};
    if ((type & 4) && !ended[s]) {
      if (!OggPageOk(v, page, off - page)) {
        v.clearFail();
        return Len(page, as);
      }
      ended[s] = true;
      if (--open == 0) return End(off, as);
    }
  }
  if (!streams) return {};
  return Len(off, as);
}

}  // namespace carve::walk
