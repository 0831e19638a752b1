/*
 * Builds small sample files of many formats in memory and returns each as a byte string. Small
 * helpers append integers in a fixed byte order, wrap bodies in length-prefixed segments or boxes,
 * and supply repeatable filler, so a builder gives the same bytes for the same arguments. Many
 * headers point at data that is appended later, so their offsets are worked out from the planned
 * layout; adding or resizing a part means changing that arithmetic too. Several samples hide false
 * end marks or nested files inside their content, to test readers that search for an end instead
 * of following the structure.
 */
#include "built_samples.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace carve::test {
namespace {

// Shifts rather than a memory copy fix the byte order whatever the host uses; bits above the
// lowest 16 are dropped.
void Be16(std::string& s, unsigned v) {
  s += static_cast<char>(v >> 8);
  s += static_cast<char>(v);
}
void Le16(std::string& s, unsigned v) {
  s += static_cast<char>(v);
  s += static_cast<char>(v >> 8);
}
void Le32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
}

// The length counts its own two bytes but not the marker, so a 65-byte body is written as 67. A
// body over 65533 bytes would overflow the field.
std::string Segment(unsigned marker, const std::string& body) {
  std::string s = "\xFF";
  s += static_cast<char>(marker);
  Be16(s, static_cast<unsigned>(body.size() + 2));
  return s + body;
}

// A baseline-shaped JPEG: tables, one scan whose data holds stuffed bytes and
// restart markers (the walker does not decode it).
std::string TinyJpeg(int scanBytes) {
  std::string j = "\xFF\xD8";
  j += Segment(0xDB, std::string(65, '\x01'));
  // The explicit length is needed because the zero bytes would otherwise end the literal early.
  j += Segment(0xC0, std::string("\x08\x00\x10\x00\x10\x01\x01\x11\x00", 9));
  j += Segment(0xC4, std::string(29, '\x00'));
  j += Segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));
  // The plain bytes run from 0x20 to 0x6F, so 0xFF comes only from the two insertions. For 120
  // scan bytes, stuffing follows i = 5, 42, 79 and 116 and restart markers follow 7 and 108, which
  // makes 132 bytes.
  for (int i = 0; i < scanBytes; ++i) {
    j += static_cast<char>(0x20 + i % 0x50);
    if (i % 37 == 5) j += std::string("\xFF\x00", 2);
    if (i % 101 == 7) j += "\xFF\xD3";
  }
  return j + "\xFF\xD9";
}

}  // namespace

// The thumbnail is a complete JPEG with its own end marker, so a reader that stops at the first FF
// D9 cuts the file short.
std::string BuildJpegWithThumbnail() {
  const std::string thumb = TinyJpeg(120);
  // Exif: TIFF header, IFD0 with no entries pointing on to IFD1, which gives
  // the thumbnail's offset and length.
  std::string tiff = "II*";
  tiff += '\0';
  Le32(tiff, 8);
  Le16(tiff, 0);   // IFD0: no entries
  Le32(tiff, 14);  // next IFD
  Le16(tiff, 2);   // IFD1
  // Offsets count from the TIFF header. IFD1 starts at 14 (8 header, 2 count, 4 next pointer) and
  // takes 2 + 24 + 4 bytes, so the thumbnail lies at 44.
  const std::uint32_t thumbAt = 14 + 2 + 2 * 12 + 4;
  Le16(tiff, 0x0201), Le16(tiff, 4), Le32(tiff, 1), Le32(tiff, thumbAt);
  Le16(tiff, 0x0202), Le16(tiff, 4), Le32(tiff, 1),
      Le32(tiff, static_cast<std::uint32_t>(thumb.size()));
  Le32(tiff, 0);
  tiff += thumb;
  std::string app1 = std::string("Exif\0\0", 6) + tiff;
  std::string j = "\xFF\xD8";
  j += Segment(0xE1, app1);
  const std::string rest = TinyJpeg(3000);
  // The start marker is already in j, so the second one is cut off.
  return j + rest.substr(2);
}

