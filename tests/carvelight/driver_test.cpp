// Conducts each kind of scanner run over a pseudo-terminal, byte for byte as
// the application's windows send their lines, and checks every line printed.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "carvetell/result_line.h"
#include "cipher/aes.h"
#include "fuse_disk.h"
#include "pty_scanner.h"
#include "real_fixtures.h"
#include "test_image.h"

namespace fs = std::filesystem;
using carvetell::Classify;
using carvetell::FoundFile;
using carvetell::LineKind;
using carvetell::ParseFound;

namespace {

// The closing "//" ends a path value in an option line. The path itself holds a blank, so a blank
// could not mark its end, and further options may follow directly.
const std::string kKinds = "/Library/Application Support/Brambletide/CarvelightKinds//";

// Gives each test a folder of its own, named after the process and the test. The comma and blanks
// in that name put every path built on it to the test of the line format.
class Driver : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = "/tmp/carvelight drive, " + std::to_string(getpid()) + " " +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    // A process number can come round again, so a folder left by an aborted run is cleared before
    // use.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Keeps the printed order, so back() on the result is the last such line, which the tests use
  // for the final progress count.
  static std::vector<std::string> Kind(const std::vector<std::string>& lines, LineKind k) {
    std::vector<std::string> r;
    for (const auto& l : lines)
      if (Classify(l) == k) r.push_back(l);
    return r;
  }
  // Ends the dialogue at the option prompt and expects the Finished line and exit status 0. A
  // failed ASSERT here returns from this helper only; the calling test goes on.
  static void Quit(PtyScanner& s) {
    s.AwaitPrompt();
    s.WriteLine("q");
    std::string line;
    ASSERT_TRUE(s.ReadLine(&line));
    EXPECT_EQ(line, "Carvetell,0,Finished");
    int status = s.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  // Turns the faults the scanner object has gathered into test failures, and adds the transcript
  // only when there is one. Call it last, so that faults from the closing exchange are included.
  static void NoFaults(const PtyScanner& s) {
    for (const auto& f : s.faults()) ADD_FAILURE() << f;
    if (!s.faults().empty())
      for (const auto& l : s.lines()) ADD_FAILURE() << "line: " << l;
  }

  // Ends in a slash, so tests append names to it directly.
  std::string dir_;
};

std::string Fake() {
  return CARVELIGHT_FAKE;
}

// Six files are placed and four reported. The picture at 10240 lies inside the sound file, which
// the scan steps over as a whole, and 20000 is 39 * 512 + 32, so no block starts there.
TEST_F(Driver, WholeSourceScanReportsEachFileOnce) {
  const std::string image = dir_ + "My Images, old/disk ALLDONE";
  fs::create_directories(dir_ + "My Images, old");
  const std::uint64_t size = 4 << 20;
  auto files = WriteImage(image, size,
                          {{0, TestFile("TPIC", 1000)},
                           {8192, TestFile("TSND", 5000)},
                           {8192 + 2048, TestFile("TPIC", 100)},  // inside the sound file
                           {20000, TestFile("TPIC", 300)},        // off the 512 grid
                           {65536, TestFile("TDOC", 70000)},
                           {size - 512, TestFile("TPIC", 40)}});
  PtyScanner s(Fake());
  // A file source: no "-t"; a device source with "-t" and "disk " medium.
  auto lines = s.Run("-v -o 0 -l " + std::to_string(size) + " -b 512 -x 11111 -e disk -a " + kKinds,
                     "-d " + image + "//");
  auto found = Found(lines);
  ASSERT_EQ(found.size(), 4u);
  // Start and length of each expected find. TestFile adds 12 bytes to the size it is given, so
  // 1000 becomes 1012 and the 40 in the last block becomes 52.
  std::uint64_t want[][2] = {{0, 1012}, {8192, 5012}, {65536, 70012}, {size - 512, 52}};
  const char* types[] = {"TestPic", "TestSnd", "Test Doc", "TestPic"};
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].start, want[i][0]);
    EXPECT_EQ(found[i].length, want[i][1]);
    EXPECT_EQ(found[i].type, types[i]);
    EXPECT_EQ(found[i].source, image);
    // A "-v" run only reports and writes no file, so the path field stays empty.
    EXPECT_EQ(found[i].path, "");
  }
  EXPECT_EQ(found[0].ext, "tpc");
  auto progress = Kind(lines, LineKind::Progress);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), "Carvetell," + std::to_string(size) + ",FilesCreated,4");

  // Resumed at an offset, as a device line with "-t" and the "disk " medium.
  lines = s.Run("-v -o 8192 -l " + std::to_string(size - 8192) + " -t " + std::to_string(size) +
                    " -b 512 -x 11111 -e disk  -a " + kKinds,
                "-d " + image + "//");
  found = Found(lines);
  // Starting at 8192 leaves out the picture at 0, and the other three are found again.
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].start, 8192u);
  // Counts run on over all ranges one scanner process handles: size plus size - 8192 bytes, and 4
  // + 3 files.
  EXPECT_EQ(Kind(lines, LineKind::Progress).back(),
            "Carvetell," + std::to_string(2 * size - 8192) + ",FilesCreated,7");
  Quit(s);
  NoFaults(s);
}

// The sixth digit of "-x" makes the difference from the other scans. With it the picture at 10241,
// inside the sound file and off the block grid, is found, and so is the one at 20001.
TEST_F(Driver, EmbeddedSearchLooksAtEveryByteAndInsideFiles) {
  const std::string image = dir_ + "img";
  WriteImage(image, 1 << 20,
             {{8192, TestFile("TSND", 5000)},
              {8192 + 2049, TestFile("TPIC", 100)},
              {20001, TestFile("TPIC", 30)}});
  PtyScanner s(Fake());
  auto found = Found(
      s.Run("-v -o 0 -l 1048576 -b 512 -x 111111 -e disk -a " + kKinds, "-d " + image + "//"));
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[1].start, 8192u + 2049);
  EXPECT_EQ(found[2].start, 20001u);
  Quit(s);
  NoFaults(s);
}

