// The preview window on real pictures, text and other bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "GlimpseryWindow.h"
#include "handoff_file.h"
#include "handoff_support.h"
#include "media_view.h"
#include "preview_content.h"
#include "samples.h"

using namespace handofftest;
using glimpsery::ContentKind;

namespace {

// The window leaves decoding to a child program; Show hands it this one.
constexpr char kGlimpsery[] = GLM_RESOURCES_DIR "/Glimpsery.app/Contents/MacOS/Glimpsery";

// Files for these tests are made under the scratch root, which P turns a bare name into a path to.
class Glimpsery : public ::testing::Test {
 protected:
  Scratch scratch;
  fs::path P(const char* name) { return scratch.root / name; }
};

// Shows a file and waits until its preview is decoded (or given up on).
void Show(GlimpseryWindow& w, const fs::path& path) {
  w.SetRenderProgram(kGlimpsery);
  w.ShowFile(path.string());
  // A failed ASSERT in a helper leaves only the helper. After a timeout the calling test goes on,
  // so its own checks may fail as well.
  ASSERT_TRUE(fwtest::RunUntil([&] { return !w.Busy(); }, 60000)) << path;
}

// Whether a picture has more than one colour (drawn, not blank).
bool HasDetail(const QImage& image) {
  // A null image has no pixel to take as the reference.
  if (image.isNull()) return false;
  const QRgb first = image.pixel(0, 0);
  // Every second pixel in each direction is compared with the top left one. That is quick and
  // enough for text or a video frame, but detail lying only on odd rows or columns would be
  // missed.
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2)
      if (image.pixel(x, y) != first) return true;
  return false;
}

TEST_F(Glimpsery, ShowsEachKindOfFile) {
  // The pictures are made by ImageMagick's convert, so the test stops here if that command fails.
  ASSERT_TRUE(Sh("convert -size 2000x1000 xc:orange '" + P("wide.png").string() + "'"));
  ASSERT_TRUE(Sh("convert -size 30x20 xc:teal '" + P("small.jpg").string() + "'"));
  WriteFile(P("note.txt"), "Grüße\nsecond line\n");
  // Nine bytes, counted by hand because the first is NUL.
  WriteFile(P("blob.bin"), std::string("\x00\x01\x02hello\xff", 9));
  // Only the start of a PDF: enough to name its kind, with no pages to draw.
  WriteFile(P("doc.pdf"), "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n");
  const std::string jpg = ReadFile(P("small.jpg"));
  WriteFile(P("broken.jpg"), jpg.substr(0, 40));  // the header only

  GlimpseryWindow w;
  Show(w, P("wide.png"));
  EXPECT_EQ(w.ShownKind(), ContentKind::Image);
  // The limits are 1024 x 768. The width needs a factor of 0.512 and the height 0.768; the smaller
  // one is used, giving 1024 x 512. The header still tells the size of the original.
  EXPECT_EQ(w.ImageSize(), QSize(1024, 512));  // scaled to fit, proportions kept
  EXPECT_TRUE(w.HeaderText().contains("2000 x 1000"));
  // Shown within the window's room.
  w.resize(500, 400);
  w.show();
  fwtest::RunFor(100);
  const QSize shown = w.ShownImageSize();
  EXPECT_LE(shown.width(), 500);
  EXPECT_LE(shown.height(), 400);
  // The lower bound catches a picture shrunk far more than the window requires; the next check
  // holds the 2:1 shape exactly.
  EXPECT_GT(shown.width(), 300);
  EXPECT_EQ(shown.width(), 2 * shown.height());

  Show(w, P("small.jpg"));
  EXPECT_EQ(w.ShownKind(), ContentKind::Image);
  EXPECT_EQ(w.ImageSize(), QSize(30, 20));  // small pictures are not enlarged

  Show(w, P("note.txt"));
  EXPECT_EQ(w.ShownKind(), ContentKind::Text);
  EXPECT_EQ(w.BodyText(), QString::fromUtf8("Grüße\nsecond line\n"));

  Show(w, P("blob.bin"));
  EXPECT_EQ(w.ShownKind(), ContentKind::Binary);
  EXPECT_TRUE(w.HeaderText().contains("data, 9 bytes")) << w.HeaderText().toStdString();
  // A row begins with the offset, then eight bytes, a wider gap and the rest. In the column on the
  // right, bytes that cannot be printed become dots, so 00 01 02 shows as three of them.
  EXPECT_TRUE(w.BodyText().startsWith("00000000  00 01 02 68 65 6c 6c 6f  ff"))
      << w.BodyText().toStdString();
  EXPECT_TRUE(w.BodyText().contains("|...hello.|"));

  Show(w, P("doc.pdf"));
  EXPECT_EQ(w.ShownKind(), ContentKind::Binary);
  EXPECT_TRUE(w.HeaderText().contains("PDF document"));

  Show(w, P("broken.jpg"));
  EXPECT_EQ(w.ShownKind(), ContentKind::Binary);
  EXPECT_TRUE(w.HeaderText().contains("JPEG image (damaged)"));
  EXPECT_FALSE(w.ReasonText().isEmpty());  // why it shows as bytes

  // The target was shown as text above, so a Missing result can only come from the link.
  fs::create_symlink(P("note.txt"), P("link.txt"));
  Show(w, P("link.txt"));  // never through a link
  EXPECT_EQ(w.ShownKind(), ContentKind::Missing);
  Show(w, P("absent"));
  EXPECT_EQ(w.ShownKind(), ContentKind::Missing);
  Show(w, scratch.root);  // a folder
  EXPECT_EQ(w.ShownKind(), ContentKind::Missing);
}

