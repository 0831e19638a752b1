// Used media: a damaged fragment of a file (its head cut off by files written
// over the rest, or a header whose size fields are garbage) lies before
// intact files of several kinds. In a scan, a direct recovery and a search
// for embedded files by the real scanner every intact file comes back
// byte-exact, and nothing found in the fragment reaches past the next intact
// file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "carvetell/result_line.h"
#include "fixtures.h"
#include "pty_scanner.h"
#include "test_image.h"

namespace fs = std::filesystem;
using carve::test::Junk;
using carve::test::MakeSample;
using carve::test::Sample;
using carve::test::Samples;
using carvetell::FoundFile;

namespace {

const std::string kKinds = "/Library/Application Support/Brambletide/CarvelightKinds//";

// The sample of that label, made once; empty when its tool is missing.
const std::string& SampleBytes(const std::string& label) {
  static std::map<std::string, std::string> made;
  auto it = made.find(label);
  if (it != made.end()) return it->second;
  std::string bytes, why;
  for (const Sample& s : Samples())
    if (s.label == label) bytes = MakeSample(s, &why);
  return made[label] = bytes;
}

std::string Le32(std::uint32_t x) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(x >> (8 * i));
  return s;
}
std::string Be32(std::uint32_t x) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[3 - i] = static_cast<char>(x >> (8 * i));
  return s;
}

// Headers whose size fields are garbage, made in code.
std::string ZipSizesUnset() {
  // A 58-byte local header: sizes 0xFFFFFFFF, no Zip64 field.
  std::string h = "PK\x03\x04";
  h += std::string("\x14\x00\x00\x00\x08\x00\x00\x00\x00\x00", 10);
  h += Le32(0x12345678) + Le32(0xFFFFFFFF) + Le32(0xFFFFFFFF);
  h += std::string("\x1C\x00\x00\x00", 4);
  h += "photos/holiday-0001-large.jpg";
  return h.substr(0, 58);
}
std::string ZipMemberGoesOn() {
  // A stored member announcing 3 MiB of data, and no central directory.
  std::string h = "PK\x03\x04";
  h += std::string("\x0A\x00\x00\x00\x00\x00\x00\x00\x00\x00", 10);
  h += Le32(0x12345678) + Le32(3u << 20) + Le32(3u << 20);
  h += std::string("\x09\x00\x00\x00", 4);
  h += "movie.mov";
  return h + Junk(3000, 5);
}
std::string BmpTwoGiB() {
  std::string h = "BM" + Le32(0x80000000u) + Le32(0) + Le32(54);
  h += Le32(40) + Le32(64) + Le32(64) + std::string("\x01\x00\x18\x00", 4) + Le32(0) + Le32(0);
  h += Le32(2835) + Le32(2835) + Le32(0) + Le32(0);
  return h + Junk(1000, 6);
}
std::string PngIdatTwoGiB() {
  const std::string& png = SampleBytes("Png");
  if (png.size() < 33) return {};
  // Signature and IHDR as made, then an IDAT announcing 2 GiB.
  return png.substr(0, 33) + Be32(0x7FFFFFF0u) + "IDAT" + Junk(2000, 7);
}
std::string RiffTwoGiB() {
  const std::string& wav = SampleBytes("Wav");
  if (wav.size() < 44) return {};
  std::string h = wav.substr(0, 44);
  h.replace(4, 4, Le32(0x7FFFFFF0u));
  h.replace(40, 4, Le32(0x7FFFFFD0u));
  return h + Junk(2000, 8);
}
std::string TarHugeMember() {
  std::string h(512, '\0');
  h.replace(0, 9, "notes.txt");
  h.replace(100, 8, "0000644");
  h.replace(124, 12, "77777777777");  // 8 GiB
  h.replace(136, 12, "14000000000");
  h[156] = '0';
  h.replace(257, 6, std::string("ustar\0", 6));
  h.replace(263, 2, "00");
  unsigned sum = 0;
  for (int i = 0; i < 512; ++i)
    sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(h[i]);
  char chk[8];
  std::snprintf(chk, sizeof chk, "%06o", sum);
  h.replace(148, 7, std::string(chk, 6) + '\0');
  return h + Junk(1500, 9);
}

struct Row {
  std::string label;
  std::string fragment;  // empty: not made here (tool missing)
};

std::vector<Row> Rows() {
  std::vector<Row> rows{{"ZipSizesUnset", ZipSizesUnset()}, {"ZipMemberGoesOn", ZipMemberGoesOn()},
                        {"BmpSizeTwoGiB", BmpTwoGiB()},     {"PngIdatTwoGiB", PngIdatTwoGiB()},
                        {"WavSizeTwoGiB", RiffTwoGiB()},    {"TarMemberEightGiB", TarHugeMember()}};
  // Every format: the head of a sample, its rest written over.
  for (const Sample& s : Samples()) {
    const std::string& b = SampleBytes(s.label);
    if (b.empty()) continue;
    rows.push_back({"HeadOf" + s.label, b.substr(0, std::max<std::size_t>(64, b.size() / 2))});
  }
  return rows;
}

