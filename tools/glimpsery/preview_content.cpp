#include "preview_content.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace glimpsery {

namespace {

struct Signature {
  std::size_t offset;
  std::string magic;
  const char* description;
  bool image;
};

const Signature kSignatures[] = {
    {0, "\x89PNG\r\n\x1a\n", "PNG image", true},
    {0, std::string("\xff\xd8\xff", 3), "JPEG image", true},
    {0, "GIF87a", "GIF image", true},
    {0, "GIF89a", "GIF image", true},
    {0, "BM", "BMP image", true},
    {0, std::string("II*\0", 4), "TIFF image", true},
    {0, std::string("MM\0*", 4), "TIFF image", true},
    {8, "WEBP", "WebP image", true},
    {0, "%PDF-", "PDF document", false},
    {0, std::string("PK\x03\x04", 4), "ZIP archive", false},
    {0, "ID3", "MP3 audio", false},
    {0, "fLaC", "FLAC audio", false},
    {0, "OggS", "Ogg media", false},
    {8, "AVI ", "AVI video", false},
    {8, "WAVE", "WAV audio", false},
    {4, "ftyp", "MPEG-4 media", false},
    {0, std::string("\x1a\x45\xdf\xa3", 4), "Matroska media", false},
    {0, std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8), "Office document", false},
    {0, "{\\rtf", "RTF document", false},
    {0, std::string("\x1f\x8b", 2), "gzip data", false},
};

const Signature* Match(const std::string& head) {
  for (const auto& s : kSignatures)
    if (head.size() >= s.offset + s.magic.size() &&
        head.compare(s.offset, s.magic.size(), s.magic) == 0)
      return &s;
  return nullptr;
}

std::string ReadUpTo(int fd, std::size_t limit) {
  std::string out;
  char buf[65536];
  while (out.size() < limit) {
    const std::size_t want = std::min(sizeof buf, limit - out.size());
    const ssize_t n = ::read(fd, buf, want);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace

std::string DescribeSignature(const std::string& head) {
  const Signature* s = Match(head);
  return s ? s->description : "";
}

bool LooksLikeText(const std::string& bytes) {
  std::size_t control = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 0) return false;
    if (c < 0x80) {
      if (c < 32 && c != '\t' && c != '\n' && c != '\r' && c != '\f') ++control;
      ++i;
      continue;
    }
    int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || c == 0xC0 || c == 0xC1) return false;
    // A sequence cut by the read limit at the very end still counts as text.
    if (i + static_cast<std::size_t>(extra) >= bytes.size()) break;
    for (int k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return control * 100 <= bytes.size();
}

std::string HexView(const std::string& bytes) {
  std::string out;
  char line[96];
  for (std::size_t at = 0; at < bytes.size(); at += 16) {
    int n = std::snprintf(line, sizeof line, "%08zx  ", at);
    out.append(line, static_cast<std::size_t>(n));
    std::string ascii;
    for (std::size_t i = 0; i < 16; ++i) {
      if (at + i < bytes.size()) {
        const unsigned char c = static_cast<unsigned char>(bytes[at + i]);
        n = std::snprintf(line, sizeof line, "%02x ", c);
        out.append(line, static_cast<std::size_t>(n));
        ascii += (c >= 32 && c < 127) ? static_cast<char>(c) : '.';
      } else {
        out += "   ";
      }
      if (i == 7) out += ' ';
    }
    out += " |" + ascii + "|\n";
  }
  return out;
}

PreviewContent LoadPreview(const std::string& path) {
  PreviewContent p;
  p.path = path;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return p;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return p;
  }
  p.size = st.st_size;
  std::string head = ReadUpTo(fd, 4096);
  const Signature* sig = Match(head);
  if (sig && sig->image) {
    p.kind = ContentKind::Image;
    p.bytes = head + ReadUpTo(fd, kMaxImageBytes - head.size());
    p.description = sig->description;
  } else if (!sig && LooksLikeText(head)) {
    p.bytes = head + ReadUpTo(fd, kMaxTextBytes - head.size());
    if (LooksLikeText(p.bytes)) {
      p.kind = ContentKind::Text;
      p.description = "text";
    }
  }
  if (p.kind == ContentKind::Missing) {
    p.kind = ContentKind::Binary;
    if (head.size() < kMaxHexBytes) head += ReadUpTo(fd, kMaxHexBytes - head.size());
    p.bytes = head.substr(0, kMaxHexBytes);
    p.description = sig ? sig->description : "data";
  }
  ::close(fd);
  p.truncated = static_cast<std::int64_t>(p.bytes.size()) < p.size;
  return p;
}

}  // namespace glimpsery
