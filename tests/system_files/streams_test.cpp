/*
 * Writes files through the binary and text streams a FolderItem opens, then reads them back
 * through streams or straight from disk. Each test works in the scratch folder of TempDirTest.
 * Failed writes are checked through both the return value and LastErrorCode().
 */
#include <sys/mount.h>
#include <unistd.h>

#include "system/BinaryStream.h"
#include "system/FolderItem.h"
#include "system/TextInputStream.h"
#include "system/TextOutputStream.h"
#include "test_folder.h"

namespace sys {
namespace {

using StreamsTest = TempDirTest;

TEST_F(StreamsTest, BinaryCreateReplacesAndReadsBack) {
  // Longer than the nine bytes written below, so any rest of the old file would show in the
  // length.
  WriteFile("prefs", "an older and longer content");
  auto item = FolderItem::FromPath(Path("prefs"));
  auto out = item->CreateBinaryFile("Prefs");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Length(), 0);
  // The explicit length 4 is needed because the literal starts with a zero byte, which would
  // otherwise end the string at once.
  EXPECT_TRUE(out->Write(std::string("\0\0\0\x05", 4) + "hello"));
  out->Close();
  EXPECT_EQ(out->LastErrorCode(), 0);

  auto in = item->OpenAsBinaryFile(false);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->Length(), 9);
  EXPECT_EQ(in->Read(4), std::string("\0\0\0\x05", 4));
  EXPECT_FALSE(in->EndOfFile());
  // Asking for more than is left returns just the five remaining bytes.
  EXPECT_EQ(in->Read(100), "hello");
  EXPECT_TRUE(in->EndOfFile());
  EXPECT_EQ(in->Read(1), "");
  EXPECT_FALSE(in->Write("x"));  // read-only
}

TEST_F(StreamsTest, TextLinesWithEveryLineEnd) {
  WriteFile("mixed", "one\ntwo\r\nthree\rfour");
  auto in = FolderItem::FromPath(Path("mixed"))->OpenAsTextFile();
  ASSERT_NE(in, nullptr);
  std::vector<std::string> lines;
  while (!in->EndOfFile()) lines.push_back(in->ReadLine());
  // CR LF must count as one line end, or an empty line would follow "two"; "four" has no end at
  // all.
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four"}));
}

TEST_F(StreamsTest, TextCreateAndAppend) {
  auto item = FolderItem::FromPath(Path("log.txt"));
  {
    auto out = item->CreateTextFile();
    ASSERT_NE(out, nullptr);
    out->WriteLine("first");
  }
  {
    auto out = item->AppendToTextFile();
    ASSERT_NE(out, nullptr);
    out->WriteLine("second");
    out->Write("third");
  }
  EXPECT_EQ(ReadFile(item->Path()), "first\nsecond\nthird");
  auto in = item->OpenAsTextFile();
  EXPECT_EQ(in->ReadLine(), "first");
  // ReadAll continues where ReadLine stopped.
  EXPECT_EQ(in->ReadAll(), "second\nthird");
  EXPECT_TRUE(in->EndOfFile());
  // Create replaces.
  item->CreateTextFile()->Write("new");
  EXPECT_EQ(ReadFile(item->Path()), "new");
}

// A full disk gives -34 on the stream: a 64 KiB tmpfs filled up (we run as root).
TEST_F(StreamsTest, FullDiskIsMinus34) {
  const std::string mnt = Path("small");
  ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);
  if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  auto out = FolderItem::FromPath(mnt + "/big")->CreateBinaryFile();
  ASSERT_NE(out, nullptr);
  std::string block(16 * 1024, 'x');
  bool ok = true;
  // Sixteen blocks of 16 KiB make 256 KiB, four times what the mount holds, so a write has to fail
  // before the loop runs out.
  for (int i = 0; i < 16 && ok; ++i) ok = out->Write(block);
  EXPECT_FALSE(ok);
  EXPECT_EQ(out->LastErrorCode(), kDiskFullError);
  out->Close();
  auto text = FolderItem::FromPath(mnt + "/more")->CreateTextFile();
  ASSERT_NE(text, nullptr);
  EXPECT_FALSE(text->Write(block));
  EXPECT_EQ(text->LastErrorCode(), kDiskFullError);
  text->Close();
  umount2(mnt.c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace sys
