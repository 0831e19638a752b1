#include "metadata.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace titlemender {

namespace {

// ---- bounded readers of little and big endian numbers ----

bool Has(const std::string& b, std::size_t at, std::size_t n) {
  return at <= b.size() && n <= b.size() - at;
}

std::uint32_t U16(const std::string& b, std::size_t at, bool le) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
  return le ? (p[0] | (p[1] << 8)) : ((p[0] << 8) | p[1]);
}

std::uint32_t U32(const std::string& b, std::size_t at, bool le) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
  return le ? (std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
               (std::uint32_t(p[3]) << 24))
            : ((std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
               (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]));
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x110000) {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Latin1ToUtf8(const std::string& s) {
  std::string out;
  for (unsigned char c : s) AppendUtf8(out, c);
  return out;
}

std::string Utf16ToUtf8(const std::string& s, bool le) {
  std::string out;
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
    std::uint32_t u = U16(s, i, le);
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < s.size()) {
      const std::uint32_t lo = U16(s, i + 2, le);
      if (lo >= 0xDC00 && lo < 0xE000) {
        u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      }
    }
    if (u == 0) break;
    AppendUtf8(out, u);
  }
  return out;
}

// Drops what is not valid UTF-8, so a name is always valid text.
std::string ValidUtf8(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80             ? 1
                    : (c & 0xE0) == 0xC0 ? 2
                    : (c & 0xF0) == 0xE0 ? 3
                    : (c & 0xF8) == 0xF0 ? 4
                                         : 0;
    bool ok = n > 0 && i + n <= s.size() && !(c == 0xC0 || c == 0xC1);
    for (std::size_t k = 1; ok && k < n; ++k)
      ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (ok) out.append(s, i, n);
    i += ok ? n : 1;
  }
  return out;
}

