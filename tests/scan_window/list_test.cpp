// The found-file list: folders of a type, range folders of 100, file rows
// with their model index, the sort order by column, Select All and the
// mouse press.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/listbox.h"
#include "framework/pushbutton.h"
#include "fw_test_support.h"
#include "scan_window_support.h"

using namespace scantest;

namespace {

// Files found files into an open window, expands folder rows and reads the rows back as the text
// the list displays. Files enter the model first; the rows below a type folder are built when that
// folder is expanded, so the order of filing and expanding decides what is seen. Rows are found by
// depth and type where their number is not fixed, because opening a folder shifts all rows below
// it. The remaining tests drive the window's own list handlers for comparing, sorting, selecting
// and mouse presses.
class FoundFileList : public OpenWindowTest {
 protected:
  fw::ListBox& list() { return *w->ListBox1; }
  // Column `c` of the children of folder `row`, which is expanded.
  std::vector<std::string> Children(int row, int c) {
    std::vector<std::string> out;
    const int depth = list().RowDepth(row);
    // The folder's contents end at the first row that is not deeper than the folder itself. Rows
    // more than one level deeper belong to an open subfolder and are passed over.
    for (int r = row + 1; r < list().ListCount() && list().RowDepth(r) > depth; ++r)
      if (list().RowDepth(r) == depth + 1) out.push_back(list().Cell(r, c));
    return out;
  }
  // Finds a type folder by its exact spelling. The depth test is needed because range folders
  // repeat the type's name in column 0. It gives -1 when there is none, and the callers use the
  // result unchecked, so the type must have been filed.
  int RowOf(const std::string& type) {
    for (int r = 0; r < list().ListCount(); ++r)
      if (list().RowDepth(r) == 0 && list().Cell(r, 0) == type) return r;
    return -1;
  }
};

TEST_F(FoundFileList, TypesWithMoreThan100FilesAreDividedIntoRangeFolders) {
  // The border lies between 100 and 101 files. The last range ends at the real number of files,
  // not at a full hundred, so 101 files give a second folder "101-101".
  struct Case {
    int files;
    std::vector<std::string> ranges;  // empty: file rows directly
  } const cases[] = {
      {1, {}},
      {100, {}},
      {101, {"1-100", "101-101"}},
      {250, {"1-100", "101-200", "201-250"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.files);
    // The reset makes the JPEG folder row 0 again and keeps the files of the previous case out of
    // the count.
    w->Cleanup_Reset();
    FileMany(*w, "JPEG", c.files);
    list().Expanded(0, true);
    if (c.ranges.empty()) {
      EXPECT_EQ(Children(0, 2).size(), static_cast<std::size_t>(c.files));
      EXPECT_FALSE(list().RowIsFolder(1));
    } else {
      // Range rows carry their caption in column 3, where a type folder has its count.
      EXPECT_EQ(Children(0, 3), c.ranges);
      EXPECT_TRUE(list().RowIsFolder(1));
      EXPECT_EQ(list().Cell(1, 0), "JPEG");
    }
  }
}

TEST_F(FoundFileList, RangeCaptionsHaveNoThousandsSeparators) {
  FileMany(*w, "JPEG", 1500);
  list().Expanded(0, true);
  const auto ranges = Children(0, 3);
  // 1500 files make 15 folders of 100. ASSERT guards the indexing below, where entry 10 is the
  // eleventh folder, 10 * 100 + 1 to 11 * 100.
  ASSERT_EQ(ranges.size(), 15u);
  EXPECT_EQ(ranges[10], "1001-1100");
  EXPECT_EQ(ranges[14], "1401-1500");
}

TEST_F(FoundFileList, ARangeFolderShowsItsFilesOfTheTypeInModelOrder) {
  // JPEG and PNG files interleaved: JPEG k (1-based) is at model index 2k-2.
  for (int i = 0; i < 250; ++i) {
    // The starts rise with every call, 0, 512, 1024 and so on, so the model order is the filing
    // order.
    w->Process_FoundFile("jpg", "JPEG", i * 1024.0, 100 + i, "d");
    w->Process_FoundFile("png", "PNG", i * 1024.0 + 512, 5, "d");
  }
  const int jpeg = RowOf("JPEG");
  list().Expanded(jpeg, true);
  list().Expanded(jpeg + 3, true);  // 201-250
  const auto indices = Children(jpeg + 3, 2);
  ASSERT_EQ(indices.size(), 50u);
  // The folder begins with JPEG 201, at model index 2 * 201 - 2 = 400, and ends with JPEG 250 at
  // 498. JPEG 201 was filed with i = 200, hence the offset 200 * 1024 = 204800 further down.
  EXPECT_EQ(indices.front(), "400");
  EXPECT_EQ(indices.back(), "498");
  const auto offsets = Children(jpeg + 3, 4);
  EXPECT_EQ(offsets.front(), "204800");
}

TEST_F(FoundFileList, FileRowsCarryDescriptionSizeIndexOffsetAndSource) {
  // Covers the three size units and an extension of "none" in either case, which leaves the
  // description as plain "File".
  File(*w, {{"jpg", "JPEG", 4096, 2048, "/dev/rdisk2"},
            {"none", "JPEG", 8192, 100, "/dev/rdisk2"},
            {"NONE", "JPEG", 9000, 3 * 1048576.0, "/dev/rdisk2"},
            {"jpg", "PNG", 0, 1, "x"}});
  const int jpeg = RowOf("JPEG");
  list().Expanded(jpeg, true);
  EXPECT_EQ(Children(jpeg, 0), (std::vector<std::string>{"File.jpg", "File", "File"}));
  EXPECT_EQ(Children(jpeg, 1), (std::vector<std::string>{"2.0 KB", "100 Bytes", "3.0 MB"}));
  // The PNG file was filed last but starts at 0, so it takes model index 0 and the JPEG files
  // stand at 1 to 3.
  EXPECT_EQ(Children(jpeg, 2), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Children(jpeg, 3), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(Children(jpeg, 4), (std::vector<std::string>{"4096", "8192", "9000"}));
  EXPECT_EQ(Children(jpeg, 5), (std::vector<std::string>(3, "/dev/rdisk2")));
  EXPECT_EQ(list().CellAlignment(jpeg + 1, 0), fw::ListBox::AlignRight);
  EXPECT_EQ(list().CellAlignment(jpeg + 1, 1), fw::ListBox::AlignRight);
}

TEST_F(FoundFileList, ExtensionsAreShownAsTheirUtf8Text) {
  // A custom format's extension, as the scanner reports it: UTF-8 bytes.
  File(*w, {{"\xc3\xa9t\xc3\xa9", "Custom", 0, 1, "x"}, {"\xe6\x97\xa5", "Custom", 512, 1, "x"}});
  list().Expanded(RowOf("Custom"), true);
  EXPECT_EQ(Children(RowOf("Custom"), 0),
            (std::vector<std::string>{"File.\xc3\xa9t\xc3\xa9", "File.\xe6\x97\xa5"}));
}

TEST_F(FoundFileList, ARowBuiltBeforeAnInsertionKeepsItsIndex) {
  File(*w, {{"jpg", "JPEG", 4096, 1, "d"}});
  list().Expanded(0, true);
  // This file starts before the first one and takes model index 0, moving the first to 1. The open
  // folder keeps the row it was built with; only closing and expanding it again reads the model
  // afresh.
  File(*w, {{"jpg", "JPEG", 0, 1, "d"}});
  EXPECT_EQ(Children(0, 2), (std::vector<std::string>{"0"}));
  list().Expanded(0, false);
  list().Expanded(0, true);
  EXPECT_EQ(Children(0, 2), (std::vector<std::string>{"0", "1"}));
}

TEST_F(FoundFileList, CompareRowsOrdersByValueAndNeverAnswersEqual) {
  // Lengths against the text of their sizes: 900 Bytes < 2.0 KB < 10.0 KB.
  File(
      *w,
      {{"a", "JPEG", 0, 10240, "d"}, {"a", "JPEG", 512, 900, "d"}, {"a", "JPEG", 1024, 2048, "d"}});
  // Nine files against one GIF give the counts for column 3. The GIF's length equals that of the
  // first JPEG file, 10240, which sets up the equal comparison.
  for (int i = 0; i < 9; ++i) w->Process_FoundFile("p", "PNG", 2048 + i * 512.0, 1, "d");
  File(*w, {{"g", "GIF", 1e6, 10240, "d"}});
  list().Expanded(0, true);  // JPEG files in rows 1-3; PNG row 4, GIF row 5
  struct Case {
    int r1, r2, column;
    bool handled;
    int result;
  } const cases[] = {
      {1, 2, 1, true, 1},   // 10240 > 900
      {2, 3, 1, true, -1},  // 900 < 2048
      {1, 5, 1, true, -1},  // equal lengths: -1 both ways (a folder row reads file 0)
      {5, 1, 1, true, -1}, {4, 5, 3, true, 1},   // counts 9 > 1
      {5, 4, 3, true, -1}, {1, 3, 4, true, -1},  // offsets 0 < 1024
      {3, 1, 4, true, 1},  {1, 2, 0, false, 0},  // description: the list compares texts
      {1, 2, 2, false, 0},                       // index: texts too
      {1, 2, 7, true, -1},                       // any other column: both 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.r1) + "/" + std::to_string(c.r2) + " col " +
                 std::to_string(c.column));
    // Zero is not the expected result of any handled case, so a handler that claims the comparison
    // without setting a result fails.
    int result = 0;
    EXPECT_EQ(w->ListBox1_CompareRows(c.r1, c.r2, c.column, result), c.handled);
    if (c.handled) {
      EXPECT_EQ(result, c.result);
    }
  }
}

TEST_F(FoundFileList, SortingByIndexIsByTextAndByRangeFolderByItsFirstNumber) {
  // Eleven files are the fewest that show text order, as index 10 then sorts between 1 and 2.
  FileMany(*w, "JPEG", 11);
  list().Expanded(0, true);
  list().SortedColumn(2);
  list().ColumnSortDirection(fw::ListBox::SortAscending);
  list().Sort();
  EXPECT_EQ(Children(0, 2),
            (std::vector<std::string>{"0", "1", "10", "2", "3", "4", "5", "6", "7", "8", "9"}));

  w->Cleanup_Reset();
  FileMany(*w, "JPEG", 250);
  list().Expanded(0, true);
  // Column 3 of the range rows holds the captions, whose first numbers 201, 101 and 1 give the
  // descending order.
  list().SortedColumn(3);
  list().ColumnSortDirection(fw::ListBox::SortDescending);
  list().Sort();
  EXPECT_EQ(Children(0, 3), (std::vector<std::string>{"201-250", "101-200", "1-100"}));
}

TEST_F(FoundFileList, SelectAllSelectsEveryRowAndAMousePressKeepsTheScrollPosition) {
  EXPECT_FALSE(w->HandleMenu("EditSelectAll"));  // empty list: nothing to do
  FileMany(*w, "JPEG", 40);
  FileMany(*w, "PNG", 3, 1e6);
  list().Expanded(0, true);
  EXPECT_FALSE(w->PushButton1->Enabled());
  // The handler answers false here as it did for the empty list, so the selection count is what
  // shows that it worked.
  EXPECT_FALSE(w->HandleMenu("EditSelectAll"));
  EXPECT_EQ(list().SelCount(), list().ListCount());
  // The open JPEG folder and its 40 files make 41 rows, and the closed PNG folder adds one.
  EXPECT_EQ(list().ListCount(), 42);
  EXPECT_TRUE(w->PushButton1->Enabled()) << "the selection's change handler ran: Recover is live";

  list().ScrollPosition(12);
  // The position is read back rather than taken as 12, so the test also holds if the list settles
  // on another value.
  const int before = list().ScrollPosition();
  EXPECT_FALSE(w->ListBox1_MouseDown(5, 5));
  EXPECT_EQ(list().ScrollPosition(), before);
}

}  // namespace
