// The results archive: the bytes written for the model, reading them back,
// and archives that are damaged or odd (cut off, lengths past the end or
// negative, unknown keys, groups out of order) read without harm.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "devices/gDriveFunctions.h"
#include "formats/RetroveFormatChoices.h"
#include "foundation/gTypeValueArray.h"
#include "framework/filedialogs.h"
#include "framework/listbox.h"
#include "framework/pushbutton.h"
#include "framework/statictext.h"
#include "framework/thread.h"
#include "fw_test_support.h"
#include "scan/DriveRetroveProgressWindow.h"
#include "scan_window_support.h"

namespace fs = std::filesystem;
using namespace scantest;

namespace {

// Most significant byte first, so 15, the length of "array_extension", becomes 00 00 00 0f.
std::string Be32(std::uint32_t n) {
  return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
          static_cast<char>(n)};
}
// A record is key length, key, value length, value, which adds 8 bytes to the two texts. Neither
// text is ended or escaped, so a reader finds the next record by the lengths alone.
std::string Rec(const std::string& k, const std::string& v) {
  return Be32(static_cast<std::uint32_t>(k.size())) + k +
         Be32(static_cast<std::uint32_t>(v.size())) + v;
}
// Drops any fraction and pads with zeros on the left to 32 characters: 4096 becomes 28 zeros and
// "4096". A long long has at most 20 characters, so the subtraction cannot wrap. Pass no negative
// number, as the zeros would land before its minus sign.
std::string Num(double x) {
  std::string digits = std::to_string(static_cast<long long>(x));
  return std::string(32 - digits.size(), '0') + digits;
}
// The source record comes last because it is the one that completes a file on reading; the
// damaged-archive cases below depend on that order.
std::string Group(const std::string& ext, const std::string& type, double start, double length,
                  const std::string& source) {
  return Rec("array_extension", ext) + Rec("array_type", type) + Rec("array_start", Num(start)) +
         Rec("array_length", Num(length)) + Rec("array_source", source);
}

// Each test sets the answer for the file dialog, runs the window's save or open thread to its end
// and compares the bytes on disk or the model. The real dialog is never shown, since the hook
// answers in its place.
class ResultsArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpTest();
    // The process id keeps test processes that run at the same time out of each other's folders.
    dir = fs::temp_directory_path() / ("glm_scan_archive_" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The archives' sources are files in the working folder that the user
    // may read: an archive is only read back for such sources (or disks).
    previous = fs::current_path();
    sources = fs::temp_directory_path() / ("glm_scan_sources_" + std::to_string(getpid()));
    fs::create_directories(sources);
    // The archives name their sources as bare "d", "e", "src" and "other", which resolve only
    // while this folder is the current one.
    fs::current_path(sources);
    for (const char* name : {"d", "e", "src", "other"}) std::ofstream(sources / name) << name;
    // Every request is kept for later checks, then answered with the current value of answer; an
    // empty optional stands for Cancel.
    fw::DialogHook = [this](const fw::DialogRequest& r) -> std::optional<fs::path> {
      requests.push_back(r);
      return answer;
    };
    w = OpenWindow("disk2s1");
  }
  void TearDown() override {
    fw::DialogHook = nullptr;
    fwtest::ResetFramework();
    TearDownTest();
    // Leave the sources folder before it is deleted, so that the process does not stay in a folder
    // that is gone.
    fs::current_path(previous);
    fs::remove_all(dir);
    fs::remove_all(sources);
  }
  // Starts the thread and runs events until it has stopped. The ASSERT returns only from this
  // helper, so after a timeout the calling test is marked failed but still goes on.
  void RunThread(fw::Thread& t) {
    t.Run();
    ASSERT_TRUE(fwtest::RunUntil([&] { return t.State() == fw::Thread::NotRunning; }));
  }
  // A file that is missing gives an empty string, not an error.
  std::string ReadBack(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The temporary stream is closed at the end of its statement, so all bytes are on disk before
  // the thread starts to read.
  void Open(const std::string& bytes) {
    const fs::path p = dir / "in.dat";
    std::ofstream(p, std::ios::binary) << bytes;
    answer = p;
    RunThread(*w->OpenThread);
  }
  fs::path dir, sources, previous;
  std::optional<fs::path> answer;
  std::vector<fw::DialogRequest> requests;
  std::shared_ptr<DriveRetroveWindow> w;
};

