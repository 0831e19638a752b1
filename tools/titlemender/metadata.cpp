/*
 * Proposes a file's base name from its own content. ProposeBaseName asks four sources in turn:
 * camera data, music tags, a PDF title and an office title inside a zip. The first that gives a
 * name decides, and CleanName makes it fit for a file name. The readers work on an open descriptor
 * or on bytes already in memory, and answer nullopt for a damaged file as well as for one without
 * the wanted data, so that the next source gets its turn.
 */
#include "metadata.h"

#include <fcntl.h>
#include <poppler-qt6.h>
#include <sys/stat.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tfilestream.h>
#include <unistd.h>
#include <zlib.h>

#include <QFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <cerrno>
#include <exiv2/exiv2.hpp>
#include <memory>
#include <mutex>

#include "byteorder/byte_order.h"

namespace titlemender {

namespace {

// Drops what is not valid UTF-8, so a name is always valid text.
std::string ValidUtf8(const std::string& s) {
  // The lead byte gives the length of a sequence, and each further byte must have the form
  // 10xxxxxx. On a mismatch one byte is dropped and the scan resumes at the next, so "a\xFFb"
  // becomes "ab" and a sequence cut off at the end vanishes.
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

std::string Trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

// Reads up to n bytes and returns fewer at the end of the file or on an error, so callers must
// check the length or compare the content. pread leaves the descriptor's position alone.
std::string ReadAt(int fd, std::int64_t offset, std::size_t n) {
  std::string out(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, out.data() + got, n - got, offset + static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  out.resize(got);
  return out;
}

std::int64_t SizeOf(int fd) {
  struct stat st {};
  // A failure counts as size 0, which ProposeBaseName treats as too small for a zip.
  return ::fstat(fd, &st) == 0 ? st.st_size : 0;
}

// The libraries' own messages about damaged files are not ours to print.
void QuietLibraries() {
  static std::once_flag once;
  // Once per process, whichever reader comes first: the settings are global, and the XMP parser's
  // set-up must not run in two threads at the same time.
  std::call_once(once, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize();
#ifdef EXV_ENABLE_BMFF
    Exiv2::enableBMFF(true);  // HEIF, AVIF, CR3
#endif
    Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
  });
}

// The open file as a path the libraries can open: the descriptor's own entry
// in /proc, which is the very file already opened, wherever a link pointed.
std::string DescriptorPath(int fd) {
  // Opening this entry gives the library a file position of its own, unlike a duplicated
  // descriptor, which shares its position with fd.
  return "/proc/self/fd/" + std::to_string(fd);
}

// A stream over a copy of the descriptor that reports the file's name, so
// that TagLib picks the format by the found type's extension first.
class NamedStream : public TagLib::FileStream {
 public:
  NamedStream(int fd, std::string name) : TagLib::FileStream(fd, true), name_(std::move(name)) {}
  // The pointer leads into name_ and is valid as long as the stream lives.
  TagLib::FileName name() const override { return name_.c_str(); }

 private:
  std::string name_;
};

std::string Text(const TagLib::String& s) {
  return Trimmed(ValidUtf8(s.to8Bit(true)));
}

std::string ExifText(const Exiv2::ExifData& data, const char* key) {
  const auto it = data.findKey(Exiv2::ExifKey(key));
  return it == data.end() ? std::string() : Trimmed(ValidUtf8(it->toString()));
}

std::string XmpText(const Exiv2::XmpData& data, const char* key) {
  const auto it = data.findKey(Exiv2::XmpKey(key));
  return it == data.end() ? std::string() : Trimmed(ValidUtf8(it->toString()));
}

// "YYYY:MM:DD HH:MM:SS" or XMP's "YYYY-MM-DDTHH:MM:SS..." as "YYYY-MM-DD HH.MM.SS".
std::string NameDate(const std::string& d) {
  // The length check comes first because the fixed positions up to 18 are read below. "2019:07:04
  // 18:30:05" and "2019-07-04T18:30:05+02:00" both give "2019-07-04 18.30.05"; what follows the
  // seconds is ignored. A year of 0000, as in an unset clock, gives no date. Dots stand between
  // the hours, minutes and seconds because CleanName would turn colons into dashes.
  if (d.size() < 19 || d.substr(0, 4) == "0000") return {};
  const char dateSep = d[4];
  if ((dateSep != ':' && dateSep != '-') || d[7] != dateSep || (d[10] != ' ' && d[10] != 'T') ||
      d[13] != ':' || d[16] != ':')
    return {};
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
    if (!std::isdigit(static_cast<unsigned char>(d[i]))) return {};
  return d.substr(0, 4) + "-" + d.substr(5, 2) + "-" + d.substr(8, 2) + " " + d.substr(11, 2) +
         "." + d.substr(14, 2) + "." + d.substr(17, 2);
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// Collects maker, model and time, each from the first key that holds text. The time of taking is
// asked before Exif.Image.DateTime, which editing programs may change. One of the three is enough
// for an answer. Exiv2 reports damage by throwing, hence the try around the whole work.
std::optional<Exif> ReadExif(int fd) {
  QuietLibraries();
  try {
    auto image = Exiv2::ImageFactory::open(DescriptorPath(fd));
    if (!image.get()) return std::nullopt;
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    Exif out;
    out.make = ExifText(exif, "Exif.Image.Make");
    out.model = ExifText(exif, "Exif.Image.Model");
    for (const char* key :
         {"Exif.Photo.DateTimeOriginal", "Exif.Image.DateTimeOriginal", "Exif.Image.DateTime"})
      if (out.dateTime.empty()) out.dateTime = ExifText(exif, key);
    // XMP only fills what Exif left empty.
    const Exiv2::XmpData& xmp = image->xmpData();
    if (out.make.empty()) out.make = XmpText(xmp, "Xmp.tiff.Make");
    if (out.model.empty()) out.model = XmpText(xmp, "Xmp.tiff.Model");
    for (const char* key : {"Xmp.exif.DateTimeOriginal", "Xmp.xmp.CreateDate"})
      if (out.dateTime.empty()) out.dateTime = XmpText(xmp, key);
    if (out.make.empty() && out.model.empty() && out.dateTime.empty()) return std::nullopt;
    return out;
  } catch (const std::exception&) {
    return std::nullopt;  // Exiv2::AnyError and the library's other refusals
  }
}

std::optional<Tags> ReadTags(int fd, const std::string& name) {
  // The stream closes what it is given, so it gets a copy and fd stays open for the next reader.
  // The copy shares its file position with fd, so the position of fd may move.
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return std::nullopt;
  NamedStream stream(copy, name);  // closes the copy
  if (!stream.isOpen()) return std::nullopt;
  // Does not own the stream, which therefore has to be declared before it. The false skips the
  // audio properties, as only the tag is needed.
  TagLib::FileRef file(&stream, false);
  if (file.isNull() || !file.tag()) return std::nullopt;
  Tags tags;
  tags.title = Text(file.tag()->title());
  tags.artist = Text(file.tag()->artist());
  tags.track = file.tag()->track();
  // Artist and track alone do not make a name; without a title the next source is asked.
  if (tags.title.empty()) return std::nullopt;
  return tags;
}

std::optional<std::string> ReadPdfTitle(int fd) {
  // Poppler would search any file for the remains of a PDF: only real ones.
  const std::string head = ReadAt(fd, 0, 1024);
  if (head.find("%PDF-") == std::string::npos) return std::nullopt;
  QuietLibraries();
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return std::nullopt;
  QFile file;
  if (!file.open(copy, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(copy);
    return std::nullopt;
  }
  // Reads from file for as long as it lives, so file is declared earlier and destroyed later.
  const std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(&file);
  if (!doc || doc->isLocked()) return std::nullopt;
  std::string title = Trimmed(ValidUtf8(doc->info("Title").toStdString()));
  if (title.empty()) {
    // XMP's dc:title holds its text in an rdf:li.
    const QString xmp = doc->metadata();
    if (auto t = XmlElementText(xmp.toStdString(), "rdf:li"); t && xmp.contains("dc:title"))
      title = *t;
  }
  if (title.empty()) return std::nullopt;
  return title;
}

// Finds a member by way of the zip's central directory: the end record gives the number of entries
// and where the first one starts, and each entry leads to the next. The Le16 and Le32 reads take
// bare pointers, so a Has check must come before them; the offsets and lengths come from the file
// and may point anywhere.
std::optional<std::string> ZipMember(const std::string& z, const std::string& name) {
  // The end-of-central-directory record lies in the last 64 KiB + 22 bytes.
  if (z.size() < 22) return std::nullopt;
  const auto* u = reinterpret_cast<const unsigned char*>(z.data());
  const auto Has = [&](std::size_t at, std::size_t n) { return byteorder::Fits(z.size(), at, n); };
  // 65535 bytes of comment at most, plus the 22 of the record itself, make 65557.
  const std::size_t from = z.size() > 65557 ? z.size() - 65557 : 0;
  const auto eocd = z.rfind(std::string("PK\x05\x06", 4));
  if (eocd == std::string::npos || eocd < from || !Has(eocd, 22)) return std::nullopt;
  const std::uint32_t entries = byteorder::Le16(u + eocd + 10);
  std::size_t at = byteorder::Le32(u + eocd + 16);
  for (std::uint32_t i = 0; i < entries && i < 65535; ++i) {
    if (!Has(at, 46) || z.compare(at, 4, std::string("PK\x01\x02", 4)) != 0) return std::nullopt;
    const std::uint32_t method = byteorder::Le16(u + at + 10);
    const std::uint32_t csize = byteorder::Le32(u + at + 20);
    const std::uint32_t usize = byteorder::Le32(u + at + 24);
    const std::uint32_t nlen = byteorder::Le16(u + at + 28), xlen = byteorder::Le16(u + at + 30),
                        clen = byteorder::Le16(u + at + 32);
    const std::uint32_t local = byteorder::Le32(u + at + 42);
    if (!Has(at + 46, nlen)) return std::nullopt;
    if (z.compare(at + 46, nlen, name) == 0 && nlen == name.size()) {
      if (!Has(local, 30) || z.compare(local, 4, std::string("PK\x03\x04", 4)) != 0)
        return std::nullopt;
      // The local header has its own lengths for name and extra field, and the extra field often
      // differs from the one in the directory. The sizes are taken from the directory, because a
      // zip written as a stream may have zeros for them in the local header.
      const std::size_t data =
          local + 30 + byteorder::Le16(u + local + 26) + byteorder::Le16(u + local + 28);
      // The stated size is checked before memory of that size is set aside.
      if (!Has(data, csize) || usize > kMaxMember) return std::nullopt;
      if (method == 0) return z.substr(data, csize);
      if (method != 8) return std::nullopt;
      std::string out(usize, '\0');
      z_stream s{};
      // Negative window bits mean raw deflate data, without the zlib header that a zip member does
      // not have.
      if (inflateInit2(&s, -15) != Z_OK) return std::nullopt;
      s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data() + data));
      s.avail_in = csize;
      s.next_out = reinterpret_cast<Bytef*>(out.data());
      s.avail_out = usize;
      const int rc = inflate(&s, Z_FINISH);
      const std::size_t produced = usize - s.avail_out;
      inflateEnd(&s);
      // A stream that ends early or holds more than usize bytes is not refused: the part that came
      // out is kept, as the title may be in it.
      if (rc != Z_STREAM_END && rc != Z_OK && rc != Z_BUF_ERROR) return std::nullopt;
      out.resize(produced);
      return out;
    }
    // The fixed part of 46 bytes is followed by name, extra field and comment: an entry for
    // "docProps/core.xml" with neither of the latter takes 46 + 17 = 63 bytes.
    at += 46 + nlen + xlen + clen;
  }
  return std::nullopt;
}

std::optional<std::string> XmlElementText(const std::string& xml, const std::string& tag) {
  // The reader uses the bytes of xml without copying them, so xml must outlive it.
  QXmlStreamReader reader(QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size())));
  // Prefixes as written: documents that forget to declare them still count.
  reader.setNamespaceProcessing(false);
  const QString wanted = QString::fromStdString(tag);
  // Returns the first element of that name. An XML error also makes atEnd true, so damaged text
  // ends the loop with nullopt.
  while (!reader.atEnd()) {
    if (reader.readNext() != QXmlStreamReader::StartElement || reader.qualifiedName() != wanted)
      continue;
    const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
    if (reader.hasError()) return std::nullopt;
    return Trimmed(ValidUtf8(text.left(4096).toStdString()));
  }
  return std::nullopt;
}

std::optional<std::string> ReadOfficeTitle(const std::string& zip) {
  // Office Open XML keeps its title in the first member, OpenDocument in the second; an empty
  // title in one does not stop the search.
  for (const char* member : {"docProps/core.xml", "meta.xml"}) {
    auto xml = ZipMember(zip, member);
    if (!xml) continue;
    auto title = XmlElementText(*xml, "dc:title");
    if (title && !title->empty()) return title;
  }
  return std::nullopt;
}

// Turns any text into a base name of at most limit bytes. Separators become dashes, and runs of
// blanks and control characters become one space, written only once another character follows: "
// AC/DC: Live\n" gives "AC-DC- Live". Leading dots, which would hide the file, and dashes go.
// Nothing may remain, as with "...".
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
    // Steps back to the start of a character so that none is cut in half: with a limit of 5,
    // "abcd" and a two-byte letter are cut to "abcd". Trailing blanks and dots are removed
    // afterwards, since the cut may expose new ones.
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    s.resize(cut);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '.')) s.pop_back();
  return s;
}