TEST_F(Glimpsery, LargeFilesAreReadOnlyInPart) {
  // Three mebibytes in lines of 80 letters and a line end, so the content passes as ordinary text.
  std::string big(3u << 20, 'a');
  for (std::size_t i = 80; i < big.size(); i += 81) big[i] = '\n';
  WriteFile(P("big.txt"), big);
  const auto text = glimpsery::LoadPreview(P("big.txt").string());
  EXPECT_EQ(text.kind, ContentKind::Text);
  // Only the first kMaxTextBytes are held, while size still reports the whole file and truncated
  // tells the two apart.
  EXPECT_EQ(text.bytes.size(), glimpsery::kMaxTextBytes);
  EXPECT_TRUE(text.truncated);
  EXPECT_EQ(text.size, static_cast<std::int64_t>(big.size()));

  // A single NUL near the start turns the same content into binary, which has a limit of its own.
  big[10] = '\0';
  WriteFile(P("big.bin"), big);
  const auto bin = glimpsery::LoadPreview(P("big.bin").string());
  EXPECT_EQ(bin.kind, ContentKind::Binary);
  EXPECT_EQ(bin.bytes.size(), glimpsery::kMaxHexBytes);
}

TEST_F(Glimpsery, HandOffFileMustBeOneAbsolutePathLine) {
  const std::string folder = scratch.folder;
  // Each pair is the content of path.txt and the path to be read from it, nullopt meaning refused.
  // The line end is required, so a line cut short is not taken for a whole path. A carriage return
  // before it is dropped, but a control character inside the path refuses the line.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"/tmp/a b.jpg\n", "/tmp/a b.jpg"},
      {"/tmp/x\r\n", "/tmp/x"},
      {"/tmp/no line end", std::nullopt},
      {"relative/path\n", std::nullopt},
      {"\n", std::nullopt},
      {std::string("/tmp/a\x1b[2J\n"), std::nullopt},
  };
  for (const auto& [content, expected] : cases) {
    WriteFile(folder + "path.txt", content);
    EXPECT_EQ(helperapp::ReadHandOffPath(folder), expected) << content;
  }
  fs::remove(folder + "path.txt");
  EXPECT_EQ(helperapp::ReadHandOffPath(folder), std::nullopt);
  // The linked file holds a line that would be accepted, so the refusal comes from the link alone.
  WriteFile(scratch.root / "elsewhere.txt", "/etc/hostname\n");
  fs::create_symlink(scratch.root / "elsewhere.txt", folder + "path.txt");
  EXPECT_EQ(helperapp::ReadHandOffPath(folder), std::nullopt);  // a link is not our file
}

// Previews of real files made by common tools.
class GlimpseryKinds : public SampleSuite {
 protected:
  // This hides the base class's static function, so it has to call it. The call comes first
  // because the folder and the list of missing things belong to the base.
  static void SetUpTestSuite() {
    SampleSuite::SetUpTestSuite();
    if (missing.empty()) WriteFile(made / "note.txt", "plain words\n");
  }
};

