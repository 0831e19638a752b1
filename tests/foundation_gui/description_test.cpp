// File descriptions, the item panel with its usage bar, item icons and the
// reflected and masked pictures.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/AppResources.h"
#include "foundation/FileDescription.h"
#include "foundation/SharedGlobals.h"
#include "framework/graphics.h"
#include "framework/picture.h"
#include "framework/resources.h"
#include "framework/text.h"
#include "system/FolderItem.h"

namespace {

namespace fs = std::filesystem;
using namespace gBrambletideGlobals1;

const fs::path kArtwork = fs::path(GLM_RESOURCES_DIR) / AppResources::kArtworkFolder;

// Gives each test freshly registered artwork and an empty directory of its own. The process id in
// the directory name keeps test programs running at the same time apart.
class Drawing : public ::testing::Test {
 protected:
  void SetUp() override {
    Global_SetSeparators();
    fw::ResourceFile::Shared().Clear();
    // Releasing comes before registering, so that no artwork state from an earlier test is carried
    // over.
    AppResources::ReleaseAll();
    AppResources::RegisterArtwork(kArtwork);
    dir_ = fs::temp_directory_path() / ("glm_describe_" + std::to_string(getpid()));
    // Removes what an aborted run with the same process id may have left, since stray entries
    // would be mixed with the test's own files.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    AppResources::ReleaseAll();
  }
  fs::path Make(const std::string& name, const std::string& data, int mode = 0640) {
    const fs::path p = dir_ / name;
    // The temporary stream is closed at the end of this statement, so the data is in the file
    // before anything reads it.
    std::ofstream(p, std::ios::binary) << data;
    // The mode is set explicitly because the umask decides the permissions of a newly created
    // file.
    chmod(p.c_str(), mode);
    return p;
  }
  static sys::FolderItemPtr Item(const fs::path& p) { return sys::GetFolderItem(p.string()); }
  fs::path dir_;
};

// Description lines end in a carriage return, so splitting at newlines would give one single
// piece.
std::vector<std::string> Lines(const std::string& text) {
  return fw::Split(text, "\r");
}

// A user id without a passwd entry, as can happen in containers, is shown as its number.
std::string Me() {
  const passwd* pw = getpwuid(geteuid());
  return pw ? pw->pw_name : std::to_string(geteuid());
}

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(Drawing, DescribesAFileLineByLine) {
  // These nine digits are the customary check input for CRC-32, with CBF43926 as the known result.
  const fs::path p = Make("data.bin", "123456789");
  const auto lines = Lines(Str_NoteFile(Item(p)));
  // Entries are compared by position, so the order of the lines is tested too. The line labelled
  // GUID carries the group id.
  const std::vector<std::string> want = {
      "",
      "Name : data.bin",
      "",  // dates: checked below
      "",
      "Header : 123456789",
      "CRC : CBF43926",  // top bit set, still eight digits
      "Data Size : 9",
      "Resource Size : 0",
      "Owner : " + Me(),
      "Mac Creator : ",  // the item's code is NUL bytes: none is shown
      "Mac Type : ",
      "Absolute Path : " + p.string(),
      "UID : " + std::to_string(geteuid()),
      "GUID : " + std::to_string(getegid()),
      "Permissions : 640",
      "Finder Flags : 0",
      "",
      "",  // after the last line's cr
  };
  // The loop below indexes lines with want's positions, so a different count has to stop the test
  // here.
  ASSERT_EQ(lines.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    if (i == 2 || i == 3) continue;
    EXPECT_EQ(lines[i], want[i]) << "line " << i;
  }
  // The count is 2 because the colons inside a time have no blanks around them and do not match.
  for (size_t i : {2u, 3u}) {
    EXPECT_EQ(CountOf(lines[i], " : "), 2) << lines[i];  // label : date : time
  }
  EXPECT_EQ(lines[2].rfind("Creation Date : ", 0), 0u);
  EXPECT_EQ(lines[3].rfind("Modification Date : ", 0), 0u);
  // The modification date must have some text beyond its separators. The creation date gets no
  // such check, since a file system may not report one.
  EXPECT_GT(lines[3].size(), std::string("Modification Date :  : ").size());
}

// A creation date of 0 is what a file system without birth times reports
// for some items: it is not shown as the start of 1970.
TEST(DescriptionDates, TheEpochAndNoDateAreNotShown) {
  using namespace std::chrono;
  // Just the exact epoch and a missing date are refused: one second after it and a whole day
  // before it are both known dates.
  struct Case {
    std::optional<sys::Date> date;
    bool shown;
  } cases[] = {
      {std::nullopt, false},         {sys::Date{}, false},
      {sys::Date{seconds(1)}, true}, {sys::Date{seconds(-86400)}, true},
      {system_clock::now(), true},
  };
  for (const auto& c : cases) EXPECT_EQ(Local_KnownDate(c.date), c.shown);
}

// A real file whose file system reports a birth time of 0: an ext4 volume
// whose inode's creation time was cleared (root: a loop mount).
TEST_F(Drawing, AFileWithABirthTimeOfZeroHasAnEmptyCreationDate) {
  // Mounting needs root, and the test is skipped, not failed, wherever the loop mount cannot be
  // made.
  if (geteuid() != 0) GTEST_SKIP() << "needs root for the loop mount";
  const std::string img = (dir_ / "e.img").string(), mnt = (dir_ / "m").string();
  auto sh = [](const std::string& c) { return std::system((c + " >/dev/null 2>&1").c_str()) == 0; };
  fs::create_directories(mnt);
  if (!sh("truncate -s 8M " + img + " && mkfs.ext4 -q -F " + img) ||
      !sh("mount -o loop " + img + " " + mnt))
    GTEST_SKIP() << "no ext4 loop mount here";
  std::ofstream(mnt + "/f") << "data";
  // debugfs writes straight to the image, so the file system must be unmounted first; a mounted
  // one could keep or write back its own copy of the inode.
  ASSERT_TRUE(sh("umount " + mnt));
  // crtime_extra holds the fraction of a second and extra epoch bits, so both fields must be
  // cleared for a birth time of exactly 0.
  ASSERT_TRUE(sh("debugfs -w -R 'set_inode_field /f crtime 0' " + img +
                 " && debugfs -w -R "
                 "'set_inode_field /f crtime_extra 0' " +
                 img));
  ASSERT_TRUE(sh("mount -o loop,ro " + img + " " + mnt));
  const auto lines = Lines(Str_NoteFile(Item(mnt + "/f")));
  // Unmounts before the checks, because a failed ASSERT leaves the test at once and TearDown would
  // then meet a mounted directory.
  sh("umount " + mnt);
  ASSERT_GT(lines.size(), 4u);
  EXPECT_EQ(lines[2], "Creation Date :  : ");
  EXPECT_EQ(lines[3].find("1970"), std::string::npos) << lines[3];
  EXPECT_GT(lines[3].size(), std::string("Modification Date :  : ").size());
}

TEST_F(Drawing, DescriptionCases) {
  // The file is 40 + 4 = 44 bytes long, but the header shows just the first 32, so "tail" must not
  // appear.
  Make("long.bin", std::string(40, 'A') + "tail");
  Make(".hidden", "x", 0600);
  // The folder directly holds "sub" and "one", which makes its count 2.
  fs::create_directories(dir_ / "folder" / "sub");
  Make("folder/one", "1");
  chmod((dir_ / "folder").c_str(), 0750);
  struct Case {
    std::string name;
    std::vector<std::string> has, lacks;
  } cases[] = {
      {"long.bin", {"Header : " + std::string(32, 'A'), "Data Size : 44"}, {"tail"}},
      {".hidden", {"Finder Flags : 4000", "Permissions : 600"}, {}},
      {"folder",
       {"Header : ", "CRC : 00000000", "Count : 2", "Permissions : 750"},
       {"Data Size", "Resource Size"}},
  };
  // Wanted entries must equal a whole line, while unwanted ones must not occur even as part of a
  // line.
  for (const auto& c : cases) {
    const auto lines = Lines(Str_NoteFile(Item(dir_ / c.name)));
    for (const auto& h : c.has)
      EXPECT_NE(std::find(lines.begin(), lines.end(), h), lines.end()) << c.name << ": " << h;
    for (const auto& l : c.lacks)
      for (const auto& line : lines)
        EXPECT_EQ(line.find(l), std::string::npos) << c.name << ": " << line;
  }
  // A named pipe is described without waiting for a writer, as a file
  // that cannot be opened.
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  const auto pipe = Lines(Str_NoteFile(Item(dir_ / "pipe")));
  for (const char* want : {"Header : ", "CRC : 00000000", "Data Size : 0"})
    EXPECT_NE(std::find(pipe.begin(), pipe.end(), want), pipe.end()) << want;
  // No item and a path with nothing there both give an empty text, not a list of empty labels.
  EXPECT_EQ(Str_NoteFile(nullptr), "");
  EXPECT_EQ(Str_NoteFile(Item(dir_ / "missing")), "");
}

// ---- pictures ----

std::shared_ptr<fw::Picture> Solid(int w, int h, fw::Color c) {
  auto p = std::make_shared<fw::Picture>(w, h, 32);
  auto& g = p->GetGraphics();
  g.ForeColor(c);
  g.FillRect(0, 0, w, h);
  return p;
}

struct Rgb {
  int r, g, b;
};
Rgb At(const fw::Picture& p, int x, int y) {
  const QRgb v = p.Image().pixel(x, y);
  return {qRed(v), qGreen(v), qBlue(v)};
}
// A new canvas is white, so this also serves as the test for "nothing was drawn here". The margin
// allows for rounding when colours are blended.
bool White(Rgb c) {
  return c.r > 250 && c.g > 250 && c.b > 250;
}

TEST_F(Drawing, GetPictureCarriesImageAndMask) {
  auto red = Solid(10, 10, {255, 0, 0});
  // In a mask black is opaque and white is transparent, so it starts out fully transparent.
  auto mask = Solid(10, 10, {255, 255, 255});
  mask->GetGraphics().ForeColor({0, 0, 0});
  mask->GetGraphics().FillRect(0, 0, 5, 10);  // left half opaque
  auto p = Graphics_GetPicture(red, mask);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Width(), 10);
  // The mask's effect is judged by drawing onto a blank canvas, where transparent pixels leave the
  // white visible.
  fw::Picture canvas(10, 10);
  canvas.GetGraphics().DrawPicture(*p, 0, 0);
  const Rgb left = At(canvas, 2, 5), right = At(canvas, 8, 5);
  EXPECT_TRUE(left.r > 250 && left.g < 5) << left.r << "," << left.g;
  EXPECT_TRUE(White(right));
  // Both parts are needed: either one missing gives no picture.
  EXPECT_EQ(Graphics_GetPicture(nullptr, mask), nullptr);
  EXPECT_EQ(Graphics_GetPicture(red, nullptr), nullptr);
}