// The first extent covers 1000 to 3560, so the file at 4096 falls outside it. The second covers
// 204800 to 209920.
TEST_F(Driver, FreeSpaceExtentsCountProgressOverTheRun) {
  const std::string image = dir_ + "disk, 2";
  const std::uint64_t size = 1 << 20;
  WriteImage(image, size,
             {{1000 + 512, TestFile("TPIC", 200)},  // on the grid of the extent's start
              {4096, TestFile("TSND", 100)},        // between the extents
              {204800, TestFile("TPIC", 300)},
              {204800 + 4608, TestFile("TSND", 1000)}});  // runs past its extent
  PtyScanner s(Fake());
  const std::string t = " -t " + std::to_string(size) + " ";
  auto first = s.Run("-v -o 1000 -b 512 -l 2560 -x 11111 -e disk " + t + " -a " + kKinds,
                     "-d " + image + "//");
  auto second = s.Run("-v -o 204800 -b 512 -l 5120 -x 11111 -e disk  " + t + " -a " + kKinds,
                      "-d " + image + "//");
  auto f1 = Found(first), f2 = Found(second);
  ASSERT_EQ(f1.size(), 1u);
  // Blocks are counted from the start of the extent, not of the disk: 1512 is 1000 + 512 and no
  // multiple of 512.
  EXPECT_EQ(f1[0].start, 1512u);
  ASSERT_EQ(f2.size(), 2u);
  // This file starts at 209408 and ends at 210420, 500 bytes past its extent. It must start inside
  // the extent but is still measured to its real end.
  EXPECT_EQ(f2[1].length, 1012u);
  EXPECT_EQ(Kind(first, LineKind::Progress).back(), "Carvetell,2560,FilesCreated,1");
  // 2560 + 5120 bytes and 1 + 2 files: the second extent adds to the first.
  EXPECT_EQ(Kind(second, LineKind::Progress).back(), "Carvetell,7680,FilesCreated,3");
  // Finished answers "q", not the end of a range, so a window must not wait for it between
  // extents.
  EXPECT_TRUE(Kind(first, LineKind::Finished).empty());
  EXPECT_TRUE(Kind(second, LineKind::Finished).empty());
  Quit(s);
  NoFaults(s);
}

// Here "-p" names the output file itself, not a folder, and "-o", "-l" and "-h" pass back the
// start, length and type of a find.
TEST_F(Driver, PreviewWritesExactlyTheOneFile) {
  const std::string image = dir_ + "My Images, old.dmg";
  auto files =
      WriteImage(image, 1 << 20, {{4096, TestFile("TPIC", 3000)}, {65536, TestFile("TSND", 400)}});
  const std::string tmp = dir_ + "tmp, previews/";
  fs::create_directories(tmp);
  PtyScanner s(Fake());
  // File source: no "-t" piece, so two blanks before "-x".
  auto lines = s.Run("-o 4096 -b 512 -l 3012 -h TestPic//  -x 11111 -e disk -a " + kKinds +
                         " -w -s -p " + tmp + "789012347891//",
                     "-d " + image + "//");
  auto found = Found(lines);
  ASSERT_EQ(found.size(), 1u);
  // The name is used exactly as sent. The extension is only told in the line, and adding it is
  // left to the caller, as the rename below does.
  EXPECT_EQ(found[0].path, tmp + "789012347891");
  EXPECT_EQ(found[0].source, image);
  EXPECT_EQ(found[0].type, "TestPic");
  EXPECT_EQ(found[0].ext, "tpc");
  EXPECT_EQ(ReadAll(tmp + "789012347891"), files[0].bytes);
  // The next preview uses the same output name. With this one moved away, a file found there
  // afterwards can only come from the second run.
  fs::rename(tmp + "789012347891", tmp + "789012347891.tpc");

  // A device source with "-t", an mp3 with "-u", the "disk " medium.
  lines = s.Run("-o 65536 -b 512 -l 412 -h TestSnd// -t 1048576  -x 11111 -e disk  -a " + kKinds +
                    " -u  -w -s -p " + tmp + "789012347891//",
                "-d " + image + "//");
  found = Found(lines);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(ReadAll(tmp + "789012347891"), files[1].bytes);
  Quit(s);
  NoFaults(s);
}