std::string Trimmed(std::string s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

bool IEquals(const std::string& a, const char* b) {
  const std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// ---- EXIF ----

std::string TiffAscii(const std::string& t, std::size_t entry, bool le) {
  const std::uint32_t type = U16(t, entry + 2, le);
  const std::uint32_t count = U32(t, entry + 4, le);
  if (type != 2 || count == 0 || count > 256) return {};
  std::size_t at = entry + 8;
  if (count > 4) at = U32(t, entry + 8, le);
  if (!Has(t, at, count)) return {};
  std::string s = t.substr(at, count);
  s = s.substr(0, s.find('\0'));
  return Trimmed(s);
}

// Walks one IFD: the ASCII tags wanted and the Exif sub-IFD pointer.
void TiffIfd(const std::string& t, std::size_t ifd, bool le, Exif& out, std::size_t* exifIfd) {
  if (!Has(t, ifd, 2)) return;
  const std::uint32_t n = U16(t, ifd, le);
  for (std::uint32_t i = 0; i < n && i < 512; ++i) {
    const std::size_t e = ifd + 2 + 12 * static_cast<std::size_t>(i);
    if (!Has(t, e, 12)) return;
    switch (U16(t, e, le)) {
      case 0x010F:
        out.make = TiffAscii(t, e, le);
        break;
      case 0x0110:
        out.model = TiffAscii(t, e, le);
        break;
      case 0x0132:
        if (out.dateTime.empty()) out.dateTime = TiffAscii(t, e, le);
        break;
      case 0x9003:
        out.dateTime = TiffAscii(t, e, le);
        break;  // when it was taken
      case 0x8769:
        if (exifIfd) *exifIfd = U32(t, e + 8, le);
        break;
      default:
        break;
    }
  }
}

std::optional<Exif> ReadTiff(const std::string& t) {
  if (!Has(t, 0, 8)) return std::nullopt;
  bool le;
  if (t.compare(0, 4, std::string("II*\0", 4)) == 0)
    le = true;
  else if (t.compare(0, 4, std::string("MM\0*", 4)) == 0)
    le = false;
  else
    return std::nullopt;
  Exif out;
  std::size_t exifIfd = 0;
  TiffIfd(t, U32(t, 4, le), le, out, &exifIfd);
  if (exifIfd) {
    Exif sub;
    TiffIfd(t, exifIfd, le, sub, nullptr);
    if (!sub.dateTime.empty()) out.dateTime = sub.dateTime;
  }
  if (out.make.empty() && out.model.empty() && out.dateTime.empty()) return std::nullopt;
  return out;
}

// ---- ID3 ----

std::string Id3Text(const std::string& frame) {
  if (frame.empty()) return {};
  const unsigned char enc = static_cast<unsigned char>(frame[0]);
  std::string body = frame.substr(1);
  switch (enc) {
    case 0:
      return Trimmed(Latin1ToUtf8(body.substr(0, body.find('\0'))));
    case 1:
      if (body.size() >= 2) {
        const bool le = static_cast<unsigned char>(body[0]) == 0xFF;
        return Trimmed(Utf16ToUtf8(body.substr(2), le));
      }
      return {};
    case 2:
      return Trimmed(Utf16ToUtf8(body, false));
    case 3:
      return Trimmed(ValidUtf8(body.substr(0, body.find('\0'))));
    default:
      return {};
  }
}

std::uint32_t SyncSafe(const std::string& b, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
  return ((p[0] & 0x7F) << 21) | ((p[1] & 0x7F) << 14) | ((p[2] & 0x7F) << 7) | (p[3] & 0x7F);
}

std::optional<Tags> ReadId3v2(const std::string& h) {
  if (!Has(h, 0, 10) || h.compare(0, 3, "ID3") != 0) return std::nullopt;
  const int version = static_cast<unsigned char>(h[3]);
  const unsigned char flags = static_cast<unsigned char>(h[5]);
  const std::size_t end = std::min<std::size_t>(h.size(), 10 + SyncSafe(h, 6));
  std::size_t at = 10;
  if (version >= 3 && (flags & 0x40) && Has(h, at, 4))  // extended header
    at += version == 4 ? SyncSafe(h, at) : U32(h, at, false) + 4;
  Tags tags;
  const std::size_t idLen = version == 2 ? 3 : 4, headLen = version == 2 ? 6 : 10;
  while (at + headLen <= end && h[at] != '\0') {
    const std::string id = h.substr(at, idLen);
    std::size_t size = version == 2   ? (U32(h, at + 2, false) & 0xFFFFFF)
                       : version == 4 ? SyncSafe(h, at + 4)
                                      : U32(h, at + 4, false);
    at += headLen;
    if (size > end - at) break;
    const std::string body = h.substr(at, size);
    if (id == "TIT2" || id == "TT2") tags.title = Id3Text(body);
    if (id == "TPE1" || id == "TP1") tags.artist = Id3Text(body);
    at += size;
  }
  if (tags.title.empty()) return std::nullopt;
  return tags;
}

// ---- Vorbis comments ----

std::optional<Tags> VorbisBlock(const std::string& b, std::size_t at) {
  if (!Has(b, at, 4)) return std::nullopt;
  at += 4 + static_cast<std::size_t>(U32(b, at, true));  // vendor
  if (!Has(b, at, 4)) return std::nullopt;
  const std::uint32_t count = U32(b, at, true);
  at += 4;
  Tags tags;
  for (std::uint32_t i = 0; i < count && i < 4096; ++i) {
    if (!Has(b, at, 4)) break;
    const std::uint32_t len = U32(b, at, true);
    at += 4;
    if (!Has(b, at, len)) break;
    const std::string c = b.substr(at, len);
    at += len;
    const auto eq = c.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = c.substr(0, eq);
    const std::string value = Trimmed(ValidUtf8(c.substr(eq + 1)));
    if (IEquals(key, "TITLE") && tags.title.empty()) tags.title = value;
    if (IEquals(key, "ARTIST") && tags.artist.empty()) tags.artist = value;
  }
  if (tags.title.empty()) return std::nullopt;
  return tags;
}

// ---- PDF ----

// A PDF string at `at` ("(" literal or "<" hex), as UTF-8.
std::string PdfString(const std::string& s, std::size_t at) {
  std::string raw;
  if (at < s.size() && s[at] == '(') {
    int depth = 1;
    for (std::size_t i = at + 1; i < s.size() && raw.size() < 4096; ++i) {
      char c = s[i];
      if (c == '\\' && i + 1 < s.size()) {
        char n = s[++i];
        switch (n) {
          case 'n':
            raw += '\n';
            break;
          case 'r':
            raw += '\r';
            break;
          case 't':
            raw += '\t';
            break;
          case 'b':
            raw += '\b';
            break;
          case 'f':
            raw += '\f';
            break;
          case '\r':
          case '\n':
            break;
          default:
            if (n >= '0' && n <= '7') {
              int v = n - '0';
              for (int k = 0; k < 2 && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7'; ++k)
                v = v * 8 + (s[++i] - '0');
              raw += static_cast<char>(v & 0xFF);
            } else {
              raw += n;
            }
        }
        continue;
      }
      if (c == '(') ++depth;
      if (c == ')' && --depth == 0) break;
      raw += c;
    }
  } else if (at < s.size() && s[at] == '<') {
    int nibble = -1;
    for (std::size_t i = at + 1; i < s.size() && s[i] != '>' && raw.size() < 4096; ++i) {
      const char c = s[i];
      int v = (c >= '0' && c <= '9')   ? c - '0'
              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                       : -1;
      if (v < 0) continue;
      if (nibble < 0) {
        nibble = v;
      } else {
        raw += static_cast<char>(nibble * 16 + v);
        nibble = -1;
      }
    }
  } else {
    return {};
  }
  if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFE &&
      static_cast<unsigned char>(raw[1]) == 0xFF)
    return Trimmed(Utf16ToUtf8(raw.substr(2), false));
  if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0)
    return Trimmed(ValidUtf8(raw.substr(3)));
  return Trimmed(Latin1ToUtf8(raw));
}

// The /Title of the document information dictionary of `s`: the object that
// the last "/Info n g R" names.
std::string PdfInfoTitle(const std::string& s) {
  const auto info = s.rfind("/Info");
  if (info == std::string::npos) return {};
  std::size_t at = info + 5;
  while (at < s.size() && (s[at] == ' ' || s[at] == '\r' || s[at] == '\n')) ++at;
  std::size_t numEnd = at;
  while (numEnd < s.size() && std::isdigit(static_cast<unsigned char>(s[numEnd]))) ++numEnd;
  if (numEnd == at || numEnd - at > 10) return {};
  const std::string number = s.substr(at, numEnd - at);
  // Later definitions of the object replace earlier ones (incremental updates).
  for (std::size_t from = s.size(); from > 0;) {
    const auto obj = s.rfind(number + " 0 obj", from - 1);
    if (obj == std::string::npos) return {};
    from = obj;
    if (obj > 0 && std::isdigit(static_cast<unsigned char>(s[obj - 1]))) continue;
    const auto end = s.find("endobj", obj);
    const std::string body = s.substr(obj, end == std::string::npos ? 8192 : end - obj);
    const auto title = body.find("/Title");
    if (title == std::string::npos) return {};
    std::size_t v = title + 6;
    while (v < body.size() && (body[v] == ' ' || body[v] == '\r' || body[v] == '\n')) ++v;
    return PdfString(body, v);
  }
  return {};
}

}  // namespace

