// The pattern tool: its input reader, the identifiers it finds, and the
// program itself on sample files.

#include "motifs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;
using motifs::Identifier;
using motifs::Motif;
using motifs::Sample;

namespace {

// Checks the pattern tool at three levels: the reader that turns "-f path" lines into sample
// paths, the finder that derives start and end identifiers, and the built program run on real
// files. The finder tests generate samples with known fixed parts between random bytes, cut them
// into head and tail here, and pass them on through Find. Seeds are fixed, so a test sees the same
// samples on each run. The program tests go through a fixture that redirects a list file into the
// tool and keeps its output and exit status.
Sample Make(const std::string& bytes) {
  Sample s;
  s.size = bytes.size();
  s.head = bytes.substr(0, std::min(bytes.size(), motifs::kHead));
  s.tail = bytes.substr(bytes.size() - std::min(bytes.size(), motifs::kTail));
  return s;
}

std::string Random(std::mt19937& rng, std::size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

// Samples carry only the head and tail, so the finder gets a callback that returns the whole file
// for the same index.
Motif Find(const std::vector<std::string>& files) {
  std::vector<Sample> samples;
  for (const auto& f : files) samples.push_back(Make(f));
  return motifs::FindMotif(samples, [&](std::size_t i) { return files[i]; });
}

TEST(MotifsInput, SampleListLines) {
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
    bool finish;
    std::vector<std::string> paths;
    bool done;
  };
  // With "-f /" in front, this makes a line four bytes over the limit.
  const std::string longPath(motifs::kMaxLine, 'p');
  const std::vector<Case> cases = {
      {"CR-ended lines, as the learner writes them",
       {"-f /a b\r-f /c,d\r//\r"},
       false,
       {"/a b", "/c,d"},
       true},
      {"LF and CR LF line ends", {"-f /a\n-f /b\r\n//\n"}, false, {"/a", "/b"}, true},
      {"a line split between reads", {"-f /sp", "lit\r/", "/\r"}, false, {"/split"}, true},
      {"lines after the end are not read", {"-f /a\r//\r-f /b\r"}, false, {"/a"}, true},
      {"other lines are skipped",
       {"hello\r-f\r-f \r-x /a\r -f /b\r-f /c\r//\r"},
       false,
       {"/c"},
       true},
      {"an over-long line is dropped whole",
       {"-f /" + longPath + "\r-f /ok\r//\r"},
       false,
       {"/ok"},
       true},
      {"the input ends without the end line", {"-f /a\r-f /b"}, true, {"/a", "/b"}, true},
      {"no end line yet", {"-f /a\r"}, false, {"/a"}, false},
      {"a NUL byte in a path drops the line",
       {std::string("-f /a\0b\r-f /c\r//\r", 17)},
       false,
       {"/c"},
       true},
  };
  for (const auto& c : cases) {
    // A fresh reader for each case, because one that has seen the end line takes no more paths.
    motifs::SampleListReader r;
    for (const auto& chunk : c.chunks) r.Feed(chunk);
    // Finish stands for the end of input: it completes a last line that has no line end, and the
    // reader counts as done without "//".
    if (c.finish) r.Finish();
    EXPECT_EQ(r.Paths(), c.paths) << c.what;
    EXPECT_EQ(r.Done(), c.done) << c.what;
  }
  motifs::SampleListReader many;
  // The same path is sent again and again, and repeats count, so the list fills up to the limit
  // and the 50 extra lines are dropped.
  for (std::size_t i = 0; i < motifs::kMaxSamples + 50; ++i) many.Feed("-f /x\r");
  EXPECT_EQ(many.Paths().size(), motifs::kMaxSamples);
}

TEST(MotifsFind, HeaderAndTrailerOfAMadeUpKind) {
  std::mt19937 rng(7);
  std::vector<std::string> files;
  // The header's length is given because it ends in a NUL byte, which would otherwise be cut off.
  // The varying body length keeps the trailer at no fixed distance from the start.
  for (int i = 0; i < 10; ++i)
    files.push_back(std::string("GLMX\x01\x00", 6) + Random(rng, 300 + rng() % 9000) + "XEND");
  Motif m = Find(files);
  ASSERT_EQ(m.starts.size(), 1u);
  EXPECT_EQ(m.starts[0].offset, 0);
  EXPECT_EQ(m.starts[0].bytes, std::string("GLMX\x01\x00", 6));
  ASSERT_EQ(m.ends.size(), 1u);
  EXPECT_EQ(m.ends[0].offset, 0);
  EXPECT_EQ(m.ends[0].bytes, "XEND");
}

TEST(MotifsFind, IdentifiersApartFromTheEdges) {
  std::mt19937 rng(11);
  std::vector<std::string> files;
  // A magic at 4 after a varying length field, a version at 16; an end mark
  // followed by two varying check bytes.
  for (int i = 0; i < 10; ++i) {
    // The fixed parts lie at 4 (MAGC, after 4 random bytes) and at 4 + 4 + 8 = 16 (v2).
    std::string f =
        Random(rng, 4) + "MAGC" + Random(rng, 8) + "v2" + Random(rng, 2000 + rng() % 500);
    f += "ENDMARK" + Random(rng, 2);
    files.push_back(f);
  }
  Motif m = Find(files);
  ASSERT_EQ(m.starts.size(), 2u);
  EXPECT_EQ(m.starts[0].offset, 4);
  EXPECT_EQ(m.starts[0].bytes, "MAGC");
  EXPECT_EQ(m.starts[1].offset, 16);
  EXPECT_EQ(m.starts[1].bytes, "v2");
  ASSERT_EQ(m.ends.size(), 1u);
  // An end offset counts the bytes between the mark and the end of the file, here the two check
  // bytes.
  EXPECT_EQ(m.ends[0].offset, 2);
  EXPECT_EQ(m.ends[0].bytes, "ENDMARK");
}

TEST(MotifsFind, EndMarkThatAlsoStandsInsideASampleIsNotUsed) {
  std::mt19937 rng(3);
  std::vector<std::string> files;
  for (int i = 0; i < 10; ++i) {
    // The sizes differ by 13 bytes from one sample to the next, so XEND has no common offset from
    // the start and can only be an end mark.
    std::string body = Random(rng, 1000 + 13 * i);
    if (i == 4) body.replace(500, 4, "XEND");  // the scanner would end this one early
    files.push_back("HDR!" + body + "XEND");
  }
  Motif m = Find(files);
  // Only the end mark is given up; the start identifier is still reported.
  ASSERT_EQ(m.starts.size(), 1u);
  EXPECT_TRUE(m.ends.empty());
}

TEST(MotifsFind, SameSizedSamplesKeepStartsClearOfTheEnd) {
  std::mt19937 rng(5);
  std::vector<std::string> files;
  // Each sample is 2 + 500 + 2 = 504 bytes, so YZ also stands at offset 502 from the start in each
  // one. It must be reported as an end mark only, not as a second start.
  for (int i = 0; i < 10; ++i) files.push_back("AB" + Random(rng, 500) + "YZ");
  Motif m = Find(files);
  ASSERT_EQ(m.starts.size(), 1u);
  EXPECT_EQ(m.starts[0].bytes, "AB");
  ASSERT_EQ(m.ends.size(), 1u);
  EXPECT_EQ(m.ends[0].bytes, "YZ");
}

TEST(MotifsFind, NothingFromTooFewOrUnrelatedSamples) {
  std::mt19937 rng(9);
  EXPECT_TRUE(Find({}).starts.empty());
  // A single sample agrees with itself at every byte, so nothing can be concluded from it.
  Motif one = Find({"GLMX" + Random(rng, 400)});
  EXPECT_TRUE(one.starts.empty());
  EXPECT_TRUE(one.ends.empty());
  std::vector<std::string> unrelated;
  // Ten random samples agree at a given offset with a chance of only 1 in 256 to the ninth power,
  // so a reported identifier would not be a coincidence.
  for (int i = 0; i < 10; ++i) unrelated.push_back(Random(rng, 600));
  Motif none = Find(unrelated);
  EXPECT_TRUE(none.starts.empty());
  EXPECT_TRUE(none.ends.empty());
}

TEST(MotifsFind, LongSharedRunsAreCutToTheScannersLimits) {
  std::mt19937 rng(13);
  const std::string header(3000, 'H');
  std::vector<std::string> files;
  for (int i = 0; i < 3; ++i) files.push_back(header + Random(rng, 5000));
  Motif m = Find(files);
  ASSERT_FALSE(m.starts.empty());
  std::size_t covered = 0;
  for (const auto& id : m.starts) {
    EXPECT_LE(id.bytes.size(), motifs::kMaxIdentifier);
    // Each piece must begin where the one before it ended: the 3000 shared bytes are split into
    // adjoining identifiers, with no gap or overlap.
    EXPECT_EQ(id.offset, static_cast<std::int64_t>(covered));
    covered += id.bytes.size();
  }
  EXPECT_EQ(covered, header.size());
  EXPECT_LE(m.starts.size(), motifs::kMaxStartIds);
}

TEST(MotifsLines, Format) {
  // The length is given because the bytes begin with a NUL.
  Identifier id{12, std::string("\x00\xff\x10", 3)};
  // The index counts from 0 but is printed from 1; then come the offset, the byte count and the
  // bytes in lower-case hex.
  EXPECT_EQ(motifs::StartLine(0, id), "CarvelightMotifs,SOFIdentifier,1,12,3,00ff10");
  EXPECT_EQ(motifs::EndLine(1, id), "CarvelightMotifs,EOFIdentifier,2,12,3,00ff10");
  // Progress is capped, so 150 is printed as 100.
  EXPECT_EQ(motifs::ProgressLine(150), "CarvelightMotifs,progress,100");
}

class MotifsTool : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/glm-motifs-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Runs the tool with the given text as its standard input and returns what it prints. The list
  // goes through a file, so NUL bytes and carriage returns reach the tool without passing through
  // the shell's command line.
  std::string Run(const std::string& input) {
    const fs::path in = dir / "input";
    std::ofstream(in, std::ios::binary) << input;
    const std::string cmd =
        std::string("'") + GLM_RESOURCES_DIR + "/CarvelightMotifs' < '" + in.string() + "'";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // pclose waits for the tool to end and returns its wait status, which is 0 only for a normal
    // exit with code 0.
    status = pclose(p);
    return out;
  }
  fs::path dir;
  int status = -1;
};