// One scanner process serves a series of one-file lines, as a recovery of several selected files
// needs. The number after "-f" becomes the file name, and the extension comes from the type.
TEST_F(Driver, RecoveryWritesEachFileAndWaitsAtItsPrompt) {
  const std::string image = dir_ + "disk.img";
  auto files = WriteImage(image, 1 << 20,
                          {{4096, TestFile("TPIC", 3000)},
                           {65536, TestFile("TSND", 400)},
                           {131072, TestFile("TDOC", 900)}});
  const std::string out = dir_ + "Retrove Monday, December 21, 2026/";
  fs::create_directories(out);
  // The scanner hands its output to the user these variables name. Changing an owner takes root,
  // so the ownership checks below can only hold when the test runs as root.
  PtyScanner s(Fake(), {{"SUDO_UID", "4321"}, {"SUDO_GID", "4322"}});
  const std::string prefix =
      "-b 512 -x 11111 -e disk  -a /Library/Application Support/Brambletide/CarvelightKinds// ";
  const char* types[] = {"TestPic", "TestSnd", "Test Doc"};
  const char* names[] = {"1.tpc", "2.tsn", "3.tdc"};
  for (int i = 0; i < 3; ++i) {
    // The blanks around the optional "-u" vary on purpose between the files, and the length is the
    // file's full size, including the 12 bytes TestFile adds.
    std::string perFile = "-o " + std::to_string(files[i].offset) + " " + (i == 1 ? "-u " : "") +
                          "-f " + std::to_string(i + 1) + " -l " +
                          std::to_string(files[i].bytes.size()) + " -h " + types[i] +
                          "//  -t 1048576  -p ";
    // The per-file options can follow the kinds folder in the prefix because "//" has already
    // closed that path.
    auto lines = s.Run(prefix + perFile + out + "//", "-d " + image + "//");
    auto found = Found(lines);
    ASSERT_EQ(found.size(), 1u) << i;
    EXPECT_EQ(found[0].path, out + names[i]);
    EXPECT_EQ(found[0].start, files[i].offset);
    EXPECT_EQ(found[0].length, files[i].bytes.size());
    EXPECT_EQ(ReadAll(out + names[i]), files[i].bytes);
    struct stat st {};
    ASSERT_EQ(stat((out + names[i]).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
  }
  // No "q": the scanner waits at its prompt until its shell ends it.
  EXPECT_TRUE(s.AliveAfter(std::chrono::milliseconds(300)));
  // This is the signal a process gets when its terminal goes away.
  s.Signal(SIGHUP);
  int status = s.Wait();
  // Only the end of the process is checked, since a signal may end it without an exit status of
  // its own.
  ASSERT_NE(status, -1);
  NoFaults(s);
}

// "-1" scans and writes in one pass, so a single line both finds the files and copies them into
// the folder.
TEST_F(Driver, DirectRecoveryWritesTheChosenCategories) {
  const std::string image = dir_ + "disk3";
  const std::uint64_t size = 1 << 20;
  auto files = WriteImage(image, size,
                          {{0, TestFile("TPIC", 3000)},
                           {65536, TestFile("TSND", 400)},
                           {131072, TestFile("TPIC", 900)}});
  const std::string out = dir_ + "Retrove Monday, December 21, 2026/";
  fs::create_directories(out);
  PtyScanner s(Fake());
  const std::string sz = std::to_string(size);
  // Photos only; the literal folder of the other platform does not exist here.
  auto lines = s.Run("-1 -o 0 -l " + sz + " -t " + sz + " -b 4096 -x 00100 -e disk  -a " + kKinds +
                         " -p " + out + "//",
                     "-d " + image + "//");
  auto found = Found(lines);
  // The mask 00100 lets through pictures only, so the sound file between the two is passed over.
  ASSERT_EQ(found.size(), 2u);
  for (const auto& f : found) {
    EXPECT_EQ(f.type, "TestPic");
    // rfind with position 0 tests for a prefix: the file must lie in the requested folder, while
    // its name is left open.
    EXPECT_EQ(f.path.rfind(out, 0), 0u);
    // The written file must equal exactly the range of the image that its own line claims.
    EXPECT_EQ(ReadAll(f.path), image.empty() ? "" : ReadAll(image).substr(f.start, f.length));
  }
  EXPECT_EQ(Kind(lines, LineKind::Progress).back(), "Carvetell," + sz + ",FilesCreated,2");
  EXPECT_FALSE(Kind(lines, LineKind::OtherResult).empty());  // the folder fallback notice
  // An extent line into the same folder: names stay unique.
  lines = s.Run(
      "-1 -o 0 -b 512 -l 65536 -x 11111 -e disk -t " + sz + "  -a " + kKinds + " -p " + out + "//",
      "-d " + image + "//");
  found = Found(lines);
  // The range ends at 65536, where the sound file begins, so only the first picture is in it even
  // though all categories are on.
  ASSERT_EQ(found.size(), 1u);
  // lines() holds the transcript from the start, so its first find is the copy made by the earlier
  // run. The same picture must get a new name and not overwrite that copy.
  EXPECT_NE(found[0].path, Found(s.lines())[0].path);
  EXPECT_EQ(ReadAll(found[0].path), files[0].bytes);
  // The count carries on from the first run: 1048576 + 65536 bytes, and 2 + 1 files.
  EXPECT_EQ(Kind(lines, LineKind::Progress).back(),
            "Carvetell," + std::to_string(size + 65536) + ",FilesCreated,3");
  Quit(s);
  NoFaults(s);
}

// With "-z" the list comes straight after the option line. A source prompt here would leave a
// window that expects none waiting, so none may appear.
TEST_F(Driver, ListsFormatsWithoutASource) {
  PtyScanner s(Fake());
  // An empty mask must list the same four formats as one with every category on.
  for (std::string filter : {"11111", ""}) {
    s.AwaitPrompt();
    s.WriteLine("-x " + filter + " -e disk -a " + kKinds + " -z");
    auto lines = s.Until("Carvetell,0,TypesList,End");
    auto types = Kind(lines, LineKind::FileType);
    ASSERT_EQ(types.size(), 4u);
    EXPECT_EQ(types[2], "Carvetell,0,FileType,Test Doc");
    EXPECT_EQ(Kind(lines, LineKind::SourcePrompt).size(), 0u);
  }
  Quit(s);
  NoFaults(s);
}

// Reads the key from the scanner's own configuration, so the test enciphers the formats file with
// the key the scanner will use to open it.
std::string FormatsKey() {
  std::ifstream in(std::string(CARVELIGHT_FAKE_DIR) + "/installation.conf");
  std::string line;
  // The prefix "FormatsKey=" is 11 characters long, and what follows it on the line is the key.
  while (std::getline(in, line))
    if (line.rfind("FormatsKey=", 0) == 0) return line.substr(11);
  return {};
}

TEST_F(Driver, CustomFormatsFromTheUsersFile) {
  // Two entries as the store writes them, NUL padding after the last.
  std::string plain =
      std::string("junk before") + "filetype:\rname:Caf\xc3\xa9, draft\r" +
      "type:TEXT\rcreator:ttxt\rext:cfd\rmax:2048\rapp:Gleanmaster\r"
      "idtype: idfrom:0 id:C0FFEE01\r"
      "idlast: idextra:2\r\t\tidto:-1\r\t\tid:EE0DD0\r\r" +
      "filetype:\rname:Fixed\rmax:1\rapp:Gleanmaster\ridtype: idfrom:2 id:abcd\r\r" +
      std::string(7, '\0');
  // The comma and blanks check that the "-c" path, too, is read up to its "//".
  std::string motif = dir_ + "Application Support, mine/CarvelightMotifKinds";
  fs::create_directories(dir_ + "Application Support, mine");
  { std::ofstream(motif, std::ios::binary) << cipher::AESEncode(plain, FormatsKey()); }
  // 4 start bytes, 100 of content, 3 end bytes and 2 more for idextra:2 make 109, so the trailing
  // "zz" belongs to the file.
  std::string custom = "\xC0\xFF\xEE\x01" + std::string(100, 'q') + "\xEE\x0D\xD0" + "zz";
  // The explicit length of 4 keeps the NUL after "n", where the literal would otherwise stop. The
  // identifier then stands at offset 2, as idfrom:2 asks.
  std::string fixed = std::string("n\x00\xAB\xCD", 4) + std::string(2000, 'f');
  const std::string image = dir_ + "img";
  WriteImage(image, 1 << 20, {{4096, custom}, {16384, fixed}, {65536, TestFile("TPIC", 50)}});
  PtyScanner s(Fake());
  auto found =
      Found(s.Run("-v -o 0 -l 1048576 -b 512 -x 11111 -e disk -a " + kKinds + " -c " + motif + "//",
                  "-d " + image + "//"));
  ASSERT_EQ(found.size(), 3u);
  // The two bytes of the accented letter and the comma are shown as dots, so this is the name the
  // windows see and send back.
  EXPECT_EQ(found[0].type, "Caf... draft");
  EXPECT_EQ(found[0].ext, "cfd");
  EXPECT_EQ(found[0].length, custom.size());
  EXPECT_EQ(found[1].type, "Fixed");
  EXPECT_EQ(found[1].ext, "none");
  // There are 2004 bytes of data, but the entry has no end identifier, so its max:1 decides and
  // gives 1024.
  EXPECT_EQ(found[1].length, 1024u);
  EXPECT_EQ(found[2].type, "TestPic");

  // Recovery of a custom find sends its field 6 back with "-h".
  const std::string out = dir_ + "out/";
  fs::create_directories(out);
  auto got =
      Found(s.Run("-b 512 -x 11111 -e disk -a " + kKinds + " -c " + motif + "// -o 4096 -f 7 -l " +
                      std::to_string(custom.size()) + " -h Caf... draft//  -p " + out + "//",
                  "-d " + image + "//"));
  ASSERT_EQ(got.size(), 1u);
  // The type is looked up by its shown name, "Caf... draft", and must lead back to the entry with
  // the extension cfd. "-f 7" gives the rest of the name.
  EXPECT_EQ(got[0].path, out + "7.cfd");
  EXPECT_EQ(ReadAll(out + "7.cfd"), custom);

  // A damaged file: one ignored line, and the scan goes on with the built-in kinds.
  { std::ofstream(motif, std::ios::binary | std::ios::trunc) << "not enciphered at all"; }
  auto lines =
      s.Run("-v -o 0 -l 1048576 -b 512 -x 11111 -e disk -a " + kKinds + " -c " + motif + "//",
            "-d " + image + "//");
  found = Found(lines);
  // The custom files are still in the image, but without their formats only the built-in picture
  // is recognised.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].type, "TestPic");
  Quit(s);
  NoFaults(s);
}

// With "-i" the source is a folder whose files are scanned one by one, each with offsets counted
// from its own start.
TEST_F(Driver, FolderSourceReportsEachMember) {
  const std::string folder = dir_ + "Photos, 2019/";
  fs::create_directories(folder + "sub dir");
  WriteImage(folder + "a b.bin", 10000, {{4096, TestFile("TPIC", 100)}});
  WriteImage(folder + "sub dir/c.bin", 8192, {{0, TestFile("TSND", 100)}});
  // The link points to the folder that contains this one. Following it would lead round in a
  // circle and report the same files again.
  fs::create_symlink(dir_, folder + "loop");
  PtyScanner s(Fake());
  auto lines =
      s.Run("-v -o 0 -l 4096 -b 4096 -x 11111 -e disk -a " + kKinds, "-i " + folder + "//");
  auto found = Found(lines);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].source, folder + "a b.bin");
  EXPECT_EQ(found[0].start, 4096u);  // on the member's own block grid
  EXPECT_EQ(found[1].source, folder + "sub dir/c.bin");
  // Each member is read whole whatever "-l" says: 10000 + 8192 bytes come to 18192, although the
  // line asked for 4096.
  EXPECT_EQ(Kind(lines, LineKind::Progress).back(), "Carvetell,18192,FilesCreated,2");
  // The preview sends the member back with "-i".
  fs::create_directories(dir_ + "t");
  found = Found(s.Run("-o 4096 -b 4096 -l 112 -h TestPic//  -x 11111 -e disk -a " + kKinds +
                          " -w -s -p " + dir_ + "t/789012347891//",
                      "-i " + folder + "a b.bin//"));
  ASSERT_EQ(found.size(), 1u);
  // The requested 112 bytes are the 100 passed to TestFile plus its 12, so the preview must match
  // the whole file.
  EXPECT_EQ(ReadAll(dir_ + "t/789012347891"), TestFile("TPIC", 100));
  Quit(s);
  NoFaults(s);
}