// ---- public ----

std::optional<Exif> ReadExif(const std::string& b) {
  if (Has(b, 0, 4) && (b.compare(0, 4, std::string("II*\0", 4)) == 0 ||
                       b.compare(0, 4, std::string("MM\0*", 4)) == 0))
    return ReadTiff(b);
  if (!Has(b, 0, 2) || static_cast<unsigned char>(b[0]) != 0xFF ||
      static_cast<unsigned char>(b[1]) != 0xD8)
    return std::nullopt;
  std::size_t at = 2;
  while (Has(b, at, 4) && static_cast<unsigned char>(b[at]) == 0xFF) {
    const unsigned char marker = static_cast<unsigned char>(b[at + 1]);
    if (marker == 0xDA || marker == 0xD9) break;  // image data: no more headers
    const std::uint32_t len = U16(b, at + 2, false);
    if (len < 2 || !Has(b, at + 2, len)) break;
    if (marker == 0xE1 && len >= 8 && b.compare(at + 4, 6, std::string("Exif\0\0", 6)) == 0)
      return ReadTiff(b.substr(at + 10, len - 8));
    at += 2 + len;
  }
  return std::nullopt;
}

std::optional<Tags> ReadId3(const FileView& file) {
  if (auto v2 = ReadId3v2(file.head)) return v2;
  const std::string& t = file.tail;
  if (t.size() < 128 || t.compare(t.size() - 128, 3, "TAG") != 0) return std::nullopt;
  auto field = [&](std::size_t off) {
    std::string s = t.substr(t.size() - 128 + off, 30);
    return Trimmed(Latin1ToUtf8(s.substr(0, s.find('\0'))));
  };
  Tags tags{field(33), field(3)};
  if (tags.title.empty()) return std::nullopt;
  return tags;
}