TEST_F(Drawing, ReflectedIconHasAFadingFlippedCopyBelow) {
  // Icon: red top half, blue bottom half; fully opaque.
  auto icon = Solid(64, 64, {255, 0, 0});
  icon->GetGraphics().ForeColor({0, 0, 255});
  icon->GetGraphics().FillRect(0, 32, 64, 32);
  auto mask = Solid(64, 64, {0, 0, 0});
  fw::Picture canvas(200, 200);
  // The 128 x 128 box gives an icon of half that size, with a reflection half as high as the icon
  // below it.
  Graphics_DrawReflectedIcon(canvas.GetGraphics(), icon, mask, 5, 5, 128, 128);
  // Top picture: 64 x 64 at (5, 5).
  const Rgb top = At(canvas, 20, 10), bottom = At(canvas, 20, 60);
  // The icon covers y 5 to 68 and changes colour at 37, so y 10 is in the red half and y 60 in the
  // blue one.
  EXPECT_TRUE(top.r > 240 && top.b < 20);
  EXPECT_TRUE(bottom.b > 240 && bottom.r < 20);
  // Reflection: 64 x 32 at (5, 69), flipped (blue first), fading to white.
  const Rgb near = At(canvas, 20, 71), far = At(canvas, 20, 99);
  // Pure blue has no red, so red in this pixel comes from the white canvas showing through and
  // measures how transparent the reflection is.
  EXPECT_GT(near.b, near.r + 60);
  EXPECT_LT(near.r, 200);  // partly transparent
  EXPECT_GT(far.r, near.r);
  // Nothing outside 64 x 96 from (5, 5).
  for (auto [x, y] : {std::pair{70, 20}, {20, 102}, {3, 3}, {69, 100}})
    EXPECT_TRUE(White(At(canvas, x, y))) << x << "," << y;

  // A missing mask or icon must leave the canvas blank; the call with null graphics merely has to
  // return.
  fw::Picture untouched(200, 200);
  Graphics_DrawReflectedIcon(untouched.GetGraphics(), icon, nullptr, 5, 5, 128, 128);
  Graphics_DrawReflectedIcon(untouched.GetGraphics(), nullptr, mask, 5, 5, 128, 128);
  Graphics_DrawReflectedIcon(nullptr, icon, mask, 5, 5, 128, 128);
  EXPECT_TRUE(White(At(untouched, 20, 10)));
}

