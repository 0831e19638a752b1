/*
 * Opens a file once, reads its start and settles its kind in steps: by content, then by extension
 * where the content says nothing, and finally by whether the bytes read as text. The same bytes
 * serve detection and display, and text alone is read further, up to its own limit. A result that
 * is not text keeps just the first part, enough for the hex view and for the fallback when
 * decoding fails.
 */
#include "preview_content.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImageReader>
#include <QMimeDatabase>
#include <algorithm>
#include <cstdio>

namespace glimpsery {

namespace {

// Reads on from the descriptor's present place, so a second call continues where the first ended.
// A read error ends the loop like the end of the file, and what was read so far is returned.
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

bool Inherits(const QMimeType& type, const char* name) {
  return type.name() == QLatin1String(name) || type.inherits(QString::fromLatin1(name));
}

// Qt may list a format under an alias or a parent type, so all of the type's names are tried.
bool ReadablePicture(const QMimeType& type) {
  static const QList<QByteArray> supported = QImageReader::supportedMimeTypes();
  QStringList names = type.aliases();
  names << type.name() << type.allAncestors();
  for (const QString& name : names)
    if (supported.contains(name.toLatin1())) return true;
  return false;
}

ContentKind KindOf(const QMimeType& type) {
  const QString name = type.name();
  if (Inherits(type, "application/pdf")) return ContentKind::Pdf;
  // A picture Qt cannot read may still be text (SVG) or else bytes.
  if (name.startsWith("image/") && ReadablePicture(type)) return ContentKind::Image;
  if (name.startsWith("video/")) return ContentKind::Video;
  if (name.startsWith("audio/") || Inherits(type, "application/ogg")) return ContentKind::Audio;
  return ContentKind::Missing;  // not decided by the type
}

}  // namespace

// Accepts UTF-8 without NUL bytes and with few control characters. Empty input passes, so an empty
// file is shown as text.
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
    // The lead byte tells how many bytes follow: 0xE2 announces 2. 0xC0 and 0xC1 could only start
    // overlong forms, which UTF-8 forbids.
    int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || c == 0xC0 || c == 0xC1) return false;
    // A sequence cut by the read limit at the very end still counts as text.
    if (i + static_cast<std::size_t>(extra) >= bytes.size()) break;
    for (int k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  // At most one byte in a hundred may be a control character: in 200 bytes 2 pass and 3 fail.
  return control * 100 <= bytes.size();
}

// Each row has an offset, 16 hex columns and the same bytes as ASCII. "Hi" and a line feed give
// "48 69 0a" and, at the row's end, "|Hi.|".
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
        // Missing bytes of the last row take the width of a hex pair and its space, so its ASCII
        // column lines up.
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
  // A link as the last part of the path makes the open fail, and O_NONBLOCK avoids waiting on a
  // pipe before the regular-file check.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return p;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return p;
  }
  p.size = st.st_size;
  std::string head = ReadUpTo(fd, kMaxHexBytes);
  const QMimeDatabase db;
  QMimeType type =
      db.mimeTypeForData(QByteArray::fromRawData(head.data(), static_cast<qsizetype>(head.size())));
  // Bytes that are not text but have no NUL in the first ones pass for text.
  if (type.isDefault() || (type.name() == "text/plain" && !LooksLikeText(head))) {
    // The content says nothing: the found type, from the extension.
    const QMimeType found =
        db.mimeTypeForFile(QString::fromStdString(path), QMimeDatabase::MatchExtension);
    // The extension counts only if it leads to a picture, PDF or recording. Binary bytes named
    // "x.txt" therefore become plain data, not text.
    type = KindOf(found) != ContentKind::Missing ? found
                                                 : db.mimeTypeForName("application/octet-stream");
  }
  p.kind = KindOf(type);
  p.description = type.isDefault() ? "data" : type.comment().toStdString();
  if (p.kind == ContentKind::Missing && LooksLikeText(head)) {
    // Appends to the part already read. The subtraction is unsigned, so kMaxTextBytes must not be
    // smaller than kMaxHexBytes.
    p.bytes = head + ReadUpTo(fd, kMaxTextBytes - head.size());
    // The longer text is checked again, since a NUL may come after the first part. If so, the file
    // becomes Binary below and only head is kept.
    if (LooksLikeText(p.bytes)) {
      p.kind = ContentKind::Text;
      p.description = "text";
    }
  }
  if (p.kind != ContentKind::Text) {
    if (p.kind == ContentKind::Missing) p.kind = ContentKind::Binary;
    p.bytes = std::move(head);
  }
  ::close(fd);
  // Compares with the size taken at opening, so it is true when a read limit or an early read
  // error cut the content short.
  p.truncated = static_cast<std::int64_t>(p.bytes.size()) < p.size;
  return p;
}

}  // namespace glimpsery
