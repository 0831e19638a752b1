/*
 * Turns a fixed table of recipes into the bytes of sample files, on demand. Each row joins a
 * public description to either a shell command or an in-code builder. Samples() hands out the
 * descriptions alone, and MakeSample() uses a description's label to find the row again and run
 * it. Nothing caches the bytes, so a second request for a label does the work again. The other
 * functions support tests around those samples: a reader over a byte string that can go dead part
 * way, repeatable filler bytes, and the table of kinds loaded from the source tree.
 */
#include "fixtures.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "built_samples.h"

namespace carve::test {
namespace fs = std::filesystem;

// Copies what lies before both the end of the string and `cutAt_`, and returns the number of bytes
// copied. With 100 bytes and a cut at 60, read(50, buf, 20) gives 10 bytes and read(60, buf, 20)
// gives 0. size() still reports 100, so a caller meets the cut as a short read inside the stated
// size, not as an earlier end of file.
std::size_t MemReader::read(std::uint64_t pos, void* buf, std::size_t n) {
  // With the default cut of UINT64_MAX the string's size is always the smaller, so an uncut reader
  // needs no case of its own.
  const std::uint64_t end = std::min<std::uint64_t>(bytes_.size(), cutAt_);
  // Must come before the subtraction below: the values are unsigned, so `end - pos` with pos past
  // the end would wrap to a huge length and memcpy would run off the string.
  if (pos >= end) return 0;
  // The result is never larger than the n passed in, so the cast back to size_t loses nothing.
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, end - pos));
  std::memcpy(buf, bytes_.data() + pos, n);
  return n;
}

