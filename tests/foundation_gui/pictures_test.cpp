// The artwork accessors: every number loads at its size with its mask,
// loading happens once, missing resources are asked for again.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "foundation/AppResources.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/errors.h"
#include "framework/mousecursor.h"
#include "framework/picture.h"
#include "framework/resources.h"
#include "framework/sound.h"
#include "system/locations.h"

namespace {

namespace fs = std::filesystem;
using fw::ResourceFile;

const fs::path kArtwork = fs::path(GLM_RESOURCES_DIR) / AppResources::kArtworkFolder;

class Artwork : public ::testing::Test {
 protected:
  // The loaded pictures sit in AppResources and the read counts in the shared ResourceFile, and
  // both outlive a single test. Both are emptied, since a slot still filled would give a count of
  // 0 where the tests expect 1.
  void SetUp() override {
    ResourceFile::Shared().Clear();
    AppResources::ReleaseAll();
    AppResources::RegisterArtwork(kArtwork);
  }
  void TearDown() override { AppResources::ReleaseAll(); }
};

struct Size {
  int w, h;
};

// Sizes as the users draw them; masks have their image's size.
const std::map<std::string, Size>& ExpectedSizes() {
  // Built once, on the first call. Every picture starts at 128 by 128 and the lines after that
  // overwrite the exceptions, so a new picture of another size needs an entry here.
  static const std::map<std::string, Size> sizes = [] {
    std::map<std::string, Size> m;
    for (const auto& e : AppResources::AllPictures()) m[e.name] = {128, 128};
    for (const char* n : {"iconmac", "iconuniversal"}) m[n] = {95, 128};
    for (const char* n : {"graphgreenleft", "graphgreyleft", "graphmaskleft", "graphgreenright",
                          "graphgreyright", "graphmaskright"})
      m[n] = {30, 20};
    for (const char* n : {"graphgreencenter", "graphgreycenter", "graphmaskcenter"})
      m[n] = {10, 20};
    m["bottomedge"] = {32, 28};
    m["tile"] = m["tiledown"] = {100, 100};
    m["shadedmask"] = {64, 32};
    for (const char* n :
         {"treetop", "treetopmask", "treemid", "treemidmask", "treebottom", "treebottommask"})
      m[n] = {16, 48};
    for (const char* n : {"buttontick", "buttontickmask", "buttoncross", "buttoncrossmask"})
      m[n] = {48, 48};
    return m;
  }();
  return sizes;
}

// Image and mask pairs (the usage bar's images share their piece's mask).
const std::map<std::string, std::string> kMaskOf = {
    {"iconaction", "iconactionmask"},
    {"buttonicon", "buttoniconmask"},
    {"cdimage", "cdmask"},
    {"iconundelete", "iconundeletemask"},
    {"iconbmt", "iconbmtmask"},
    {"iconbase_find", "iconbase_find_mask"},
    {"iconretrovefile", "iconretrovefilemask"},
    {"iconretrovepod", "iconretrovepodmask"},
    {"iconretrovecamera", "iconretrovecameramask"},
    {"iconretroveoffice", "iconretroveofficemask"},
    {"iconretrovemovie", "iconretrovemoviemask"},
    {"graphgreenleft", "graphmaskleft"},
    {"graphgreyleft", "graphmaskleft"},
    {"graphgreencenter", "graphmaskcenter"},
    {"graphgreycenter", "graphmaskcenter"},
    {"graphgreenright", "graphmaskright"},
    {"graphgreyright", "graphmaskright"},
    {"treetop", "treetopmask"},
    {"treemid", "treemidmask"},
    {"treebottom", "treebottommask"},
    {"UnMountedImage", "ExternalMask"},
    {"RemovableImage", "RemovableMask"},
    {"buttontick", "buttontickmask"},
    {"buttoncross", "buttoncrossmask"},
    {"icondocument", "icondocumentmask"},
    {"InternalImage", "InternalMask"},
    {"iconmountedimage", "iconmountedimagemask"},
    {"iconfolder", "iconfoldermask"},
    {"ExternalImage", "ExternalMask"},
};

std::map<std::string, std::shared_ptr<fw::Picture>> LoadAll() {
  std::map<std::string, std::shared_ptr<fw::Picture>> all;
// The included list holds one macro call per resource, and this definition turns each picture into
// an assignment: the entry for tile becomes all["tile"] = AppResources::tile(). Sounds are in the
// same list, so their macro must exist too and expands to nothing.
#define GLM_PICTURE(name, number) all[#name] = AppResources::name();
#define GLM_SOUND(name, number)
#include "foundation/AppResources.inc"
#undef GLM_PICTURE
#undef GLM_SOUND
  return all;
}

// True when red, green and blue are equal in every pixel. Alpha is not looked at, and an image
// without pixels counts as grey.
bool IsGrey(const QImage& img) {
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = img.pixel(x, y);
      if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)) return false;
    }
  return true;
}