std::string BuildJpegMpf() {
  const std::string second = TinyJpeg(700);
  const std::string body = TinyJpeg(2500).substr(2);  // after its SOI
  // APP2 "MPF\0", a TIFF header, one IFD with the MP entry list.
  std::string tiff = "II*";
  tiff += '\0';
  Le32(tiff, 8);
  Le16(tiff, 1);
  Le16(tiff, 0xB002), Le16(tiff, 7), Le32(tiff, 32), Le32(tiff, 8 + 2 + 12 + 4);
  Le32(tiff, 0);
  // Must be computed before the entries are appended, as tiff.size() grows with them. Here tiff
  // has 26 bytes, so the length is 2 + 4 + 26 + 32 = 64.
  const std::size_t appLen = 2 + 4 + tiff.size() + 32;
  const std::size_t primary = 2 + 2 + appLen + body.size();
  const std::size_t base = 2 + 4 + 4;  // SOI, APP2 marker and length, "MPF\0"
  Le32(tiff, 0x20030000), Le32(tiff, static_cast<std::uint32_t>(primary)), Le32(tiff, 0),
      Le32(tiff, 0);
  // The second image's offset counts from the TIFF header at file byte 10, hence primary less
  // base. It holds only while second directly follows the primary image.
  Le32(tiff, 0x00020002), Le32(tiff, static_cast<std::uint32_t>(second.size())),
      Le32(tiff, static_cast<std::uint32_t>(primary - base)), Le32(tiff, 0);
  std::string j = "\xFF\xD8";
  j += Segment(0xE2, std::string("MPF\0", 4) + tiff);
  return j + body + second;
}

}  // namespace carve::test

namespace carve::test {
namespace {

void Be32(std::string& s, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) s += static_cast<char>(v >> (8 * i));
}
void Be64(std::string& s, std::uint64_t v) {
  Be32(s, static_cast<std::uint32_t>(v >> 32));
  Be32(s, static_cast<std::uint32_t>(v));
}
void Le64(std::string& s, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) s += static_cast<char>(v >> (8 * i));
}

// A linear congruential generator; unsigned overflow wraps by definition. The byte comes from bits
// 16 to 23 because the lowest bits of such a generator repeat after short periods.
std::string Pattern(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return s;
}

// The bitwise, reflected form of the common CRC-32. The loop variable is unsigned so that bytes
// from 0x80 up are not sign-extended into the upper bits.
std::uint32_t Crc32(const std::string& s) {
  std::uint32_t c = 0xFFFFFFFF;
  for (unsigned char b : s) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

// The size includes the 8-byte header, so type must be exactly four characters; a 5000-byte body
// gives 5008.
std::string Box(const std::string& type, const std::string& body) {
  std::string s;
  Be32(s, static_cast<std::uint32_t>(body.size() + 8));
  return s + type + body;
}

}  // namespace

// Positions are fixed before anything after the header is written. For "NEF", IFD0 is at 8, the
// sub-IFD at 74, the make at 104, the first strip at 122 and the second at 3222, which ends the
// file at 12222.
std::string BuildTiffRaw(const std::string& which) {
  // Header, IFD0 (make, strips, a sub-IFD, maybe DNGVersion), the sub-IFD
  // with the raw strip, then the data; the raw strip is the last thing.
  const std::string make = which == "NEF" ? "NIKON CORPORATION" : which == "ARW" ? "SONY" : "Canon";
  std::string t = "II*";
  t += '\0';
  Le32(t, which == "CR2" ? 16 : 8);
  if (which == "CR2") {
    t += "CR\x02";
    t += '\0';
    Le32(t, 0);
  }
  const std::uint32_t ifd0 = static_cast<std::uint32_t>(t.size());
  // Must equal the number of entry calls for IFD0, or each later offset is wrong by 12 bytes per
  // entry.
  const unsigned n0 = which == "DNG" ? 6 : 5;
  const std::uint32_t ifd0End = ifd0 + 2 + 12 * n0 + 4;
  const std::uint32_t sub = ifd0End;
  const std::uint32_t subEnd = sub + 2 + 12 * 2 + 4;
  const std::uint32_t makeAt = subEnd;
  const std::uint32_t strip1 = makeAt + static_cast<std::uint32_t>(make.size() + 1);
  const std::uint32_t strip1Len = 3000, strip2Len = 9000;
  const std::uint32_t strip2 = strip1 + strip1Len + 100;  // a gap, as writers leave
  auto entry = [&](unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
    Le16(t, tag), Le16(t, type), Le32(t, count), Le32(t, value);
  };
  Le16(t, n0);
  entry(0x10F, 2, static_cast<std::uint32_t>(make.size() + 1), makeAt);
  entry(0x111, 4, 1, strip1);
  entry(0x117, 4, 1, strip1Len);
  entry(0x14A, 4, 1, sub);
  entry(0x8769, 4, 1, sub);  // the same IFD twice: visited once
  // Little-endian order turns the value into the bytes 1, 4, 0, 0, which is version 1.4.0.0.
  if (which == "DNG") entry(0xC612, 1, 4, 0x00000401);
  Le32(t, 0);
  Le16(t, 2);
  entry(0x111, 4, 1, strip2);
  entry(0x117, 4, 1, strip2Len);
  Le32(t, 0);
  t += make;
  t += '\0';
  // The extra 100 bytes fill the gap, so the second strip begins at the offset already written.
  t += Pattern(strip1Len + 100, 1);
  t += Pattern(strip2Len, 2);
  return t;
}

