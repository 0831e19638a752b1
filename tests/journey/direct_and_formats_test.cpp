// The simple mode from the main window (every file of the chosen category
// written straight out), and a format learned from sample files in the
// format window, opened from the scan window, that the scan then finds.
#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include <random>
#include <set>

#include "directrecovery/DriveRetroveUndeleteWindow.h"
#include "formats/DriveRetroveFormatsWindow.h"
#include "formats/RetroveFormatChoices.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/date.h"
#include "framework/listbox.h"
#include "framework/pushbutton.h"
#include "framework/testing/fw_test_support.h"
#include "journey_support.h"
#include "mainwindow/Window1.h"
#include "scan/DriveRetroveWindow.h"
#include "system/FolderItem.h"

using namespace journey;
namespace L = gBrambletideLanguageStrings;
namespace F = DriveRetroveFunctions;

namespace {

class SimpleAndFormats : public JourneyTest {
 protected:
  void SetUp() override {
    JourneyTest::SetUp();
    AsRoot();
  }
  // Gives (path relative to the folder, bytes) for each regular file at any depth. Directory
  // iteration has no fixed order, so the pairs are sorted, and a caller must sort its expected
  // list in the same way.
  static std::vector<std::pair<std::string, std::string>> FilesBelow(const fs::path& folder) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
      if (e.is_regular_file())
        out.emplace_back(e.path().lexically_relative(folder).string(), ReadFile(e.path()));
    std::sort(out.begin(), out.end());
    return out;
  }
};

// Takes the generator by reference, one draw per byte, so with a fixed seed the bytes depend on
// the order of the calls.
std::string Random(std::mt19937& rng, std::size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0x7F);  // no marker of a built-in kind
  return s;
}

TEST_F(SimpleAndFormats, DirectRecoveryWritesEveryFileOfTheChosenCategory) {
  const auto files = Spread();
  const std::string disk = Attach(RawImage("stick.img", 2 << 20, files));
  ASSERT_FALSE(disk.empty());
  auto main = MainWindowListing(disk, 1);
  ASSERT_TRUE(main) << "the main window never listed " << disk << "\n" << DriveTable();
  ASSERT_TRUE(ChooseAndClick(*main, 1, disk));
  auto w = Newest<DriveRetroveUndeleteWindow>();
  ASSERT_TRUE(w) << "no direct-recovery window";

  struct Case {
    const char* name;
    int column;
    std::set<std::string> types;
  } const cases[] = {
      {"pictures", 2, {"GIF", "PNG", "JPEG", "BMP"}},
      {"documents", 3, {"PDF"}},
  };
  chosenFolder = root / "other disk";
  fs::create_directories(chosenFolder);
  std::string name = "Retrove " + fw::Date().LongDate();
  // A slash from the date would split the folder name into two path components, so the expected
  // name has underscores in its place, as in "1/2" becoming "1_2".
  std::replace(name.begin(), name.end(), '/', '_');
  std::replace(name.begin(), name.end(), ':', '_');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case uses the window opened above. Each pass ends with that window closed and the
    // pointer reset, so the next case opens its own.
    if (!w) {
      ASSERT_TRUE(ChooseAndClick(*main, 1, disk));
      w = Newest<DriveRetroveUndeleteWindow>();
      ASSERT_TRUE(w);
    }
    // Without this the second pass would find the first pass's folder still in the list, end its
    // wait at once and check the wrong files.
    dialogs.clear();
    opened.clear();
    w->ListBox1_CellClick(0, c.column, 10, 10);
    w->PushButton1_Action();
    ASSERT_TRUE(fwtest::RunUntil([&] { return !opened.empty(); }, 90000)) << Log();
    EXPECT_EQ(dialogs, std::vector<std::string>{L::kText_RetroveWantToRename()});
    const fs::path out = opened[0];
    EXPECT_EQ(out.parent_path(), chosenFolder);
    // Only the beginning is compared: both cases recover into the same folder on the same date,
    // and a name already taken gets a number after it.
    EXPECT_EQ(out.filename().string().substr(0, name.size()), name);
    std::vector<std::pair<std::string, std::string>> want;
    // Expected names carry the byte offset in the image: a file at 4096 with extension pdf is
    // "f4096.pdf".
    for (const auto& f : files)
      if (c.types.count(f.type))
        want.emplace_back("f" + std::to_string(f.offset) + "." + f.ext, f.bytes);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(FilesBelow(out), want);
    EXPECT_TRUE(fwtest::RunUntil([&] { return !w->IsOpen(); }));
    w.reset();
  }
}