TEST_F(GlimpseryKinds, EachFileGetsThePreviewOfItsKind) {
  struct Case {
    const char* file;
    ContentKind kind;
    // Looked for anywhere in the header. An empty string is found in any header, so report.docx is
    // checked for its kind only.
    const char* header;  // part of the line above the preview
  };
  const Case cases[] = {
      {"canon.jpg", ContentKind::Image, "JPEG image, 64 x 48"},
      {"nikon.tif", ContentKind::Image, "TIFF image, 32 x 32"},
      {"picture.webp", ContentKind::Image, "WebP image, 80 x 60"},
      {"plain.png", ContentKind::Image, "PNG image, 10 x 10"},
      {"two.pdf", ContentKind::Pdf, "PDF document, 2 pages"},
      {"doc.pdf", ContentKind::Pdf, "PDF document, 1 page"},
      {"v2.mp3", ContentKind::Audio, "MP3 audio, 0:01"},
      {"a.flac", ContentKind::Audio, "FLAC audio, 0:01"},
      {"a.ogg", ContentKind::Audio, "0:01"},
      {"a.opus", ContentKind::Audio, "0:01"},
      {"a.m4a", ContentKind::Audio, "MPEG-4 audio, 0:01"},
      {"clip.mp4", ContentKind::Video, "MPEG-4 video, 160 x 120, 0:01"},
      {"note.txt", ContentKind::Text, "text"},
      // No Qt plugin reads HEIF here: its bytes, named by their kind.
      {"photo.heic", ContentKind::Binary, "HEIF image"},
      {"report.docx", ContentKind::Binary, ""},
  };
  // One window shows all the files in turn, so anything left over from the previous preview would
  // show up in the next.
  GlimpseryWindow w;
  for (const auto& c : cases) {
    Show(w, made / c.file);
    EXPECT_EQ(w.ShownKind(), c.kind)
        << c.file << ": " << w.HeaderText().toStdString() << " " << w.ReasonText().toStdString();
    EXPECT_TRUE(w.HeaderText().contains(c.header))
        << c.file << ": " << w.HeaderText().toStdString();
    if (c.kind == ContentKind::Image) {
      EXPECT_FALSE(w.ImageSize().isEmpty()) << c.file;
    }
  }
  // The kind comes from the content: a picture named like text is a picture,
  // and the found type counts only when the content says nothing.
  fs::copy_file(made / "canon.jpg", made / "misnamed.txt");
  Show(w, made / "misnamed.txt");
  EXPECT_EQ(w.ShownKind(), ContentKind::Image);
  // Bytes without a signature, found as MP3: tried as audio, shown as bytes.
  std::string silent;
  for (int i = 0; i < 2048; ++i) silent += std::string("\0\x80", 2);
  WriteFile(made / "silent.mp3", silent);
  Show(w, made / "silent.mp3");
  EXPECT_EQ(w.ShownKind(), ContentKind::Binary);
  EXPECT_TRUE(w.HeaderText().contains("MP3 audio (damaged)")) << w.HeaderText().toStdString();
  EXPECT_FALSE(w.ReasonText().isEmpty());
}

TEST_F(GlimpseryKinds, PdfPagesAreDrawnOneAtATime) {
  GlimpseryWindow w;
  w.resize(600, 700);
  w.show();
  Show(w, made / "two.pdf");
  ASSERT_EQ(w.ShownKind(), ContentKind::Pdf);
  EXPECT_EQ(w.PageCount(), 2);
  // Pages are numbered from 0 in the code and from 1 in the text shown to the user.
  EXPECT_EQ(w.Page(), 0);
  EXPECT_EQ(w.BodyText(), "Page 1 of 2");
  const QImage first = w.Image();
  ASSERT_FALSE(first.isNull());
  // An A4 page (595 x 842 points) fitted into 1024 x 768.
  EXPECT_EQ(first.height(), 768);
  // The height is the tighter limit: 768 / 842 is about 0.912, and 595 times that is about 543.
  // The margin of 2 allows for rounding.
  EXPECT_NEAR(first.width(), 543, 2);
  EXPECT_TRUE(HasDetail(first));  // the text on it
  // The sample pages differ in colour near the bottom edge, red on the first and blue on the
  // second. A pixel in the middle, 20 rows up, therefore tells which page was really drawn.
  const QColor red = first.pixelColor(first.width() / 2, first.height() - 20);
  EXPECT_GT(red.red(), 200);
  EXPECT_LT(red.blue(), 60);
  EXPECT_LE(w.ShownImageSize().height(), 700);

  w.ShowPage(1);
  ASSERT_TRUE(fwtest::RunUntil([&] { return !w.Busy(); }, 60000));
  EXPECT_EQ(w.Page(), 1);
  EXPECT_EQ(w.BodyText(), "Page 2 of 2");
  const QColor blue = w.Image().pixelColor(w.Image().width() / 2, w.Image().height() - 20);
  EXPECT_GT(blue.blue(), 200);
  EXPECT_LT(blue.red(), 60);
  w.ShowPage(2);  // there is none
  // A page out of range starts no decoding and leaves the current page as it was.
  EXPECT_FALSE(w.Busy());
  EXPECT_EQ(w.Page(), 1);
  w.ShowPage(0);
  ASSERT_TRUE(fwtest::RunUntil([&] { return !w.Busy(); }, 60000));
  EXPECT_EQ(w.Page(), 0);
}