TEST_F(Drawing, ReflectedIconFollowsItsMask) {
  auto icon = Solid(32, 32, {0, 128, 0});
  auto mask = Solid(32, 32, {255, 255, 255});  // transparent
  mask->GetGraphics().ForeColor({0, 0, 0});
  mask->GetGraphics().FillRect(0, 0, 16, 32);
  fw::Picture canvas(100, 100);
  // A 64 x 64 box draws the icon at 32 x 32, so the mask's edge falls at x 16, between the samples
  // at 8 and 24.
  Graphics_DrawReflectedIcon(canvas.GetGraphics(), icon, mask, 0, 0, 64, 64);
  const Rgb in = At(canvas, 8, 16), out = At(canvas, 24, 16);
  EXPECT_TRUE(in.g > 100 && in.r < 20);
  EXPECT_TRUE(White(out));
}

// ---- the usage bar ----

bool Green(Rgb c) {
  // Asks for a clear lead of green over the other channels, not one exact colour, so shading in
  // the bar is accepted.
  return c.g > c.r + 40 && c.g > c.b + 40;
}
bool Grey(Rgb c) {
  // Nearly equal channels would also describe the white background, so the limit of 240 keeps
  // blank pixels from passing as an empty bar.
  return std::abs(c.r - c.g) < 16 && std::abs(c.g - c.b) < 16 && c.r < 240;
}