TEST_F(SimpleAndFormats, LearnedFormatIsFoundByTheScanAndRecovered) {
  std::mt19937 rng(11);
  // The length is given because the last byte is a zero; built from the literal alone, the string
  // would stop before it at five bytes.
  const std::string magic("GLQZ\x02\x00", 6);
  std::vector<fs::path> samples;
  // The samples share only the six leading bytes, the closing "QEND" and the extension; the bodies
  // differ and run from 500 to 9499 bytes.
  for (int i = 0; i < 12; ++i) {
    samples.push_back(root / "samples" / ("sample " + std::to_string(i) + ".glq"));
    WriteFile(samples.back(), magic + Random(rng, 500 + rng() % 9000) + "QEND");
  }
  // Not one of the samples, so the scan has to find it by what they have in common. It is 6 + 6000
  // + 4 = 6010 bytes long.
  const std::string wanted = magic + Random(rng, 6000) + "QEND";
  auto files = Spread();
  files.resize(1);  // a GIF as well, to see the built-in kinds still apply
  const std::uint64_t at = 512 * 1024;
  std::string bytes(2 << 20, '\0');
  // Each replace swaps equal lengths, so the image stays at 2 MiB and the offsets hold.
  bytes.replace(files[0].offset, files[0].bytes.size(), files[0].bytes);
  bytes.replace(at, wanted.size(), wanted);
  WriteFile(root / "learned.img", bytes);
  const std::string disk = Attach(root / "learned.img");
  ASSERT_FALSE(disk.empty());
  auto main = MainWindowListing(disk, 2);
  ASSERT_TRUE(main);
  ASSERT_TRUE(ChooseAndClick(*main, 2, disk));
  auto w = Newest<DriveRetroveWindow>();
  ASSERT_TRUE(w);

  // The format window, modal on the scan window: the samples are dropped,
  // processed, and the window is closed once the built-in list is in.
  bool learned = false;
  std::string name;
  // Set up before the button is pressed, because PushButton2_Action returns only when the modal
  // window closes; the timer fires from that window's event loop. The locals captured by reference
  // are still alive then.
  QTimer::singleShot(100, [&] {
    auto f = Newest<DriveRetroveFormatsWindow>();
    if (!f) return;
    f->Event_DropObject(samples, 0);
    fwtest::RunFor(50);
    if (f->PushButton2->Enabled()) {
      f->PushButton2->Push();
      // An emptied drop list marks the end of processing, and the twelve samples must have given
      // exactly one custom type.
      learned = fwtest::RunUntil([&] { return f->FileDropped.empty(); }, 60000) &&
                F::Retrove_CustomTypesName.size() == 1;
      if (learned) name = F::Retrove_CustomTypesName[0];
    }
    fwtest::RunUntil([&] { return f->ListBox2->ListCount() > 0; }, 60000);
    f->Close();
  });
  w->PushButton2_Action();
  ASSERT_TRUE(learned) << testing::PrintToString(F::Retrove_CustomTypesName) << " "
                       << testing::PrintToString(dialogs) << Log().substr(Log().size() - 3000);
  EXPECT_NE(std::find(F::retroveformats.begin(), F::retroveformats.end(), name),
            F::retroveformats.end());

  w->PushButton3_Action();
  ASSERT_TRUE(WaitScanEnd(*w)) << Log();
  std::set<std::pair<double, std::string>> found;
  for (std::size_t i = 0; i < w->array_start.size(); ++i)
    found.insert({w->array_start[i], w->array_type[i]});
  // The whole set is compared, so a false hit in the zero filling or inside a random body fails
  // the test too.
  EXPECT_EQ(found, (std::set<std::pair<double, std::string>>{
                       {static_cast<double>(files[0].offset), files[0].type},
                       {static_cast<double>(at), name}}))
      << Log();

  chosenFolder = root / "other disk";
  fs::create_directories(chosenFolder);
  // Depth 0 rows are the type folders. Only the learned type is selected, which keeps the GIF out
  // of the recovery and leaves one file to expect.
  for (int r = 0; r < w->ListBox1->ListCount(); ++r)
    if (w->ListBox1->RowDepth(r) == 0 && w->ListBox1->Cell(r, 0) == name)
      w->ListBox1->Selected(r, true);
  w->PushButton1_Action();
  ASSERT_TRUE(fwtest::RunUntil([&] { return !opened.empty(); }, 90000)) << Log();
  const auto got = FilesBelow(opened[0]);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(fs::path(got[0].first).extension(), ".glq");
  // Equal bytes also show that the file was cut right after "QEND", with none of the zeros that
  // follow it in the image.
  EXPECT_EQ(got[0].second, wanted);
}

}  // namespace