TEST_F(Artwork, EveryPictureLoadsAtItsSizeWithItsMask) {
  const auto all = LoadAll();
  // Counts distinct names, as the map folds duplicates into one. Adding a picture to the list
  // means raising this number.
  ASSERT_EQ(all.size(), 60u);
  for (const auto& [name, pic] : all) {
    // Stops the test on a null picture, which the lines below would dereference.
    ASSERT_TRUE(pic) << name;
    const Size want = ExpectedSizes().at(name);
    EXPECT_EQ(pic->Width(), want.w) << name;
    EXPECT_EQ(pic->Height(), want.h) << name;
  }
  // Several images may point to one mask, as the green and grey bar pieces do, so a mask has to
  // match the size of each image that uses it.
  for (const auto& [image, mask] : kMaskOf) {
    const auto& m = all.at(mask);
    EXPECT_EQ(m->Width(), all.at(image)->Width()) << mask;
    EXPECT_EQ(m->Height(), all.at(image)->Height()) << mask;
    EXPECT_TRUE(IsGrey(m->Image())) << mask;
    // A mask shapes its image: somewhere opaque, somewhere transparent.
    int opaque = 0, clear = 0;
    for (int y = 0; y < m->Height(); ++y)
      for (int x = 0; x < m->Width(); ++x) {
        // In a mask dark means opaque and light means transparent. Values from 20 to 235 are soft
        // edges and count for neither side. Red alone is enough, because the mask was just checked
        // to be grey.
        const int v = qRed(m->Image().pixel(x, y));
        opaque += v < 20;
        clear += v > 235;
      }
    EXPECT_GT(opaque, 0) << mask;
    // The bar's middle piece is let off, since it may fill its whole rectangle and have no
    // transparent part.
    if (mask != "graphmaskcenter") EXPECT_GT(clear, 0) << mask;
  }
  // The fade goes from partly opaque at the top to transparent at the bottom.
  const auto& fade = all.at("shadedmask")->Image();
  EXPECT_TRUE(IsGrey(fade));
  // The mask is 64 by 32, so x = 32 lies in the middle, away from the sides, and rows 0 and 31 are
  // the first and the last.
  EXPECT_LT(qRed(fade.pixel(32, 0)), 200);
  EXPECT_GT(qRed(fade.pixel(32, 31)), 240);
  // The optical disc's hole is transparent.
  EXPECT_GT(qRed(all.at("cdmask")->Image().pixel(64, 64)), 235);
}

TEST_F(Artwork, NumbersPerTypeAreDistinctResources) {
  // A picture, a sound and a cursor all carry the number 168. They must stay apart, so the type
  // belongs to the key together with the number.
  auto mask = AppResources::iconactionmask();
  auto sound = AppResources::click();
  auto hand = AppResources::Hand();
  ASSERT_TRUE(mask && sound && hand);
  EXPECT_EQ(sound->File().filename(), "sound_168.wav");
  EXPECT_EQ(AppResources::EndGong()->File().filename(), "sound_169.wav");
  // One read for each type. If the number alone were the key, the three loads would run into each
  // other.
  EXPECT_EQ(ResourceFile::Shared().ReadCount(ResourceFile::Type::Picture, 168), 1);
  EXPECT_EQ(ResourceFile::Shared().ReadCount(ResourceFile::Type::Sound, 168), 1);
  EXPECT_EQ(ResourceFile::Shared().ReadCount(ResourceFile::Type::Cursor, 168), 1);
}

TEST_F(Artwork, PicturesAndSoundsLoadOnceTheCursorEveryTime) {
  auto a = AppResources::iconfolder();
  auto b = AppResources::iconfolder();
  // The same object comes back, not just an equal picture: the second call is served from the slot
  // that the first one filled.
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(AppResources::EndGong().get(), AppResources::EndGong().get());
  EXPECT_EQ(ResourceFile::Shared().ReadCount(ResourceFile::Type::Picture, 231), 1);
  EXPECT_EQ(ResourceFile::Shared().ReadCount(ResourceFile::Type::Sound, 169), 1);
  auto h1 = AppResources::Hand();
  auto h2 = AppResources::Hand();
  // Both cursors are still held here, so different addresses really mean two objects and not one
  // address used again.
  EXPECT_NE(h1.get(), h2.get());
  EXPECT_EQ(ResourceFile::Shared().ReadCount(ResourceFile::Type::Cursor, 168), 2);
  // Process end empties every slot: the next call reads the file again.
  AppResources::ReleaseAll();
  auto c = AppResources::iconfolder();
  ASSERT_TRUE(c);
  // ReleaseAll empties the slots but leaves the read counts alone, so the second load brings the
  // count to 2 and not back to 1.
  EXPECT_EQ(ResourceFile::Shared().ReadCount(ResourceFile::Type::Picture, 231), 2);
}