TEST_F(Drawing, UsageBarShowsTheUsedShare) {
  // The middle is 375 - 104 = 271 wide. Half used fills 135 of it, up to 239, so the samples at
  // 234 and 244 lie 5 pixels to either side. With 4 free of 1000 the share is cut to 99 percent,
  // which fills 268 pixels and leaves the right cap grey: that cap turns green just at a full 100.
  // A total of 0, or more free than total, counts as nothing used.
  struct Case {
    const char* what;
    double total, free;
    int x;  // a pixel on the bar's centre line
    bool green;
  } cases[] = {
      // W = 400: the middle runs from 104 to 375, the right cap from 375.
      {"empty: left cap grey", 1000, 1000, 80, false},
      {"empty: middle grey", 1000, 1000, 110, false},
      {"empty: right cap grey", 1000, 1000, 385, false},
      {"full: left cap green", 1000, 0, 80, true},
      {"full: middle green", 1000, 0, 370, true},
      {"full: right cap green", 1000, 0, 385, true},
      {"half: green up to 104 + 135", 1000, 500, 234, true},
      {"half: grey after it", 1000, 500, 244, false},
      {"half: left cap green", 1000, 500, 80, true},
      {"99.6% counts as 99: right cap grey", 1000, 4, 385, false},
      {"99.6%: middle green", 1000, 4, 360, true},
      {"total 0: empty bar", 0, 0, 80, false},
      {"total 0: grey middle", 0, 0, 200, false},
      {"total 0: grey right cap", 0, 0, 385, false},
      {"free above total: empty bar", 100, 200, 200, false},
  };
  for (const auto& c : cases) {
    fw::Picture canvas(400, 120);
    FS_DrawUsageBar(canvas.GetGraphics(), c.total, c.free);
    const Rgb px = At(canvas, c.x, 90);
    if (c.green)
      EXPECT_TRUE(Green(px)) << c.what << ": " << px.r << "," << px.g << "," << px.b;
    else
      EXPECT_TRUE(Grey(px)) << c.what << ": " << px.r << "," << px.g << "," << px.b;
  }
  // Outside the bar nothing is drawn: it starts at 74 (the right cap runs
  // from 375 to 405, past the panel's edge).
  fw::Picture canvas(400, 120);
  FS_DrawUsageBar(canvas.GetGraphics(), 1000, 500);
  for (int x : {70, 72}) EXPECT_TRUE(White(At(canvas, x, 90))) << x;
  EXPECT_TRUE(White(At(canvas, 200, 78)));
  EXPECT_TRUE(White(At(canvas, 200, 101)));
}