// The intact files written after the fragment, of several kinds, text too.
const std::vector<std::pair<std::string, std::string>>& Intact() {
  static const std::vector<std::pair<std::string, std::string>> files = [] {
    std::vector<std::pair<std::string, std::string>> v;
    for (const char* l : {"Jpeg", "Bmp", "Pdf", "Zip", "Png", "Wav"})
      v.emplace_back(l, SampleBytes(l));
    v.emplace_back("notes.txt",
                   "Shopping list\nmilk, eggs, bread\n- call the plumber about the tap\n"
                   "Meeting on Tuesday: the budget was approved.\n");
    std::string csv = "id,item,quantity\n";
    for (int i = 1; i <= 30; ++i)
      csv += std::to_string(i) + ",item " + std::to_string(i) + "," + std::to_string(3 * i) + "\n";
    v.emplace_back("inventory.csv", csv);
    return v;
  }();
  return files;
}

struct Placed {
  std::uint64_t offset;
  std::string bytes;
  std::string label;
};

class Fragments : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    dir_ = "/tmp/carvelight fragments " + std::to_string(getpid()) + "/";
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string dir_;
};

TEST_P(Fragments, NeverHideTheIntactFilesAfterThem) {
  const bool odd = GetParam();
  std::vector<Placed> intact;
  for (const auto& [label, bytes] : Intact()) {
    if (bytes.empty()) GTEST_SKIP() << "no sample " << label;
    intact.push_back({0, bytes, label});
  }
  PtyScanner s(CARVELIGHT_REAL);
  unsigned seed = 100;
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.label + (odd ? " at an odd offset" : " block-aligned"));
    if (row.fragment.empty()) continue;
    const std::uint64_t at = 8192 + (odd ? 77 : 0);
    // Junk around everything; intact files on 4 KiB boundaries after the
    // fragment, the rest of their last block zero.
    std::uint64_t next = (at + row.fragment.size() + 4095) / 4096 * 4096;
    const std::uint64_t firstIntact = next;
    for (Placed& p : intact) {
      p.offset = next;
      next = (next + p.bytes.size() + 4095) / 4096 * 4096;
    }
    const std::uint64_t size = next + 65536;
    std::string image = Junk(static_cast<std::size_t>(size), seed++);
    image.replace(at, row.fragment.size(), row.fragment);
    for (const Placed& p : intact) {
      image.replace(p.offset, p.bytes.size(), p.bytes);
      const std::uint64_t end = p.offset + p.bytes.size();
      image.replace(end, (end + 511) / 512 * 512 - end, (end + 511) / 512 * 512 - end, '\0');
    }
    const std::string path = dir_ + "card.img";
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(image.data(), static_cast<std::streamsize>(image.size()));
    }
    const std::string sz = std::to_string(size);
    const std::string out = dir_ + "out/";
    fs::remove_all(out);
    fs::create_directories(out);
    struct Run {
      const char* name;
      std::string options;
      bool writes;
    } runs[] = {
        {"scan", "-v -o 0 -l " + sz + " -b 512 -x 11111 -e disk -a " + kKinds, false},
        {"embedded scan", "-v -o 0 -l " + sz + " -b 512 -x 111111 -e disk -a " + kKinds, false},
        {"direct recovery",
         "-1 -o 0 -l " + sz + " -b 512 -x 11111 -e disk -a " + kKinds + " -p " + out + "//", true},
    };
    for (const Run& run : runs) {
      SCOPED_TRACE(run.name);
      const auto found = Found(s.Run(run.options, "-d " + path + "//"));
      for (const Placed& p : intact) {
        bool exact = false;
        for (const FoundFile& f : found) {
          if (f.start != p.offset || f.length != p.bytes.size()) continue;
          exact = !run.writes || ReadAll(f.path) == p.bytes;
        }
        EXPECT_TRUE(exact) << p.label << " at " << p.offset;
      }
      for (const FoundFile& f : found) {
        if (f.start < at || f.start >= firstIntact) continue;
        EXPECT_LE(f.start + f.length, firstIntact)
            << f.type << " at " << f.start << " reaches past the next intact file";
        if (!f.path.empty()) {
          EXPECT_EQ(fs::file_size(f.path), f.length);
        }
      }
    }
  }
  s.AwaitPrompt();
  s.WriteLine("q");
  for (const auto& f : s.faults()) ADD_FAILURE() << f;
}

INSTANTIATE_TEST_SUITE_P(UsedMedia, Fragments, ::testing::Bool(), [](const auto& info) {
  return info.param ? "OddOffset" : "BlockAligned";
});

}  // namespace