// A refused line costs one message, after which the scanner must be back at a prompt. Otherwise
// one bad line would put the windows out of step with it.
TEST_F(Driver, RefusesBadLinesAndKeepsPrompting) {
  PtyScanner s(Fake());
  s.Until("Carvetell,prompt:");
  // "12x" is no whole number, and reading it as 12 would scan from a place nobody asked for.
  s.WriteLine("-v -o 12x");
  std::string line;
  ASSERT_TRUE(s.ReadLine(&line));
  EXPECT_EQ(Classify(line), LineKind::OtherResult);
  ASSERT_TRUE(s.ReadLine(&line));
  // The option prompt returns at once: after a refused option line there is no question for the
  // source.
  EXPECT_EQ(line, "Carvetell,prompt:");
  s.WriteLine(std::string(3000, 'x'));
  ASSERT_TRUE(s.ReadLine(&line));
  EXPECT_EQ(Classify(line), LineKind::OtherResult);
  // A source with control bytes is refused, not altered.
  auto lines = s.Run("-v -o 0 -l 10 -b 512 -x 11111 -e disk -a " + kKinds,
                     "-d /tmp/a\x1b"
                     "b//");
  EXPECT_TRUE(Found(lines).empty());
  EXPECT_FALSE(Kind(lines, LineKind::OtherResult).empty());
  // A source that cannot be opened ends the range with the fatal line.
  lines = s.Run("-v -o 0 -l 10 -b 512 -x 11111 -e disk -a " + kKinds, "-d /nonexistent/disk//");
  // Exactly one fatal line for the range, and the process stays alive, as the Quit that follows
  // shows.
  EXPECT_EQ(Kind(lines, LineKind::Fatal).size(), 1u);
  Quit(s);
  NoFaults(s);
}

TEST_F(Driver, EndsOnSignalsAndOnTheEndOfItsInput) {
  // A fresh scanner for each signal, since the first one ends the process.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    PtyScanner s(Fake());
    s.Until("Carvetell,prompt:");
    s.Signal(sig);
    EXPECT_NE(s.Wait(), -1) << sig;
  }
  PtyScanner s(Fake());
  s.Until("Carvetell,prompt:");
  // With its input closed the scanner can get no further answer, so it must end and not stay
  // behind at its prompt.
  s.CloseInput();
  EXPECT_NE(s.Wait(), -1);
}

// Runs a shell command; true when it exits 0.
bool Sh(const std::string& cmd) {
  // The command goes through a shell, so callers put paths in single quotes; the test folders
  // contain blanks.
  return std::system(cmd.c_str()) == 0;
}