// The brand must be four characters, as it is written both as the major brand and in the
// compatible list.
std::string BuildHeif(const std::string& brand) {
  std::string ftyp = brand;
  Be32(ftyp, 0);
  ftyp += "mif1" + brand;
  std::string hdlr(8, '\0');
  hdlr += "pict";
  hdlr += std::string(13, '\0');
  // meta carries four bytes of version and flags before its child boxes, unlike a plain container
  // box.
  std::string meta(4, '\0');
  meta += Box("hdlr", hdlr);
  meta += Box("pitm", std::string("\0\0\0\0\0\1", 6));
  return Box("ftyp", ftyp) + Box("meta", meta) + Box("mdat", Pattern(5000, 3));
}

// The ">" in the comment and in the quoted title must not be taken for the end of a tag.
std::string BuildSvg() {
  return "<?xml version=\"1.0\"?>\n<!-- a > comment -->\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
         "<rect title=\"a>b\" x='1' y=\"1\"/><g><circle r=\"2\"/></g></svg>\n";
}

// Each CDATA section holds a false "</note>", and the entity value holds a quoted ">", so the real
// end is found only by tracking the syntax.
std::string BuildXml() {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE note [<!ENTITY a \"b>\">]>\r\n"
      "<?style sheet?>\r\n<note>\r\n";
  for (int i = 0; i < 200; ++i)
    s += "  <item n=\"" + std::to_string(i) + "\"><![CDATA[</note> " + std::to_string(i) +
         "]]><empty/></item>\r\n";
  return s + "</note>\r\n";
}

std::string BuildHtml() {
  std::string s = "<!DOCTYPE html>\n<html><head><title>t</title></head><body>\n";
  for (int i = 0; i < 300; ++i) s += "<p>line " + std::to_string(i) + " &amp; <b>bold</b></p>\n";
  // The closing tag is upper case while the opening one is lower case, so matching has to ignore
  // case.
  return s + "</body></HTML>\n";
}

std::string BuildRtf() {
  std::string s = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}\n";
  for (int i = 0; i < 100; ++i)
    s += "\\par Text \\{ not a group \\} and \\\\ " + std::to_string(i) + "\n";
  // The first six braces after the space are data and the seventh closes the blob group. Counted
  // as syntax, the second one would already bring the depth to zero and end the file early.
  s += "{\\*\\blob \\bin6 }}{{{}}";  // six binary bytes that look like braces
  return s + "}\r\n";
}

