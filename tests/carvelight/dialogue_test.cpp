// The application's side of a scanner run: how a window tells the lines
// apart, which answers fit the terminal, and the counts it reads.
#include "carvetell/dialogue.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "blankspace/blankspace.h"

using namespace carvetell;

namespace {

// Each row pairs a line with the one kind Hear must give it. Markers are matched by position, not
// searched for: one byte may precede the prompt, two make it an ordinary line, and a word in the
// wrong field does not count.
TEST(Dialogue, EveryLineAWindowHearsHasOneKind) {
  // The block map comes from the formatter itself, so this row follows any change to its format.
  const std::string table = blankspace::FormatTable(std::vector<blankspace::Extent>{{1, 2}});
  struct Case {
    std::string line;
    Heard kind;
  } cases[] = {
      {"Carvetell,prompt:", Heard::OptionPrompt},
      {"xCarvetell,prompt:", Heard::OptionPrompt},  // one byte before the marker
      {"xxCarvetell,prompt:", Heard::Other},        // two: an ordinary line
      {"Carvetell,SourceFile,prompt:", Heard::SourcePrompt},
      {"Carvetell,100,FilesCreated,2", Heard::Progress},
      {"Carvetell,BadBlock,7", Heard::BadBlock},
      {"Carvetell,9,BadBlock", Heard::OtherResult},  // the kind stands in field 2
      {"Carvetell,4096,FILEFOUND,43,gif,GIF,3,4,0,/src,", Heard::FileFound},
      {"Carvetell,0,Finished", Heard::Finished},
      {"Carvetell,0,continue?", Heard::Continue},
      {"Carvetell,0,DiskFull", Heard::DiskFull},
      {"Carvetell,0,Error,output folder: a, b", Heard::Error},
      {"Carvetell,0,Notice,no such folder", Heard::OtherResult},
      {"Carvetell,0,TypesList,Start", Heard::Listing},
      {"Carvetell,0,FileType,JPEG", Heard::Listing},
      {"FATALDISKERROR:at byte 5: gone", Heard::Fatal},
      {" FATALDISKERROR:", Heard::Fatal},
      {"VDB,blockSize,4096", Heard::BlockSize},
      {"VDB,totalBlocks,99", Heard::TotalBlocks},
      {"VDB,embedded_start,0", Heard::EmbeddedStart},
      {table, Heard::BlockMap},
      {"Voidscout,COMPLETED", Heard::MapCompleted},
      {"COMPLETED,Setup", Heard::SetupCompleted},
      {"ALLDONE", Heard::Other},  // the queue's, told by IsQueueEnd
      {"PROCESSEDAUTHENTICATION", Heard::Other},
      {"", Heard::Other},
  };
  for (const Case& c : cases) EXPECT_EQ(Hear(c.line), c.kind) << c.line;
}

// The marker counts when it ends the line, in upper or lower case and whatever precedes it. Text
// after it, as in "xxALLDONE yes", makes it an ordinary line.
TEST(Dialogue, TheQueueEndsAtItsMarkerAlsoGluedToALastLine) {
  struct Case {
    const char* line;
    bool end;
  } cases[] = {
      {"ALLDONE", true},
      {" ALLDONE", true},
      {"Carvetell,0,FinishedALLDONE", true},
      {"text alldone", true},
      {"xxALLDONE yes", false},
      {"ALLDON", false},
      {"Voidscout,COMPLETED", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsQueueEnd(c.line), c.end) << c.line;
}

// Control bytes, tab and delete among them, make an answer unfit, while bytes above 0x7F pass so
// that UTF-8 paths work.
TEST(Dialogue, AnAnswerIsOneTerminalLineOrQ) {
  struct Case {
    const char* name;
    std::string answer;
    bool fits;
  } cases[] = {
      {"option line", "-v -o 0 -l 10//", true},
      {"empty", "", true},
      {"longest", std::string(kLongestAnswer, 'x'), true},
      {"a byte more", std::string(kLongestAnswer + 1, 'x'), false},
      {"line end", "-o 1\n-d /etc//", false},
      {"carriage return", "-o 1\r", false},
      {"tab", "-o\t1", false},
      {"delete", "-o 1\x7f", false},
      {"UTF-8 text", "-p /tmp/Fotos \xc3\xa4//", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FitsOneLine(c.answer), c.fits);
    // An unfit answer is replaced whole by kQuit. Cutting it short could send a different but
    // valid command.
    EXPECT_EQ(SafeAnswer(c.answer), c.fits ? std::string_view(c.answer) : kQuit);
  }
  // An output path leaves room in every line for the rest of it.
  EXPECT_TRUE(FitsEveryAnswer(std::string(kLongestAnswer / 2, 'p')));
  // The limit is inclusive: a path of exactly half the longest answer fits and one byte more does
  // not.
  EXPECT_FALSE(FitsEveryAnswer(std::string(kLongestAnswer / 2 + 1, 'p')));
  EXPECT_FALSE(FitsEveryAnswer("/two\nlines"));
}

// Fractions are cut, not rounded (7.9 gives 7), an absent number gives 0 and one too large stops
// at INT_MAX. The ratio is the block size in whole units of 512: 4096 gives 8, 1000 gives 1 and
// 256 gives 0.
TEST(Dialogue, CountsAreWholeAndStayInRange) {
  struct Case {
    std::string line;
    std::int32_t badBlocks, files, ratio;
  } cases[] = {
      {"Carvetell,BadBlock,7", 7, 0, 0},
      {"Carvetell,BadBlock,7.9", 7, 0, 0},
      {"Carvetell,BadBlock,", 0, 0, 0},
      {"Carvetell,BadBlock,99999999999999999999", INT_MAX, 0, 0},
      {"Carvetell,250,FilesCreated,12.9", 0, 12, 0},
      {"Carvetell,250,FilesCreated,99999999999", 0, INT_MAX, 0},
      {"VDB,blockSize,4096", 0, 0, 8},
      {"VDB,blockSize,1000", 0, 0, 1},
      {"VDB,blockSize,256", 0, 0, 0},
      {"VDB,blockSize,99999999999999", 0, 0, INT_MAX},
  };
  // A row is checked only by the function that fits its kind; its other columns are placeholders
  // and are not compared.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    if (Hear(c.line) == Heard::BadBlock) EXPECT_EQ(BadBlockCount(c.line), c.badBlocks);
    if (Hear(c.line) == Heard::Progress) EXPECT_EQ(FilesWritten(c.line), c.files);
    if (Hear(c.line) == Heard::BlockSize) EXPECT_EQ(BlockRatio(c.line), c.ratio);
  }
  EXPECT_EQ(BytesRead("Carvetell,1200,FilesCreated,4"), 1200);
  // The reason is the rest of the line, so a comma inside it must not cut it off.
  EXPECT_EQ(ErrorReason("Carvetell,0,Error,output folder: a, b"), "output folder: a, b");
  EXPECT_EQ(ErrorReason("Carvetell,0,Error"), "");
}

}  // namespace
