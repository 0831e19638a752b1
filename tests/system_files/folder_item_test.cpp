/*
 * Exercises FolderItem on real files in a temporary folder: the tests set up a state with plain
 * system calls, act through an item and compare its answers with what is on disk. Refused
 * operations show up as false, null, -1 or zero. Items stand for paths, so one can describe a
 * missing file, and it follows its file through a rename or move. The owner check expects the
 * process to run as root.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "system/BinaryStream.h"
#include "system/FolderItem.h"
#include "system/locations.h"
#include "test_folder.h"

namespace sys {
namespace {

using FolderItemTest = TempDirTest;

TEST_F(FolderItemTest, ChildrenAreOneBasedSortedAndLinksNotFollowed) {
  WriteFile("b.txt", "bb");
  WriteFile(".hidden", "h");
  ASSERT_EQ(mkdir(Path("a").c_str(), 0755), 0);
  ASSERT_EQ(symlink(Path("a").c_str(), Path("c-link").c_str()), 0);
  ASSERT_EQ(symlink("/nonexistent", Path("d-dangling").c_str()), 0);
  auto folder = FolderItem::FromPath(dir_);
  // Sorted by name, the entries are .hidden, a, b.txt, c-link and d-dangling at 1 to 5, so 0 and 6
  // lie just outside the range.
  ASSERT_EQ(folder->Count(), 5);
  EXPECT_EQ(folder->TrueItem(0), nullptr);
  EXPECT_EQ(folder->TrueItem(6), nullptr);
  EXPECT_EQ(folder->TrueItem(1)->Name(), ".hidden");
  EXPECT_FALSE(folder->TrueItem(1)->Visible());
  EXPECT_TRUE(folder->Item(2)->Directory());
  auto link = folder->TrueItem(4);
  EXPECT_EQ(link->Name(), "c-link");
  EXPECT_TRUE(link->Alias());
  EXPECT_FALSE(link->Directory());
  EXPECT_EQ(link->Path(), Path("c-link"));
  WriteFile("a/inside", "x");
  // The target folder now holds one file, but the link reports no children, so a walk over the
  // tree cannot leave it or loop through a link.
  EXPECT_EQ(link->Count(), 0);
  EXPECT_EQ(folder->Child("a")->Count(), 1);
  auto dangling = folder->Item(5);
  // A link counts as existing even though its target does not, because the item describes the link
  // itself.
  EXPECT_TRUE(dangling->Exists());
  EXPECT_TRUE(dangling->Alias());
  EXPECT_EQ(folder->Child("b.txt")->Length(), 2);
  EXPECT_EQ(folder->Child("a")->Length(), 0);
  // Child takes a single name; one with a slash gives null instead of descending.
  EXPECT_EQ(folder->Child("a/b"), nullptr);
}

TEST_F(FolderItemTest, PathsAndParents) {
  // The double slash collapses, "." drops out, "x/.." cancels and the trailing slash goes, which
  // leaves /usr/lib.
  EXPECT_EQ(FolderItem::FromPath("/usr//lib/./x/../")->Path(), "/usr/lib");
  EXPECT_EQ(FolderItem::FromPath("/")->Parent(), nullptr);
  // This file is not created: parent and path come from the path text alone.
  auto item = FolderItem::FromPath(Path("x y"));
  ASSERT_NE(item->Parent(), nullptr);
  EXPECT_EQ(item->Parent()->Path(), dir_);
  EXPECT_EQ(item->AbsolutePath(), Path("x y"));
  // The topmost ancestor is the volume root, whose parent is nil.
  auto root = item;
  while (auto p = root->Parent()) root = p;
  EXPECT_EQ(root->Parent(), nullptr);
  EXPECT_TRUE(root->Directory());
}

TEST_F(FolderItemTest, ShellPathModeUnescapes) {
  ASSERT_EQ(mkdir(Path("Application Support").c_str(), 0755), 0);
  // In the string each doubled backslash is one character, which Shell mode removes: "it\'s"
  // becomes "it's". The last part may be missing as long as its parent folder exists.
  auto item = GetFolderItem(dir_ + "/Application\\ Support/it\\'s", PathMode::Shell);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Path(), dir_ + "/Application Support/it's");
  // Native mode keeps the backslash as part of the name, so the parent folder is not found and the
  // result is null.
  EXPECT_EQ(GetFolderItem(dir_ + "/Application\\ Support/x", PathMode::Native), nullptr);
  EXPECT_EQ(GetFolderItem(""), nullptr);
  EXPECT_EQ(GetFolderItem(dir_ + "/missing/child"), nullptr);
}

TEST_F(FolderItemTest, DeleteIsNotRecursive) {
  ASSERT_EQ(mkdir(Path("full").c_str(), 0755), 0);
  WriteFile("full/inside", "x");
  ASSERT_EQ(mkdir(Path("empty").c_str(), 0755), 0);
  WriteFile("file", "x");
  ASSERT_EQ(symlink(Path("full").c_str(), Path("link").c_str()), 0);
  auto full = FolderItem::FromPath(Path("full"));
  // A folder with content is refused with an error code and keeps its content.
  EXPECT_FALSE(full->Delete());
  EXPECT_NE(full->LastErrorCode(), 0);
  EXPECT_TRUE(full->Exists());
  // Deleting "link" has to remove the link and not the folder behind it; the check of full/inside
  // at the end proves that.
  for (const char* name : {"empty", "file", "link"}) {
    auto item = FolderItem::FromPath(Path(name));
    EXPECT_TRUE(item->Delete()) << name;
    EXPECT_FALSE(item->Exists()) << name;
  }
  EXPECT_TRUE(FolderItem::FromPath(Path("full/inside"))->Exists());
}

TEST_F(FolderItemTest, RenameNeverReplaces) {
  WriteFile("one", "1");
  WriteFile("two", "2");
  auto item = FolderItem::FromPath(Path("one"));
  // A plain rename() would silently replace "two", so the old content is checked as well as the
  // result.
  EXPECT_FALSE(item->SetName("two"));
  EXPECT_EQ(ReadFile(Path("two")), "2");
  // A slash would turn the rename into a move to another folder.
  EXPECT_FALSE(item->SetName("a/b"));
  EXPECT_TRUE(item->SetName("three"));
  EXPECT_EQ(item->Name(), "three");
  EXPECT_EQ(ReadFile(Path("three")), "1");
  EXPECT_FALSE(FolderItem::FromPath(Path("one"))->Exists());
}

TEST_F(FolderItemTest, CopyKeepsModificationDateAndMode) {
  WriteFile("tool", "binary");
  ASSERT_EQ(chmod(Path("tool").c_str(), 0751), 0);
  // A whole second far in the past cannot be mistaken for the time of the copy. It is set after
  // the content, since writing would renew the date.
  struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path("tool").c_str(), times, 0), 0);
  auto dest = FolderItem::FromPath(Path("staging"));
  ASSERT_TRUE(dest->CreateAsFolder());
  auto src = FolderItem::FromPath(Path("tool"));
  ASSERT_TRUE(src->CopyFileTo(dest));
  auto copy = dest->Child("tool");
  EXPECT_EQ(ReadFile(copy->Path()), "binary");
  EXPECT_EQ(copy->Permissions(), 0751);
  EXPECT_EQ(copy->ModificationDate(), src->ModificationDate());
  // A second copy replaces the file.
  WriteFile("tool", "newer");
  ASSERT_TRUE(src->CopyFileTo(dest));
  EXPECT_EQ(ReadFile(copy->Path()), "newer");
}

TEST_F(FolderItemTest, MoveIntoFolderAndToTrashWithInfoFile) {
  // Puts the Trash below the test folder, at root/data/Trash. The setting is global, so it is
  // taken back at the end.
  SetLocationsRoot(dir_ + "/root");
  WriteFile("doomed name.txt", "x");
  ASSERT_TRUE(FolderItem::FromPath(Path("d"))->CreateAsFolder());
  auto item = FolderItem::FromPath(Path("doomed name.txt"));
  ASSERT_TRUE(item->MoveFileTo(FolderItem::FromPath(Path("d"))));
  EXPECT_EQ(item->Path(), Path("d/doomed name.txt"));

  auto trash = SpecialFolder(Location::Trash);
  ASSERT_TRUE(item->MoveFileTo(trash));
  EXPECT_EQ(item->Path(), trash->Path() + "/doomed name.txt");
  std::string info = ReadFile(dir_ + "/root/data/Trash/info/doomed name.txt.trashinfo");
  // The info file records where the item lay just before, in d/ after the first move, with the
  // blank written as %20.
  EXPECT_NE(info.find("[Trash Info]\nPath=" + dir_ + "/d/doomed%20name.txt\nDeletionDate="),
            std::string::npos)
      << info;

  // The same name again gets a unique name in the Trash.
  WriteFile("d/doomed name.txt", "y");
  auto again = FolderItem::FromPath(Path("d/doomed name.txt"));
  ASSERT_TRUE(again->MoveFileTo(trash));
  // The number goes in front of the extension, and the info file takes the same new name so that
  // the two still match.
  EXPECT_EQ(again->Name(), "doomed name 2.txt");
  EXPECT_TRUE(
      FolderItem::FromPath(dir_ + "/root/data/Trash/info/doomed name 2.txt.trashinfo")->Exists());
  SetLocationsRoot("");
}

TEST_F(FolderItemTest, AttributesOfMissingItems) {
  auto missing = FolderItem::FromPath(Path("none"));
  EXPECT_FALSE(missing->Exists());
  EXPECT_EQ(missing->Length(), 0);
  EXPECT_FALSE(missing->ModificationDate().has_value());
  EXPECT_EQ(missing->Permissions(), -1);
  // An unknown type is four NUL bytes, not an empty string.
  EXPECT_EQ(missing->MacType(), std::string(4, '\0'));
  EXPECT_EQ(missing->ResourceForkLength(), 0);
  EXPECT_EQ(missing->OpenAsBinaryFile(), nullptr);
  EXPECT_NE(missing->LastErrorCode(), 0);
}

TEST_F(FolderItemTest, OwnerDatesAndLock) {
  WriteFile("f", "x");
  auto item = FolderItem::FromPath(Path("f"));
  EXPECT_EQ(item->Owner(), "root");
  // The mask tests read and write for the owner and leaves out the bits that depend on the umask.
  EXPECT_EQ(item->Permissions() & 0600, 0600);
  ASSERT_TRUE(item->CreationDate().has_value());
  // One second of slack allows for the two dates being rounded or taken from different clocks.
  EXPECT_LE(*item->CreationDate(), *item->ModificationDate() + std::chrono::seconds(1));
  EXPECT_FALSE(item->Locked());
  EXPECT_TRUE(item->IsWriteable());
  // The immutable flag locks even for root (where the file system has it).
  if (std::system(("chattr +i '" + Path("f") + "' 2>/dev/null").c_str()) == 0) {
    EXPECT_TRUE(item->Locked());
    EXPECT_FALSE(item->Delete());
    // The flag must go before the test folder is removed, since it blocks deletion even for root.
    std::system(("chattr -i '" + Path("f") + "'").c_str());
    EXPECT_FALSE(item->Locked());
  }
}

TEST_F(FolderItemTest, LengthBeyondFourGiB) {
  // The size is 5368709123; cut to 32 bits it would read 1073741827, so a narrow type anywhere on
  // the way shows. The cast comes before the shift because 5 << 30 overflows an int.
  const off_t size = (off_t{5} << 30) + 3;
  {
    int fd = open(Path("sparse").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // ftruncate makes a sparse file, so the 5 GiB take up next to no disk space.
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
  }
  auto item = FolderItem::FromPath(Path("sparse"));
  EXPECT_EQ(item->Length(), size);
  auto stream = item->OpenAsBinaryFile(false);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Length(), size);
  stream->SetPosition(size - 2);
  // Two bytes are left from this position, so a request for ten returns just those two and reaches
  // the end.
  EXPECT_EQ(stream->Read(10), std::string(2, '\0'));
  EXPECT_TRUE(stream->EndOfFile());
}

}  // namespace
}  // namespace sys

namespace sys {
namespace {

TEST_F(FolderItemTest, LaunchRunsTheExecutableOfAnAppFolder) {
  std::filesystem::create_directories(Path("Helper.app/Contents/MacOS"));
  // The script leaves the file "ran" beside itself, which proves that the program inside the
  // folder was started.
  WriteFile("Helper.app/Contents/MacOS/Helper", "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n");
  ASSERT_EQ(chmod(Path("Helper.app/Contents/MacOS/Helper").c_str(), 0755), 0);
  auto app = FolderItem::FromPath(Path("Helper.app"));
  EXPECT_EQ(app->DisplayName(), "Helper");
  ASSERT_TRUE(app->Launch(true));
  const std::string marker = Path("Helper.app/Contents/MacOS/ran");
  // Launch can return before the script has run, so the marker is awaited for up to 3000 x 10 ms,
  // 30 seconds.
  for (int i = 0; i < 3000 && !std::filesystem::exists(marker); ++i) usleep(10000);
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_FALSE(FolderItem::FromPath(Path("missing.app"))->Launch(true));
}

TEST(FolderItemDateTest, ConvertsToTheFrameworkDate) {
  struct tm tm = {};
  // struct tm counts years from 1900 and months from 0, so 11 must come out as month 12. With
  // tm_isdst at -1, mktime works out daylight saving time itself.
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 11;
  tm.tm_mday = 21;
  tm.tm_hour = 14;
  tm.tm_min = 17;
  tm.tm_sec = 5;
  tm.tm_isdst = -1;
  auto d = ToFrameworkDate(std::chrono::system_clock::from_time_t(mktime(&tm)));
  EXPECT_EQ(d.Year(), 2026);
  EXPECT_EQ(d.Month(), 12);
  EXPECT_EQ(d.Day(), 21);
  EXPECT_EQ(d.Hour(), 14);
  EXPECT_EQ(d.Second(), 5);
}

}  // namespace
}  // namespace sys