// The disk holds 64 KiB and the picture is 200012 bytes, so writing must fail partway through.
TEST_F(Driver, AFullOutputDiskIsReportedAndTheDialogueGoesOn) {
  const std::string image = dir_ + "disk";
  auto files = WriteImage(image, 1 << 20,
                          {{0, TestFile("TPIC", 200000)}, {512 << 10, TestFile("TSND", 100)}});
  const std::string out = dir_ + "small disk/";
  fs::create_directories(out);
  // Mounting takes root, so without it the test is skipped and does not fail.
  if (!Sh("mount -t tmpfs -o size=64k tmpfs '" + out + "'")) GTEST_SKIP() << "cannot mount a tmpfs";
  PtyScanner s(Fake());
  auto lines = s.Run("-b 512 -x 11111 -e disk -a " + kKinds +
                         " -o 0 -f 1 -l 200012 -h TestPic//  -p " + out + "//",
                     "-d " + image + "//");
  EXPECT_EQ(Kind(lines, LineKind::DiskFull).size(), 1u);
  EXPECT_TRUE(Found(lines).empty());
  EXPECT_TRUE(fs::is_empty(out));  // the partial file is gone
  lines = s.Run("-1 -o 0 -l 1048576 -b 512 -x 11111 -e disk -a " + kKinds + " -p " + out + "//",
                "-d " + image + "//");
  // The direct recovery must also report the full disk once, although its range holds two files.
  EXPECT_EQ(Kind(lines, LineKind::DiskFull).size(), 1u);
  Quit(s);
  // The mount has to go before TearDown, which cannot remove a folder that is still a mount point.
  // The scanner has quit by now and no longer holds it busy.
  Sh("umount '" + out + "'");
  NoFaults(s);
}

// A loop device over an image: a real block device source.
class LoopDevice {
 public:
  // Attaches the image to a free loop device and keeps the device path that losetup prints. On
  // failure, for example without root, dev_ stays empty, and callers must check that before using
  // it.
  explicit LoopDevice(const std::string& image) {
    FILE* p = popen(("losetup -f --show '" + image + "' 2>/dev/null").c_str(), "r");
    char buf[256] = {};
    if (p && fgets(buf, sizeof buf, p)) dev_ = buf;
    if (p) pclose(p);
    while (!dev_.empty() && dev_.back() == '\n') dev_.pop_back();
  }
  // Detaches only what was attached. A file system mounted from the device must be unmounted
  // before this runs.
  ~LoopDevice() {
    if (!dev_.empty()) Sh("losetup -d " + dev_);
  }
  const std::string& dev() const { return dev_; }

 private:
  std::string dev_;
};

TEST_F(Driver, ScansABlockDeviceAndRefusesToWriteOntoIt) {
  const std::string image = dir_ + "disk";
  const std::uint64_t size = 8 << 20;
  auto files =
      WriteImage(image, size, {{4096, TestFile("TPIC", 3000)}, {1 << 20, TestFile("TSND", 100)}});
  LoopDevice loop(image);
  if (loop.dev().empty()) GTEST_SKIP() << "no loop device";
  PtyScanner s(Fake());
  const std::string sz = std::to_string(size);
  auto found =
      Found(s.Run("-v -o 0 -l " + sz + " -t " + sz + " -b 512 -x 11111 -e disk  -a " + kKinds,
                  "-d " + loop.dev() + "//"));
  ASSERT_EQ(found.size(), 2u);
  // The source is reported under the name it was given, so a later recovery line can send the same
  // path back.
  EXPECT_EQ(found[0].source, loop.dev());
  Quit(s);
  NoFaults(s);

  // A file system on a second device, whose files the scanner is asked to
  // write into that same device.
  const std::string fsImage = dir_ + "fs.img";
  // Creates a sparse 16 MiB file, the size the scan line below gives as 16777216.
  Sh("truncate -s 16M '" + fsImage + "'");
  LoopDevice fsLoop(fsImage);
  const std::string mnt = dir_ + "mnt/";
  fs::create_directories(mnt);
  // The order matters: with no device the shell command is not run at all, so mkfs is not started
  // without a target.
  if (fsLoop.dev().empty() ||
      !Sh("mkfs.ext4 -q " + fsLoop.dev() + " && mount " + fsLoop.dev() + " '" + mnt + "'"))
    GTEST_SKIP() << "cannot make a file system";
  { std::ofstream(mnt + "pic.tpc", std::ios::binary) << TestFile("TPIC", 5000); }
  // Puts the picture's blocks on the device itself. Without this the scan could come up empty
  // merely because the data was still in the cache, and the check below would prove nothing.
  Sh("sync");
  PtyScanner t(Fake());
  auto lines = t.Run("-1 -o 0 -l 16777216 -t 16777216 -b 4096 -x 11111 -e disk  -a " + kKinds +
                         " -p " + mnt + "//",
                     "-d " + fsLoop.dev() + "//");
  // No find, but a message: writing recovered files to the scanned device could overwrite the very
  // data being looked for.
  EXPECT_TRUE(Found(lines).empty());
  EXPECT_FALSE(Kind(lines, LineKind::OtherResult).empty());
  Quit(t);
  // Must come before fsLoop is destroyed at the end of the test, which detaches the device.
  Sh("umount '" + mnt + "'");
  NoFaults(t);
}

TEST_F(Driver, OutputIsNeverWrittenThroughALink) {
  const std::string image = dir_ + "disk";
  WriteImage(image, 1 << 20, {{0, TestFile("TPIC", 100)}});
  fs::create_directories(dir_ + "real");
  fs::create_directory_symlink(dir_ + "real", dir_ + "planted");
  fs::create_directories(dir_ + "tmp");
  // The link's target does not exist, so opening the output in the ordinary way would create
  // "victim" through it. The check for that file below catches this.
  fs::create_symlink(dir_ + "victim", dir_ + "tmp/789012347891");
  PtyScanner s(Fake());
  // The path sent is "planted/" followed by the closing "//". A trailing slash makes an ordinary
  // path lookup follow a link, so the scanner must notice the link in spite of it.
  auto lines = s.Run(
      "-1 -o 0 -l 1048576 -b 512 -x 11111 -e disk -a " + kKinds + " -p " + dir_ + "planted///",
      "-d " + image + "//");
  EXPECT_TRUE(Found(lines).empty());
  EXPECT_TRUE(fs::is_empty(dir_ + "real"));
  lines = s.Run("-o 0 -b 512 -l 112 -h TestPic//  -x 11111 -e disk -a " + kKinds + " -w -s -p " +
                    dir_ + "tmp/789012347891//",
                "-d " + image + "//");
  EXPECT_TRUE(Found(lines).empty());
  EXPECT_FALSE(fs::exists(dir_ + "victim"));
  Quit(s);
  NoFaults(s);
}

