// Walkers of document formats: PDF, RTF, XML, HTML, OLE2 compound files.
#include <algorithm>
#include <cctype>

#include "byteorder/byte_order.h"
#include "carvelight/kinds/walk_view.h"
#include "carvelight/kinds/walkers.h"

namespace carve::walk {
namespace {

bool Space(unsigned c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// One line end after off (CR LF, LF or CR), if present.
std::uint64_t SkipLineEnd(View& v, std::uint64_t off) {
  if (v.is(off, "\r\n")) return off + 2;
  if (v.is(off, "\n") || v.is(off, "\r")) return off + 1;
  return off;
}

// True when a startxref just before the %%EOF at q points at a cross-reference
// table or stream inside the file.
bool StartXrefBefore(View& v, std::uint64_t q) {
  const std::uint64_t from = q > 64 ? q - 64 : 0;
  const unsigned char* p = v.at(from, static_cast<std::size_t>(q - from));
  if (!p) return false;
  const std::string_view w(reinterpret_cast<const char*>(p), static_cast<std::size_t>(q - from));
  const std::size_t s = w.rfind("startxref");
  if (s == std::string_view::npos) return false;
  std::size_t i = s + 9;
  while (i < w.size() && Space(static_cast<unsigned char>(w[i]))) ++i;
  std::uint64_t x = 0;
  std::size_t digits = 0;
  while (i < w.size() && std::isdigit(static_cast<unsigned char>(w[i])) && digits < 15)
    x = x * 10 + static_cast<unsigned>(w[i++] - '0'), ++digits;
  if (!digits || x >= q) return false;
  const std::uint64_t keyword = from + s;
  if (v.is(x, "xref")) {
    // The table's subsections, then its trailer, which the startxref
    // closes: nothing else lies between them.
    std::uint64_t k = x + 4;
    for (unsigned sub = 0; sub < 1000; ++sub) {
      while (Space(v.u8(k))) ++k;
      if (!v.ok() || v.is(k, "trailer")) break;
      std::uint64_t first = 0, count = 0;
      unsigned d1 = 0, d2 = 0;
      for (unsigned c; std::isdigit(c = v.u8(k)) && d1 < 12; ++k, ++d1)
        first = first * 10 + c - '0';
      while (v.u8(k) == ' ') ++k;
      for (unsigned c; std::isdigit(c = v.u8(k)) && d2 < 12; ++k, ++d2)
        count = count * 10 + c - '0';
      if (!v.ok() || !d1 || !d2) return false;
      (void)first;
      k = SkipLineEnd(v, k);
      while (Space(v.u8(k))) ++k;
      k += 20 * count;
      if (k > keyword) return false;
    }
    if (!v.is(k, "trailer")) return false;
    // The trailer dictionary is small.
    return keyword - k < (64u << 10);
  }
  // An xref stream: "<n> <g> obj" whose dictionary names /XRef, the last
  // object before the startxref.
  const unsigned char* o = v.at(x, 24);
  if (!o) return false;
  std::size_t k = 0;
  while (k < 24 && std::isdigit(o[k])) ++k;
  if (!k || k >= 24 || o[k] != ' ') return false;
  ++k;
  while (k < 24 && std::isdigit(o[k])) ++k;
  if (!(k + 4 <= 24 && std::memcmp(o + k, " obj", 4) == 0)) return false;
  if (keyword - x > (64u << 20)) return false;
  return v.find(x, std::min(keyword, x + 4096), "/XRef") != npos;
}

}  // namespace

// PDF: up to the last %%EOF that follows a startxref pointing into the file;
// scanning goes on past an %%EOF only while PDF text (an incremental update)
// follows it.
Found WalkPdf(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  if (!v.is(0, "%PDF-")) return {};
  std::uint64_t off = 5, best = 0, another = 0;
  while (true) {
    // The next %%EOF; another PDF starting on a 512-byte boundary ends the
    // search (this one was cut before it).
    std::uint64_t q = off;
    while ((q = v.findByte(q, v.limit(), '%')) != npos) {
      if (v.is(q, "%%EOF")) break;
      if (q % 512 == 0 && v.is(q, "%PDF-")) {
        another = q;
        break;
      }
      v.clearFail();
      ++q;
    }
    if (q == npos || another) break;
    off = q + 5;
    if (!StartXrefBefore(v, q)) continue;
    best = SkipLineEnd(v, off);
    std::uint64_t k = best;
    while (k < best + 64 && Space(v.u8(k))) ++k;
    if (!v.ok()) break;
    const unsigned c = v.u8(k);
    if (!v.ok() || v.is(k, "%PDF-")) break;  // the next file
    if (!(std::isdigit(c) || c == '%' || v.is(k, "xref") || v.is(k, "trailer"))) break;
  }
  v.clearFail();
  if (!best) return another ? Len(another) : v.cut();
  return End(best);
}

// RTF: the outer group up to its closing brace (escapes and \bin data
// skipped), then one line end.
Found WalkRtf(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  if (!v.is(0, "{\\rtf")) return {};
  std::uint64_t off = 0, depth = 0;
  while (true) {
    std::size_t n = static_cast<std::size_t>(
        std::min<std::uint64_t>(4096, v.limit() - std::min(off, v.limit())));
    if (n == 0) return v.cut();
    const unsigned char* p = v.at(off, n);
    if (!p) {
      n = 1;
      p = v.at(off, 1);
      if (!p) return v.cut();
    }
    std::size_t i = 0;
    bool moved = false;
    for (; i < n; ++i) {
      const unsigned c = p[i];
      if (c == '{') {
        ++depth;
      } else if (c == '}') {
        if (depth == 0) return {};
        if (--depth == 0) return End(SkipLineEnd(v, off + i + 1));
      } else if (c == '\\') {
        if (i + 1 >= n) {
          if (i == 0) return v.cut();  // the data ends after the backslash
          break;                       // re-read from the backslash
        }
        if (p[i + 1] == 'b' && v.is(off + i + 1, "bin")) {
          std::uint64_t k = off + i + 4, len = 0;
          unsigned digits = 0;
          while (digits < 12 && std::isdigit(v.u8(k))) len = len * 10 + (v.u8(k++) - '0'), ++digits;
          if (!v.ok()) return v.cut();
          if (v.u8(k) == ' ') ++k;
          off = k + len;
          moved = true;
          break;
        }
        ++i;
      } else if (c < 0x20 && c != '\t' && c != '\r' && c != '\n' && c != '\f') {
        return {};
      }
    }
    if (!moved) off += i;
  }
}

namespace {

// Next '>' at or after off outside quotes; npos when none (or binary).
std::uint64_t TagEnd(View& v, std::uint64_t off) {
  unsigned quote = 0;
  for (std::uint64_t k = off; k < v.limit() && k - off < (1u << 20); ++k) {
    const unsigned c = v.u8(k);
    if (!v.ok() || c == 0) return npos;
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return k;
    }
  }
  return npos;
}

}  // namespace

// XML: the prolog, then the root element to its end tag (comments, CDATA,
// processing instructions and the DOCTYPE skipped), then one line end. A
// root "svg" makes it SVG, "html" HTML.
Found WalkXml(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  if (!v.is(0, "<?xml")) return {};
  std::uint64_t off = 0, depth = 0;
  std::string root;
  while (true) {
    // Text up to the next '<': no NUL, and only blanks outside the root.
    std::uint64_t q = off;
    while (true) {
      if (q >= v.limit()) return v.cut();
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(4096, v.limit() - q));
      const unsigned char* w = v.at(q, n);
      std::size_t have = n;
      if (!w) {
        have = 1;
        w = v.at(q, 1);
        if (!w) return v.cut();
      }
      const void* lt = std::memchr(w, '<', have);
      const std::size_t upto = lt ? static_cast<const unsigned char*>(lt) - w : have;
      if (std::memchr(w, 0, upto)) return {};
      if (depth == 0)
        for (std::size_t i = 0; i < upto; ++i)
          if (!Space(w[i])) return {};
      q += upto;
      if (lt) break;
      if (q >= v.limit()) return v.cut();
    }
    off = q;
    std::uint64_t e;
    if (v.is(off, "<?")) {
      e = v.find(off + 2, v.limit(), "?>");
      if (e == npos) return v.cut();
      off = e + 2;
    } else if (v.is(off, "<!--")) {
      e = v.find(off + 4, v.limit(), "-->");
      if (e == npos) return v.cut();
      off = e + 3;
    } else if (v.is(off, "<![CDATA[")) {
      e = v.find(off + 9, v.limit(), "]]>");
      if (e == npos) return v.cut();
      off = e + 3;
    } else if (v.is(off, "<!")) {
      // DOCTYPE, with an internal subset in brackets.
      std::uint64_t k = off + 2;
      unsigned bracket = 0;
      for (;; ++k) {
        const unsigned c = v.u8(k);
        if (!v.ok()) return v.cut();
        if (c == 0) return {};
        if (c == '[') ++bracket;
        if (c == ']' && bracket) --bracket;
        if (c == '>' && !bracket) break;
      }
      off = k + 1;
    } else if (v.is(off, "</")) {
      if (depth == 0) return {};
      e = TagEnd(v, off + 2);
      if (e == npos) return v.cut();
      off = e + 1;
      if (--depth == 0) break;
    } else {
      e = TagEnd(v, off + 1);
      if (e == npos) return v.cut();
      if (depth == 0 && root.empty()) {
        std::uint64_t k = off + 1;
        while (k < e && root.size() < 32) {
          const unsigned c = v.u8(k++);
          if (Space(c) || c == '/' || c == '>') break;
          root += static_cast<char>(std::tolower(c));
        }
      } else if (depth == 0) {
        return {};  // a second root
      }
      const bool empty = v.u8(e - 1) == '/';
      off = e + 1;
      if (!empty) ++depth;
      if (empty && depth == 0) break;
    }
  }
  const std::uint64_t end = SkipLineEnd(v, off);
  const Kind* as = Refined(kind, "XML");
  if (root == "svg") as = Refined(kind, "SVG");
  if (root == "html") as = Refined(kind, "HTML");
  return End(end, as);
}