TEST_F(Artwork, MissingPictureIsAskedForOnEveryCall) {
  // Drops what SetUp registered, so that the empty folder is the only place to look.
  ResourceFile::Shared().Clear();
  const fs::path empty = fs::temp_directory_path() / "glm_empty_artwork";
  fs::create_directories(empty);
  AppResources::RegisterArtwork(empty);
  // A file missing from a registered folder gives null and no exception, for pictures, sounds and
  // cursors alike.
  EXPECT_EQ(AppResources::tile(), nullptr);
  EXPECT_EQ(AppResources::tile(), nullptr);
  EXPECT_EQ(AppResources::click(), nullptr);
  EXPECT_EQ(AppResources::Hand(), nullptr);
  // Two calls, two reads: a failed load is not remembered. This is what lets the call further down
  // succeed once the files can be found.
  EXPECT_EQ(ResourceFile::Shared().ReadCount(ResourceFile::Type::Picture, 207), 2);
  // Once the file is there, the next call finds it.
  AppResources::RegisterArtwork(kArtwork);
  EXPECT_NE(AppResources::tile(), nullptr);
  fs::remove_all(empty);
}

TEST_F(Artwork, FoundInTheResourcesFolderOrRaisesWhenItIsNotThere) {
  ResourceFile::Shared().Clear();
  // Takes back the registration made in SetUp, so the accessor has to find the artwork by itself
  // through the resources folder set on the next line.
  AppResources::ForgetArtwork();
  sys::SetResourcesFolder(GLM_RESOURCES_DIR);
  EXPECT_TRUE(AppResources::buttonicon());

  // The picture loaded above has to go too. With its slot still filled, the accessor could return
  // it without looking for the folder, and nothing would be thrown.
  AppResources::ReleaseAll();
  ResourceFile::Shared().Clear();
  AppResources::ForgetArtwork();
  sys::SetResourcesFolder("/nonexistent/Resources");
  // Unlike a single missing file, which gives null, artwork that cannot be found at all raises an
  // exception.
  EXPECT_THROW(AppResources::buttonicon(), fw::NilObjectException);
  EXPECT_THROW(AppResources::Hand(), fw::NilObjectException);
  sys::SetResourcesFolder("");
  AppResources::RegisterArtwork(kArtwork);
}

TEST(ArtworkFiles, SoundsAreShortPcmWaves) {
  struct Case {
    const char* file;
    double minSeconds, maxSeconds;
  } cases[] = {{"sound_168.wav", 0.005, 0.2}, {"sound_169.wav", 0.5, 3.0}};
  for (const auto& c : cases) {
    std::ifstream in(kArtwork / c.file, std::ios::binary);
    ASSERT_TRUE(in) << c.file;
    // 44 bytes is the plain PCM header with nothing between the format and the data. The fixed
    // offsets below hold only for files written that way.
    std::string head(44, '\0');
    in.read(head.data(), 44);
    EXPECT_EQ(head.substr(0, 4), "RIFF");
    EXPECT_EQ(head.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(head.substr(36, 4), "data");
    // WAVE numbers are little-endian. Going through unsigned char keeps bytes of 128 and more from
    // turning negative and setting the upper bits.
    auto u32 = [&](int at) {
      return static_cast<unsigned>(static_cast<unsigned char>(head[at])) |
             static_cast<unsigned>(static_cast<unsigned char>(head[at + 1])) << 8 |
             static_cast<unsigned>(static_cast<unsigned char>(head[at + 2])) << 16 |
             static_cast<unsigned>(static_cast<unsigned char>(head[at + 3])) << 24;
    };
    // Offset 40 holds the number of data bytes and offset 28 the bytes per second: 8820 bytes at
    // 88200 per second would be 0.1 seconds.
    const double seconds = static_cast<double>(u32(40)) / u32(28);
    EXPECT_GT(seconds, c.minSeconds) << c.file;
    EXPECT_LT(seconds, c.maxSeconds) << c.file;
    // The file must end with its samples, so an extra chunk after them or a cut-off end fails
    // here.
    EXPECT_EQ(fs::file_size(kArtwork / c.file), 44 + u32(40)) << c.file;
  }
}

TEST(ArtworkFiles, HelpIsAPdfInHelpFiles) {
  const fs::path pdf = fs::path(GLM_RESOURCES_DIR) / "HelpFiles" / "Help.pdf";
  std::ifstream in(pdf, std::ios::binary);
  ASSERT_TRUE(in) << pdf;
  // The extra brackets around the first argument are needed; without them the line would declare a
  // function instead of reading the file.
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all.substr(0, 5), "%PDF-");
  EXPECT_NE(all.find("%%EOF"), std::string::npos);
  EXPECT_NE(all.find("/Type /Page"), std::string::npos);
  EXPECT_GT(all.size(), 5000u);
}