std::string ProposeBaseName(int fd, const std::string& fileName) {
  if (auto exif = ReadExif(fd)) {
    std::string name = NameDate(exif->dateTime);
    std::string camera = exif->model;
    if (!exif->make.empty() && !StartsWith(camera, exif->make)) {
      // "Canon" + "Canon EOS 5D" is named once; a model without its maker gets it.
      const std::string firstWord = exif->make.substr(0, exif->make.find(' '));
      // Maker "Acme Corp" with model "Acme X1" stays "Acme X1", while "X1" becomes "Acme Corp X1".
      // Trimmed removes the space left over when there is no model.
      camera = StartsWith(camera, firstWord) ? camera : Trimmed(exif->make + " " + camera);
    }
    if (!camera.empty()) name += (name.empty() ? "" : " ") + camera;
    // A date that NameDate refuses and no camera leave the name empty, and the tags get their
    // turn.
    if (!name.empty()) return CleanName(name);
  }
  if (auto tags = ReadTags(fd, fileName)) {
    std::string name = tags->title;
    // Track 7 of "Blue" by "Artist" gives "Artist - 07 - Blue"; 0 means that no track is set.
    if (tags->track > 0 && tags->track < 1000) {
      const std::string track = std::to_string(tags->track);
      name = (track.size() < 2 ? "0" + track : track) + " - " + name;
    }
    if (!tags->artist.empty()) name = tags->artist + " - " + name;
    return CleanName(name);
  }
  if (auto pdf = ReadPdfTitle(fd)) return CleanName(*pdf);
  const std::int64_t size = SizeOf(fd);
  // Size and signature are checked first because the whole file is then read into memory.
  if (size >= 4 && size <= static_cast<std::int64_t>(kWholeBytes) &&
      ReadAt(fd, 0, 4) == std::string("PK\x03\x04", 4))
    if (auto office = ReadOfficeTitle(ReadAt(fd, 0, static_cast<std::size_t>(size))))
      return CleanName(*office);
  // Empty means that none of the sources gave a name.
  return {};
}

}  // namespace titlemender