TEST_F(Driver, LongScansReportProgressWhileWorking) {
  // A sparse image far too large to finish before the first progress line.
  const std::string image = dir_ + "big";
  // 64 GiB, but sparse, so the image takes up almost no room on the test machine.
  const std::uint64_t size = 64ull << 30;
  Sh("truncate -s " + std::to_string(size) + " '" + image + "'");
  PtyScanner s(Fake());
  // The dialogue is led by hand here, because the test has to act while the scan is still running
  // and cannot wait for its closing prompt.
  s.AwaitPrompt();
  s.WriteLine("-v -o 0 -l " + std::to_string(size) + " -b 512 -x 111111 -e disk -a " + kKinds);
  s.Until("Carvetell,SourceFile,prompt:");
  s.WriteLine("-d " + image + "//");
  std::string line;
  ASSERT_TRUE(s.ReadLine(&line));
  while (Classify(line) == LineKind::OtherResult) ASSERT_TRUE(s.ReadLine(&line));
  ASSERT_EQ(Classify(line), LineKind::Progress) << line;
  // A position below the full size proves the line was printed during the scan and is not the
  // closing count.
  EXPECT_LT(carvetell::NumericValue(carvetell::Field(line, 2)), static_cast<double>(size));
  // Stopped mid-scan by a signal: it ends without further ado.
  s.Signal(SIGTERM);
  EXPECT_NE(s.Wait(), -1);
  NoFaults(s);
}

// The real scanner where it is built, else the stand-in: both run the same
// dialogue and extraction.
std::string Scanner() {
#ifdef CARVELIGHT_REAL
  return CARVELIGHT_REAL;
#else
  return CARVELIGHT_FAKE;
#endif
}

// Bytes that differ from one position to the next, so a copy from the wrong
// place or with a hole shows.
std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  // A fixed start value gives the same bytes in each run, so a failure can be repeated.
  std::uint32_t x = 12345;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    // Takes the top byte, since the low bits of a generator modulo 2^32 repeat after short periods
    // and could hide a shifted copy.
    c = static_cast<char>(x >> 24);
  }
  return s;
}

// The option line for extracting one file. The type is JPEG whatever the bytes are, so the tests
// can use plain pattern data: the copy goes by offset and length.
std::string Recovery(std::uint64_t offset, std::uint64_t length, const std::string& out) {
  return "-b 512 -x 11111 -e disk  -a " + kKinds + " -o " + std::to_string(offset) + " -f 1 -l " +
         std::to_string(length) + " -h JPEG//  -p " + out + "//";
}

// What one extraction printed: the found-file lines, the fatal-disk-error
// lines (each right after a found-file line, or alone), the error lines.
struct Told {
  std::vector<FoundFile> found;
  std::vector<std::string> fatal, errors, bad;
  // Turns false only when a fatal line comes after a find but not directly after it, so it also
  // stays true when there is no fatal line.
  bool fatalFollowsFound = true;
};

Told Tell(const std::vector<std::string>& lines) {
  Told t;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    switch (Classify(lines[i])) {
      case LineKind::FileFound:
        t.found.push_back(ParseFound(lines[i]));
        break;
      case LineKind::Fatal:
        t.fatal.push_back(lines[i]);
        // A found line, a bad-block line and then a fatal line clear the flag, because a window
        // pairs the fatal line with the find just before it. A fatal line before any find is left
        // alone.
        if (!t.found.empty() && (i == 0 || Classify(lines[i - 1]) != LineKind::FileFound))
          t.fatalFollowsFound = false;
        break;
      case LineKind::BadBlock:
        t.bad.push_back(lines[i]);
        break;
      case LineKind::OtherResult:
        // This kind also covers notices and other remarks, so the third field decides:
        // "Carvetell,0,Error,..." is collected and a Notice is not.
        if (carvetell::FieldIs(lines[i], 3, "Error")) t.errors.push_back(lines[i]);
        break;
      default:
        break;
    }
  }
  return t;
}

// One scanner takes all cases in turn, so each also shows that the one before left the dialogue in
// order. A length of 0 is a valid request and gives an empty file with a found line.
TEST_F(Driver, AnExtractionPastTheSourcesEndWritesOnlyWhatIsThere) {
  const std::string image = dir_ + "disk, 1.img";
  const std::string bytes = Pattern(1 << 20);
  { std::ofstream(image, std::ios::binary) << bytes; }
  const std::string out = dir_ + "Retrove, today/";
  const std::uint64_t size = bytes.size();
  struct Case {
    const char* what;
    std::uint64_t offset, length;
    std::int64_t written;  // -1: nothing written
  } cases[] = {
      {"offset past the end", size + 4096, 1000, -1},
      {"offset at the end", size, 1000, -1},
      {"length past the end", size - 1000, 5000, 1000},
      {"all of it", 0, size, static_cast<std::int64_t>(size)},
      {"nothing asked", 4096, 0, 0},
  };
  PtyScanner s(Scanner());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty folder for each case, so a file from the previous one can neither block the name
    // nor be mistaken for new output.
    fs::remove_all(out);
    fs::create_directories(out);
    Told t = Tell(s.Run(Recovery(c.offset, c.length, out), "-d " + image + "//"));
    // With not a single byte to copy there is an error line in place of the found and fatal lines,
    // and no empty file is left behind.
    if (c.written < 0) {
      EXPECT_TRUE(t.found.empty());
      EXPECT_TRUE(t.fatal.empty());
      ASSERT_EQ(t.errors.size(), 1u);
      EXPECT_NE(t.errors[0].find("nothing could be read"), std::string::npos) << t.errors[0];
      EXPECT_TRUE(fs::is_empty(out));
      continue;
    }
    ASSERT_EQ(t.found.size(), 1u);
    // The line tells the length written, not the one requested: at size - 1000 a request for 5000
    // gives 1000.
    EXPECT_EQ(t.found[0].length, static_cast<std::uint64_t>(c.written));
    EXPECT_EQ(ReadAll(t.found[0].path), bytes.substr(c.offset, c.written));
    EXPECT_TRUE(t.errors.empty());
    if (static_cast<std::uint64_t>(c.written) < c.length) {
      ASSERT_EQ(t.fatal.size(), 1u);
      // The fatal line names the byte where reading stopped, which here is the end of the image.
      EXPECT_EQ(carvetell::FatalAt(t.fatal[0]), static_cast<std::int64_t>(size)) << t.fatal[0];
      EXPECT_TRUE(t.fatalFollowsFound);
    } else {
      EXPECT_TRUE(t.fatal.empty());
    }
  }
  Quit(s);
  NoFaults(s);
}

