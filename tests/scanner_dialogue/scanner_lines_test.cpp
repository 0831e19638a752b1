// One table of scanner lines, fed to both windows that conduct a scanner run
// through their privileged shell: the scan window (its scan run) and the
// direct-recovery window. Each row is handed, line by line, to a fresh
// window's line handler; both windows must write back the same answers and
// keep the same counts. Extent lines differ by their run's flags, so an
// answer that is a run's option line is compared by the extent it names.
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <ostream>
#include <sstream>

#include "blankspace/blankspace.h"
#include "carvetell/option_line.h"
#include "directrecovery/direct_support.h"
#include "framework/pushbutton.h"
#include "framework/timer.h"
#include "scan/DriveRetroveProgressWindow.h"
#include "scan/DriveRetroveWindow.h"

using namespace directtest;

namespace {

using Lines = std::vector<std::string>;

std::string Table(std::vector<blankspace::Extent> extents) {
  return blankspace::FormatTable(extents);
}

struct Row {
  const char* name;
  Lines queued;           // option lines waiting for the scanner's prompts
  double rangesmax = -1;  // extents that may be handed out (-1: a whole-device run)
  Lines lines;            // what the shell hands over, in order
  Lines answers;          // what the window writes back, in order
  std::int32_t badBlocks = 0;
  std::int32_t blockRatio = 0;
  bool fatal = false;
  bool stopped = false;  // Stop pressed before the lines come
};

// "<source>" stands for the raw node of the window's device.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"the queued line, then q",
       {"-o 1 queued"},
       -1,
       {"Carvetell,prompt:", "Carvetell,prompt:"},
       {"-o 1 queued", "q"}},
      {"a marker at the second byte counts, at the third not",
       {"-o 1 queued"},
       -1,
       {"xxCarvetell,prompt:", " Carvetell,prompt:"},
       {"-o 1 queued"}},
      {"the source prompt", {}, -1, {"Carvetell,SourceFile,prompt:"}, {"-d <source>//"}},
      {"Continue? is answered 0, field words in any case",
       {"-o 1 queued"},
       -1,
       {"Carvetell,0,Continue?", "xCarvetell,0,CONTINUE?", "xxCarvetell,0,Continue?"},
       {"0", "0"}},
      {"bad blocks are counted, not answered",
       {},
       -1,
       {"Carvetell,BadBlock,3", "Carvetell,BadBlock,7", "Carvetell,9,BadBlock"},
       {},
       7},
      {"a bad-block count beyond the range stays in it",
       {},
       -1,
       {"Carvetell,BadBlock,99999999999999999999"},
       {},
       INT_MAX},
      {"found files, progress and the end are not answered",
       {},
       -1,
       {"Carvetell,4096,filefound,43,gif,GIF,3,12,0,/a,b,c/d.img,", "Carvetell,250,FilesCreated,1",
        "Carvetell,0,Finished"},
       {}},
      {"notices, errors and other lines are not answered",
       {},
       -1,
       {"Carvetell,0,Notice,no folder", "Carvetell,0,Error,bad line", "VDB,totalBlocks,9",
        "VDB,embedded_start,0", "PROCESSEDAUTHENTICATION", "sh: 1: q: not found", ""},
       {}},
      {"an answer longer than the terminal's line ends the run",
       {std::string(4096, 'x')},
       -1,
       {"Carvetell,prompt:"},
       {"q"}},
      {"the longest answer goes out whole",
       {std::string(4095, 'x')},
       -1,
       {"Carvetell,prompt:"},
       {std::string(4095, 'x')}},
      {"an answer holding a line end ends the run",
       {"-o 1\n-d /etc//"},
       -1,
       {"Carvetell,prompt:"},
       {"q"}},
      {"an answer holding a carriage return, tab or delete ends the run",
       {"-o 1\r", "-o\t1", "-o 1\x7f"},
       -1,
       {"Carvetell,prompt:", "Carvetell,prompt:", "Carvetell,prompt:"},
       {"q", "q", "q"}},
      {"free extents one a prompt, then q",
       {},
       0,
       {"VDB,blockSize,4096", Table({{100, 50}, {400, 10}}), "Carvetell,prompt:",
        "Carvetell,SourceFile,prompt:", "Carvetell,prompt:", "Carvetell,prompt:"},
       {"extent 51200 25600", "-d <source>//", "extent 204800 5120", "q"},
       0,
       8},
      {"a block size of 1000 bytes is one sector a block",
       {},
       0,
       {"VDB,blockSize,1000", Table({{2, 1}}), "Carvetell,prompt:"},
       {"extent 1024 512"},
       0,
       1},
      {"a block size below 512 hands out nothing",
       {},
       0,
       {"VDB,blockSize,256", Table({{8, 8}}), "Carvetell,prompt:"},
       {"q"}},
      {"no block size hands out nothing", {}, 0, {Table({{8, 8}}), "Carvetell,prompt:"}, {"q"}},
      {"no table hands out nothing",
       {},
       0,
       {"VDB,blockSize,512", "Carvetell,prompt:"},
       {"q"},
       0,
       1},
      {"an empty table hands out nothing",
       {},
       0,
       {"VDB,blockSize,512", Table({}), "Carvetell,prompt:"},
       {"q"},
       0,
       1},
      {"a fatal disk error ends the extents",
       {},
       0,
       {"VDB,blockSize,512", Table({{8, 8}, {32, 8}, {64, 8}}), "Carvetell,prompt:",
        " FATALDISKERROR:at byte 4096: gone", "Carvetell,prompt:", "Carvetell,prompt:"},
       {"extent 4096 4096", "q", "q"},
       0,
       0,
       true},
      {"a fatal marker at the third byte is no fatal error",
       {},
       -1,
       {"xxFATALDISKERROR: gone"},
       {}},
      {"a stopped run answers nothing more",
       {"-o 1 queued"},
       -1,
       {"Carvetell,prompt:", "Carvetell,0,Continue?"},
       {},
       0,
       0,
       false,
       true},
  };
  return rows;
}

