#pragma once
// Real files for the helper tests, made once per test program by common
// tools: pictures with and without EXIF, documents, tagged audio in each tag
// format, a short video.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "handoff_support.h"

namespace handofftest {

// The tools the samples need; the first one missing, or "".
inline std::string MissingSampleTool() {
  for (const char* tool : {"exiftool", "convert", "ffmpeg", "id3v2", "zip", "ps2pdf"})
    if (!Sh(std::string("command -v ") + tool + " >/dev/null")) return tool;
  return {};
}

// A minimal PDF with a correct cross-reference table, for exiftool to update.
inline std::string MinimalPdf() {
  const char* objs[] = {"<< /Type /Catalog /Pages 2 0 R >>",
                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"};
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (int i = 0; i < 3; ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 4\n0000000000 65535 f \n";
  for (auto o : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// Makes every sample in `d`; false when a tool failed.
inline bool MakeSamples(const fs::path& d) {
  fs::create_directories(d);
  const std::string q = "cd '" + d.string() + "' && ";
  const std::string ff = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=duration=1 ";
  // Two pages, red and blue, each with a line of text; a title in the document info.
  WriteFile(d / "two.ps",
            "%!PS\n[ /Title (Two Pages) /DOCINFO pdfmark\n"
            "/Helvetica findfont 48 scalefont setfont\n"
            "1 0 0 setrgbcolor 0 0 612 792 rectfill 0 0 0 setrgbcolor 72 600 moveto (Page one) "
            "show showpage\n"
            "0 0 1 setrgbcolor 0 0 612 792 rectfill 1 1 1 setrgbcolor 72 600 moveto (Page two) "
            "show showpage\n");
  bool ok =
      Sh(q + "convert -size 64x48 xc:red canon.jpg") &&
      Sh(q +
         "exiftool -q -overwrite_original -DateTimeOriginal='2021:07:04 15:30:12' "
         "-Make=Canon '-Model=Canon EOS 5D' canon.jpg") &&
      Sh(q + "convert -size 32x32 xc:green nikon.tif") &&
      Sh(q +
         "exiftool -q -overwrite_original -DateTimeOriginal='2019:01:02 03:04:05' "
         "'-Make=NIKON CORPORATION' '-Model=NIKON D750' nikon.tif") &&
      Sh(q + "convert -size 64x48 xc:blue photo.heic") &&
      Sh(q +
         "exiftool -q -overwrite_original -DateTimeOriginal='2022:05:06 07:08:09' "
         "-Make=Apple '-Model=iPhone 12' photo.heic") &&
      Sh(q + "convert -size 10x10 xc:blue plain.png") &&
      Sh(q + "convert -size 80x60 gradient:yellow-purple picture.webp") &&
      Sh(q + "ps2pdf -sPAPERSIZE=a4 two.ps two.pdf") &&
      Sh(q + ff + "-c:a libmp3lame v2.mp3 && id3v2 -2 -a 'The Artist' -t 'Great Song' v2.mp3") &&
      Sh(q + ff +
         "-c:a libmp3lame -write_id3v1 0 -id3v2_version 0 v1.mp3 && "
         "id3v2 -1 -a 'Old Artist' -t 'Old Song' v1.mp3") &&
      Sh(q + ff +
         "-c:a libmp3lame -id3v2_version 4 -metadata 'artist=Zoë' "
         "-metadata 'title=Café Ünïcode' utf8.mp3") &&
      Sh(q + ff +
         "-c:a libmp3lame -id3v2_version 3 -metadata artist=AC/DC "
         "-metadata 'title=Back: In Black' slash.mp3") &&
      Sh(q + ff + "-c:a libmp3lame track.mp3 && id3v2 -2 -a Band -t Intro -T 5 track.mp3") &&
      Sh(q + ff + "-metadata 'ARTIST=Flac Artist' -metadata 'TITLE=Flac Title' a.flac") &&
      Sh(q + ff +
         "-c:a libvorbis -metadata 'ARTIST=Ogg Artist' -metadata 'TITLE=Ogg Title' a.ogg") &&
      Sh(q + ff +
         "-c:a libopus -metadata 'ARTIST=Opus Artist' -metadata 'TITLE=Opus Title' a.opus") &&
      Sh(q + ff +
         "-c:a aac -metadata 'artist=M4A Artist' -metadata 'title=M4A Title' "
         "-metadata track=3 a.m4a") &&
      Sh(q +
         "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
         "testsrc=duration=1:size=160x120:rate=10 "
         "-f lavfi -i sine=duration=1 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest clip.mp4");
  WriteFile(d / "doc.pdf", MinimalPdf());
  ok = ok && Sh(q + "exiftool -q -overwrite_original '-Title=Quarterly Report (Draft)' doc.pdf");
  WriteFile(
      d / "x/docProps/core.xml",
      "<?xml version=\"1.0\"?><cp:coreProperties xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
      "<dc:title>Budget 2024 &amp; Plans</dc:title></cp:coreProperties>");
  WriteFile(d / "x/word/document.xml", "<w:document/>");
  WriteFile(d / "y/meta.xml",
            "<office:document-meta><office:meta><dc:title>Meeting &#x4E2D; Notes</dc:title>"
            "</office:meta></office:document-meta>");
  WriteFile(d / "y/mimetype", "application/vnd.oasis.opendocument.text");
  ok = ok && Sh("cd '" + (d / "x").string() + "' && zip -q -r ../report.docx .") &&
       Sh("cd '" + (d / "y").string() + "' && zip -q -r -0 ../notes.odt .");
  fs::remove(d / "two.ps");
  fs::remove_all(d / "x");
  fs::remove_all(d / "y");
  return ok;
}

// Damaged copies of a file, as found files often are: cut at half, and with
// random bytes over its middle.
inline std::vector<std::pair<std::string, std::string>> DamagedCopies(const std::string& bytes,
                                                                      unsigned seed) {
  std::string cut = bytes.substr(0, bytes.size() / 2);
  std::string noisy = bytes;
  unsigned x = seed * 2654435761u + 1;
  const std::size_t from = bytes.size() / 3, to = bytes.size() * 2 / 3;
  for (std::size_t i = from; i < to; ++i) {
    x = x * 1103515245u + 12345u;
    noisy[i] = static_cast<char>(x >> 16);
  }
  return {{"cut", cut}, {"noisy", noisy}};
}

// Stand-ins for a helper's decoding child: one that crashes at once and one
// that never answers.
struct BadChildren {
  fs::path crashes, hangs;
};
inline BadChildren WriteBadChildren(const fs::path& folder) {
  BadChildren bad{folder / "crashes.sh", folder / "hangs.sh"};
  WriteFile(bad.crashes, "#!/bin/sh\nkill -SEGV $$\n");
  WriteFile(bad.hangs, "#!/bin/sh\nexec sleep 600\n");
  fs::permissions(bad.crashes, fs::perms::owner_all);
  fs::permissions(bad.hangs, fs::perms::owner_all);
  return bad;
}

// A suite over the samples, made once in a scratch folder of its own; its
// tests are skipped when a tool is missing.
class SampleSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    missing = MissingSampleTool();
    if (!missing.empty()) return;
    dir = std::make_unique<Scratch>();
    made = dir->root / "made";
    ok = MakeSamples(made);
  }
  static void TearDownTestSuite() { dir.reset(); }
  void SetUp() override {
    if (!missing.empty()) GTEST_SKIP() << missing << " is not installed";
    ASSERT_TRUE(ok) << "making the sample files failed";
  }

  static inline std::unique_ptr<Scratch> dir;
  static inline fs::path made;
  static inline bool ok = false;
  static inline std::string missing;
};

}  // namespace handofftest