// Each update appends an object, a cross-reference section and another end mark, so the file ends
// at the last "%%EOF", not the first. With two updates there are three real marks besides the one
// inside the stream.
std::string BuildPdf(int updates) {
  std::string s = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> at;
  auto obj = [&](int n, const std::string& body) {
    // The offset is taken before the object is written, as the table must point at its first byte.
    at.push_back(s.size());
    s += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
  };
  obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>");
  const std::string stream = Pattern(3000, 4) + "%%EOF inside a stream\n";
  obj(4, "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
  std::size_t xref = s.size();
  s += "xref\n0 5\n0000000000 65535 f \n";
  for (std::size_t a : at) {
    char line[24];
    // Table rows must be exactly 20 bytes, which the ten-digit offset and the space before the
    // newline ensure; with the final zero they fit the buffer.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", a);
    s += line;
  }
  s += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  for (int u = 0; u < updates; ++u) {
    const std::size_t o = s.size();
    s += "5 0 obj\n<< /Update " + std::to_string(u) + " >>\nendobj\n";
    const std::size_t x = s.size();
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    s += std::string("xref\n5 1\n") + line + "trailer\n<< /Size 6 /Root 1 0 R /Prev " +
         std::to_string(xref) + " >>\nstartxref\n" + std::to_string(x) + "\n%%EOF\r\n";
    // The next update's /Prev must name this section, so that the chain leads back through all of
    // them.
    xref = x;
  }
  return s;
}

// The total is 512 bytes each for header, FAT and directory plus 20 data sectors, 11776 in all.
// The msi flag changes nothing but the root entry's class id.
std::string BuildOle2(const std::string& stream, bool msi) {
  // Version 3, 512-byte sectors: 0 FAT, 1 directory, 2.. the stream.
  const std::uint32_t dataSectors = 20;
  std::string h = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  h += std::string(16, '\0');
  Le16(h, 0x3E), Le16(h, 3), Le16(h, 0xFFFE), Le16(h, 9), Le16(h, 6);
  h += std::string(6, '\0');
  // The last value is the size below which streams go to the mini stream; the 10240-byte stream is
  // above it, so no mini FAT is needed.
  Le32(h, 0), Le32(h, 1), Le32(h, 1), Le32(h, 0), Le32(h, 4096);
  Le32(h, 0xFFFFFFFE), Le32(h, 0), Le32(h, 0xFFFFFFFE), Le32(h, 0);
  Le32(h, 0);  // DIFAT[0]: FAT in sector 0
  while (h.size() < 512) Le32(h, 0xFFFFFFFF);
  std::string fat;
  Le32(fat, 0xFFFFFFFD), Le32(fat, 0xFFFFFFFE);
  // The stream's chain starts at sector 2: i = 0 links it to 3, i = 18 links 20 to 21, and i = 19
  // ends the chain.
  for (std::uint32_t i = 0; i < dataSectors; ++i)
    Le32(fat, i + 1 < dataSectors ? 3 + i : 0xFFFFFFFE);
  while (fat.size() < 512) Le32(fat, 0xFFFFFFFF);
  // Yields one 128-byte entry. The name is widened to two bytes per character and may have at most
  // 31, leaving room for the terminator that its length counts: "Root Entry" gives 22.
  auto dirEntry = [](const std::string& name, unsigned type, std::uint32_t start,
                     std::uint32_t size, const std::string& clsid) {
    std::string e;
    for (char c : name) e += c, e += '\0';
    e += std::string(64 - e.size(), '\0');
    Le16(e, static_cast<unsigned>(2 * name.size() + 2));
    e += static_cast<char>(type);
    e += '\1';
    Le32(e, 0xFFFFFFFF), Le32(e, 0xFFFFFFFF), Le32(e, type == 5 ? 1 : 0xFFFFFFFF);
    e += clsid.empty() ? std::string(16, '\0') : clsid;
    e += std::string(4 + 16, '\0');
    Le32(e, start), Le32(e, size), Le32(e, 0);
    return e;
  };
  const std::string msiClsid("\x84\x10\x0C\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46",
                             16);
  std::string dir = dirEntry("Root Entry", 5, 0xFFFFFFFE, 0, msi ? msiClsid : "");
  dir += dirEntry(stream, 2, 2, dataSectors * 512, "");
  while (dir.size() < 512) dir += dirEntry("", 0, 0, 0, "");
  return h + fat + dir + Pattern(dataSectors * 512, 5);
}

std::string BuildRar4() {
  // Flag 0x8000 announces a four-byte data size, which then counts towards the header size, while
  // the data does not. The file block has 7 + 26 + 4 = 37 header bytes.
  std::string s("Rar!\x1A\x07\x00", 7);
  auto block = [&](unsigned type, unsigned flags, const std::string& head,
                   const std::string& data) {
    std::string b(2, '\0');
    b += static_cast<char>(type);
    Le16(b, flags | (data.empty() ? 0 : 0x8000));
    Le16(b, static_cast<unsigned>(7 + head.size() + (data.empty() ? 0 : 4)));
    if (!data.empty()) Le32(b, static_cast<std::uint32_t>(data.size()));
    s += b + head + data;
  };
  block(0x73, 0, std::string(6, '\0'), "");
  std::string fh;
  Le32(fh, 1000);  // unpacked size
  fh += std::string(11, '\0');
  // The name length, which must match the "a.txt" appended below.
  Le16(fh, 5);
  fh += std::string(4, '\0');
  fh += "a.txt";
  block(0x74, 0, fh, Pattern(1000, 6));
  block(0x7B, 0, "", "");
  return s;
}

std::string BuildRar5() {
  std::string s("Rar!\x1A\x07\x01\x00", 8);
  auto block = [&](unsigned type, const std::string& fields, const std::string& data) {
    std::string h;
    h += static_cast<char>(type);
    h += static_cast<char>(data.empty() ? 0 : 2);  // flags: data area present
    // The data size is stored seven bits at a time, lowest first, with the top bit set while more
    // follow: 2000 becomes D0 0F.
    if (!data.empty()) {
      std::uint64_t n = data.size();
      while (n >= 0x80) h += static_cast<char>((n & 0x7F) | 0x80), n >>= 7;
      h += static_cast<char>(n);
    }
    h += fields;
    std::string sized;
    // One byte holds the header size, so the header must stay under 128 bytes.
    sized += static_cast<char>(h.size());
    sized += h;
    std::string b;
    // The checksum covers the size byte and the header, but not the data.
    Le32(b, Crc32(sized));
    s += b + sized + data;
  };
  block(1, std::string("\0", 1), "");
  block(2, std::string("\0\x90\x4E\0\0\0\0\0\x05", 9) + "a.txt", Pattern(2000, 7));
  block(5, std::string("\0", 1), "");
  return s;
}

std::string BuildMachO() {
  // 64-bit little-endian: header, LC_SEGMENT_64 (__TEXT at 0), LC_SEGMENT_64
  // (__LINKEDIT), LC_SYMTAB inside link-edit.
  std::string m;
  Le32(m, 0xFEEDFACF), Le32(m, 0x01000007), Le32(m, 3), Le32(m, 2), Le32(m, 3);
  // The two segment commands and the symbol table command; with the 32-byte header the commands
  // end at byte 200.
  const std::uint32_t cmds = 72 + 72 + 24;
  Le32(m, cmds), Le32(m, 0), Le32(m, 0);
  auto seg = [&](const char* name, std::uint64_t off, std::uint64_t size) {
    Le32(m, 0x19), Le32(m, 72);
    std::string n(name);
    n.resize(16, '\0');
    m += n;
    Le64(m, 0x100000000 + off), Le64(m, size), Le64(m, off), Le64(m, size);
    Le32(m, 7), Le32(m, 5), Le32(m, 0), Le32(m, 0);
  };
  seg("__TEXT", 0, 8192);
  seg("__LINKEDIT", 8192, 3000);
  // Ten 16-byte symbols fill 160 bytes, then 2000 bytes of strings end at 10352, inside the
  // link-edit range that runs to 11192.
  Le32(m, 0x2), Le32(m, 24), Le32(m, 8192), Le32(m, 10), Le32(m, 8192 + 160), Le32(m, 2000);
  // The first segment starts at file offset 0 and so includes the headers; the filler makes up
  // just what is left of both segments.
  return m + Pattern(8192 + 3000 - m.size(), 8);
}

std::string BuildMachOFat() {
  const std::string a = BuildMachO();
  std::string f;
  Be32(f, 0xCAFEBABE), Be32(f, 2);
  Be32(f, 0x01000007), Be32(f, 3), Be32(f, 4096), Be32(f, static_cast<std::uint32_t>(a.size())),
      Be32(f, 12);
  // Rounds up to the next multiple of 4096, the alignment given as 12, a power of two. The first
  // slice ends at 15288, so the second starts at 16384.
  const std::uint32_t second = static_cast<std::uint32_t>((4096 + a.size() + 4095) / 4096 * 4096);
  Be32(f, 0x0100000C), Be32(f, 0), Be32(f, second), Be32(f, static_cast<std::uint32_t>(a.size())),
      Be32(f, 12);
  f.resize(4096, '\0');
  f += a;
  f.resize(second, '\0');
  return f + a;
}

// The 512-byte trailer comes last and points back to the data at 0 and to the XML right after it,
// so a reader has to work from the end of the file.
std::string BuildDmg() {
  const std::string data = Pattern(7000, 9);
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict/></plist>\n";
  std::string k = "koly";
  Be32(k, 4), Be32(k, 512), Be32(k, 1);
  Be64(k, 0), Be64(k, 0), Be64(k, data.size()), Be64(k, 0), Be64(k, 0);
  Be32(k, 1), Be32(k, 1);
  k += std::string(16, '\x11');
  k += std::string(4 + 4 + 128, '\0');
  Be64(k, data.size()), Be64(k, xml.size());
  // Pads the trailer to the 512 bytes that its own size field states.
  k.resize(512, '\0');
  return data + xml + k;
}

// Each track's length covers its events alone: 50 note pairs of 8 bytes and the 4-byte
// end-of-track event, 404 in all. With two 8-byte track headers and the 14-byte file header the
// sample has 838 bytes.
std::string BuildMidi() {
  std::string m("MThd\0\0\0\x06\0\x01\0\x02\0\x60", 14);
  for (int t = 0; t < 2; ++t) {
    std::string ev;
    for (int i = 0; i < 50; ++i) ev += std::string("\x00\x90\x3C\x40\x30\x80\x3C\x00", 8);
    ev += std::string("\x00\xFF\x2F\x00", 4);
    m += "MTrk";
    Be32(m, static_cast<std::uint32_t>(ev.size()));
    m += ev;
  }
  return m;
}

}  // namespace carve::test