TEST_F(GlimpseryKinds, AudioAndVideoLoadWithTheirLength) {
  // The flag tells whether the file has pictures as well as sound.
  const std::pair<const char*, bool> cases[] = {
      {"v2.mp3", false}, {"a.flac", false}, {"a.ogg", false},
      {"a.opus", false}, {"a.m4a", false},  {"clip.mp4", true},
  };
  GlimpseryWindow w;
  for (const auto& [file, video] : cases) {
    Show(w, made / file);
    ASSERT_EQ(w.ShownKind(), video ? ContentKind::Video : ContentKind::Audio) << file;
    // Milliseconds. The samples last about a second, and the margin leaves room for formats that
    // report slightly different lengths.
    EXPECT_NEAR(w.Media()->Duration(), 1000, 150) << file;
    if (video) {
      // The first frame shows before Play.
      EXPECT_EQ(w.Image().size(), QSize(160, 120));
      EXPECT_TRUE(HasDetail(w.Image()));
    } else {
      EXPECT_TRUE(w.Image().isNull()) << file;
    }
  }
  // Played here there may be no sound device: a video plays its pictures,
  // or says why it cannot.
  w.Media()->TogglePlay();
  // The last file shown was the clip, so this waits on a video. Either sign of life will do, which
  // keeps the test usable on machines without sound.
  ASSERT_TRUE(fwtest::RunUntil(
      [&] { return w.Media()->Position() > 0 || !w.Media()->StatusText().isEmpty(); }, 60000));
  w.Media()->Seek(500);
  // The new position can be read at once, without running the event loop.
  EXPECT_EQ(w.Media()->Position(), 500);
  Show(w, made / "note.txt");  // the player goes with the recording
  EXPECT_FALSE(w.Media()->Playing());
}

TEST_F(GlimpseryKinds, DamagedFilesFallBackToBytesWithoutCrashOrHang) {
  GlimpseryWindow w;
  const fs::path damaged = dir->root / "damaged";
  fs::create_directories(damaged);
  // Each file takes the next seed, counted from a fixed start, so the seeds are the same on every
  // run.
  unsigned seed = 1;
  for (const char* file : {"canon.jpg", "nikon.tif", "picture.webp", "plain.png", "two.pdf",
                           "v2.mp3", "a.flac", "a.ogg", "a.m4a", "clip.mp4"}) {
    for (const auto& [how, bytes] : DamagedCopies(ReadFile(made / file), seed++)) {
      // The file name comes last so that the copy keeps its extension.
      const fs::path copy = damaged / (how + "-" + file);
      WriteFile(copy, bytes);
      Show(w, copy);
      // Shown as what it is, or as bytes with the reason.
      EXPECT_NE(w.ShownKind(), ContentKind::Missing) << copy;
      // Some damaged copies may still decode and keep their kind. Those shown as bytes must say so
      // in the header, give a reason and begin with a dump from offset zero.
      if (w.ShownKind() == ContentKind::Binary) {
        EXPECT_TRUE(w.HeaderText().contains("(damaged)")) << copy;
        EXPECT_FALSE(w.ReasonText().isEmpty()) << copy;
        EXPECT_TRUE(w.BodyText().startsWith("00000000  ")) << copy;
      }
    }
  }
}

TEST_F(GlimpseryKinds, ADecoderThatCrashesOrHangsCostsOnlyThePreview) {
  const auto [crashes, hangs] = WriteBadChildren(dir->root);
  const std::pair<fs::path, const char*> cases[] = {
      {crashes, "The decoder stopped on this file."},
      {hangs, "Decoding took longer than 2 seconds."},
      {dir->root / "no such program", "The decoder could not be started."},
  };
  for (const auto& [program, reason] : cases) {
    GlimpseryWindow w;
    // Milliseconds; the limit also appears in the message as 2 seconds. The wait below is far
    // longer, so a hanging decoder has to be ended by the window and not by the test giving up.
    w.SetRenderDeadline(2000);
    w.SetRenderProgram(QString::fromStdString(program.string()));
    w.ShowFile((made / "canon.jpg").string());
    ASSERT_TRUE(fwtest::RunUntil([&] { return !w.Busy(); }, 60000)) << program;
    // The picture itself is good and shows as an image with the real decoder, so falling back to
    // bytes is due to the program alone.
    EXPECT_EQ(w.ShownKind(), ContentKind::Binary) << program;
    EXPECT_EQ(w.ReasonText(), QString("It cannot be shown: ") + reason) << program;
  }
}

}  // namespace
