/*
 * Pins down how result lines are written, classified and taken apart again, and which lines count
 * as safe for the shell. Lines made by the Format functions are fed to the reading functions, so a
 * change to one side alone shows up as a mismatch. Literal lines cover input the formatters would
 * not produce, such as missing fields or a stray leading byte.
 */
#include "carvetell/result_line.h"

#include <gtest/gtest.h>

#include "carvetell/line_safety.h"

using namespace carvetell;

namespace {

TEST(ResultLine, FoundLineRoundTrip) {
  // Sources and paths with commas cannot be split by counting commas; the lengths in fields 8 and
  // 9 have to decide. The last source alone holds nine commas.
  struct Case {
    FoundFile f;
  } cases[] = {
      {{0, 12, "jpg", "JPEG", "3", "/dev/rdisk2", ""}},
      {{1048576, 20480, "jpg", "JPEG", "3", "/Users/jo/My Images, old/disk 1.dmg",
        "/tmp/out, 2/1.jpg"}},
      {{5, 6, "none", "Unknown 1", "1", "/x/ALLDONE", ""}},
      {{5, 6, "none", "App ", "1", "/a,b,c,d,e,f,g,h,i,j", "/p,q"}},
  };
  for (const Case& c : cases) {
    std::string line = FormatFound(c.f);
    EXPECT_EQ(Classify(line), LineKind::FileFound) << line;
    EXPECT_TRUE(IsSafeLine(line)) << line;
    FoundFile g = ParseFound(line);
    EXPECT_EQ(g.start, c.f.start);
    EXPECT_EQ(g.length, c.f.length);
    EXPECT_EQ(g.ext, c.f.ext);
    EXPECT_EQ(g.type, c.f.type);
    EXPECT_EQ(g.source, c.f.source);
    EXPECT_EQ(g.path, c.f.path);
  }
  // 11 is the length of "/dev/rdisk2" and 0 that of the empty path, whose separating comma is
  // still written.
  EXPECT_EQ(FormatFound({7, 8, "jpg", "JPEG", "3", "/dev/rdisk2", ""}),
            "Carvetell,7,filefound,8,jpg,JPEG,3,11,0,/dev/rdisk2,");
  // Fields 5 to 7 never carry commas or control bytes.
  FoundFile f = ParseFound(FormatFound({1, 2, "a,b", "X,Y\n", "", "/s", ""}));
  // The comma and the newline each become one dot, so the later fields keep their numbers.
  EXPECT_EQ(f.ext, "a.b");
  EXPECT_EQ(f.type, "X.Y");
  EXPECT_EQ(f.source, "/s");
}

TEST(ResultLine, FatalLinesNameTheByteWhereTheSourceStopped) {
  const std::string line = FormatFatalAt(2097252, "the source ended early; 2097252 of 4194304");
  EXPECT_EQ(line, "FATALDISKERROR:at byte 2097252: the source ended early; 2097252 of 4194304");
  EXPECT_EQ(Classify(line), LineKind::Fatal);
  EXPECT_TRUE(IsSafeLine(line));
  // -1 means no usable position: no "at byte" text, no digits, no colon after them, a number
  // beyond 64 bits, or a line that is not fatal.
  struct Case {
    std::string line;
    std::int64_t at;
  } cases[] = {
      {line, 2097252},
      {"xFATALDISKERROR:at byte 0: gone", 0},  // a byte before the marker, as the app allows
      {"FATALDISKERROR:cannot open the source: /x: No such file", -1},
      {"FATALDISKERROR:at byte : gone", -1},
      {"FATALDISKERROR:at byte 12", -1},
      {"FATALDISKERROR:at byte 99999999999999999999: gone", -1},
      {"Carvetell,0,Error,at byte 5: x", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(FatalAt(c.line), c.at) << c.line;
}

TEST(ResultLine, ParsesAsTheApplicationDoes) {
  // Field 8 larger than the remainder: the whole remainder is the source.
  FoundFile f = ParseFound("Carvetell,1,filefound,2,jpg,JPEG,,99,0,/short");
  EXPECT_EQ(f.source, "/short");
  // Missing fields 8 and 9: empty source and path.
  f = ParseFound("Carvetell,1,filefound,2,jpg");
  EXPECT_EQ(f.source, "");
  EXPECT_EQ(f.path, "");
  // The keyword is matched without regard to case, and four fields are enough for the kind.
  EXPECT_EQ(Classify("Carvetell,1,FILEFOUND,2"), LineKind::FileFound);
}

// One stray byte before the marker is accepted, two are not. Error and notice lines share
// OtherResult, so the kind alone cannot tell them apart.
TEST(ResultLine, Classify) {
  struct Case {
    std::string line;
    LineKind kind;
  } cases[] = {
      {"Carvetell,prompt:", LineKind::OptionPrompt},
      {"xCarvetell,prompt:", LineKind::OptionPrompt},
      {"xyCarvetell,prompt:", LineKind::Other},
      {"Carvetell,SourceFile,prompt:", LineKind::SourcePrompt},
      {FormatProgress(1024, 3), LineKind::Progress},
      {FormatBadBlock(7), LineKind::BadBlock},
      {"Carvetell,7,BadBlock", LineKind::OtherResult},
      {FormatFinished(), LineKind::Finished},
      {FormatDiskFull(), LineKind::DiskFull},
      {"Carvetell,0,Continue?", LineKind::Continue},
      {FormatTypesListStart(), LineKind::TypesListStart},
      {FormatTypesListEnd(), LineKind::TypesListEnd},
      {FormatFileType("JPEG"), LineKind::FileType},
      {FormatFatal("gone"), LineKind::Fatal},
      {FormatError("why"), LineKind::OtherResult},
      {FormatNotice("note"), LineKind::OtherResult},
      {"ALLDONE", LineKind::Other},
  };
  for (const Case& c : cases) EXPECT_EQ(Classify(c.line), c.kind) << c.line;
  // Fields count from 1, with "Carvetell" as the first.
  EXPECT_EQ(NumericValue(Field(FormatProgress(1024, 3), 2)), 1024);
  EXPECT_EQ(NumericValue(Field(FormatBadBlock(7), 3)), 7);
  EXPECT_EQ(NumericValue(""), 0);
  // Reading stops at the first character that cannot belong to the number, and the fraction is
  // kept.
  EXPECT_EQ(NumericValue("12.9x"), 12.9);
}

// A result prefix does not make a line safe: markers inside error text are caught too, and
// "alldone" shows that case does not matter there.
TEST(LineSafety, Markers) {
  EXPECT_FALSE(IsSafeLine("Sorry, try again."));
  EXPECT_FALSE(IsSafeLine("xAUTHENTICATED"));
  EXPECT_FALSE(IsSafeLine("AUTHENTIKILL"));
  EXPECT_FALSE(IsSafeLine("DONEXT"));
  EXPECT_FALSE(IsSafeLine("Carvetell,0,Error,jo is not in the sudoers file"));
  EXPECT_FALSE(IsSafeLine("Carvetell,0,Error,alldone"));
  EXPECT_FALSE(IsSafeLine("Carvetell,0,Error,$ AUTHENTICATED"));
  EXPECT_FALSE(IsSafeLine("Carvetell,0,Error,$ DONEXT"));
  EXPECT_FALSE(IsSafeLine("Carvetell,0,Error,Password:"));
  EXPECT_TRUE(IsSafeLine("Carvetell,0,Error,AUTHENTICATED later"));
  // The empty path leaves a comma at the end of the line, so ALLDONE is not its last text.
  EXPECT_TRUE(IsSafeLine(FormatFound({0, 1, "x", "X", "", "/ALLDONE", ""})));
}

}  // namespace
