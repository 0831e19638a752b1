/*
 * Checks the helper layer around the file items: byte strings, checksums, path and volume queries,
 * the default program for a file type, icons, and the handoff to a running helper. The MIME, icon
 * and launch tests build their own folders, so their results do not hang on the desktop of the
 * machine. Environment variables and the runtime folder are global and are put back afterwards.
 * The user name check expects root.
 */
#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>

#include "support/scoped_env.h"
#include "system/ElfData.h"
#include "system/appleevent.h"
#include "system/helper_listener.h"
#include "system/locations.h"
#include "system/mbs_kit.h"
#include "test_folder.h"

namespace sys {
namespace {

TEST(ElfDataTest, PositionsAreOneBased) {
  // Positions used below: the newline is 1, AUTHENTICATED covers 2 to 14 and the carriage return
  // is 15.
  ElfData line = ElfData("\nAUTHENTICATED") + ElfData("\r");
  EXPECT_EQ(line.Length(), 15u);
  // The argument is a byte value, not a position: 10 is the newline and 13 the carriage return.
  EXPECT_EQ(line.InByte(10), 1);
  EXPECT_EQ(line.InByte(13), 15);
  // The second argument is where the search starts: from 3 on, the A at 2 is passed over and the
  // next one is at 11.
  EXPECT_EQ(line.InByte('A', 3), 11);
  EXPECT_EQ(line.InByte('z'), 0);
  EXPECT_EQ(line.InStr("AUTH"), 2);
  EXPECT_EQ(line.InStr(ElfData("TED")), 12);
  EXPECT_EQ(line.InStr("AUTH", 3), 0);
  EXPECT_EQ(line.InStr(""), 0);
  EXPECT_EQ(line.Mid(2).String(), "AUTHENTICATED\r");
  // Starting past the end gives an empty string, while 0 is treated like the first position.
  EXPECT_EQ(line.Mid(16).String(), "");
  EXPECT_EQ(line.Mid(0).String(), line.String());
  // The last four bytes are "TED" and the carriage return on both sides; the fifth from the end is
  // C in the line and X in the argument.
  EXPECT_TRUE(line.RightEquals(ElfData("XTED\r"), 4));
  EXPECT_FALSE(line.RightEquals(ElfData("XTED\r"), 5));
  // The explicit length keeps the NUL byte in the string; zero is searched for like other values.
  EXPECT_EQ(ElfData(std::string("a\0b", 3)).InByte(0), 2);
  EXPECT_TRUE(ElfData("").Empty());
}

TEST(KitTest, Crc32) {
  // The standard check value of CRC-32, the result for the digits 1 to 9.
  EXPECT_EQ(CRC_32OfStrMBS("123456789"), 0xCBF43926u);
  EXPECT_EQ(CRC_32OfStrMBS(""), 0u);
}

TEST(KitTest, PathsPermissionsAndSizes) {
  EXPECT_EQ(UnixpathMBS(nullptr), "");
  EXPECT_EQ(ItemFromPosixPath(""), nullptr);
  EXPECT_EQ(UnixpathMBS(ItemFromPosixPath("/usr/a\\ b")), "/usr/a\\ b");
  auto perms = PermissionsMBS(ItemFromPosixPath("/"));
  ASSERT_TRUE(perms.has_value());
  EXPECT_EQ(perms->UserID, 0);
  EXPECT_FALSE(PermissionsMBS(ItemFromPosixPath("/nonexistent/x")).has_value());
  EXPECT_GT(VolumeSizeMBS(ItemFromPosixPath("/")), 0);
  EXPECT_EQ(VolumeFreeSizeMBS(nullptr), 0);
  EXPECT_EQ(UsernameMBS(), "root");
  EXPECT_EQ(ApplicationFileMBS()->Path(), ExecutablePath());
  EXPECT_EQ(DarwinVolumeNameMBS(nullptr), "");
}

// Points the XDG variables at folders of its own, so that the lookup order can be tested layer by
// layer without the user's own settings.
class MimeTest : public TempDirTest {
 protected:
  void SetUp() override {
    // The base class runs first, because Path() is used right after it to build folders in the
    // test folder.
    TempDirTest::SetUp();
    std::filesystem::create_directories(Path("config"));
    std::filesystem::create_directories(Path("data/applications"));
    std::filesystem::create_directories(Path("sys/applications"));
    std::filesystem::create_directories(Path("bin"));
    env_.Set("XDG_CONFIG_HOME", Path("config"));
    env_.Set("XDG_CONFIG_DIRS", Path("etc"));
    env_.Set("XDG_DATA_HOME", Path("data"));
    // The system MIME database stays visible after our folder.
    env_.Set("XDG_DATA_DIRS", Path("sys") + ":/usr/share");
    // A desktop name would bring in desktop-specific mimeapps lists, which rank above the plain
    // ones.
    env_.Unset("XDG_CURRENT_DESKTOP");
  }
  void TearDown() override {
    env_.Restore();
    TempDirTest::TearDown();
  }
  // Writes a desktop entry with a second group after the main one; its "Exec=wrong" must not be
  // taken for the command.
  void Entry(const std::string& dir, const std::string& id, const std::string& exec) {
    WriteFile(dir + "/" + id, "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + exec +
                                  "\n[Desktop Action x]\nExec=wrong\n");
  }
  testsupport::SavedEnvironment env_;
};

TEST_F(MimeTest, DefaultEntryByPrecedence) {
  Entry("sys/applications", "cache.desktop", "/bin/cat %f");
  Entry("sys/applications", "sysdefault.desktop", "/bin/ls %U");
  Entry("data/applications", "user.desktop", "env A=1 /bin/true --x %f");
  // The lists are added from the weakest to the strongest: the system cache, the system defaults,
  // then the user's configuration. Each new one has to win over those before it.
  WriteFile("sys/applications/mimeinfo.cache", "[MIME Cache]\nimage/png=cache.desktop;\n");
  EXPECT_EQ(DefaultDesktopEntry("image/png"), "cache.desktop");
  WriteFile("sys/applications/mimeapps.list",
            "[Default Applications]\nimage/png=missing.desktop;sysdefault.desktop;\n");
  EXPECT_EQ(DefaultDesktopEntry("image/png"), "sysdefault.desktop");
  WriteFile("config/mimeapps.list", "[Default Applications]\nimage/png=user.desktop\n");
  EXPECT_EQ(DefaultDesktopEntry("image/png"), "user.desktop");
  EXPECT_EQ(DefaultDesktopEntry("image/x-none"), "");

  WriteFile("sample.png", "\x89PNG\r\n\x1a\n");
  auto app = LaunchServicesApplicationForItemMBS(FolderItem::FromPath(Path("sample.png")), 0);
  ASSERT_NE(app, nullptr);
  // The command is "env A=1 /bin/true --x %f": env and its assignment are skipped and the program
  // is /bin/true.
  EXPECT_EQ(app->Name(), "true");
  auto by_ext =
      LaunchServicesApplicationForInfoMBS(std::string(4, '\0'), std::string(4, '\0'), "png", -1);
  ASSERT_NE(by_ext, nullptr);
  EXPECT_EQ(by_ext->Path(), app->Path());
  EXPECT_EQ(LaunchServicesApplicationForInfoMBS("", "", "", -1), nullptr);
  EXPECT_EQ(LaunchServicesApplicationForItemMBS(FolderItem::FromPath(Path("none.png")), 0),
            nullptr);
}

TEST(IconTest, MaskIsGreyFromAlpha) {
  QImage image(4, 1, QImage::Format_ARGB32);
  image.setPixel(0, 0, qRgba(255, 0, 0, 255));
  image.setPixel(1, 0, qRgba(0, 0, 0, 0));
  image.setPixel(2, 0, qRgba(0, 0, 255, 128));
  image.setPixel(3, 0, qRgba(255, 255, 255, 255));
  // The mask is 255 minus alpha: opaque gives 0, transparent 255 and alpha 128 gives 127. Colour
  // plays no part, so red and white both become 0.
  QImage mask = MaskFromAlpha(image);
  ASSERT_EQ(mask.format(), QImage::Format_Grayscale8);
  EXPECT_EQ(qGray(mask.pixel(0, 0)), 0);
  EXPECT_EQ(qGray(mask.pixel(1, 0)), 255);
  EXPECT_EQ(qGray(mask.pixel(2, 0)), 127);
  EXPECT_EQ(qGray(mask.pixel(3, 0)), 0);
}

using ItemIconTest = TempDirTest;

TEST_F(ItemIconTest, FromTheIconTheme) {
  // A minimal theme with a folder icon only.
  std::filesystem::create_directories(Path("icons/testtheme/48x48/places"));
  WriteFile("icons/testtheme/index.theme",
            "[Icon Theme]\nName=testtheme\nDirectories=48x48/places\n\n[48x48/places]\nSize=48\n"
            "Type=Fixed\n");
  QImage icon(48, 48, QImage::Format_ARGB32);
  icon.fill(qRgba(10, 20, 30, 255));
  ASSERT_TRUE(icon.save(QString::fromStdString(Path("icons/testtheme/48x48/places/folder.png"))));
  QIcon::setThemeSearchPaths({QString::fromStdString(Path("icons"))});
  QIcon::setThemeName("testtheme");
  std::filesystem::create_directories(Path("folder"));
  WriteFile("file.qqqunknown", "x");
  // The theme has the icon in 48 alone, so 128 and 32 show that the image is scaled to the size
  // asked for. The icon is a single colour, which lets one pixel stand for the picture.
  for (int size : {128, 48, 32}) {
    QImage image = ItemIconImage(FolderItem::FromPath(Path("folder")), size);
    ASSERT_FALSE(image.isNull()) << size;
    EXPECT_EQ(image.width(), size);
    EXPECT_EQ(image.pixel(size / 2, size / 2), qRgba(10, 20, 30, 255));
  }
  // The theme holds no icon for this file type, and the answer is a null image, not a substitute.
  EXPECT_TRUE(ItemIconImage(FolderItem::FromPath(Path("file.qqqunknown")), 48).isNull());
  EXPECT_TRUE(ItemIconImage(FolderItem::FromPath(Path("missing")), 48).isNull());
}

using LaunchTest = TempDirTest;

// Launching one of our helper folders hands off to the running copy.
TEST_F(LaunchTest, RunningHelperGetsTheRequestInsteadOfASecondCopy) {
  std::filesystem::create_directories(Path("run"));
  chmod(Path("run").c_str(), 0700);
  SetPrivateRuntimeFolder(Path("run"));
  std::filesystem::create_directories(Path("Helper.app/Contents/MacOS"));
  // The last four characters match the code given to HelperListener below, which ties this folder
  // to its running copy.
  WriteFile("Helper.app/Contents/PkgInfo", "APPLTsTx");
  WriteFile("Helper.app/Contents/MacOS/Helper", "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n");
  chmod(Path("Helper.app/Contents/MacOS/Helper").c_str(), 0755);
  const std::string marker = Path("Helper.app/Contents/MacOS/ran");
  auto app = FolderItem::FromPath(Path("Helper.app"));

  std::string received;
  {
    // The listener lives in this inner block, so it is gone before the second launch.
    HelperListener listener("TsTx");
    listener.Received = [&](const std::string& c, const std::string& id) {
      received = c + "/" + id;
    };
    ASSERT_TRUE(listener.Listen());
    ASSERT_TRUE(app->Launch(true));
    // The request arrives through the event loop of this same thread, so events have to be
    // processed while waiting, for at most 30 seconds.
    QElapsedTimer timer;
    timer.start();
    while (received.empty() && timer.elapsed() < 30000) QCoreApplication::processEvents();
    EXPECT_EQ(received, "aevt/rapp");
    // The running copy took the request, so the program must not have been started.
    EXPECT_FALSE(std::filesystem::exists(marker));
  }
  ASSERT_TRUE(app->Launch(true));  // nobody listens now: the program starts
  for (int i = 0; i < 3000 && !std::filesystem::exists(marker); ++i) usleep(10000);
  EXPECT_TRUE(std::filesystem::exists(marker));
  SetPrivateRuntimeFolder("");
}

}  // namespace
}  // namespace sys
