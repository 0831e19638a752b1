// Names from the content of real files made by common tools, and the
// renaming of a folder tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "TitlemenderWindow.h"
#include "handoff_support.h"
#include "metadata.h"
#include "renamer.h"

using namespace handofftest;
namespace tmd = titlemender;

namespace {

tmd::FileView ViewOf(const fs::path& p) {
  tmd::FileView v;
  v.head = ReadFile(p);
  v.size = static_cast<std::int64_t>(v.head.size());
  v.tail = v.head;
  v.whole = v.head;
  return v;
}

// A minimal PDF with a correct cross-reference table, for exiftool to update.
std::string MinimalPdf() {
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

class Titlemender : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* tool : {"exiftool", "convert", "ffmpeg", "id3v2", "zip"})
      if (!Sh(std::string("command -v ") + tool)) missing = tool;
    if (!missing.empty()) return;
    dir = new Scratch;
    const fs::path d = dir->root / "made";
    fs::create_directories(d);
    const std::string q = "cd '" + d.string() + "' && ";
    const std::string ff = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=duration=0.3 ";
    ok = Sh(q + "convert -size 64x48 xc:red canon.jpg") &&
         Sh(q +
            "exiftool -q -overwrite_original -DateTimeOriginal='2021:07:04 15:30:12' "
            "-Make=Canon '-Model=Canon EOS 5D' canon.jpg") &&
         Sh(q + "convert -size 32x32 xc:green nikon.tif") &&
         Sh(q +
            "exiftool -q -overwrite_original -DateTimeOriginal='2019:01:02 03:04:05' "
            "'-Make=NIKON CORPORATION' '-Model=NIKON D750' nikon.tif") &&
         Sh(q + "convert -size 10x10 xc:blue plain.png") &&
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
         Sh(q + ff + "-metadata 'ARTIST=Flac Artist' -metadata 'TITLE=Flac Title' a.flac") &&
         Sh(q + ff +
            "-c:a libvorbis -metadata 'ARTIST=Ogg Artist' -metadata 'TITLE=Ogg Title' "
            "a.ogg");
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
    made = d;
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  void SetUp() override {
    if (!missing.empty()) GTEST_SKIP() << missing << " is not installed";
    ASSERT_TRUE(ok) << "making the sample files failed";
  }

  static inline Scratch* dir = nullptr;
  static inline fs::path made;
  static inline bool ok = false;
  static inline std::string missing;
};

TEST_F(Titlemender, NamesComeFromEachKindOfMetadata) {
  const std::pair<const char*, const char*> cases[] = {
      {"canon.jpg", "2021-07-04 15.30.12 Canon EOS 5D"},
      {"nikon.tif", "2019-01-02 03.04.05 NIKON D750"},
      {"v2.mp3", "The Artist - Great Song"},
      {"v1.mp3", "Old Artist - Old Song"},
      {"utf8.mp3", "Zoë - Café Ünïcode"},
      {"slash.mp3", "AC-DC - Back- In Black"},
      {"a.flac", "Flac Artist - Flac Title"},
      {"a.ogg", "Ogg Artist - Ogg Title"},
      {"doc.pdf", "Quarterly Report (Draft)"},
      {"report.docx", "Budget 2024 & Plans"},
      {"notes.odt", "Meeting \xE4\xB8\xAD Notes"},
      {"plain.png", ""},
  };
  for (const auto& [file, name] : cases)
    EXPECT_EQ(tmd::ProposeBaseName(ViewOf(made / file)), name) << file;
}

TEST_F(Titlemender, DamagedFilesGiveNoNameAndNeverCrash) {
  std::mt19937 random(7);
  for (const char* file : {"canon.jpg", "nikon.tif", "v2.mp3", "utf8.mp3", "a.flac", "a.ogg",
                           "doc.pdf", "report.docx", "notes.odt"}) {
    const std::string bytes = ReadFile(made / file);
    // Every cut of the first 2 KiB, then random damage across the file.
    for (std::size_t n = 0; n < std::min<std::size_t>(bytes.size(), 2048); n += 3) {
      tmd::FileView v;
      v.head = v.tail = bytes.substr(0, n);
      v.whole = v.head;
      (void)tmd::ProposeBaseName(v);
    }
    for (int round = 0; round < 300; ++round) {
      std::string damaged = bytes;
      for (int k = 0; k < 8; ++k)
        damaged[random() % damaged.size()] = static_cast<char>(random() & 0xFF);
      tmd::FileView v;
      v.head = v.tail = damaged;
      v.whole = damaged;
      v.size = static_cast<std::int64_t>(damaged.size());
      const std::string name = tmd::ProposeBaseName(v);
      EXPECT_EQ(name.find('/'), std::string::npos);
    }
  }
}