// The guide speaks of the windows as they are: their real captions, the
// samples the format learner takes, what Undelete needs; and it carries a
// picture of each window it shows.
TEST(ArtworkFiles, TheGuideNamesTheRealWindowsAndShowsThem) {
  namespace L = gBrambletideLanguageStrings;
  std::ifstream in(fs::path(GLM_SOURCE_DIR) / "resources/help/Help.html");
  ASSERT_TRUE(in);
  const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The captions come from the program's own strings, so renaming a button without changing the
  // guide fails here. They are searched for as they stand, letter for letter.
  for (const std::string& caption :
       {L::kCaption_StartNewScan(), L::kCaption_RetroveSelectedFiles(), L::kCaption_Undelete(),
        L::kCaption_Retrove(), L::kCaption_Expert(), L::kCaption_RecoverDeletedFiles(),
        L::kCaption_RetroveAllFiles(), L::kCaption_ImportPriorScan(), L::kCaption_FreeSpaceOnly(),
        L::kCaption_SearchForEmbedded(), L::kCaption_SupportFileFormats(), L::kCaption_Stop(),
        L::kCaption_Authenticate(), L::kCaption_Rescan(), L::kCaption_AttachDiskImage()})
    EXPECT_NE(html.find(caption), std::string::npos) << caption;
  // The number is checked in the window's text and in the guide, so neither can be changed alone.
  EXPECT_NE(L::kText_AddFilesToCreateTypeEntry().find("10 or more"), std::string::npos);
  EXPECT_NE(html.find("10 or more"), std::string::npos);
  EXPECT_NE(html.find("mounted FAT or HFS volume"), std::string::npos);
  // Buttons and promises the windows do not have.
  for (const char* wrong :
       {"<b>Start</b>", "<b>Recover</b>", "how long", "elapsed", "application your desktop",
        "a few sample", "named by their type and their place"})
    EXPECT_EQ(html.find(wrong), std::string::npos) << wrong;

  int pictures = 0;
  // Counts the occurrences by searching again from one character after the last hit; the same is
  // done for the PDF below.
  for (std::size_t at = html.find("<img src="); at != std::string::npos;
       at = html.find("<img src=", at + 1))
    ++pictures;
  EXPECT_GE(pictures, 5);
  std::ifstream pdfIn(fs::path(GLM_RESOURCES_DIR) / "HelpFiles" / "Help.pdf", std::ios::binary);
  const std::string pdf((std::istreambuf_iterator<char>(pdfIn)), std::istreambuf_iterator<char>());
  int images = 0;
  for (std::size_t at = pdf.find("/Subtype /Image"); at != std::string::npos;
       at = pdf.find("/Subtype /Image", at + 1))
    ++images;
  // Not an equality, because a PDF can hold more image objects than the page shows, for instance a
  // separate one for a picture's transparency.
  EXPECT_GE(images, pictures);  // every picture was drawn and set in
}

TEST(ArtworkFiles, HandCursorTipIsAtTheCentre) {
  QImage cursor((kArtwork / "cursor_168.png").string().c_str());
  ASSERT_FALSE(cursor.isNull());
  // The hot spot is the centre: the finger's outline reaches it, the
  // corner above it is clear.
  bool tip = false;
  // Looks at five columns and three rows from the centre downwards, and one mostly opaque pixel is
  // enough. In a 32 by 32 image that would be columns 14 to 18 and rows 16 to 18, so the tip may
  // be off by a pixel or two.
  for (int dy = 0; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx)
      tip |= qAlpha(cursor.pixel(cursor.width() / 2 + dx, cursor.height() / 2 + dy)) > 128;
  EXPECT_TRUE(tip);
  EXPECT_EQ(qAlpha(cursor.pixel(2, 2)), 0);
}

}  // namespace