TEST_F(ResultsArchive, SavedBytesAreFiveRecordsPerFileInModelOrder) {
  // Filed with the higher start first; the expected bytes have 4096 before 8192, so the order must
  // come from the model and not from the calls.
  File(*w, {{"jpg", "JPEG", 8192, 1234, "/dev/rdisk2s1"}, {"none", "Text", 4096, 10, "src"}});
  answer = dir / "out.dat";
  RunThread(*w->SaveThread);
  const std::string bytes = ReadBack(dir / "out.dat");
  EXPECT_EQ(bytes, Group("none", "Text", 4096, 10, "src") +
                       Group("jpg", "JPEG", 8192, 1234, "/dev/rdisk2s1"));
  // 164 is the fixed part of a group: five records with 8 bytes of lengths each (40), the five
  // keys (15 + 10 + 11 + 12 + 12 = 60) and two numbers of 32 digits. The rest is "none", "Text"
  // and "src".
  EXPECT_EQ(Group("none", "Text", 4096, 10, "src").size(), 164u + 4 + 4 + 3);
  // Written out by hand, because the comparison above builds its expected number with Num and
  // would not notice a wrong padding there.
  EXPECT_NE(bytes.find("0000000000000000000000000000"
                       "4096"),
            std::string::npos);
  EXPECT_EQ(w->myprogress, nullptr);

  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.kind, fw::DialogRequest::Kind::Save);
  EXPECT_EQ(r.ActionButtonCaption, "Save");
  EXPECT_EQ(r.CancelButtonCaption, "Cancel");
  ASSERT_EQ(r.Filter.size(), 1u);
  EXPECT_EQ(r.Filter[0].Extensions, std::vector<std::string>{"dat"});
  // The volume's display name starts the suggestion; ":" and "/" are made "-".
  EXPECT_EQ(r.SuggestedFileName.rfind("CARD ", 0), 0u);
  EXPECT_EQ(r.SuggestedFileName.find_first_of(":/"), std::string::npos);
  // The size is tested first because size() - 4 would wrap round for a shorter name and make
  // substr throw.
  EXPECT_TRUE(r.SuggestedFileName.size() > 4 &&
              r.SuggestedFileName.substr(r.SuggestedFileName.size() - 4) == ".dat");
}

TEST_F(ResultsArchive, SuggestedNameFallsBackToTitleThenProductAndIsCleaned) {
  gDriveFunctions::gDrives->AddItem(Record("disk6", {{"Drive Title", "A/B:C"}}));
  // One file has to be in the model, as saving an empty one shows no dialog and so suggests no
  // name.
  File(*w, {{"jpg", "JPEG", 0, 1, "d"}});
  answer.reset();  // cancelled: nothing written
  struct Case {
    const char* device;
    const char* start;
  } const cases[] = {
      {"disk2s1", "CARD "},       // the display name
      {"disk2", "Stick "},        // no display name: the drive title
      {"disk6", "A-B-C "},        // ":" and "/" become "-"
      {"disk9", "Gleanmaster "},  // no record and no file source: the product
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    // The same window is pointed at another device for each case, and the requests are cleared so
    // that exactly one belongs to it.
    w->thedevice = c.device;
    requests.clear();
    RunThread(*w->SaveThread);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].SuggestedFileName.rfind(c.start, 0), 0u) << requests[0].SuggestedFileName;
  }
  EXPECT_TRUE(fs::is_empty(dir));
  EXPECT_EQ(w->myprogress, nullptr);
}

TEST_F(ResultsArchive, AnEmptyModelSavesNothingAndAsksNothing) {
  // A usable answer is set on purpose: if the dialog were asked after all, the file would appear
  // and the last check would fail.
  answer = dir / "out.dat";
  EXPECT_FALSE(w->HandleMenu("FileSave"));
  ASSERT_TRUE(fwtest::RunUntil([&] { return w->SaveThread->State() == fw::Thread::NotRunning; }));
  EXPECT_TRUE(requests.empty());
  EXPECT_FALSE(fs::exists(dir / "out.dat"));
}

TEST_F(ResultsArchive, SavedResultsReadBackAsTheSameFilesReplacingTheShownOnes) {
  FileMany(*w, "JPEG", 120, 0, 4096, "jpg", "d");
  // The starts and the length of 3e9 do not fit a signed 32-bit integer, so the round trip also
  // covers large disks.
  File(*w, {{"none", "Text", 1e12, 7, "e"}, {"png", "PNG", 5e11, 3e9, "src"}});
  const auto saved = Model(*w);
  answer = dir / "round.dat";
  RunThread(*w->SaveThread);

  w->Cleanup_Reset();
  // A file that is not in the archive. If opening added to the model instead of replacing it, this
  // GIF would show up in the comparison.
  File(*w, {{"gif", "GIF", 1, 1, "other"}});
  RunThread(*w->OpenThread);
  EXPECT_EQ(Model(*w), saved);
  EXPECT_TRUE(w->started);
  EXPECT_FALSE(w->executing);
  EXPECT_EQ(w->myprogress, nullptr);
  EXPECT_EQ(w->StaticText1->Text(), "Number of files found: 122");
  std::vector<std::string> folders;
  for (int r = 0; r < w->ListBox1->ListCount(); ++r)
    folders.push_back(w->ListBox1->Cell(r, 0) + "=" + w->ListBox1->Cell(r, 3));
  EXPECT_EQ(folders, (std::vector<std::string>{"JPEG=120", "PNG=1", "Text=1"}));
}

