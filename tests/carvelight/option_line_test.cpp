/*
 * Feeds complete option and source lines to the parsers and checks the fields that come out.
 * Cases() supplies lines with the expected value of each field, and one test compares them all;
 * the other tests cover defaults, block size limits, refused lines, a very long path and the two
 * forms of source line. Much of the table turns on how values end: numbers and words at a blank,
 * paths and type names at a "//" that a blank or the line's end follows.
 */
#include "carvetell/option_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using carvetell::OptionLine;
using carvetell::ParseOptionLine;
using carvetell::ParseSourceLine;
using carvetell::SourceLine;

namespace {

// Holds no closing "//": the lines add it as the terminator, and the parsed value must come back
// without it.
const std::string kKinds = "/Library/Application Support/Brambletide/CarvelightKinds";
// The blank in the user's folder name, besides the one in "Application Support", makes sure that a
// path is not split at blanks.
const std::string kCustom =
    "/Users/jo smith/Library/Application Support/Brambletide/CarvelightMotifKinds";

// Rows are filled by position, so the member order matters: length comes before block even where
// the line has -b before -l. `flags` lists the flag letters in the order they appear in the line.
// The optional members tell a flag that is absent from one with an empty value. fileNumber is last
// and has a default, so rows without -f can leave it out.
struct LineCase {
  const char* what;
  std::string line;
  std::string flags;
  std::uint64_t offset, length, block;
  std::string deviceSize, filter, medium;
  std::optional<std::string> kinds, custom, type, output;
  std::uint64_t fileNumber = 0;
};

// Every shape of line the application sends, byte for byte.
std::vector<LineCase> Cases() {
  // Starts with a blank of its own, so rows that write another before it put two blanks after "-e
  // disk"; the medium must still come out as "disk".
  const std::string a = " -a " + kKinds + "//";
  // A number left empty, as in "-o  -l ", is expected as 0, while device size and filter are kept
  // as text and come out empty. Where a path ends in "///", the first slash belongs to the path:
  // "/out dir///" gives "/out dir/", because the first "//" is followed by a slash and not by a
  // blank or the end.
  return {
      {"whole device, medium with blank",
       "-v -o 0 -l 500107862016 -t 500107862016 -b 512 -x 11111 -e disk " + a,
       "voltbxea",
       0,
       500107862016,
       512,
       "500107862016",
       "11111",
       "disk",
       kKinds,
       {},
       {},
       {}},
      {"whole device, resumed, mounted",
       "-v -o 4096 -l 500107858000 -t 500107862016 -b 4096 -x 111111 -e disk" + a,
       "voltbxea",
       4096,
       500107858000,
       4096,
       "500107862016",
       "111111",
       "disk",
       kKinds,
       {},
       {},
       {}},
      {"whole device without Size",
       "-v -o 0 -l 0 -t  -b 512 -x 11111 -e CD " + a,
       "voltbxea",
       0,
       0,
       512,
       "",
       "11111",
       "CD",
       kKinds,
       {},
       {},
       {}},
      {"zero written as empty, empty filter",
       "-v -o  -l  -t  -b  -x  -e disk" + a,
       "voltbxea",
       0,
       0,
       0,
       "",
       "",
       "disk",
       kKinds,
       {},
       {},
       {}},
      {"file source with custom formats",
       "-v -o 0 -l 1048576 -b 512 -x 11111 -e disk" + a + " -c " + kCustom + "//",
       "volbxeac",
       0,
       1048576,
       512,
       "",
       "11111",
       "disk",
       kKinds,
       kCustom,
       {},
       {}},
      {"extent of a device",
       "-v -o 204800 -b 4096 -l 5120 -x 11111 -e disk  -t 500107862016 " + a,
       "vobl"
       "xeta",
       204800,
       5120,
       4096,
       "500107862016",
       "11111",
       "disk",
       kKinds,
       {},
       {},
       {}},
      {"extent with custom formats",
       "-v -o 204800 -b 512 -l 5120 -x 11110 -e disk -t 500107862016 " + a + " -c " + kCustom +
           "//",
       "vobl"
       "xetac",
       204800,
       5120,
       512,
       "500107862016",
       "11110",
       "disk",
       kKinds,
       kCustom,
       {},
       {}},
      {"preview of a device file",
       "-o 1048576 -b 512 -l 20480 -h JPEG// -t 500107862016  -x 11111 -e disk " + a +
           " -w -s -p /tmp/glm tmp/789012347891//",
       "oblhtxeawsp",
       1048576,
       20480,
       512,
       "500107862016",
       "11111",
       "disk",
       kKinds,
       {},
       "JPEG",
       "/tmp/glm tmp/789012347891"},
      {"preview of an mp3 from a file source, custom formats",
       "-o 0 -b 512 -l 4000 -h MP3 Audio//  -x 111111 -e disk" + a + " -c " + kCustom + "//" +
           " -u  -w -s -p /tmp/789012347891//",
       "oblhxeacuwsp", 0, 4000, 512, "", "111111", "disk", kKinds, kCustom, "MP3 Audio",
       "/tmp/789012347891"},
      {"recovery of a device file",
       "-b 512 -x 11111 -e disk " + a +
           " -o 1048576 -f 1 -l 20480 -h JPEG//  -t 500107862016  -p "
           "/Users/jo/Desktop/Retrove Monday, December 21, 2026///",
       "bxeaoflhtp",
       1048576,
       20480,
       512,
       "500107862016",
       "11111",
       "disk",
       kKinds,
       {},
       "JPEG",
       "/Users/jo/Desktop/Retrove Monday, December 21, 2026/",
       1},
      {"recovery of an mp3, custom formats, file source",
       "-b 512 -x 11111 -e disk" + a + " -c " + kCustom +
           "// -o 77 -u -f 12 -l 9 -h Unknown 1//  -p /out dir///",
       "bxeacouflhp", 77, 9, 512, "", "11111", "disk", kKinds, kCustom, "Unknown 1", "/out dir/",
       12},
      {"direct recovery, whole disk",
       "-1 -o 0 -l 500107862016 -t 500107862016 -b 4096 -x 10101 -e disk " + a +
           " -p /Volumes/Backup/Retrove Monday, December 21, 2026///",
       "1oltbxeap",
       0,
       500107862016,
       4096,
       "500107862016",
       "10101",
       "disk",
       kKinds,
       {},
       {},
       "/Volumes/Backup/Retrove Monday, December 21, 2026/"},
      {"direct recovery, whole disk, no Size, zero empty",
       "-1 -o  -l  -t  -b 512 -x 11111 -e disk " + a + " -p /V/R///",
       "1oltbxeap",
       0,
       0,
       512,
       "",
       "11111",
       "disk",
       kKinds,
       {},
       {},
       "/V/R/"},
      {"direct recovery extent",
       "-1 -o 51200 -b 512 -l 25600 -x 11111 -e disk -t 500107862016 " + a +
           " -p /Volumes/Backup/Undelete Monday, December 21, 2026///",
       "1oblxetap",
       51200,
       25600,
       512,
       "500107862016",
       "11111",
       "disk",
       kKinds,
       {},
       {},
       "/Volumes/Backup/Undelete Monday, December 21, 2026/"},
      {"format listing",
       "-x 11111 -e disk" + a + " -z",
       "xeaz",
       0,
       0,
       0,
       "",
       "11111",
       "disk",
       kKinds,
       {},
       {},
       {}},
      {"format listing before the filter is set",
       "-x  -e disk" + a + " -z",
       "xeaz",
       0,
       0,
       0,
       "",
       "",
       "disk",
       kKinds,
       {},
       {},
       {}},
  };
}

TEST(OptionLine, ParsesEveryLineTheApplicationSends) {
  for (const LineCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    OptionLine o;
    std::string error;
    // Stops at the first line refused, since the fields mean nothing then; a wrong field below is
    // only recorded and the remaining rows still run.
    ASSERT_TRUE(ParseOptionLine(c.line, &o, &error)) << error << "\n" << c.line;
    // Also separates "-t" with no value from no -t at all: deviceSize is empty in both, but only
    // the first has a t here.
    EXPECT_EQ(o.flags, c.flags);
    EXPECT_EQ(o.offset, c.offset);
    EXPECT_EQ(o.length, c.length);
    EXPECT_EQ(o.blockSize, c.block);
    EXPECT_EQ(o.deviceSize, c.deviceSize);
    EXPECT_EQ(o.filter, c.filter);
    EXPECT_EQ(o.medium, c.medium);
    // An absent flag must leave no value; an empty string would not compare equal to it.
    EXPECT_EQ(o.kinds, c.kinds);
    EXPECT_EQ(o.custom, c.custom);
    EXPECT_EQ(o.type, c.type);
    EXPECT_EQ(o.output, c.output);
    EXPECT_EQ(o.fileNumber, c.fileNumber);
  }
}

TEST(OptionLine, DefaultsAndFlags) {
  OptionLine o;
  std::string error;
  // The empty -b is accepted and falls back to 512. Positions in the filter count from 1, so
  // "0101" switches 1 and 3 off, 2 and 4 on, and says nothing of 5.
  ASSERT_TRUE(ParseOptionLine("-v -b  -x 0101", &o, &error)) << error;
  EXPECT_TRUE(o.scan);
  EXPECT_EQ(o.EffectiveBlockSize(), 512u);
  EXPECT_FALSE(o.CategoryEnabled(1));
  EXPECT_TRUE(o.CategoryEnabled(2));
  EXPECT_TRUE(o.CategoryEnabled(5));  // positions not given are on
  // The sixth position works the other way from the categories: when it is not given, searching
  // for embedded files is off.
  EXPECT_FALSE(o.Embedded());
  // Old HFS allocation blocks need not be powers of two; 1 MiB is the most.
  for (std::uint64_t b : {512u, 1536u, 4096u, 1048576u}) {
    // 1536 is the size that is no power of two: it passes as 3 times 512.
    ASSERT_TRUE(ParseOptionLine("-v -b " + std::to_string(b), &o, &error)) << error;
    EXPECT_EQ(o.EffectiveBlockSize(), b);
  }
  // Six ones fill the sixth position too, which turns Embedded() on. The flag -1 is a digit, not a
  // negative number.
  ASSERT_TRUE(ParseOptionLine("-x 111111 -1", &o, &error));
  EXPECT_TRUE(o.Embedded());
  EXPECT_TRUE(o.direct);
  ASSERT_TRUE(ParseOptionLine("  -z  ", &o, &error));
  EXPECT_TRUE(o.list);
  // The same object was last given 1 MiB by an explicit -b, so getting 512 here shows that each
  // parse starts from the defaults and keeps nothing of the line before.
  EXPECT_EQ(o.EffectiveBlockSize(), 512u);
  // A path value runs to the first "//" followed by a blank or the end.
  ASSERT_TRUE(ParseOptionLine("-p /a//b/c,d e// -v", &o, &error)) << error;
  // The "//" after "/a" is followed by "b", so it stays in the value; the one after "e" has a
  // blank behind it and ends it.
  EXPECT_EQ(*o.output, "/a//b/c,d e");
  ASSERT_TRUE(ParseOptionLine("-p //", &o, &error));
  // The value is present but empty, and reading it through * relies on that.
  EXPECT_EQ(*o.output, "");
}

TEST(OptionLine, ReportsMalformedLines) {
  // The block sizes each miss by one rule: 0 is refused when written out although an empty -b is
  // accepted, 1000 and 511 are no multiples of 512, and 1049088 is a multiple but 512 over 1 MiB.
  // The last one is the largest 64-bit number, so it still reads as a number and has to fail as a
  // block size, unlike the -o value of twenty nines, which does not fit.
  const char* bad[] = {
      "",                         // nothing
      "   ",                      // blanks only
      "v -o 0",                   // no dash
      "-v -o 0 -o 5",             // flag twice
      "-q",                       // unknown flag
      "-o 12x",                   // not a number
      "-o 99999999999999999999",  // too large
      "-a /no/terminator",        // path without "//"
      "-a /x//y",                 // "//" not followed by a blank
      "-vo 0",                    // flag glued to another character
      "-x 11211",                 // filter not 0/1
      "-x 1111111",               // filter too long
      "-v - ",                    // dash alone
      "-h JPEG//-v",              // no blank after a value
      "q",                        // the end word is not an option line
      "-v -b 0",                  // block sizes: none, not a multiple of 512, over 1 MiB
      "-v -b 1000",
      "-v -b 511",
      "-v -b 1049088",
      "-v -b 18446744073709551615",
  };
  for (const char* line : bad) {
    // Both are new for each line, so an error text left by an earlier line cannot satisfy the
    // check that this one gave a reason.
    OptionLine o;
    std::string error;
    EXPECT_FALSE(ParseOptionLine(line, &o, &error)) << line;
    EXPECT_FALSE(error.empty()) << line;
  }
}

TEST(OptionLine, LongLines) {
  std::string path(100000, 'p');
  OptionLine o;
  std::string error;
  ASSERT_TRUE(ParseOptionLine("-v -a /" + path + "//", &o, &error));
  // The extra 1 is the slash before the 100000 letters; the closing "//" is not counted.
  EXPECT_EQ(o.kinds->size(), path.size() + 1);
}

TEST(SourceLine, Forms) {
  // The flag alone decides `folder`: -i gives true even for a path that looks like a picture file.
  // The empty path is refused here, though "-p //" is accepted in an option line, and so are a tab
  // or an escape character inside the path.
  struct Case {
    std::string line;
    bool ok, folder;
    std::string path;
  } cases[] = {
      {"-d /dev/rdisk2//", true, false, "/dev/rdisk2"},
      {"-d /dev/rdisk2s3//", true, false, "/dev/rdisk2s3"},
      {"-d /Users/jo/My Images, old/disk 1.dmg//", true, false,
       "/Users/jo/My Images, old/disk 1.dmg"},
      {"-i /Users/jo/Photos, 2019///", true, true, "/Users/jo/Photos, 2019/"},
      {"-i /Users/jo/Photos/a b.jpg//", true, true, "/Users/jo/Photos/a b.jpg"},
      {"-d //", false, false, ""},
      {"-d /x", false, false, ""},
      {"-x /x//", false, false, ""},
      {"/x//", false, false, ""},
      {"-d /a\tb//", false, false, ""},
      {std::string("-d /a\x1b[2Jb//"), false, false, ""},
  };
  for (const Case& c : cases) {
    SourceLine s;
    std::string error;
    EXPECT_EQ(ParseSourceLine(c.line, &s, &error), c.ok) << c.line;
    // For a refused line the table's folder and path are only placeholders, so they are not
    // compared.
    if (c.ok) {
      EXPECT_EQ(s.folder, c.folder);
      EXPECT_EQ(s.path, c.path);
    }
  }
}

}  // namespace
