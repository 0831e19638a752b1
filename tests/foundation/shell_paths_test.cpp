/*
 * Checks the helpers that turn files into shell text and back, read mount listings, pick unused
 * file names, copy folders and read an app's version. Text helpers are tested on literal input.
 * Helpers that work on files use the ShellPaths fixture, whose Write and Item create files under a
 * temporary folder and give FolderItems for paths in it. Null and missing items are tried as well,
 * and the queries answer those with a neutral value such as empty text, 0 or null.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../system_files/test_folder.h"
#include "foundation/SharedGlobals.h"
#include "foundation/ShellPaths.h"
#include "system/locations.h"

namespace {

namespace g = gBrambletideGlobals1;
namespace fs = std::filesystem;

class ShellPaths : public TempDirTest {
 protected:
  void TearDown() override {
    sys::SetResourcesFolder("");
    TempDirTest::TearDown();
  }
  void Write(const std::string& rel, const std::string& content = "x") const {
    // Makes the parent folders first, so a test can write src/sub/b.txt in one call.
    fs::create_directories(fs::path(Path(rel)).parent_path());
    std::ofstream(Path(rel), std::ios::binary) << content;
  }
  // Nothing has to exist at the path: NamesAndFlags reads extensions from items whose files were
  // not written.
  sys::FolderItemPtr Item(const std::string& rel) const {
    return sys::FolderItem::FromPath(Path(rel));
  }
};

// Bytes are written as a backslash and their octal value without leading zeros, inside $'...': a
// space is 32, octal 40, and the digit 0 is 48, octal 60. The short form stays unambiguous only
// because digits in the input are escaped too, so an octal number is followed by a backslash, a
// slash or the closing quote.
TEST(EscapeChars, EveryByteButSlashIsOctal) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"/tmp/a b", "$'/\\164\\155\\160/\\141\\40\\142'"},
      {"it's", "$'\\151\\164\\47\\163'"},
      {"\xC3\xA9", "$'\\303\\251'"},
      {"", "$''"},
      {"/", "$'/'"},
      {"0", "$'\\60'"},
      {"\x07\xFF", "$'\\7\\377'"},
      {std::string("\0", 1), "$'\\0'"},
  };
  for (const auto& c : cases) EXPECT_EQ(g::Str_EscapeChars(c.in), c.out) << c.in;

  // Shell syntax never survives: only the opening and closing quotes remain.
  const std::string nasty = "a'b\"c\\d$e`f g\th\ni\r;|&()<>*?!#~";
  const std::string escaped = g::Str_EscapeChars(nasty);
  // Cuts the opening $' (two characters) and the closing quote (one), hence the size minus 3.
  const std::string inner = escaped.substr(2, escaped.size() - 3);
  // The input holds no slash, so only backslashes and octal digits may be left.
  EXPECT_EQ(inner.find_first_not_of("\\01234567"), std::string::npos) << escaped;
}

TEST(EscapeChars, BashReadsBackTheExactBytes) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);  // bash words cannot hold NUL
  char pattern[] = "/tmp/glm-escape-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  // The temporary stream is closed at the end of this statement, so the script is complete before
  // bash reads it. printf %s prints its argument without interpreting backslashes a second time.
  std::ofstream(dir + "/script") << "printf %s " << g::Str_EscapeChars(all) << " > " << dir
                                 << "/out\n";
  // Run with bash by name, because $'...' is a form that not every sh understands.
  ASSERT_EQ(system(("bash " + dir + "/script").c_str()), 0);
  std::ifstream in(dir + "/out", std::ios::binary);
  const std::string back((std::istreambuf_iterator<char>(in)), {});
  fs::remove_all(dir);
  EXPECT_EQ(back, all);
}

TEST(MountLines, DeviceFieldMatchesExactly) {
  // disk2s10 stands before disk2s1, so a search for the beginning of a line would return
  // /media/Ten for the shorter name. In the third line the mount point itself holds " on " and "
  // (": it runs from the first " on " to the last " (", which gives "/media/a on b (x)". A line
  // without an option list gives all that follows " on ".
  const std::string lines =
      "/d/disk2s10 on /media/Ten (msdos, local)\r"
      "/d/disk2s1 on /media/Backup Disk (hfs, local, journaled)\r"
      "/d/disk3s1 on /media/a on b (x) (hfs, local)\r"
      "/d/disk4s1 on /media/plain\r"
      "/d/disk0s2 on / (ext4, local)\r";
  struct Case {
    std::string key;
    bool found;
    std::string mountPoint;
  } cases[] = {
      {"/d/disk2s1", true, "/media/Backup Disk"},
      {"/d/DISK2S10", true, "/media/Ten"},
      {"/d/disk3s1", true, "/media/a on b (x)"},
      {"/d/disk4s1", true, "/media/plain"},
      {"/d/disk0s2", true, "/"},
      {"/d/disk2", false, ""},
      {"/d/disk9s1", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of the expected value, so a call that leaves found unwritten fails
    // the check.
    bool found = !c.found;
    EXPECT_EQ(g::Local_MountPointFromMount(lines, c.key, found), c.mountPoint) << c.key;
    EXPECT_EQ(found, c.found) << c.key;
  }
}

TEST_F(ShellPaths, EscapedAndPlainPathsOfItems) {
  Write("a b");
  fs::create_directory(Path("dir"));
  fs::create_directory(Path("Tool.app"));
  EXPECT_EQ(g::FS_FolderItemToEscapedUnixPath(nullptr), "");
  EXPECT_EQ(g::FS_FolderItemToEscapedUnixPath(Item("a b")), g::Str_EscapeChars(Path("a b")));
  // The slash that marks a folder stands outside the quotes, after the closing one.
  EXPECT_EQ(g::FS_FolderItemToEscapedUnixPath(Item("dir")), g::Str_EscapeChars(Path("dir")) + "/");
  EXPECT_EQ(g::FS_FolderItemToUnescapedUnixPath(nullptr), "");
  EXPECT_EQ(g::FS_FolderItemToUnescapedUnixPath(Item("a b")), Path("a b"));
  EXPECT_EQ(g::FS_FolderItemToUnescapedUnixPath(Item("dir")), Path("dir") + "/");
  // A folder named .app is treated like other folders and gets the slash.
  EXPECT_EQ(g::FS_FolderItemToUnescapedUnixPath(Item("Tool.app")), Path("Tool.app") + "/");

  // A space escaped with a backslash and a plain one lead to the same path.
  EXPECT_EQ(g::FS_FileFromUnixPath(Path("a\\ b"))->Path(), Path("a b"));
  EXPECT_EQ(g::FS_FileFromUnixPath(Path("a b"))->Path(), Path("a b"));
}

TEST_F(ShellPaths, RootOfItems) {
  EXPECT_EQ(g::FS_GetRoot(nullptr), nullptr);
  EXPECT_EQ(g::FS_GetRoot(Item("missing")), nullptr);
  Write("f");
  const auto root = g::FS_GetRoot(Item("f"));
  ASSERT_NE(root, nullptr);
  // The root is recognised by having no parent, so the test does not depend on where the temporary
  // folder lies.
  EXPECT_EQ(root->Parent(), nullptr);
  EXPECT_EQ(g::FS_GetTotalSpace(nullptr), 0);
  EXPECT_EQ(g::FS_GetTotalSpace(Item("missing")), 0);
  EXPECT_GT(g::FS_GetTotalSpace(Item("f")), 0);
  EXPECT_EQ(g::FS_GetFreeSpace(nullptr), 0);
  EXPECT_GT(g::FS_GetFreeSpace(Item("f")), 0);
}

TEST_F(ShellPaths, UniqueFileNames) {
  for (const char* n :
       {"report.txt", "report 1.txt", "archive.tar.gz", "README", "notes.", ".profile"})
    Write(n);
  // The number goes before the last dot and counts up until the name is free: report.txt and
  // report 1.txt exist, so the answer is report 2.txt. Only gz counts as the extension of
  // archive.tar.gz. The name "notes." has an empty extension and loses its dot, and .profile is
  // all extension, so the number lands in front of the dot.
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"report.txt", "report 2.txt"}, {"archive.tar.gz", "archive.tar 1.gz"},
      {"README", "README 1"},         {"notes.", "notes 1"},
      {".profile", " 1.profile"},     {"free.txt", "free.txt"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(g::FS_GetUniqueFileName(c.name, sys::FolderItem::FromPath(dir_)), c.expected);
  // Without an existing folder there is nothing to collide with, so the name comes back unchanged.
  EXPECT_EQ(g::FS_GetUniqueFileName("report.txt", nullptr), "report.txt");
  EXPECT_EQ(g::FS_GetUniqueFileName("report.txt", Item("missing")), "report.txt");
}

TEST_F(ShellPaths, NamesAndFlags) {
  struct Case {
    const char* name;
    const char* extension;
  } cases[] = {{"Photo.JPG", "JPG"}, {"archive.tar.gz", "gz"}, {"README", ""}, {"a.", ""}};
  for (const auto& c : cases) EXPECT_EQ(g::FS_GetExtension(Item(c.name)), c.extension);
  EXPECT_EQ(g::FS_GetExtension(nullptr), "");
  // The colon and the slash are both replaced by a dash.
  EXPECT_EQ(g::FS_MakeCleanFileName("12:30/report"), "12-30-report");

  Write("plain");
  Write(".hidden");
  fs::create_symlink(Path("plain"), Path("link"));
  EXPECT_EQ(g::FS_FinderFlags(Item("plain")), 0);
  // The leading dot alone sets this flag, and no other flag may come with it.
  EXPECT_EQ(g::FS_FinderFlags(Item(".hidden")), 16384);
  // Only the link's own bit is tested, so other flags may be set beside it.
  EXPECT_EQ(static_cast<int>(g::FS_FinderFlags(Item("link"))) & 32768, 32768);
  EXPECT_EQ(g::FS_FinderFlags(nullptr), 0);
  EXPECT_EQ(g::FS_FinderFlags(Item("missing")), 0);
  EXPECT_EQ(g::FS_UserID(Item("plain")), static_cast<int>(geteuid()));
  EXPECT_EQ(g::FS_GroupID(Item("plain")), static_cast<int>(getegid()));
  // 0 is also the id of root, so the result alone does not tell a missing file from one owned by
  // root.
  EXPECT_EQ(g::FS_UserID(nullptr), 0);
  EXPECT_EQ(g::FS_GroupID(Item("missing")), 0);
}

TEST_F(ShellPaths, CopyFolderTree) {
  Write("src/a.txt", "A");
  Write("src/sub/b.txt", "B");
  // Holds no file, so it reaches the destination only if the copy creates folders for their own
  // sake.
  fs::create_directory(Path("src/empty"));
  fs::create_directory(Path("dest"));
  // The source folder itself is placed inside the destination under its own name, which gives
  // dest/src/a.txt and not dest/a.txt.
  g::FS_CopyFolder(Item("src"), Item("dest"));
  EXPECT_TRUE(fs::is_regular_file(Path("dest/src/a.txt")));
  EXPECT_TRUE(fs::is_regular_file(Path("dest/src/sub/b.txt")));
  EXPECT_TRUE(fs::is_directory(Path("dest/src/empty")));
  g::FS_CopyFolder(Item("src/a.txt"), Item("dest"));
  EXPECT_TRUE(fs::is_regular_file(Path("dest/a.txt")));
  // A null source has to be a quiet no-op; returning from the call is the whole check.
  g::FS_CopyFolder(nullptr, Item("dest"));
}

TEST_F(ShellPaths, AppVersionTakesTheLastKey) {
  // The key stands twice, with 1.0 and then 6.1.5, and the later one wins. The value is on the
  // line after its key, and the white space around the string tags is not part of it.
  Write("One.app/Contents/Info.plist",
        "<dict>\n<key>CFBundleGetInfoString</key>\n  <string>1.0</string>\n"
        "<key>CFBundleGetInfoString</key>\n\t<string>6.1.5, Brambletide</string>  \n</dict>\n");
  Write("None.app/Contents/Info.plist", "<dict></dict>\n");
  EXPECT_EQ(g::FS_GetAppVersion(Item("One.app")), "6.1.5, Brambletide");
  EXPECT_EQ(g::FS_GetAppVersion(Item("None.app")), "");
  EXPECT_EQ(g::FS_GetAppVersion(Item("Missing.app")), "");
  EXPECT_EQ(g::FS_GetAppVersion(nullptr), "");
}

TEST_F(ShellPaths, ResourcesAndSubApps) {
  // The folder is only named here, not created, and FS_GetResourcesFolder still gives an item for
  // it.
  sys::SetResourcesFolder(Path("Resources"));
  EXPECT_EQ(g::FS_GetResourcesFolder()->Path(), Path("Resources"));
  EXPECT_FALSE(g::FS_LaunchSubApp("Helper.app"));  // no Resources folder
  fs::create_directory(Path("Resources"));
  EXPECT_FALSE(g::FS_LaunchSubApp("Helper.app"));  // no helper in it
  EXPECT_EQ(g::FS_FindVolume("disk999s9"), nullptr);
  EXPECT_EQ(g::FS_WindowsGetDriveType(Item("x")), "");
}

}  // namespace