TEST_F(MotifsTool, ReadsSamplesAndPrintsProgressAndIdentifiers) {
  std::mt19937 rng(21);
  std::string input;
  for (int i = 0; i < 10; ++i) {
    const fs::path f = dir / ("sample " + std::to_string(i) + ".glx");
    // The temporary stream closes at the end of this statement, so the sample is complete on disk
    // before the tool starts.
    std::ofstream(f, std::ios::binary) << "GLMX" + Random(rng, 400 + i * 37) + "XEND";
    // The names contain spaces and are sent unquoted: the path is the whole rest of the line.
    input += "-f " + f.string() + "\r";
  }
  input += "-f " + (dir / "missing.glx").string() + "\r";  // skipped
  input += "-f " + dir.string() + "\r";                    // a folder: skipped
  input += "//\r";
  const std::string out = Run(input);
  EXPECT_EQ(status, 0);
  // A position of 0 means that this line is the very first output.
  EXPECT_EQ(out.find("CarvelightMotifs,progress,0\n"), 0u) << out;
  // 474c4d58 is GLMX in hex, found at offset 0 with 4 bytes; the end mark below is XEND in the
  // same form.
  EXPECT_NE(out.find("CarvelightMotifs,SOFIdentifier,1,0,4,474c4d58\n"), std::string::npos) << out;
  EXPECT_NE(out.find("CarvelightMotifs,EOFIdentifier,1,0,4,58454e44\n"), std::string::npos) << out;
  EXPECT_NE(out.rfind("CarvelightMotifs,progress,100\n"), std::string::npos) << out;
}

TEST_F(MotifsTool, EndsOnAnyInput) {
  // No end line, garbage and an empty input all end with progress only.
  for (const std::string input :
       {std::string(), std::string("\xff\xfe garbage \0\r", 14), std::string(100000, 'x')}) {
    const std::string out = Run(input);
    EXPECT_EQ(status, 0);
    // The output is compared whole, so an identifier or an error message on standard output would
    // fail the test.
    EXPECT_EQ(out, "CarvelightMotifs,progress,0\nCarvelightMotifs,progress,100\n");
  }
}

}  // namespace