// The C++ standard fixes the output sequence of mt19937, so a seed gives the same bytes with any
// library. A shorter run is also a prefix of a longer one with the same seed, so use different
// seeds where two stretches must differ.
std::string Junk(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  // One draw is spent per byte, of which the low eight bits are kept. A standard distribution in
  // place of the mask would make the bytes depend on the library, since its algorithm is left to
  // the implementation.
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

// Reads the table from disk again on each call. The error text is dropped here, so a caller that
// must know about skipped lines has to call LoadKinds itself, as the table test does. Returning
// the vector by value keeps its buffer, so each kind's `family` still points into the vector the
// caller gets.
std::vector<Kind> ShippedKinds() {
  std::string error;
  return LoadKinds(std::string(GLM_SOURCE_DIR) + "/tools/carvelight/kinds/CarvelightKinds", &error);
}

namespace {

// The rows below are filled by position, so the order of these fields is part of the table's
// format. A row uses one source only: either `command` is empty or `build` is nullptr, and
// MakeSample lets the builder win.
struct Recipe {
  // The part that leaves this file: Samples() copies it, and its label is the key by which
  // MakeSample finds the row.
  Sample sample;
  // A shell command run in an empty scratch folder that leaves the sample
  // in "out", or a builder.
  std::string command;
  // A nullptr in a row makes this an empty function, which tests false and sends MakeSample to the
  // command. It takes no arguments, so each row's lambda fixes them, such as BuildPdf(2) for a PDF
  // with updates.
  std::function<std::string()> build;
};

// A file that can't be opened reads as an empty string, the same as an empty file. MakeSample
// counts on that when a command leaves no "out" behind. Binary mode keeps the bytes as they are on
// disk.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Asks the shell to look the name up without running the program; status 0 means found. The name
// goes into the shell text unquoted, so it must be a plain word, as the tool names in the table
// are.
bool HaveTool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Tool-made samples. Commands are fixed texts; they write "out".
const std::vector<Recipe>& Recipes() {
  // Row order is label, signature kind, reported kind, tool, then command and builder. The two
  // kinds differ where a format is refined after it is found: "Xls" is found as DOC and reported
  // as XLS. "DocxTypesNotFirst" is found as ZIP because its archive opens with _rels/.rels instead
  // of [Content_Types].xml. Labels must be unique, as MakeSample stops at the first match and the
  // seed writer uses them as file names. The file "out" has no extension, so commands name the
  // format outright, as with `-f mp4` or `png:out`; zip and 7z add an extension themselves, hence
  // the `mv`.
  static const std::vector<Recipe> recipes = {
      {{"Jpeg", "JPEG", "JPEG", "convert"},
       R"(/usr/bin/convert -size 96x64 plasma:fractal -seed 1 jpg:out)",
       nullptr},
      {{"JpegExifThumbnail", "JPEG", "JPEG", ""}, "", [] { return BuildJpegWithThumbnail(); }},
      {{"JpegMultiPicture", "JPEG", "JPEG", ""}, "", [] { return BuildJpegMpf(); }},
      {{"JpegProgressive", "JPEG", "JPEG", "convert"},
       R"(/usr/bin/convert -seed 2 -size 80x80 plasma: -interlace Plane jpg:out)",
       nullptr},
      {{"Png", "PNG", "PNG", "convert"},
       R"(/usr/bin/convert -seed 3 -size 64x48 plasma: png:out)",
       nullptr},
      {{"Gif", "GIF", "GIF", "convert"},
       R"(/usr/bin/convert -seed 1 -size 64x48 plasma: gif:out)",
       nullptr},
      {{"GifAnimated", "GIF", "GIF", "convert"},
       R"(/usr/bin/convert -delay 10 -size 16x16 xc:red xc:blue xc:green -loop 0 gif:out)",
       nullptr},
      {{"Bmp", "BMP", "BMP", "convert"},
       R"(/usr/bin/convert -seed 1 -size 64x48 plasma: bmp:out)",
       nullptr},
      {{"Bmp3", "BMP", "BMP", "convert"},
       R"(/usr/bin/convert -seed 1 -size 64x48 plasma: -type palette bmp3:out)",
       nullptr},
      {{"Ico", "ICO", "ICO", "convert"},
       R"(/usr/bin/convert -seed 1 -size 64x48 plasma: -define icon:auto-resize=32,16 ico:out)",
       nullptr},
      {{"Psd", "PSD", "PSD", "convert"},
       R"(/usr/bin/convert -seed 1 -size 64x48 plasma: psd:out)",
       nullptr},
      {{"Tiff", "TIFF", "TIFF", "convert"},
       R"(/usr/bin/convert -seed 1 -size 64x48 plasma: tiff:out)",
       nullptr},
      {{"TiffBigEndianTwoPages", "TIFF", "TIFF", "convert"},
       R"(/usr/bin/convert -size 30x20 xc:red xc:blue -endian MSB -compress lzw tiff:out)",
       nullptr},
      {{"Dng", "TIFF", "DNG", ""}, "", [] { return BuildTiffRaw("DNG"); }},
      {{"Nef", "TIFF", "NEF", ""}, "", [] { return BuildTiffRaw("NEF"); }},
      {{"Arw", "TIFF", "ARW", ""}, "", [] { return BuildTiffRaw("ARW"); }},
      {{"Cr2", "CR2", "CR2", ""}, "", [] { return BuildTiffRaw("CR2"); }},
      {{"WebP", "WebP", "WebP", "ffmpeg"},
       R"(ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=32x32 -frames:v 1 -c:v libwebp -f webp out)",
       nullptr},
      {{"Heic", "HEIC", "HEIC", ""}, "", [] { return BuildHeif("heic"); }},
      {{"Avif", "AVIF", "AVIF", ""}, "", [] { return BuildHeif("avif"); }},
      {{"Cr3", "CR3", "CR3", ""}, "", [] { return BuildHeif("crx "); }},
      {{"Svg", "SVG", "SVG", ""}, "", [] { return BuildSvg(); }},
      {{"Mp3", "MP3", "MP3", "ffmpeg"},
       R"(ffmpeg -v error -nostdin -y -f lavfi -i sine=frequency=440:duration=0.5:sample_rate=22050 -c:a libmp3lame -b:a 64k -f mp3 out)",
       nullptr},
      {{"Mp3Bare", "MP3", "MP3", "ffmpeg"},
       R"(ffmpeg -v error -nostdin -y -f lavfi -i sine=frequency=440:duration=0.5:sample_rate=22050 -c:a libmp3lame -id3v2_version 0 -write_xing 0 -f mp3 out)",
       nullptr},
      {{"Mp3Id3v1", "MP3", "MP3", "ffmpeg"},
       R"(ffmpeg -v error -nostdin -y -f lavfi -i sine=frequency=440:duration=0.5:sample_rate=22050 -c:a libmp3lame -write_id3v1 1 -metadata title=x -f mp3 out)",
       nullptr},
      {{"Wav", "WAV", "WAV", "sox"},
       R"(sox -n -r 8000 -c 1 -t wav out synth 0.3 sine 440)",
       nullptr},
      {{"Aiff", "AIFF", "AIFF", "sox"},
       R"(sox -n -r 8000 -c 2 -t aiff out synth 0.3 sine 440)",
       nullptr},
      {{"Flac", "FLAC", "FLAC", "flac"},
       R"(sox -n -r 8000 -c 1 -b 16 w.wav synth 1.5 sine 300-900 && flac -s --blocksize=1152 -o out w.wav)",
       nullptr},
      {{"FlacStereo24", "FLAC", "FLAC", "flac"},
       R"(sox -n -r 44100 -c 2 -b 24 w.wav synth 1.2 pinknoise synth sine amod 3 && flac -s -8 -o out w.wav)",
       nullptr},
      {{"OggVorbis", "OGG", "OGG", "sox"},
       R"(sox -n -r 22050 -c 1 -t ogg out synth 0.5 sine 440)",
       nullptr},
      {{"OggOpus", "OGG", "OGG", "ffmpeg"},
       R"(ffmpeg -v error -nostdin -y -f lavfi -i sine=frequency=440:duration=0.5:sample_rate=22050 -c:a libopus -f ogg out)",
       nullptr},
      {{"M4a", "M4A", "M4A", "ffmpeg"},
       R"(ffmpeg -v error -nostdin -y -f lavfi -i sine=frequency=440:duration=0.5:sample_rate=22050 -c:a aac -f ipod out)",
       nullptr},
      {{"Aac", "AAC", "AAC", "ffmpeg"},
       R"(ffmpeg -v error -nostdin -y -f lavfi -i sine=frequency=440:duration=0.5:sample_rate=22050 -c:a aac -f adts out)",
       nullptr},
      {{"Midi", "MIDI", "MIDI", ""}, "", [] { return BuildMidi(); }},
      {{"Wma", "WMA", "WMA", "ffmpeg"},
       R"(ffmpeg -v error -nostdin -y -f lavfi -i sine=frequency=440:duration=0.5:sample_rate=22050 -c:a wmav2 -f asf out)",
       nullptr},
      {{"Pdf", "PDF", "PDF", ""}, "", [] { return BuildPdf(0); }},
      {{"PdfIncremental", "PDF", "PDF", ""}, "", [] { return BuildPdf(2); }},
      {{"Rtf", "RTF", "RTF", ""}, "", [] { return BuildRtf(); }},
      {{"Doc", "DOC", "DOC", ""}, "", [] { return BuildOle2("WordDocument"); }},
      {{"Xls", "DOC", "XLS", ""}, "", [] { return BuildOle2("Workbook"); }},
      {{"Ppt", "DOC", "PPT", ""}, "", [] { return BuildOle2("PowerPoint Document"); }},
      {{"Msi", "DOC", "MSI", ""}, "", [] { return BuildOle2("x", true); }},
      {{"Ole2", "DOC", "OLE2", ""}, "", [] { return BuildOle2("Contents"); }},
      {{"Docx", "DOCX", "DOCX", "zip"},
       R"(mkdir -p _rels d && printf "<Types/>" > "[Content_Types].xml" && printf "<Relationships/>" > _rels/.rels && mkdir -p word && seq 1 400 > word/x.xml && zip -q -X out.zip "[Content_Types].xml" _rels/.rels word/x.xml && mv out.zip out)",
       nullptr},
      {{"Xlsx", "DOCX", "XLSX", "zip"},
       R"(mkdir -p _rels d && printf "<Types/>" > "[Content_Types].xml" && printf "<Relationships/>" > _rels/.rels && mkdir -p xl && seq 1 400 > xl/x.xml && zip -q -X out.zip "[Content_Types].xml" _rels/.rels xl/x.xml && mv out.zip out)",
       nullptr},
      {{"Pptx", "DOCX", "PPTX", "zip"},
       R"(mkdir -p _rels d && printf "<Types/>" > "[Content_Types].xml" && printf "<Relationships/>" > _rels/.rels && mkdir -p ppt && seq 1 400 > ppt/x.xml && zip -q -X out.zip "[Content_Types].xml" _rels/.rels ppt/x.xml && mv out.zip out)",
       nullptr},
      {{"DocxTypesNotFirst", "ZIP", "DOCX", "zip"},
       R"(mkdir -p _rels word && printf "<Relationships/>" > _rels/.rels && printf "<Types/>" > "[Content_Types].xml" && seq 1 400 > word/document.xml && zip -q -X out.zip _rels/.rels "[Content_Types].xml" word/document.xml && mv out.zip out)",
       nullptr},
      {{"Odt", "ODT", "ODT", "zip"},
       R"(printf "application/vnd.oasis.opendocument.text" > mimetype && mkdir META-INF && printf "<manifest/>" > META-INF/manifest.xml && seq 1 500 > content.xml && zip -q -X -0 out.zip mimetype && zip -q -X out.zip META-INF/manifest.xml content.xml && mv out.zip out)",
       nullptr},
      {{"Ods", "ODS", "ODS", "zip"},
       R"(printf "application/vnd.oasis.opendocument.spreadsheet" > mimetype && mkdir META-INF && printf "<manifest/>" > META-INF/manifest.xml && seq 1 500 > content.xml && zip -q -X -0 out.zip mimetype && zip -q -X out.zip META-INF/manifest.xml content.xml && mv out.zip out)",
       nullptr},
      {{"Odp", "ODP", "ODP", "zip"},
       R"(printf "application/vnd.oasis.opendocument.presentation" > mimetype && mkdir META-INF && printf "<manifest/>" > META-INF/manifest.xml && seq 1 500 > content.xml && zip -q -X -0 out.zip mimetype && zip -q -X out.zip META-INF/manifest.xml content.xml && mv out.zip out)",
       nullptr},
      {{"Epub", "EPUB", "EPUB", "zip"},
       R"(printf "application/epub+zip" > mimetype && mkdir META-INF && printf "<manifest/>" > META-INF/manifest.xml && seq 1 500 > content.xml && zip -q -X -0 out.zip mimetype && zip -q -X out.zip META-INF/manifest.xml content.xml && mv out.zip out)",
       nullptr},
      {{"Xml", "SVG", "XML", ""}, "", [] { return BuildXml(); }},
      {{"Html", "HTML", "HTML", ""}, "", [] { return BuildHtml(); }},
      {{"Avi", "AVI", "AVI", "ffmpeg"},
       R"(ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v mpeg4 -f avi out)",
       nullptr},
      {{"Mov", "MOV", "MOV", "ffmpeg"},
       R"(ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v mpeg4 -f mov out)",
       nullptr},
      {{"Mp4", "MP4", "MP4", "ffmpeg"},
       R"(ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v mpeg4 -f mp4 out)",
       nullptr},
      {{"Mp4FastStart", "MP4", "MP4", "ffmpeg"},
       R"(ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v mpeg4 -movflags +faststart -f mp4 out)",
       nullptr},
      {{"M4v", "M4V", "M4V", "ffmpeg"},
       R"(ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v mpeg4 -brand "M4V " -f mp4 out)",
       nullptr},
      {{"ThreeGp", "3GP", "3GP", "ffmpeg"},
       R"(ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=128x96:rate=10 -t 1 -c:v h263 -f 3gp out)",
       nullptr},
      {{"Mkv", "MKV", "MKV", "ffmpeg"},
       R"(ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v mpeg4 -f matroska out)",
       nullptr},
      {{"WebM", "MKV", "WebM", "ffmpeg"},
       R"(ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v libvpx -b:v 100k -f webm out)",
       nullptr},
      {{"MpegPs", "MPEG-PS", "MPEG-PS", "ffmpeg"},
       R"(ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=64x48:rate=25 -t 1 -c:v mpeg1video -f mpeg out)",
       nullptr},
      {{"MpegPsDvd", "MPEG-PS", "MPEG-PS", "ffmpeg"},
       R"(ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=64x48:rate=25 -t 1 -c:v mpeg2video -f dvd out)",
       nullptr},
      {{"MpegTs", "MPEG-TS", "MPEG-TS", "ffmpeg"},
       R"(ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=64x48:rate=25 -t 1 -c:v mpeg2video -f mpegts out)",
       nullptr},
      {{"Flv", "FLV", "FLV", "ffmpeg"},
       R"(ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v flv -f flv out)",
       nullptr},
      {{"Wmv", "WMA", "WMV", "ffmpeg"},
       R"(ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v wmv2 -f asf out)",
       nullptr},
      {{"Ogv", "OGG", "OGV", "ffmpeg"},
       R"(ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v libtheora -f ogg out)",
       nullptr},
      {{"Zip", "ZIP", "ZIP", "zip"},
       R"(seq 1 3000 > a.txt && head -c 5000 /dev/urandom > b.bin && zip -q -X out.zip a.txt b.bin && mv out.zip out)",
       nullptr},
      {{"ZipComment", "ZIP", "ZIP", "zip"},
       R"(seq 1 300 > a.txt && zip -q -X out.zip a.txt && echo "a comment" | zip -q -z out.zip && mv out.zip out)",
       nullptr},
      {{"ZipStreamed", "ZIP", "ZIP", "zip"},
       R"(seq 1 3000 > a.txt && seq 5 900 > b.txt && zip -q -X - a.txt b.txt > out)",
       nullptr},
      {{"Rar4", "RAR", "RAR", ""}, "", [] { return BuildRar4(); }},
      {{"Rar5", "RAR", "RAR", ""}, "", [] { return BuildRar5(); }},
      {{"SevenZip", "7z", "7z", "7z"},
       R"(seq 1 3000 > a.txt && 7z a -bd -bso0 x.7z a.txt && mv x.7z out)",
       nullptr},
      {{"Gzip", "GZIP", "GZIP", "gzip"}, R"(seq 1 20000 | gzip -9 -n > out)", nullptr},
      {{"GzipStored", "GZIP", "GZIP", "gzip"},
       R"(head -c 70000 /dev/urandom > r && gzip -c r > out)",
       nullptr},
      {{"GzipTwoMembers", "GZIP", "GZIP", "gzip"},
       R"(seq 1 500 | gzip > out && seq 9 900 | gzip -1 >> out)",
       nullptr},
      {{"Bzip2", "BZIP2", "BZIP2", "bzip2"}, R"(seq 1 30000 | bzip2 -9 > out)", nullptr},
      {{"Xz", "XZ", "XZ", "xz"}, R"(seq 1 30000 | xz -6 > out)", nullptr},
      {{"XzBlocks", "XZ", "XZ", "xz"},
       R"(seq 1 90000 | xz -T2 --block-size=100000 -C crc64 > out)",
       nullptr},
      {{"Tar", "TAR", "TAR", "tar"},
       R"(seq 1 3000 > a.txt && head -c 7000 /dev/urandom > b.bin && tar -cf out a.txt b.bin)",
       nullptr},
      {{"Sqlite", "SQLite", "SQLite", "sqlite3"},
       R"(sqlite3 out "create table t(a, b); insert into t values (1, randomblob(5000)); insert into t values (2, randomblob(9000));")",
       nullptr},
      {{"Elf", "ELF", "ELF", "cp"}, R"(cp /bin/true out)", nullptr},
      {{"MachO", "Mach-O", "Mach-O", ""}, "", [] { return BuildMachO(); }},
      {{"MachOFat", "Mach-O", "Mach-O", ""}, "", [] { return BuildMachOFat(); }},
      {{"Dmg", "DMG", "DMG", ""}, "", [] { return BuildDmg(); }},
      {{"JpegFfmpeg", "JPEG", "JPEG", "ffmpeg"},
       R"(ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=80x60 -frames:v 1 -c:v mjpeg -f image2 out)",
       nullptr},
      {{"PngFfmpeg", "PNG", "PNG", "ffmpeg"},
       R"(ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=40x30 -frames:v 1 -c:v png -f image2 out)",
       nullptr},
      {{"GifFfmpeg", "GIF", "GIF", "ffmpeg"},
       R"(ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=40x30:rate=5 -t 1 -f gif out)",
       nullptr},
      {{"TiffFfmpeg", "TIFF", "TIFF", "ffmpeg"},
       R"(ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=40x30 -frames:v 1 -c:v tiff -f image2 out)",
       nullptr},
      {{"BmpFfmpeg", "BMP", "BMP", "ffmpeg"},
       R"(ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=41x30 -frames:v 1 -c:v bmp -f image2 out)",
       nullptr},
      {{"AviWithAudio", "AVI", "AVI", "ffmpeg"},
       R"(ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine=frequency=300:sample_rate=22050 -t 1 -c:v mpeg4 -c:a pcm_s16le -f avi out)",
       nullptr},
      {{"MkvWithAudio", "MKV", "MKV", "ffmpeg"},
       R"(ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine=frequency=300:sample_rate=22050 -t 1 -c:v mpeg4 -c:a flac -f matroska out)",
       nullptr},
      {{"Mp4WithAudio", "MP4", "MP4", "ffmpeg"},
       R"(ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine=frequency=300:sample_rate=22050 -t 1 -c:v mpeg4 -c:a aac -f mp4 out)",
       nullptr},
      {{"Mp4Fragmented", "MP4", "MP4", "ffmpeg"},
       R"(ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v mpeg4 -movflags frag_keyframe+empty_moov -f mp4 out)",
       nullptr},
      {{"Wav24Stereo", "WAV", "WAV", "sox"},
       R"(sox -n -r 44100 -c 2 -b 24 -t wav out synth 0.2 sine 440)",
       nullptr},
      {{"OggVorbisOggenc", "OGG", "OGG", "oggenc"},
       R"(sox -n -r 22050 -c 2 -b 16 -e signed-integer w.wav synth 0.7 sine 440 && oggenc -Q -o out w.wav)",
       nullptr},
      {{"SevenZipSolid", "7z", "7z", "7z"},
       R"(seq 1 3000 > a.txt && seq 7 9000 > b.txt && head -c 3000 /dev/urandom > c.bin && 7z a -bd -bso0 -ms=on x.7z a.txt b.txt c.bin && mv x.7z out)",
       nullptr},
      {{"TarLongNames", "TAR", "TAR", "tar"},
       R"(mkdir -p aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb && seq 1 999 > aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb/cccccccccccccccccccccccccccccccccccccc.txt && tar --format=gnu -cf out aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa)",
       nullptr},
      {{"TarPax", "TAR", "TAR", "tar"},
       R"(seq 1 2000 > a.txt && tar --format=pax -cf out a.txt)",
       nullptr},
      {{"Zip64", "ZIP", "ZIP", "zip"},
       R"(seq 1 3000 > a.txt && zip -q -X -fz out.zip a.txt && mv out.zip out)",
       nullptr},
  };
  // The order of zip calls in the OpenDocument and EPUB rows matters: mimetype goes in first and
  // stored (-0), with no extra fields (-X), so its text lies readable at byte 38, after a 30-byte
  // local header and the 8-letter name. Rows that draw on /dev/urandom or randomblob give other
  // bytes on each run, so a test may check their structure and length but not fixed contents.
  return recipes;
}

}  // namespace

// Lists the descriptions in table order without exposing the commands or builders. Nothing is made
// or probed here, so a listed sample may still turn out to need a tool the machine lacks; that
// shows only in MakeSample.
const std::vector<Sample>& Samples() {
  // The lambda runs once, on the first call, and C++ makes that safe between threads. As this list
  // and the recipes are both function-local statics, the call also works while other globals are
  // still being set up, for example when tests are registered.
  static const std::vector<Sample> samples = [] {
    std::vector<Sample> v;
    // Copies only the description, so the strings in this list are separate from those in the
    // recipes.
    for (const Recipe& r : Recipes()) v.push_back(r.sample);
    return v;
  }();
  // The reference stays good until the program's statics are destroyed, and the list never changes
  // after it is built.
  return samples;
}

// Finds the row by label alone; the other fields of `s` are ignored and the row's own are used. An
// empty result means failure. `why` must point to a string, and it is written only on failure, so
// a caller should look at the result first and not take an old text for a new error.
std::string MakeSample(const Sample& s, std::string* why) {
  for (const Recipe& r : Recipes()) {
    // A plain linear search over a short table, cheap next to starting a shell.
    if (r.sample.label != s.label) continue;
    // Builders need no tool, shell or scratch folder, so these samples are to be had on any
    // machine. The seed writer depends on this and picks them by their empty tool name.
    if (r.build) return r.build();
    std::string tool = r.sample.tool;
    // Probing first keeps a missing program apart from one that ran and failed, so a caller can
    // tell the two by the text, and no scratch folder is made for nothing.
    if (!HaveTool(tool)) {
      *why = "tool missing: " + tool;
      // The empty string is the only failure signal, so a recipe must never yield an empty file as
      // a valid sample.
      return {};
    }
    // Has to be a writable array, not a pointer to a literal, because mkdtemp overwrites the six
    // X's in place. They must also stay the last six characters.
    char tmpl[] = "/tmp/carvelight_kinds_XXXXXX";
    // Creates the folder under a fresh name, open to its owner only, so test processes running
    // side by side don't share an "out" or a "log".
    if (!mkdtemp(tmpl)) {
      *why = "no scratch folder";
      // No folder exists at this point, so there is nothing to remove.
      return {};
    }
    // Taken only now, since `tmpl` holds the real name only after mkdtemp has filled it in.
    const fs::path dir = tmpl;
    // The parentheses make the redirection cover the whole recipe; without them it would bind to
    // the last program of a chain and lose earlier messages. The `&&` after cd stops the recipe
    // from writing into the caller's folder if cd fails. For "Gzip" the text becomes `cd
    // /tmp/carvelight_kinds_Ab12Cd && (seq 1 20000 | gzip -9 -n > out) >log 2>&1`, so both "out"
    // and "log" land in the scratch folder.
    const std::string cmd = "cd " + dir.string() + " && (" + r.command + ") >log 2>&1";
    // This is a wait status, not an exit code: on Linux a tool leaving with 1 gives 256, and -1
    // means no shell could be started. Only the comparison with 0 is meaningful here. For a pipe
    // the shell reports its last program.
    const int rc = std::system(cmd.c_str());
    // Both this read and that of the log below must come before the folder is removed.
    std::string bytes = ReadFile(dir / "out");
    // A command that ends with 0 but writes nothing counts as a failure too. The log goes into the
    // message because the folder is about to vanish, and with it the only trace of what the tool
    // said.
    if (rc != 0 || bytes.empty())
      *why = "command failed: " + r.command + "\n" + ReadFile(dir / "log");
    // With an error code, remove_all reports trouble instead of throwing. A folder that can't be
    // removed is left behind and does not spoil a good sample.
    std::error_code ec;
    fs::remove_all(dir, ec);
    // Drops partial output: if a tool writes 300 bytes and then fails, the caller gets an empty
    // string and not a cut-off file that looks like a sample.
    return rc == 0 ? bytes : std::string{};
  }
  *why = "unknown sample";
  // Reached only when no row has the label, as with a Sample put together by hand instead of taken
  // from Samples().
  return {};
}

}  // namespace carve::test