TEST_F(Titlemender, CleanNameMakesSafeFileNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"  a  b\tc ", "a b c"}, {"../../etc/passwd", "etc-passwd"}, {"...hidden", "hidden"},
      {"x\ny\rz", "x y z"},    {"dots at end...", "dots at end"},  {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(tmd::CleanName(in), std::string(out)) << in;
  const std::string longName(300, 'a');
  EXPECT_EQ(tmd::CleanName(longName).size(), 120u);
  // Cut on a character boundary.
  std::string wide;
  for (int i = 0; i < 100; ++i) wide += "\xC3\xA9";
  const std::string cut = tmd::CleanName(wide, 5);
  EXPECT_EQ(cut, "\xC3\xA9\xC3\xA9");
}

TEST_F(Titlemender, RenamesInsideTheTreeOnlyAndNeverOverwrites) {
  const fs::path out = dir->root / "recovered";
  const fs::path outside = dir->root / "outside";
  fs::create_directories(out / "Photos");
  fs::create_directories(outside);
  fs::copy_file(made / "v2.mp3", out / "f100.mp3");
  fs::copy_file(made / "v2.mp3", out / "f200.mp3");  // same tags: " 2"
  fs::copy_file(made / "canon.jpg", out / "Photos" / "f300.jpg");
  fs::copy_file(made / "doc.pdf", out / "f400.pdf");
  WriteFile(out / "Quarterly Report (Draft).pdf", "an earlier file of that name");
  fs::copy_file(made / "plain.png", out / "f500.png");
  fs::copy_file(made / "a.flac", outside / "tagged.flac");
  fs::create_symlink(outside / "tagged.flac", out / "link.flac");
  fs::create_directory_symlink(outside, out / "linked folder");

  tmd::FolderRenamer r;
  ASSERT_TRUE(r.Open(out.string()));
  while (!r.Finished()) r.Step(2);
  EXPECT_EQ(r.Summary().renamed, 4);

  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(out))
    names.push_back(e.path().lexically_relative(out).string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{
                       "Photos", "Photos/2021-07-04 15.30.12 Canon EOS 5D.jpg",
                       "Quarterly Report (Draft) 2.pdf", "Quarterly Report (Draft).pdf",
                       "The Artist - Great Song 2.mp3", "The Artist - Great Song.mp3", "f500.png",
                       "link.flac", "linked folder"}));
  EXPECT_EQ(ReadFile(out / "Quarterly Report (Draft).pdf"), "an earlier file of that name");
  EXPECT_TRUE(fs::is_symlink(out / "link.flac"));
  EXPECT_TRUE(fs::exists(outside / "tagged.flac"));

  // A second run finds every file already named.
  tmd::FolderRenamer again;
  ASSERT_TRUE(again.Open(out.string()));
  while (!again.Finished()) again.Step(10);
  EXPECT_EQ(again.Summary().renamed, 0);
}

TEST_F(Titlemender, FolderGivenAsALinkIsRefused) {
  const fs::path real = dir->root / "real";
  fs::create_directories(real);
  fs::copy_file(made / "v2.mp3", real / "f1.mp3");
  fs::create_directory_symlink(real, dir->root / "alias");
  tmd::FolderRenamer r;
  EXPECT_FALSE(r.Open((dir->root / "alias").string()));
  EXPECT_TRUE(fs::exists(real / "f1.mp3"));
}

}  // namespace

namespace {

TEST_F(Titlemender, WindowWorksInStepsAndSumsUp) {
  const fs::path out = dir->root / "window run";
  fs::create_directories(out);
  for (int i = 0; i < 20; ++i)
    fs::copy_file(made / "a.ogg", out / ("f" + std::to_string(i) + ".ogg"));
  WriteFile(out / "unknown.bin", "?");
  TitlemenderWindow w;
  int renamedEvents = 0;
  std::optional<tmd::RenameSummary> summary;
  w.onRenamed = [&](const std::string&, const std::string&) { ++renamedEvents; };
  w.onFinished = [&](const tmd::RenameSummary& s) { summary = s; };
  w.Start(out.string());
  EXPECT_TRUE(w.Running());
  ASSERT_TRUE(fwtest::RunUntil([&] { return summary.has_value(); }, 20000));
  EXPECT_EQ(summary->renamed, 20);
  EXPECT_EQ(summary->unnamed, 1);
  EXPECT_EQ(renamedEvents, 20);
  EXPECT_TRUE(fs::exists(out / "Ogg Artist - Ogg Title 20.ogg"));
  EXPECT_EQ(w.StatusText().toStdString(),
            "Done. Renamed 20 of 21 files examined; 1 kept their names.");

  summary.reset();
  w.Start((dir->root / "no such folder").string());
  ASSERT_TRUE(summary.has_value());
  EXPECT_TRUE(w.StatusText().contains("cannot be opened"));
}

}  // namespace