// HTML: up to the first closing html tag, then one line end. Text only.
Found WalkHtml(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  const unsigned char* h = v.at(0, 5);
  if (!h || h[0] != '<') return {};
  std::uint64_t off = 0;
  while (off < v.limit()) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(4096, v.limit() - off));
    const unsigned char* p = v.at(off, n);
    if (!p) {
      n = 1;
      p = v.at(off, 1);
      if (!p) return v.cut();
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (p[i] == 0) return {};
      if (p[i] != '<') continue;
      const unsigned char* t = v.at(off + i, 7);
      if (!t) return v.cut();
      if (t[1] == '/' && (t[2] | 0x20) == 'h' && (t[3] | 0x20) == 't' && (t[4] | 0x20) == 'm' &&
          (t[5] | 0x20) == 'l' && t[6] == '>')
        return End(SkipLineEnd(v, off + i + 7));
      p = v.at(off, n);
    }
    off += n;
  }
  return v.cut();
}

namespace {

constexpr std::uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE;
constexpr std::string_view kMsiClsid(
    "\x84\x10\x0C\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);

}  // namespace

// OLE2 compound file: the FAT (found through the header's and the chained
// DIFAT's sector lists) gives the highest sector in use; the file ends after
// it. The directory's stream names refine it to DOC, XLS, PPT or MSI. The
// end is where the FAT says, not confirmed by anything there.
Found WalkOle2(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  if (!v.is(0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return {};
  const unsigned major = v.u16le(26), order = v.u16le(28), shift = v.u16le(30);
  const std::uint32_t nFat = v.u32le(44), firstDir = v.u32le(48);
  std::uint32_t difat = v.u32le(68);
  const std::uint32_t nDifat = v.u32le(72);
  if (!v.ok() || order != 0xFFFE || !((major == 3 && shift == 9) || (major == 4 && shift == 12)))
    return {};
  const std::uint64_t ss = std::uint64_t{1} << shift;
  const std::uint32_t perSector = static_cast<std::uint32_t>(ss / 4);
  // No more FAT sectors than the largest file needs (bounds the list).
  if (nFat == 0 || nFat > ((v.limit() >> shift) / perSector) + 1 || nDifat > nFat) return {};
  // The FAT's own sectors.
  std::vector<std::uint32_t> fat;
  fat.reserve(std::min<std::uint32_t>(nFat, 1u << 16));
  for (unsigned i = 0; i < 109 && fat.size() < nFat; ++i) fat.push_back(v.u32le(76 + 4 * i));
  for (std::uint32_t d = 0; d < nDifat && fat.size() < nFat && difat < kEnd - 4; ++d) {
    const std::uint64_t at = (std::uint64_t{difat} + 1) << shift;
    for (std::uint32_t i = 0; i + 1 < perSector && fat.size() < nFat; ++i)
      fat.push_back(v.u32le(at + 4 * i));
    difat = v.u32le(at + ss - 4);
  }
  if (!v.ok() || fat.size() < nFat) return v.cut();
  std::uint64_t highest = 0;
  bool any = false;
  for (std::uint32_t k = 0; k < nFat; ++k) {
    if (fat[k] >= kEnd - 4) return {};
    const std::uint64_t at = (std::uint64_t{fat[k]} + 1) << shift;
    const unsigned char* p = v.at(at, static_cast<std::size_t>(ss));
    if (!p) return v.cut();
    for (std::uint32_t i = perSector; i-- > 0;) {
      const std::uint32_t e = byteorder::Le32(p + 4 * i);
      if (e != kFree) {
        highest = std::max<std::uint64_t>(highest, std::uint64_t{k} * perSector + i);
        any = true;
        break;
      }
    }
  }
  if (!any) return {};
  const std::uint64_t end = (highest + 2) << shift;
  if (end > v.limit()) return v.cut();
  // Every FAT entry is free, an end or special mark, or a sector in the
  // file: a FAT that is not describes no file.
  for (std::uint32_t k = 0; k < nFat; ++k) {
    const unsigned char* p =
        v.at((std::uint64_t{fat[k]} + 1) << shift, static_cast<std::size_t>(ss));
    if (!p) return v.cut();
    for (std::uint32_t i = 0; i < perSector; ++i) {
      const std::uint32_t e = byteorder::Le32(p + 4 * i);
      if (e < kEnd - 3 && e > highest) return {};
    }
  }
  // Stream names in the first directory sectors.
  auto next = [&](std::uint32_t s) -> std::uint32_t {
    const std::uint32_t k = s / perSector;
    if (k >= fat.size()) return kEnd;
    return v.u32le(((std::uint64_t{fat[k]} + 1) << shift) + 4 * (s % perSector));
  };
  const Kind* as = Refined(kind, "OLE2");
  std::uint32_t s = firstDir;
  for (unsigned n = 0; n < 16 && s < kEnd - 4 && v.ok(); ++n, s = next(s)) {
    const std::uint64_t at = (std::uint64_t{s} + 1) << shift;
    for (std::uint64_t e = at; e < at + ss; e += 128) {
      const unsigned char* p = v.at(e, 128);
      if (!p) break;
      const unsigned len = std::min<unsigned>(byteorder::Le16(p + 64), 64);
      std::string name;
      for (unsigned i = 0; i + 1 < len; i += 2)
        if (p[i]) name += static_cast<char>(p[i]);
      if (p[66] == 5 && std::string_view(reinterpret_cast<const char*>(p + 80), 16) == kMsiClsid)
        return Len(end, Refined(kind, "MSI"));
      if (name == "WordDocument") return Len(end, Refined(kind, "DOC"));
      if (name == "Workbook" || name == "Book") return Len(end, Refined(kind, "XLS"));
      if (name == "PowerPoint Document") return Len(end, Refined(kind, "PPT"));
    }
  }
  return Len(end, as);
}

}  // namespace carve::walk