std::optional<Tags> ReadVorbis(const std::string& h) {
  if (Has(h, 0, 4) && h.compare(0, 4, "fLaC") == 0) {
    std::size_t at = 4;
    for (int blocks = 0; blocks < 128 && Has(h, at, 4); ++blocks) {
      const unsigned char head = static_cast<unsigned char>(h[at]);
      const std::size_t len = U32(h, at, false) & 0xFFFFFF;
      if ((head & 0x7F) == 4) return VorbisBlock(h.substr(at + 4, len), 0);
      if (head & 0x80) break;
      at += 4 + len;
    }
    return std::nullopt;
  }
  if (Has(h, 0, 4) && h.compare(0, 4, "OggS") == 0) {
    // The comment packet follows the identification packet, as a rule
    // inside the second page.
    const std::size_t limit = std::min<std::size_t>(h.size(), 256u << 10);
    const std::string window = h.substr(0, limit);
    auto v = window.find("\x03vorbis");
    if (v != std::string::npos) return VorbisBlock(window, v + 7);
    v = window.find("OpusTags");
    if (v != std::string::npos) return VorbisBlock(window, v + 8);
  }
  return std::nullopt;
}

std::optional<std::string> ReadPdfTitle(const FileView& file) {
  if (!Has(file.head, 0, 5) || file.head.compare(0, 5, "%PDF-") != 0) return std::nullopt;
  std::string title = PdfInfoTitle(file.tail);
  if (title.empty()) title = PdfInfoTitle(file.head);
  if (title.empty()) {
    for (const std::string* part : {&file.tail, &file.head}) {
      const auto at = part->find("<dc:title");
      if (at == std::string::npos) continue;
      if (auto t = XmlElementText(part->substr(at, 8192), "rdf:li")) title = *t;
      if (!title.empty()) break;
    }
  }
  if (title.empty()) return std::nullopt;
  return title;
}

std::optional<std::string> ZipMember(const std::string& z, const std::string& name) {
  // The end-of-central-directory record lies in the last 64 KiB + 22 bytes.
  if (z.size() < 22) return std::nullopt;
  const std::size_t from = z.size() > 65557 ? z.size() - 65557 : 0;
  const auto eocd = z.rfind(std::string("PK\x05\x06", 4));
  if (eocd == std::string::npos || eocd < from || !Has(z, eocd, 22)) return std::nullopt;
  const std::uint32_t entries = U16(z, eocd + 10, true);
  std::size_t at = U32(z, eocd + 16, true);
  for (std::uint32_t i = 0; i < entries && i < 65535; ++i) {
    if (!Has(z, at, 46) || z.compare(at, 4, std::string("PK\x01\x02", 4)) != 0) return std::nullopt;
    const std::uint32_t method = U16(z, at + 10, true);
    const std::uint32_t csize = U32(z, at + 20, true);
    const std::uint32_t usize = U32(z, at + 24, true);
    const std::uint32_t nlen = U16(z, at + 28, true), xlen = U16(z, at + 30, true),
                        clen = U16(z, at + 32, true);
    const std::uint32_t local = U32(z, at + 42, true);
    if (!Has(z, at + 46, nlen)) return std::nullopt;
    if (z.compare(at + 46, nlen, name) == 0 && nlen == name.size()) {
      if (!Has(z, local, 30) || z.compare(local, 4, std::string("PK\x03\x04", 4)) != 0)
        return std::nullopt;
      const std::size_t data = local + 30 + U16(z, local + 26, true) + U16(z, local + 28, true);
      if (!Has(z, data, csize) || usize > kMaxMember) return std::nullopt;
      if (method == 0) return z.substr(data, csize);
      if (method != 8) return std::nullopt;
      std::string out(usize, '\0');
      z_stream s{};
      if (inflateInit2(&s, -15) != Z_OK) return std::nullopt;
      s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data() + data));
      s.avail_in = csize;
      s.next_out = reinterpret_cast<Bytef*>(out.data());
      s.avail_out = usize;
      const int rc = inflate(&s, Z_FINISH);
      const std::size_t produced = usize - s.avail_out;
      inflateEnd(&s);
      if (rc != Z_STREAM_END && rc != Z_OK && rc != Z_BUF_ERROR) return std::nullopt;
      out.resize(produced);
      return out;
    }
    at += 46 + nlen + xlen + clen;
  }
  return std::nullopt;
}