// The left cap ends at 104 and the right cap starts 25 pixels before the panel's edge (375 of
// 400). At 128 that start would be 103, inside the left cap, so no bar is drawn below 129.
TEST_F(Drawing, NarrowPanelsDrawNoBar) {
  for (int w : {60, 100, 128}) {
    fw::Picture canvas(w, 120);
    FS_DrawUsageBar(canvas.GetGraphics(), 1000, 500);
    bool any = false;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < w; ++x) any |= !White(At(canvas, x, y));
    EXPECT_FALSE(any) << w;
  }
  // At 129 only the two caps remain, meeting at 104.
  fw::Picture canvas(129, 120);
  FS_DrawUsageBar(canvas.GetGraphics(), 1000, 500);
  // Half used makes the left cap green and the right cap grey even when there is no middle between
  // them.
  EXPECT_TRUE(Green(At(canvas, 90, 90)));
  EXPECT_TRUE(Grey(At(canvas, 115, 90)));
}

// ---- the item panel ----

int DarkestIn(const fw::Picture& p, int x0, int y0, int x1, int y1) {
  // Starts from white, so an empty area counts as blank. The far edges x1 and y1 are excluded. The
  // lowest channel counts, so a strong colour is dark too: pure red gives 0.
  int darkest = 255;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const Rgb c = At(p, x, y);
      darkest = std::min({darkest, c.r, c.g, c.b});
    }
  return darkest;
}

// Smoothed letters have pale edges in either colour, so the darkest pixel tells grey text from
// black. The area starts at x 86 to keep the icon out of the measurement.
TEST_F(Drawing, PanelTextIsGreyForHiddenItems) {
  struct Case {
    std::string name;
    bool grey;
  } cases[] = {{"visible.txt", false}, {".dotted", true}};
  for (const auto& c : cases) {
    Make(c.name, "some data");
    fw::Picture canvas(500, 140);
    FS_DrawData(Item(dir_ / c.name), canvas.GetGraphics(), 0);
    const int darkest = DarkestIn(canvas, 86, 0, 500, 60);
    if (c.grey)
      EXPECT_GE(darkest, 110) << c.name;
    else
      EXPECT_LT(darkest, 60) << c.name;
    // The icon: the document picture at 64 x 64 from (5, 5).
    EXPECT_LT(DarkestIn(canvas, 5, 5, 69, 69), 200) << c.name;
  }
}

TEST_F(Drawing, PanelDrawsNothingForMissingItems) {
  fw::Picture canvas(400, 140);
  FS_DrawData(nullptr, canvas.GetGraphics(), 0);
  FS_DrawData(Item(dir_ / "gone"), canvas.GetGraphics(), 3);
  FS_DrawData(Item(dir_), nullptr, 0);
  // Exactly 255 means that not one channel of one pixel was touched.
  EXPECT_EQ(DarkestIn(canvas, 0, 0, 400, 140), 255);
}

