// The found-file model: filtering by the format choices, the duplicate rule,
// start-offset order, the files-found text, the type folder rows' counts,
// and the reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "formats/RetroveFormatChoices.h"
#include "framework/listbox.h"
#include "framework/statictext.h"
#include "fw_test_support.h"
#include "scan/DriveRetroveProgressWindow.h"
#include "scan_window_support.h"
#include "system/ElfData.h"

using namespace scantest;

namespace {

// The rows of the list as "type=count", top level only.
std::vector<std::string> TopFolders(DriveRetroveWindow& w) {
  std::vector<std::string> out;
  for (int r = 0; r < w.ListBox1->ListCount(); ++r)
    if (w.ListBox1->RowDepth(r) == 0)
      out.push_back(w.ListBox1->Cell(r, 0) + "=" + w.ListBox1->Cell(r, 3));
  return out;
}

// Works on the open window that the base fixture provides. Folders only forwards to TopFolders,
// which stays a free function so that a test can also read windows it opened itself.
class FoundFileModel : public OpenWindowTest {
 protected:
  std::vector<std::string> Folders() const { return TopFolders(*w); }
};

TEST_F(FoundFileModel, FilesStandInStartOrderAndEqualStartsInFilingOrder) {
  // The files are filed in the order given. Each expected line reads start, type, extension,
  // length and source, so a wrong position and a wrong surviving duplicate both show up.
  struct Case {
    const char* what;
    std::vector<Found> files;
    std::vector<std::string> model;
  } const cases[] = {
      {"first file", {{"jpg", "JPEG", 4096, 10, "d"}}, {"4096 JPEG jpg 10 d"}},
      {"increasing starts are appended",
       {{"jpg", "JPEG", 0, 1, "d"}, {"png", "PNG", 512, 2, "d"}, {"gif", "GIF", 1024, 3, "d"}},
       {"0 JPEG jpg 1 d", "512 PNG png 2 d", "1024 GIF gif 3 d"}},
      {"a lower start goes first",
       {{"jpg", "JPEG", 1024, 1, "d"}, {"png", "PNG", 2048, 2, "d"}, {"gif", "GIF", 0, 3, "d"}},
       {"0 GIF gif 3 d", "1024 JPEG jpg 1 d", "2048 PNG png 2 d"}},
      {"an equal start goes after the earlier file",
       {{"jpg", "JPEG", 512, 1, "d"},
        {"png", "PNG", 1024, 2, "d"},
        {"gif", "GIF", 512, 3, "d"},
        {"tif", "TIFF", 512, 4, "d"}},
       {"512 JPEG jpg 1 d", "512 GIF gif 3 d", "512 TIFF tif 4 d", "1024 PNG png 2 d"}},
      {"same start and type, other source: both kept",
       {{"jpg", "JPEG", 512, 1, "a"}, {"jpg", "JPEG", 512, 1, "b"}},
       {"512 JPEG jpg 1 a", "512 JPEG jpg 1 b"}},
      {"a duplicate (type and source in other case, other length) is dropped",
       {{"jpg", "JPEG", 512, 1, "Src"}, {"JPG", "jpeg", 512, 99, "SRC"}},
       {"512 JPEG jpg 1 Src"}},
      {"a duplicate behind other equal starts is found",
       {{"jpg", "JPEG", 512, 1, "d"}, {"png", "PNG", 512, 2, "d"}, {"jpg", "JPEG", 512, 3, "d"}},
       {"512 JPEG jpg 1 d", "512 PNG png 2 d"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Files left from the case before would shift positions or count as duplicates.
    w->Cleanup_Reset();
    File(*w, c.files);
    EXPECT_EQ(Model(*w), c.model);
    // array_done runs parallel to the other lists: one false entry for each file kept and none for
    // a dropped duplicate.
    EXPECT_EQ(w->array_done, std::vector<bool>(c.model.size(), false));
    EXPECT_EQ(w->Process_FileCount(), static_cast<int>(c.model.size()));
  }
}

TEST_F(FoundFileModel, FormatChoicesKeepOnlyTheirTypesWithoutRegardToCase) {
  // An empty list of formats means no filtering. "Jpeg" lets both JPEG and jpeg through, each
  // keeping its own spelling, and a choice that matches nothing leaves the model empty.
  struct Case {
    std::vector<std::string> formats;
    std::vector<std::string> model;
  } const cases[] = {
      {{}, {"0 JPEG jpg 1 d", "512 jpeg jpg 2 d", "1024 PNG png 3 d"}},
      {{"Jpeg"}, {"0 JPEG jpg 1 d", "512 jpeg jpg 2 d"}},
      {{"GIF", "png"}, {"1024 PNG png 3 d"}},
      {{"TIFF"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.formats.empty() ? "no choice" : c.formats.front());
    // The choices are shared state outside the window and must be set before filing, since they
    // decide which files enter the model at all.
    DriveRetroveFunctions::retroveformats = c.formats;
    w->Cleanup_Reset();
    File(*w,
         {{"jpg", "JPEG", 0, 1, "d"}, {"jpg", "jpeg", 512, 2, "d"}, {"png", "PNG", 1024, 3, "d"}});
    EXPECT_EQ(Model(*w), c.model);
  }
}

TEST_F(FoundFileModel, TypeFolderRowsCountTheirFilesAndKeepTheFirstSpelling) {
  File(*w, {{"jpg", "JPEG", 0, 1, "d"},
            {"png", "PNG", 512, 1, "d"},
            {"jpg", "jpeg", 1024, 1, "d"},
            {"jpg", "Jpeg", 1536, 1, "d"},
            {"jpg", "JPEG", 0, 1, "d"}});  // duplicate: no count
  // JPEG, jpeg and Jpeg share one row under the spelling filed first. The fifth file repeats the
  // first and raises neither this count nor the total of 3 + 1 = 4.
  EXPECT_EQ(Folders(), (std::vector<std::string>{"JPEG=3", "PNG=1"}));
  auto& list = *w->ListBox1;
  EXPECT_TRUE(list.RowIsFolder(0));
  EXPECT_FALSE(list.Expanded(0));
  EXPECT_EQ(list.CellAlignment(0, 3), fw::ListBox::AlignRight);
  EXPECT_EQ(w->StaticText1->Text(), "Number of files found: 4");
}

TEST_F(FoundFileModel, AnExpandedFolderOnlyCountsNewFiles) {
  FileMany(*w, "JPEG", 150);
  auto& list = *w->ListBox1;
  list.Expanded(0, true);
  // The type folder and its ranges 1-100 and 101-150.
  ASSERT_EQ(list.ListCount(), 3);
  FileMany(*w, "JPEG", 60, 1e6);
  EXPECT_EQ(list.ListCount(), 3);
  // The type row goes up to 150 + 60 = 210 at once, while the range rows below keep the captions
  // they were built with.
  EXPECT_EQ(list.Cell(0, 3), "210");
  EXPECT_EQ(list.Cell(1, 3), "1-100");
  EXPECT_EQ(list.Cell(2, 3), "101-150");
}

TEST_F(FoundFileModel, TheFilesFoundTextCarriesThousandsSeparators) {
  FileMany(*w, "JPEG", 999);
  EXPECT_EQ(w->StaticText1->Text(), "Number of files found: 999");
  // 999 + 235 = 1234 crosses the point where the first separator appears.
  FileMany(*w, "PNG", 235, 1e9);
  EXPECT_EQ(w->StaticText1->Text(), "Number of files found: 1,234");
}

TEST_F(FoundFileModel, ResetEmptiesModelAndListButKeepsTheTextUntilTheNextFile) {
  FileMany(*w, "JPEG", 3);
  // The values set here differ from what the reset must leave behind, so each check below proves
  // an actual write. The selection list is the exception: the reset must not touch it, and its
  // three entries are counted afterwards.
  w->array_selected = {true, false, true};
  w->executing = false;
  w->blocksread = 77;
  w->cancelled = true;
  w->fataldiskerror = true;
  w->Progress_Open();
  ASSERT_NE(w->myprogress, nullptr);
  // The reset clears the window's own pointer, so this copy is needed to ask afterwards whether
  // the progress window was really closed.
  auto progress = w->myprogress;

  w->Cleanup_Reset();
  EXPECT_TRUE(Model(*w).empty());
  EXPECT_TRUE(w->array_done.empty());
  EXPECT_EQ(w->array_selected.size(), 3u);
  EXPECT_EQ(w->ListBox1->ListCount(), 0);
  EXPECT_EQ(w->myprogress, nullptr);
  EXPECT_FALSE(progress->IsOpen());
  EXPECT_TRUE(w->executing);
  EXPECT_EQ(w->blocksread, 0);
  EXPECT_FALSE(w->cancelled);
  EXPECT_FALSE(w->fataldiskerror);
  // The text still shows the old number although the count is already 0; it is rewritten when the
  // next file is filed.
  EXPECT_EQ(w->StaticText1->Text(), "Number of files found: 3");
  EXPECT_EQ(w->Process_FileCount(), 0);

  File(*w, {{"png", "PNG", 0, 1, "d"}});
  EXPECT_EQ(w->StaticText1->Text(), "Number of files found: 1");
}

std::string Folded(std::string s) {
  // The cast to unsigned char is required: tolower is undefined for the negative values that a
  // plain char can give for non-ASCII bytes.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// What filing `files` in their order must give: the first of each
// start/type/source (without regard to case), stably sorted by start; and
// the type folder rows in order of each type's first file.
struct Expected {
  std::vector<std::string> model, folders;
};
// Works out the expectation with standard containers only, independently of the window's own
// lists. One pass drops duplicates and counts types in filing order; the sort by start comes after
// it, because the type rows follow filing order and not start order.
Expected ModelOf(const std::vector<Found>& files) {
  std::set<std::tuple<double, std::string, std::string>> seen;
  std::vector<Found> kept;
  std::vector<std::string> order;
  std::map<std::string, std::pair<std::string, int>> types;
  for (const auto& f : files) {
    // The insertion fails when the same key has been seen. Length and extension are left out of
    // the key, so a file that differs only in those is still a duplicate and the first one stays.
    if (!seen.insert({f.start, Folded(f.type), Folded(f.source)}).second) continue;
    kept.push_back(f);
    // try_emplace leaves an existing entry alone, so the first spelling of the type survives. The
    // count begins at 0 and is raised below for new and known types alike.
    auto [it, added] = types.try_emplace(Folded(f.type), f.type, 0);
    // The map iterates by folded name, so the order of first appearance has to be remembered
    // separately.
    if (added) order.push_back(Folded(f.type));
    ++it->second.second;
  }
  // A stable sort keeps files with equal starts in filing order, which is the rule the window
  // follows.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Found& a, const Found& b) { return a.start < b.start; });
  Expected e;
  for (const auto& f : kept) {
    // The source is appended outside the buffer, so a long one is not cut off. The line must match
    // the format that Model produces.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f %s %s %.0f ", f.start, f.type.c_str(), f.extension.c_str(),
                  f.length);
    e.model.push_back(buf + f.source);
  }
  for (const auto& t : order)
    e.folders.push_back(types[t].first + "=" + std::to_string(types[t].second));
  return e;
}

TEST_F(FoundFileModel, AnyFilingOrderGivesTheStableSortOfItsFilesWithoutDuplicates) {
  // Enough files for the lists to split many times; short runs of equal
  // starts, one long run (a folder: every source's first file at 0) and
  // duplicates spelt in other case with other lengths.
  std::vector<Found> files;
  const char* types[] = {"JPEG", "PNG", "GIF"};
  // Starts repeat every 400 files, types every 3 and sources every 5, so each start gets three or
  // four files. From i = 1200 on, all three match those of i - 1200, which already makes the last
  // 300 files duplicates with other lengths.
  for (int i = 0; i < 1500; ++i)
    files.push_back(
        {"jpg", types[i % 3], 512.0 * (i % 400), 10.0 + i, "s" + std::to_string(i % 5)});
  // These files join the three distinct ones from the loop above that start at 0, giving a run of
  // 83 equal starts.
  for (int k = 0; k < 80; ++k) files.push_back({"png", "PNG", 0, 1, "/f/IMG_" + std::to_string(k)});
  // Every seventh file again, with its type in lower case and its source in upper case.
  for (int i = 0; i < 1500; i += 7)
    files.push_back({"x", Folded(types[i % 3]), 512.0 * (i % 400), 1, "S" + std::to_string(i % 5)});
  for (int k = 0; k < 80; k += 9)
    files.push_back({"png", "png", 0, 2, "/F/img_" + std::to_string(k)});

  auto bySource = files;
  std::stable_sort(bySource.begin(), bySource.end(),
                   [](const Found& a, const Found& b) { return a.source < b.source; });
  auto ascending = files;
  std::stable_sort(ascending.begin(), ascending.end(),
                   [](const Found& a, const Found& b) { return a.start < b.start; });
  // Reversing the ascending order also turns round each run of equal starts, so those files are
  // filed backwards too.
  auto descending = ascending;
  std::reverse(descending.begin(), descending.end());
  auto shuffled = files;
  // The fixed seed makes the shuffled order the same on each run with the same library, so a
  // failure can be repeated.
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
  const std::pair<const char*, const std::vector<Found>*> orders[] = {
      {"ascending", &ascending},
      {"descending", &descending},
      {"shuffled", &shuffled},
      {"source by source", &bySource}};
  for (const auto& [what, order] : orders) {
    SCOPED_TRACE(what);
    w->Cleanup_Reset();
    File(*w, *order);
    // The expectation is computed for each order anew, because the filing order decides which of
    // two duplicates stays, which spelling a type row shows and how equal starts are arranged.
    const Expected e = ModelOf(*order);
    EXPECT_EQ(Model(*w), e.model);
    EXPECT_EQ(Folders(), e.folders);
    EXPECT_EQ(w->array_done, std::vector<bool>(e.model.size(), false));
    EXPECT_EQ(w->Process_FileCount(), static_cast<int>(e.model.size()));
  }
}

TEST_F(FoundFileModel, DuplicatesInALongRunOfEqualStartsAreFoundWhereverTheyStand) {
  // One file before and one behind the run, so that the 100 files at 4096 lie inside the model and
  // not at its edge.
  File(*w, {{"jpg", "JPEG", 0, 1, "a"}, {"jpg", "JPEG", 8192, 1, "a"}});
  for (int k = 0; k < 100; ++k) File(*w, {{"jpg", "JPEG", 4096, 1, "src" + std::to_string(k)}});
  ASSERT_EQ(w->Process_FileCount(), 102);
  // The cases build on one another without a reset: "that one again" is a duplicate only because
  // "new source" was filed just before it.
  struct Case {
    const char* what;
    Found file;
    bool filed;
  } const cases[] = {
      {"first of the run", {"jpg", "JPEG", 4096, 5, "src0"}, false},
      {"middle, other case", {"JPG", "jpeg", 4096, 5, "SRC50"}, false},
      {"last of the run", {"jpg", "Jpeg", 4096, 5, "src99"}, false},
      {"new source", {"jpg", "JPEG", 4096, 5, "src100"}, true},
      {"that one again", {"jpg", "JPEG", 4096, 6, "Src100"}, false},
      {"other type", {"png", "PNG", 4096, 5, "src7"}, true},
      {"next start", {"jpg", "JPEG", 4608, 5, "src7"}, true},
  };
  // A running count, raised only by the cases that must be filed.
  int count = w->Process_FileCount();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    File(*w, {c.file});
    count += c.filed ? 1 : 0;
    EXPECT_EQ(w->Process_FileCount(), count);
  }
  // The 102 files from the start plus the new source and the next start make 104; the PNG file has
  // a row of its own.
  EXPECT_EQ(Folders(), (std::vector<std::string>{"JPEG=104", "PNG=1"}));
  // The file at 0 has index 0 and the original run takes 1 to 100, so the newly filed source
  // stands at 101, in front of the PNG file that came later.
  EXPECT_EQ(Model(*w)[101], "4096 JPEG jpg 5 src100") << "after the run it joined";

  // Lists set up directly rather than filed: the duplicate test still sees them.
  w->array_extension.clear();
  w->array_type.clear();
  w->array_start.clear();
  w->array_length.clear();
  w->array_source.clear();
  w->array_done.clear();
  // All six lists grow together, so index k stands for the same file in each of them. Nothing here
  // goes through the filing code, which is the point: whatever it may remember of earlier files
  // does not describe these.
  for (int k = 0; k < 40; ++k) {
    w->array_extension.push_back("gif");
    w->array_type.push_back("GIF");
    w->array_start.push_back(0);
    w->array_length.push_back(1);
    w->array_source.push_back("p" + std::to_string(k));
    w->array_done.push_back(false);
  }
  // One duplicate from inside the run and one at its very end; both must be refused, while p40 is
  // new and makes 41.
  File(*w, {{"gif", "GIF", 0, 1, "p5"}, {"gif", "GIF", 0, 1, "p39"}});
  EXPECT_EQ(w->Process_FileCount(), 40);
  File(*w, {{"gif", "GIF", 0, 1, "p40"}});
  EXPECT_EQ(w->Process_FileCount(), 41);
}

TEST_F(FoundFileModel, CountsReachTheirTypesRowWhereverExpandingMovedIt) {
  FileMany(*w, "JPEG", 150);
  FileMany(*w, "PNG", 5, 1e6);
  auto& list = *w->ListBox1;
  ASSERT_EQ(Folders(), (std::vector<std::string>{"JPEG=150", "PNG=5"}));
  list.Expanded(0, true);  // two range rows now stand before PNG's row
  ASSERT_EQ(list.ListCount(), 4);
  // The lower-case type must be counted in the existing PNG row, which now stands at row 3 behind
  // the JPEG folder and its two ranges.
  FileMany(*w, "png", 1, 2e6);
  EXPECT_EQ(list.ListCount(), 4);
  EXPECT_EQ(list.Cell(3, 0) + "=" + list.Cell(3, 3), "PNG=6");
  // Closing the folder moves the PNG row back up to row 1. The counts filed next must still reach
  // the right rows: 5 + 1 + 1 = 7 for PNG and 150 + 1 = 151 for JPEG.
  list.Expanded(0, false);
  FileMany(*w, "PNG", 1, 3e6);
  FileMany(*w, "JPEG", 1, 4e6);
  EXPECT_EQ(Folders(), (std::vector<std::string>{"JPEG=151", "PNG=7"}));
}

TEST_F(FoundFileModel, ScanLinesInAnyOrderFileAsOneByOne) {
  // Starts out of order, equal starts, duplicates differing in case or
  // length, types differing in case, a filtered type.
  struct Case {
    // The files are used twice, filed directly and sent as scan lines, and both ways must end in
    // the same model.
    const char* name;
    std::vector<Found> files;
    std::vector<std::string> formats;
  } const cases[] = {
      {"descending",
       {{"jpg", "JPEG", 3000, 1, "s"},
        {"jpg", "JPEG", 2000, 1, "s"},
        {"png", "PNG", 1000, 1, "s"},
        {"jpg", "jpeg", 0, 1, "s"}},
       {}},
      {"equal starts and duplicates",
       {{"jpg", "JPEG", 512, 1, "s"},
        {"gif", "GIF", 0, 1, "s"},
        {"png", "PNG", 512, 1, "s"},
        {"jpg", "jpeg", 512, 9, "S"},
        {"gif", "GIF", 0, 2, "t"},
        {"png", "PNG", 512, 1, "s"},
        {"bmp", "BMP", 256, 1, "s"},
        {"jpg", "JPEG", 512, 1, "t"}},
       {}},
      {"a filter",
       {{"jpg", "JPEG", 900, 1, "s"},
        {"png", "PNG", 100, 1, "s"},
        {"png", "png", 50, 1, "s"},
        {"jpg", "JPEG", 10, 1, "s"}},
       {"PNG"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DriveRetroveFunctions::retroveformats = c.formats;
    // The reference window, filled file by file. The windows fed with scan lines are compared with
    // it, so the expected order is not written out here.
    auto one = OpenWindow();
    File(*one, c.files);
    // With 1 a progress line follows every file line; with 3 it follows the first, the fourth and
    // the seventh, so that several file lines arrive in a row.
    for (std::size_t rounds : {std::size_t{1}, std::size_t{3}}) {
      SCOPED_TRACE(rounds);
      auto lines = OpenWindow();
      // Puts the window into the state of a running scan before the first line arrives.
      lines->executing = true;
      lines->Progress_Open();
      // The same files as scan lines, with a progress line now and then.
      for (std::size_t i = 0; i < c.files.size(); ++i) {
        const auto& f = c.files[i];
        // Holds everything up to the source; the source is added afterwards, preceded by its
        // length in bytes. The first file of the first case becomes
        // "Carvetell,3000,filefound,1,jpg,JPEG,1,1,0,s,".
        char head[160];
        std::snprintf(head, sizeof head, "Carvetell,%.0f,filefound,%.0f,%s,%s,1,%zu,0,", f.start,
                      f.length, f.extension.c_str(), f.type.c_str(), f.source.size());
        lines->gAuthenticatedShell1_GotLine(sys::ElfData(std::string(head) + f.source + ","));
        if (i % rounds == 0)
          lines->gAuthenticatedShell1_GotLine(sys::ElfData("Carvetell,1,FilesCreated,1"));
      }
      EXPECT_EQ(lines->Process_FileCount(), one->Process_FileCount());
      EXPECT_EQ(Model(*lines), Model(*one));
      EXPECT_EQ(TopFolders(*lines), TopFolders(*one));
      EXPECT_EQ(lines->StaticText1->Text(), one->StaticText1->Text());
      lines->Progress_Close();
      lines->Close();
    }
    one->Close();
  }
  // The choices outlive the windows, and the last case leaves PNG as the only type, which would
  // filter whatever is filed next.
  DriveRetroveFunctions::retroveformats.clear();
}

}  // namespace