std::optional<std::string> XmlElementText(const std::string& xml, const std::string& tag) {
  std::size_t at = 0;
  while (true) {
    at = xml.find("<" + tag, at);
    if (at == std::string::npos) return std::nullopt;
    const char after = at + 1 + tag.size() < xml.size() ? xml[at + 1 + tag.size()] : '\0';
    if (after == '>' || after == ' ' || after == '/' || after == '\t' || after == '\n') break;
    at += 1;
  }
  const auto open = xml.find('>', at);
  if (open == std::string::npos || xml[open - 1] == '/') return std::nullopt;
  const auto close = xml.find("</" + tag, open);
  if (close == std::string::npos) return std::nullopt;
  std::string text = xml.substr(open + 1, std::min<std::size_t>(close - open - 1, 4096));
  // Entities: the five named ones and numeric references.
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    const auto semi = text.find(';', i);
    if (semi == std::string::npos || semi - i > 10) {
      out += '&';
      continue;
    }
    const std::string ent = text.substr(i + 1, semi - i - 1);
    if (ent == "amp")
      out += '&';
    else if (ent == "lt")
      out += '<';
    else if (ent == "gt")
      out += '>';
    else if (ent == "quot")
      out += '"';
    else if (ent == "apos")
      out += '\'';
    else if (!ent.empty() && ent[0] == '#') {
      std::uint32_t cp = 0;
      const bool hex = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X');
      for (std::size_t k = hex ? 2 : 1; k < ent.size(); ++k) {
        const char c = ent[k];
        const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                      : hex && std::isxdigit(static_cast<unsigned char>(c))
                          ? std::tolower(c) - 'a' + 10
                          : -1;
        if (d < 0 || cp > 0x10FFFF) break;
        cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
      }
      AppendUtf8(out, cp);
    }
    i = semi;
  }
  return Trimmed(ValidUtf8(out));
}

std::optional<std::string> ReadOfficeTitle(const std::string& zip) {
  for (const char* member : {"docProps/core.xml", "meta.xml"}) {
    auto xml = ZipMember(zip, member);
    if (!xml) continue;
    auto title = XmlElementText(*xml, "dc:title");
    if (title && !title->empty()) return title;
  }
  return std::nullopt;
}

std::string CleanName(const std::string& text, std::size_t limit) {
  std::string s;
  bool blank = false;
  for (unsigned char c : ValidUtf8(text)) {
    if (c == '/' || c == '\\' || c == ':') c = '-';
    if (c < 32 || c == 127 || c == ' ') {
      blank = !s.empty();
      continue;
    }
    if (blank) s += ' ';
    blank = false;
    s += static_cast<char>(c);
  }
  while (!s.empty() && (s[0] == '.' || s[0] == '-' || s[0] == ' ')) s.erase(0, 1);
  if (s.size() > limit) {
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    s.resize(cut);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '.')) s.pop_back();
  return s;
}

std::string ProposeBaseName(const FileView& file) {
  if (auto exif = ReadExif(file.head)) {
    std::string name;
    const std::string& d = exif->dateTime;
    // "YYYY:MM:DD HH:MM:SS" -> "YYYY-MM-DD HH.MM.SS"
    if (d.size() >= 19 && d[4] == ':' && d[7] == ':' && d.substr(0, 4) != "0000") {
      name = d.substr(0, 4) + "-" + d.substr(5, 2) + "-" + d.substr(8, 2) + " " + d.substr(11, 2) +
             "." + d.substr(14, 2) + "." + d.substr(17, 2);
    }
    std::string camera = exif->model;
    if (!exif->make.empty() && camera.rfind(exif->make, 0) != 0) {
      // "Canon" + "Canon EOS 5D" is named once; a model without its maker gets it.
      const std::string firstWord = exif->make.substr(0, exif->make.find(' '));
      camera = camera.rfind(firstWord, 0) == 0 ? camera : Trimmed(exif->make + " " + camera);
    }
    if (!camera.empty()) name += (name.empty() ? "" : " ") + camera;
    if (!name.empty()) return CleanName(name);
  }
  auto music = [](const Tags& t) {
    return CleanName(t.artist.empty() ? t.title : t.artist + " - " + t.title);
  };
  if (auto id3 = ReadId3(file)) return music(*id3);
  if (auto vorbis = ReadVorbis(file.head)) return music(*vorbis);
  if (auto pdf = ReadPdfTitle(file)) return CleanName(*pdf);
  if (file.whole && file.whole->size() >= 4 &&
      file.whole->compare(0, 4, std::string("PK\x03\x04", 4)) == 0)
    if (auto office = ReadOfficeTitle(*file.whole)) return CleanName(*office);
  return {};
}

}  // namespace titlemender