TEST_F(Drawing, PanelOfAVolumeRootHasItsUsageBar) {
  auto root = Item("/");
  ASSERT_TRUE(root);
  // Having no parent is what sets this item apart as a volume root; otherwise the bar checks below
  // would test the wrong case.
  ASSERT_FALSE(root->Parent());
  fw::Picture canvas(400, 140);
  FS_DrawData(root, canvas.GetGraphics(), 0);
  EXPECT_LT(DarkestIn(canvas, 74, 80, 400, 100), 200);  // the bar
  EXPECT_LT(DarkestIn(canvas, 86, 58, 400, 74), 100);   // its sizes line
}

TEST_F(Drawing, PanelOfAnApplicationShowsItsVersion) {
  // All three folders get the same Info.plist, so the name alone decides: ".app" counts in either
  // case, and a plain "Tool" shows no version.
  for (const char* name : {"Tool.app", "Tool.APP", "Tool"}) {
    fs::create_directories(dir_ / name / "Contents");
    std::ofstream(dir_ / name / "Contents" / "Info.plist")
        << "<dict>\n<key>CFBundleGetInfoString</key>\n<string>Tool 1.2.3</string>\n</dict>\n";
    fw::Picture canvas(400, 140);
    FS_DrawData(Item(dir_ / name), canvas.GetGraphics(), 0);
    const bool app = std::string(name) != "Tool";
    // The version line sits at y 70 (baseline), under the three text lines.
    EXPECT_EQ(DarkestIn(canvas, 86, 60, 400, 74) < 100, app) << name;
  }
}

TEST_F(Drawing, PanelNamesTheOthers) {
  // The same panel with and without "- And 3 Others": the first line grows.
  Make("a.txt", "x");
  // 900 pixels leave room for the longer line; if it were clipped at the edge, the measured growth
  // would be too small.
  fw::Picture plain(900, 140), others(900, 140);
  FS_DrawData(Item(dir_ / "a.txt"), plain.GetGraphics(), 0);
  FS_DrawData(Item(dir_ / "a.txt"), others.GetGraphics(), 3);
  // Finds the last column with ink in rows 5 to 23, the band of the first text line; 0 means that
  // the band is blank.
  auto rightmost = [](const fw::Picture& p) {
    int last = 0;
    for (int x = 86; x < p.Width(); ++x)
      for (int y = 5; y < 24; ++y)
        if (!White(At(p, x, y))) last = x;
    return last;
  };
  // This picture is never drawn on: it just measures the added words, and its font and size must
  // match the panel's for the widths to agree. The tolerance of 3 covers the gap between a
  // letter's ink and its full width.
  fw::Picture probe(10, 10);
  auto& g = probe.GetGraphics();
  g.TextFont("SmallSystem");
  g.TextSize(0);
  const int extra = g.StringWidth("- And 3 Others");
  EXPECT_NEAR(rightmost(others) - rightmost(plain), extra, 3);
}

TEST_F(Drawing, IconsFallBackToTheApplicationsOwn) {
  EXPECT_EQ(FS_GetIconImage(nullptr), nullptr);
  EXPECT_EQ(FS_GetIconMask(nullptr), nullptr);
  auto missing = Item(dir_ / "nothing.here");
  // Pointers are compared, so the fallback must be the application's shared picture itself and not
  // an equal copy.
  EXPECT_EQ(FS_GetIconImage(missing).get(), AppResources::icondocument().get());
  EXPECT_EQ(FS_GetIconMask(missing).get(), AppResources::icondocumentmask().get());
  for (const auto& item : {Item(dir_), Item(Make("f.txt", "x"))}) {
    auto image = FS_GetIconImage(item);
    auto mask = FS_GetIconMask(item);
    ASSERT_TRUE(image && mask);
    // Image and mask are combined pixel by pixel, so their widths must agree.
    EXPECT_EQ(image->Width(), mask->Width());
    EXPECT_GE(image->Width(), 32);
  }
}

}  // namespace