TEST_F(ResultsArchive, OddAndDamagedArchivesGiveWhatTheirWholeGroupsHold) {
  const std::string a = Group("jpg", "JPEG", 512, 10, "d");
  const std::string b = Group("png", "PNG", 1024, 20, "d");
  // Values stay in force until overwritten, and a source record files what has been gathered. So
  // in the case with source before start, GIF is filed with the 512 and "jpg" of the group before,
  // and the 9 comes too late. The length 0xfffffff0 is -16 as a signed number and counts as an
  // empty key; its value "ignore" is skipped and the next group is read normally.
  struct Case {
    const char* what;
    std::string bytes;
    // One text per file: start, type, extension, length, source.
    std::vector<std::string> model;
  } const cases[] = {
      {"empty file", "", {}},
      {"no source record", Rec("array_type", "JPEG") + Rec("array_start", Num(5)), {}},
      {"last group lacks its source",
       a + Rec("array_extension", "png") + Rec("array_type", "PNG"),
       {"512 JPEG jpg 10 d"}},
      {"unknown key between groups",
       a + Rec("colour", "blue") + b,
       {"512 JPEG jpg 10 d", "1024 PNG png 20 d"}},
      {"source before start takes the group before's start",
       a + Rec("array_type", "GIF") + Rec("array_source", "d") + Rec("array_start", Num(9)),
       {"512 JPEG jpg 10 d", "512 GIF jpg 10 d"}},
      {"a file twice", a + a + b, {"512 JPEG jpg 10 d", "1024 PNG png 20 d"}},
      {"cut off inside a value", a + b.substr(0, 40), {"512 JPEG jpg 10 d"}},
      {"cut off inside a length", a + std::string("\0\0", 2), {"512 JPEG jpg 10 d"}},
      {"a length far past the end", a + Be32(0x7ffffff0u) + "array_source", {"512 JPEG jpg 10 d"}},
      {"a negative length counts as 0",
       a + Be32(0xfffffff0u) + Be32(6) + "ignore" + b,
       {"512 JPEG jpg 10 d", "1024 PNG png 20 d"}},
      {"numbers that are no numbers",
       Group("x", "X", 0, 0, "d") + Rec("array_start", "abc") + Rec("array_length", "-") +
           Rec("array_source", "e"),
       {"0 X x 0 d", "0 X x 0 e"}},
      {"garbage", std::string(300, '\xff'), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases go through one window, so each result must also replace that of the case before.
    Open(c.bytes);
    EXPECT_EQ(Model(*w), c.model);
    EXPECT_TRUE(w->started);
    EXPECT_FALSE(w->executing);
    EXPECT_EQ(w->myprogress, nullptr);
  }
}

TEST_F(ResultsArchive, FormatChoicesAtReadingTimeApply) {
  Open(Group("jpg", "JPEG", 512, 10, "d") + Group("png", "PNG", 1024, 20, "d"));
  answer = dir / "both.dat";
  RunThread(*w->SaveThread);
  // The archive on disk still holds both files; the choice is applied while reading, so only the
  // PNG is filed from the same bytes.
  DriveRetroveFunctions::retroveformats = {"png"};
  RunThread(*w->OpenThread);
  EXPECT_EQ(Model(*w), std::vector<std::string>{"1024 PNG png 20 d"});
}

TEST_F(ResultsArchive, CancellingOrAFileThatCannotBeOpenedChangesNothing) {
  File(*w, {{"jpg", "JPEG", 0, 1, "d"}});
  answer.reset();
  EXPECT_FALSE(w->HandleMenu("FileOpen"));
  ASSERT_TRUE(fwtest::RunUntil([&] { return w->OpenThread->State() == fw::Thread::NotRunning; }));
  // The folder exists but the file does not, so the dialog succeeds and the opening fails. This
  // goes through the button, the cancel above through the menu.
  answer = dir / "missing.dat";
  w->PushButton4->Push();
  ASSERT_TRUE(fwtest::RunUntil([&] { return w->OpenThread->State() == fw::Thread::NotRunning; }));
  EXPECT_EQ(requests.size(), 2u);
  EXPECT_EQ(Model(*w), std::vector<std::string>{"0 JPEG jpg 1 d"});
  EXPECT_FALSE(w->started);
}

TEST_F(ResultsArchive, StopDuringAnOpenKeepsTheFilesFiledSoFar) {
  // Each group takes 172 bytes (164 fixed, 8 for "jpg", "JPEG" and "d"), about 34 MB in all.
  std::string bytes;
  // Long enough to take many turns of the thread.
  for (int i = 0; i < 200000; ++i) bytes += Group("jpg", "JPEG", i * 512.0, 1, "d");
  const fs::path p = dir / "long.dat";
  std::ofstream(p, std::ios::binary) << bytes;
  answer = p;
  // Started directly, since RunThread would wait for the end and leave no chance to press the stop
  // button. Waiting for three files makes sure that the stop falls within the reading.
  w->OpenThread->Run();
  ASSERT_TRUE(fwtest::RunUntil([&] { return w->array_start.size() >= 3; }));
  ASSERT_NE(w->myprogress, nullptr);
  w->myprogress->PushButton1_Action();
  ASSERT_TRUE(fwtest::RunUntil([&] { return w->OpenThread->State() == fw::Thread::NotRunning; }));
  EXPECT_LT(w->array_start.size(), 200000u);
  EXPECT_GE(w->array_start.size(), 3u);
  EXPECT_TRUE(w->started);
  EXPECT_FALSE(w->executing);
  EXPECT_EQ(w->myprogress, nullptr);
}

TEST_F(ResultsArchive, ClosingTheWindowDuringAnOpenEndsTheThreadQuietly) {
  std::string bytes;
  // Long enough to take many turns of the thread.
  for (int i = 0; i < 200000; ++i) bytes += Group("jpg", "JPEG", i * 512.0, 1, "d");
  const fs::path p = dir / "long.dat";
  std::ofstream(p, std::ios::binary) << bytes;
  answer = p;
  // Fetched before the close, so the wait below does not go through the closed window's member.
  auto thread = w->OpenThread;
  thread->Run();
  ASSERT_TRUE(fwtest::RunUntil([&] { return w->array_start.size() >= 2; }));
  w->Close();
  ASSERT_TRUE(fwtest::RunUntil([&] { return thread->State() == fw::Thread::NotRunning; }));
  EXPECT_LT(w->array_start.size(), 200000u);
  EXPECT_EQ(fw::WindowCount(), 0);
}

TEST_F(ResultsArchive, AnArchiveInAnyOrderGivesTheModelOfItsFilesInStartOrder) {
  // More than one read chunk of records, with a duplicate group and a
  // record longer than a chunk (skipped) halfway.
  std::vector<std::string> groups;
  for (int i = 0; i < 8000; ++i)
    groups.push_back(Group("jpg", i % 3 ? "JPEG" : "PNG", 512.0 * i, 10 + i, i % 2 ? "d" : "e"));
  std::vector<std::string> want;
  {
    std::string bytes;
    for (const auto& g : groups) bytes += g;
    Open(bytes);
    want = Model(*w);
    // This first reading is the reference for both rounds, so it must hold all 8000 files before
    // anything is compared with it.
    ASSERT_EQ(want.size(), groups.size());
  }
  const std::string odd = Rec("comment", std::string(3 << 20, 'x'));
  for (const bool descending : {false, true}) {
    SCOPED_TRACE(descending ? "descending" : "ascending");
    std::string bytes;
    for (std::size_t k = 0; k < groups.size(); ++k) {
      bytes += groups[descending ? groups.size() - 1 - k : k];
      // Group 17 has start 8704 and length 27. Ascending, its copy comes after the original;
      // descending, the copy is met first. Either way one is kept. The comment record before it
      // has a value of 3 MiB.
      if (k == groups.size() / 2) bytes += odd + groups[17];
    }
    Open(bytes);
    EXPECT_EQ(Model(*w), want);
    EXPECT_EQ(w->StaticText1->Text(), "Number of files found: 8,000");
    // A set, so the order of the folder rows does not count here.
    std::set<std::string> folders;
    for (int r = 0; r < w->ListBox1->ListCount(); ++r)
      folders.insert(w->ListBox1->Cell(r, 0) + "=" + w->ListBox1->Cell(r, 3));
    // Every third index from 0 to 7998 is a PNG, which makes 2667; the other 5333 are JPEG.
    EXPECT_EQ(folders, (std::set<std::string>{"JPEG=5333", "PNG=2667"}));
  }
}

}  // namespace
