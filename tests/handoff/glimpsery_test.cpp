// The preview window on real pictures, text and other bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "GlimpseryWindow.h"
#include "handoff_file.h"
#include "handoff_support.h"
#include "preview_content.h"

using namespace handofftest;
using glimpsery::ContentKind;

namespace {

class Glimpsery : public ::testing::Test {
 protected:
  Scratch scratch;
  fs::path P(const char* name) { return scratch.root / name; }
};

TEST_F(Glimpsery, ShowsEachKindOfFile) {
  ASSERT_TRUE(Sh("convert -size 2000x1000 xc:orange '" + P("wide.png").string() + "'"));
  ASSERT_TRUE(Sh("convert -size 30x20 xc:teal '" + P("small.jpg").string() + "'"));
  WriteFile(P("note.txt"), "Grüße\nsecond line\n");
  WriteFile(P("blob.bin"), std::string("\x00\x01\x02hello\xff", 9));
  WriteFile(P("doc.pdf"), "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n");
  const std::string jpg = ReadFile(P("small.jpg"));
  WriteFile(P("broken.jpg"), jpg.substr(0, 40));  // the header only

  GlimpseryWindow w;
  w.ShowFile(P("wide.png").string());
  EXPECT_EQ(w.ShownKind(), ContentKind::Image);
  EXPECT_EQ(w.ImageSize(), QSize(1024, 512));  // scaled to fit, proportions kept
  EXPECT_TRUE(w.HeaderText().contains("2000 x 1000"));
  // Shown within the window's room.
  w.resize(500, 400);
  w.show();
  fwtest::RunFor(100);
  const QSize shown = w.ShownImageSize();
  EXPECT_LE(shown.width(), 500);
  EXPECT_LE(shown.height(), 400);
  EXPECT_GT(shown.width(), 300);
  EXPECT_EQ(shown.width(), 2 * shown.height());

  w.ShowFile(P("small.jpg").string());
  EXPECT_EQ(w.ShownKind(), ContentKind::Image);
  EXPECT_EQ(w.ImageSize(), QSize(30, 20));  // small pictures are not enlarged

  w.ShowFile(P("note.txt").string());
  EXPECT_EQ(w.ShownKind(), ContentKind::Text);
  EXPECT_EQ(w.BodyText(), QString::fromUtf8("Grüße\nsecond line\n"));

  w.ShowFile(P("blob.bin").string());
  EXPECT_EQ(w.ShownKind(), ContentKind::Binary);
  EXPECT_TRUE(w.HeaderText().contains("data, 9 bytes")) << w.HeaderText().toStdString();
  EXPECT_TRUE(w.BodyText().startsWith("00000000  00 01 02 68 65 6c 6c 6f  ff"))
      << w.BodyText().toStdString();
  EXPECT_TRUE(w.BodyText().contains("|...hello.|"));

  w.ShowFile(P("doc.pdf").string());
  EXPECT_EQ(w.ShownKind(), ContentKind::Binary);
  EXPECT_TRUE(w.HeaderText().contains("PDF document"));

  w.ShowFile(P("broken.jpg").string());
  EXPECT_EQ(w.ShownKind(), ContentKind::Binary);
  EXPECT_TRUE(w.HeaderText().contains("JPEG image (damaged)"));

  fs::create_symlink(P("note.txt"), P("link.txt"));
  w.ShowFile(P("link.txt").string());  // never through a link
  EXPECT_EQ(w.ShownKind(), ContentKind::Missing);
  w.ShowFile(P("absent").string());
  EXPECT_EQ(w.ShownKind(), ContentKind::Missing);
  w.ShowFile(scratch.root.string());  // a folder
  EXPECT_EQ(w.ShownKind(), ContentKind::Missing);
}

TEST_F(Glimpsery, LargeFilesAreReadOnlyInPart) {
  std::string big(3u << 20, 'a');
  for (std::size_t i = 80; i < big.size(); i += 81) big[i] = '\n';
  WriteFile(P("big.txt"), big);
  const auto text = glimpsery::LoadPreview(P("big.txt").string());
  EXPECT_EQ(text.kind, ContentKind::Text);
  EXPECT_EQ(text.bytes.size(), glimpsery::kMaxTextBytes);
  EXPECT_TRUE(text.truncated);
  EXPECT_EQ(text.size, static_cast<std::int64_t>(big.size()));

  big[10] = '\0';
  WriteFile(P("big.bin"), big);
  const auto bin = glimpsery::LoadPreview(P("big.bin").string());
  EXPECT_EQ(bin.kind, ContentKind::Binary);
  EXPECT_EQ(bin.bytes.size(), glimpsery::kMaxHexBytes);
}

TEST_F(Glimpsery, HandOffFileMustBeOneAbsolutePathLine) {
  const std::string folder = scratch.folder;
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
  WriteFile(scratch.root / "elsewhere.txt", "/etc/hostname\n");
  fs::create_symlink(scratch.root / "elsewhere.txt", folder + "path.txt");
  EXPECT_EQ(helperapp::ReadHandOffPath(folder), std::nullopt);  // a link is not our file
}

}  // namespace