// ENXIO and a shrinking source end the copy at that byte, while EIO costs only the unreadable
// blocks, which are filled with zeros as the copy goes on to the end.
TEST_F(Driver, AnExtractionTellsWhereAShrinkingOrFailingSourceStopped) {
  const std::uint64_t mib = 1 << 20;
  const std::string bytes = Pattern(4 * mib);
  struct Case {
    const char* what;
    std::function<void(FuseDisk&)> before;  // before the source line
    std::function<void(FuseDisk&)> during;  // once the copy waits at 2 MiB
    std::int64_t written;                   // -1: nothing written
    std::int64_t fatalAt;                   // -1: no fatal-disk-error line
    std::uint64_t zeroFrom, zeroTo;         // unreadable bytes, copied as zeros
    const char* says;                       // in the fatal or error line
  } cases[] = {
      {"shrinks mid-copy", [](FuseDisk& d) { d.HoldFrom(2 * mib); },
       [](FuseDisk& d) { d.Shrink(2 * mib + 100); }, 2 * mib + 100, 2 * mib + 100, 0, 0,
       "ended early"},
      {"shrinks to nothing before the copy", [](FuseDisk& d) { d.HoldFrom(0); },
       [](FuseDisk& d) { d.Shrink(0); }, -1, -1, 0, 0, "ended early"},
      {"gone mid-copy", [](FuseDisk& d) { d.Fail(3 * mib, 4 * mib, ENXIO); }, nullptr, 3 * mib,
       3 * mib, 0, 0, "gone"},
      {"gone from the first byte", [](FuseDisk& d) { d.Fail(0, 4 * mib, ENXIO); }, nullptr, -1, -1,
       0, 0, "gone"},
      {"two unreadable blocks", [](FuseDisk& d) { d.Fail(mib, mib + 1024, EIO); }, nullptr, 4 * mib,
       -1, mib, mib + 1024, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string mnt = dir_ + "fuse, mount/";
    const std::string out = dir_ + "Retrove, today/";
    fs::create_directories(mnt);
    fs::remove_all(out);
    fs::create_directories(out);
    // Declared before the scanner and so destroyed after it: the process reading from the mount is
    // gone before the disk is.
    FuseDisk disk(mnt, bytes);
    if (!disk.ok()) GTEST_SKIP() << "no FUSE here: " << disk.why();
    if (c.before) c.before(disk);
    PtyScanner s(Scanner());
    // The steps are taken one by one because the copy may stop at the hold, and the test must
    // change the disk before the next prompt can come.
    s.AwaitPrompt();
    s.WriteLine(Recovery(0, bytes.size(), out));
    s.Until("Carvetell,SourceFile,prompt:");
    s.WriteLine("-d " + disk.path() + "//");
    if (c.during) {
      // Waits until a read is really stuck at the hold, so the shrink falls between two reads.
      // Shrinking earlier or releasing first would leave the outcome to chance.
      ASSERT_TRUE(disk.AwaitHeld(std::chrono::seconds(60)));
      c.during(disk);
      disk.Release();
    }
    Told t = Tell(s.Until("Carvetell,prompt:"));
    if (c.written < 0) {
      EXPECT_TRUE(t.found.empty());
      EXPECT_TRUE(t.fatal.empty());
      ASSERT_EQ(t.errors.size(), 1u);
      EXPECT_NE(t.errors[0].find("nothing could be read at byte 0"), std::string::npos)
          << t.errors[0];
      EXPECT_NE(t.errors[0].find(c.says), std::string::npos) << t.errors[0];
      EXPECT_TRUE(fs::is_empty(out));
    } else {
      ASSERT_EQ(t.found.size(), 1u);
      EXPECT_EQ(t.found[0].length, static_cast<std::uint64_t>(c.written));
      std::string want = bytes.substr(0, c.written);
      // Builds the expected content: zeros where the source was unreadable. Rows with 0 to 0
      // change nothing.
      std::fill(want.begin() + c.zeroFrom, want.begin() + c.zeroTo, '\0');
      // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of data.
      EXPECT_TRUE(ReadAll(t.found[0].path) == want);
      EXPECT_EQ(fs::file_size(t.found[0].path), static_cast<std::uint64_t>(c.written));
      EXPECT_TRUE(t.errors.empty());
      if (c.fatalAt >= 0) {
        ASSERT_EQ(t.fatal.size(), 1u);
        EXPECT_EQ(carvetell::FatalAt(t.fatal[0]), c.fatalAt) << t.fatal[0];
        EXPECT_NE(t.fatal[0].find(c.says), std::string::npos) << t.fatal[0];
        EXPECT_TRUE(t.fatalFollowsFound);
      } else {
        EXPECT_TRUE(t.fatal.empty());
      }
      // Unreadable blocks are counted after the file is told.
      const std::uint64_t badBlocks = (c.zeroTo - c.zeroFrom) / 512;
      // The 1024 unreadable bytes make 2 blocks of 512. The last bad-block line must carry that
      // total, so earlier lines with smaller counts are allowed.
      if (badBlocks) {
        ASSERT_FALSE(t.bad.empty());
        EXPECT_EQ(t.bad.back(), "Carvetell,BadBlock," + std::to_string(badBlocks));
      }
    }
    Quit(s);
    NoFaults(s);
  }
}

// The scan has measured the whole picture before the source shrinks, so the copy comes out shorter
// than the find, and the lines must tell the copied length.
TEST_F(Driver, ADirectRecoveryTellsAFileItCouldCopyOnlyInPart) {
  const std::uint64_t mib = 1 << 20;
  // Together with the 12 bytes TestFile adds, the picture is exactly 3 MiB. Pattern bytes fill the
  // rest up to 4 MiB.
  std::string bytes = TestFile("TPIC", 3 * mib - 12);
  bytes += Pattern(4 * mib - bytes.size());
  const std::string mnt = dir_ + "fuse, mount/";
  const std::string out = dir_ + "Undelete, today/";
  fs::create_directories(mnt);
  fs::create_directories(out);
  FuseDisk disk(mnt, bytes);
  if (!disk.ok()) GTEST_SKIP() << "no FUSE here: " << disk.why();
  // The scan reads little more than 512 KiB at once, the copy about 1 MiB.
  disk.HoldFrom(2 * mib, 768 << 10);
  PtyScanner s(Fake());
  const std::string sz = std::to_string(bytes.size());
  s.AwaitPrompt();
  s.WriteLine("-1 -o 0 -l " + sz + " -t " + sz + " -b 512 -x 11111 -e disk  -a " + kKinds + " -p " +
              out + "//");
  s.Until("Carvetell,SourceFile,prompt:");
  s.WriteLine("-d " + disk.path() + "//");
  // The hold applies to reads of 768 KiB or more, between the sizes the scan and the copy use. The
  // scan therefore passes 2 MiB freely, and the read caught here is the copy's.
  ASSERT_TRUE(disk.AwaitHeld(std::chrono::seconds(60)));
  disk.Shrink(2 * mib + 100);
  disk.Release();
  Told t = Tell(s.Until("Carvetell,prompt:"));
  ASSERT_EQ(t.found.size(), 1u);
  EXPECT_EQ(t.found[0].start, 0u);
  // 2097252 bytes, where the shrunken source ends, and not the 3 MiB the scan had measured.
  EXPECT_EQ(t.found[0].length, 2 * mib + 100);
  EXPECT_TRUE(ReadAll(t.found[0].path) == bytes.substr(0, 2 * mib + 100));
  ASSERT_EQ(t.fatal.size(), 1u);
  EXPECT_EQ(carvetell::FatalAt(t.fatal[0]), static_cast<std::int64_t>(2 * mib + 100)) << t.fatal[0];
  EXPECT_TRUE(t.fatalFollowsFound);
  Quit(s);
  NoFaults(s);
}

TEST_F(Driver, RefusesBlockSizesItCannotUseAndSourcesThatWouldBlock) {
  const std::string image = dir_ + "disk";
  // The picture stands at 3072, which is 2 * 1536, so it also lies on the unusual block grid used
  // further down.
  WriteImage(image, 1 << 20, {{3072, TestFile("TPIC", 100)}});
  PtyScanner s(Scanner());
  // 2^64 - 1 once wrapped the scan's block arithmetic and crashed it.
  for (const char* b : {"0", "100", "1000", "1049088", "2097152", "18446744073709551615"}) {
    SCOPED_TRACE(b);
    s.AwaitPrompt();
    s.WriteLine("-v -o 0 -l 1048576 -b " + std::string(b) + " -x 11111 -e disk -a " + kKinds);
    std::string line;
    ASSERT_TRUE(s.ReadLine(&line));
    // The message must name the option at fault, and it comes before any question for a source.
    EXPECT_EQ(line.rfind("Carvetell,0,Error,value of -b", 0), 0u) << line;
    ASSERT_TRUE(s.ReadLine(&line));
    EXPECT_EQ(line, "Carvetell,prompt:");
  }
  // A block size that is no power of two (old HFS volumes) is used as given.
  auto lines =
      s.Run("-v -o 0 -l 1048576 -b 1536 -x 11111 -e disk -a " + kKinds, "-d " + image + "//");
  EXPECT_TRUE(Tell(lines).errors.empty());
  // Only the byte count is fixed. The number of files is left open, because Scanner() may give a
  // program that does not know the test formats.
  EXPECT_EQ(Kind(lines, LineKind::Progress).back().rfind("Carvetell,1048576,FilesCreated,", 0), 0u);

  // Nobody writes into the FIFO: opening it must not wait.
  const std::string fifo = dir_ + "fifo";
  // Opening a FIFO for reading normally waits until someone opens it for writing, which would hang
  // the scanner and this test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Both ways of opening a source are tried, the scan and the extraction of a single file.
  for (const std::string& opt : {"-v -o 0 -l 4096 -b 512 -x 11111 -e disk -a " + kKinds,
                                 "-o 0 -f 1 -l 4096 -b 512 -h JPEG//  -x 11111 -e disk -a " +
                                     kKinds + " -p " + dir_ + "//"}) {
    lines = s.Run(opt, "-d " + fifo + "//");
    ASSERT_EQ(Kind(lines, LineKind::Fatal).size(), 1u);
    EXPECT_NE(Kind(lines, LineKind::Fatal)[0].find("not a file or block device"),
              std::string::npos);
  }
  Quit(s);
  NoFaults(s);
}

#ifdef CARVELIGHT_REAL
TEST_F(Driver, RealScannerListsItsFormatsAndFindsRealFiles) {
  PtyScanner s(CARVELIGHT_REAL);
  s.AwaitPrompt();
  s.WriteLine("-x 11111 -e disk -a " + kKinds + " -z");
  auto types = Kind(s.Until("Carvetell,0,TypesList,End"), LineKind::FileType);
  EXPECT_GE(types.size(), 40u);
  std::vector<PlacedFile> placed;
  std::uint64_t at = 0;
  // Fixtures stand 64 KiB apart, on the block grid, so each has to fit into that space or it would
  // run into the next.
  for (const auto& f : RealFixtures()) {
    placed.push_back({at, f.bytes});
    at += 64 << 10;
  }
  const std::string image = dir_ + "real, disk.img";
  WriteImage(image, at + (64 << 10), placed);
  auto found = Found(s.Run(
      "-v -o 0 -l " + std::to_string(at + (64 << 10)) + " -b 512 -x 11111 -e disk -a " + kKinds,
      "-d " + image + "//"));
  auto fixtures = RealFixtures();
  // Exactly as many finds as fixtures: a missed file fails the test, and so does a false find in
  // the gaps.
  ASSERT_EQ(found.size(), fixtures.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].start, placed[i].offset);
    EXPECT_EQ(found[i].length, fixtures[i].bytes.size()) << fixtures[i].type;
    EXPECT_EQ(found[i].type, fixtures[i].type);
    EXPECT_EQ(found[i].ext, fixtures[i].ext);
    bool listed = false;
    // A find's type is sent back after "-h", so each name reported must also appear, letter for
    // letter, in the list that "-z" printed.
    for (const auto& t : types) listed |= t == "Carvetell,0,FileType," + found[i].type;
    EXPECT_TRUE(listed) << found[i].type;
  }
  Quit(s);
  NoFaults(s);
}
#endif

}  // namespace