enum class Which { ScanWindow, DirectRecoveryWindow };
void PrintTo(Which which, std::ostream* out) {
  *out << (which == Which::ScanWindow ? "scan window" : "direct-recovery window");
}

class ScannerLines : public DirectRecoveryTest,
                     public ::testing::WithParamInterface<std::tuple<Which, std::size_t>> {
 protected:
  void SetUp() override {
    DirectRecoveryTest::SetUp();
    WriteFile(root / "disk7.img", std::string(4096, '\0'));
    AddDisk(7, root / "disk7.img", 1 << 20);
    fs::create_directories(root / "out");
  }

  // The answers logged since the window was made: every answer is logged as
  // written; the queue's and the scan's own notes are not answers.
  Lines Logged() const {
    Lines out;
    std::istringstream in(ReadFile(root / "log.txt"));
    for (std::string line; std::getline(in, line);) {
      const auto at = line.find(" - ");
      if (at == std::string::npos) continue;
      const std::string m = line.substr(at + 3);
      if (m.rfind("Answer dropped", 0) == 0 || m.rfind("SCANNING FROM", 0) == 0) continue;
      out.push_back(Normalised(m));
    }
    return out;
  }
  static std::string Normalised(const std::string& answer) {
    const std::string node = devmap::DeviceFolder() + "rdisk7";
    if (answer == "-d " + node + "//") return "-d <source>//";
    carvetell::OptionLine o;
    std::string why;
    if (carvetell::ParseOptionLine(answer, &o, &why) && (o.scan || o.direct))
      return "extent " + std::to_string(o.offset) + " " + std::to_string(o.length);
    return answer;
  }

  // Feeds the row to a window of either class; both keep the run's state
  // under the same names.
  template <class W>
  void Feed(W& w, const Row& row) {
    w.Progress_Open();
    w.executing = true;
    w.CarvetellLines1 = row.queued;
    w.rangesmax = row.rangesmax;
    w.rangesindex = 0;
    fs::remove(root / "log.txt");
    if (row.stopped) w.myprogress->PushButton1->Push();
    for (const auto& line : row.lines) w.gAuthenticatedShell1_GotLine(sys::ElfData(line));
    EXPECT_EQ(Logged(), row.answers);
    EXPECT_EQ(w.BadBlocks, row.badBlocks);
    EXPECT_EQ(w.devblockratio, row.blockRatio);
    EXPECT_EQ(w.fataldiskerror, row.fatal);
    if (row.stopped) {
      EXPECT_FALSE(w.myprogress);
    }
    // An end step a row armed is not this test's.
    w.Timer_CompletedScanning->Mode(0);
    w.Close();
  }
};

TEST_P(ScannerLines, BothWindowsAnswerAlike) {
  const auto [which, index] = GetParam();
  const Row& row = Rows().at(index);
  SCOPED_TRACE(row.name);
  if (which == Which::ScanWindow) {
    auto w = fw::New<DriveRetroveWindow>(std::string("disk7"));
    ASSERT_TRUE(w->IsOpen());
    w->myformat = "disk";
    Feed(*w, row);
  } else {
    auto w = fw::New<DriveRetroveUndeleteWindow>("disk7", "Retrove");
    ASSERT_TRUE(w->IsOpen());
    w->Output_Folder = sys::FolderItem::FromPath((root / "out").string());
    w->myformat = "disk";
    Feed(*w, row);
    w->Timer_RanOutOfSpace->Mode(0);
  }
}

std::string RowName(const ::testing::TestParamInfo<std::tuple<Which, std::size_t>>& info) {
  const auto [which, index] = info.param;
  std::string name = which == Which::ScanWindow ? "Scan_" : "Direct_";
  bool upper = true;
  for (char c : std::string(Rows().at(index).name)) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      upper = false;
    } else {
      upper = true;
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, ScannerLines,
                         ::testing::Combine(::testing::Values(Which::ScanWindow,
                                                              Which::DirectRecoveryWindow),
                                            ::testing::Range<std::size_t>(0, Rows().size())),
                         RowName);

}  // namespace
