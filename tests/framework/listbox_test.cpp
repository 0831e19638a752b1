// The hierarchical list: expansion, hidden columns, sorting and selection.
#include "framework/listbox.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <string>
#include <vector>

#include "framework/errors.h"
#include "framework/graphics.h"
#include "framework/text.h"
#include "framework/window.h"
#include "fw_test_support.h"

namespace {

// Drives a hierarchical list through its own calls and through mouse and keyboard events on the Qt
// view behind it. The fixture opens a fresh window with one list; a test hooks the handlers it
// needs, adds rows, acts and then compares rows, selection and handler counts. Row numbers count
// the rows present at that moment, so expanding, collapsing, sorting and removing shift them. A
// folder's children come from the expand handler and go away when it is closed.
class ListWindow : public fw::Window {
 public:
  void CreateControls() override {
    auto l = Add<fw::ListBox>("ListBox1");
    l->SetBounds(10, 10, 280, 280);
    l->ColumnCount(5);
    l->ColumnWidths("40%,20%,10%,15%,15%");
    // Six headings for five columns: column 5 is not shown but still holds a heading and cell
    // text, which the tests use as hidden data.
    l->InitialValue("Description\tSize\tIndex\tCount\tOffset\tSource");
    l->HasHeading(true);
    l->Hierarchical(true);
    l->SelectionType(fw::ListBox::SelectionMultiple);
  }
  std::shared_ptr<fw::ListBox> List() { return Get<fw::ListBox>("ListBox1"); }
};

std::vector<std::string> Column(fw::ListBox& l, int c) {
  std::vector<std::string> out;
  for (int r = 0; r < l.ListCount(); ++r) out.push_back(l.Cell(r, c));
  return out;
}

class ListBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w = fw::New<ListWindow>();
    list = w->List();
  }
  void TearDown() override { fwtest::ResetFramework(); }
  std::shared_ptr<ListWindow> w;
  std::shared_ptr<fw::ListBox> list;
};

TEST_F(ListBoxTest, HeadingsComeFromTheInitialValueHiddenOnesIncluded) {
  EXPECT_EQ(list->Heading(0), "Description");
  EXPECT_EQ(list->Heading(5), "Source");
  // 40% against 20% of the same width; one pixel is left for rounding.
  EXPECT_NEAR(list->ColumnWidth(0), list->ColumnWidth(1) * 2, 1);
  EXPECT_EQ(list->ListCount(), 0);
}

TEST_F(ListBoxTest, ExpandAddsChildrenInOrderAndCollapseRemovesThem) {
  list->onExpandRow = [](fw::ListBox& l, int row) {
    std::string type = l.Cell(row, 0);
    for (int i = 1; i <= 3; ++i) {
      l.AddRow(type + " file " + std::to_string(i));
      // LastIndex is the row just added, not the end of the list: with mp3 already open below, the
      // first jpg child is row 1 and its cells must go there.
      l.Cell(l.LastIndex(), 2, std::to_string(i));
      l.Cell(l.LastIndex(), 5, "src" + std::to_string(i));  // hidden column
    }
    if (type == "jpg") {
      l.AddFolder("range");
      l.Cell(l.LastIndex(), 3, "1-100");
    }
  };
  list->AddFolder("jpg");
  list->AddFolder("mp3");
  EXPECT_FALSE(list->Expanded(0));
  EXPECT_EQ(list->ListCount(), 2);

  // The lower folder is opened first, so the children of jpg have to be inserted above existing
  // rows. Plain appending would put them after the mp3 files.
  list->Expanded(1, true);
  list->Expanded(0, true);
  EXPECT_EQ(Column(*list, 0),
            (std::vector<std::string>{"jpg", "jpg file 1", "jpg file 2", "jpg file 3", "range",
                                      "mp3", "mp3 file 1", "mp3 file 2", "mp3 file 3"}));
  EXPECT_EQ(list->RowDepth(1), 1);
  auto* view = static_cast<QAbstractItemView*>(list->Widget());
  EXPECT_EQ(view->model()->rowCount(), list->ListCount());  // the view was told
  EXPECT_TRUE(list->RowIsFolder(4));
  // Row 7 is "mp3 file 2": jpg is 0, its children 1 to 4, mp3 5 and its files 6 to 8.
  EXPECT_EQ(list->Cell(7, 5), "src2");
  EXPECT_EQ(list->Cell(7, 2), "2");

  list->Expanded(4, true);  // nested folder: children after it
  EXPECT_EQ(list->Cell(5, 0), "range file 1");
  EXPECT_EQ(list->RowDepth(5), 2);

  // Four children and the three rows under "range" go, taking the list from 12 rows to 5.
  list->Expanded(0, false);  // removes the whole subtree
  EXPECT_EQ(Column(*list, 0),
            (std::vector<std::string>{"jpg", "mp3", "mp3 file 1", "mp3 file 2", "mp3 file 3"}));
  list->Expanded(0, true);  // built anew
  EXPECT_EQ(list->Cell(4, 0), "range");
  // The handler has made "range" again as a new folder, so its earlier open state is not kept.
  EXPECT_FALSE(list->Expanded(4));
}

TEST_F(ListBoxTest, CellAccessOutOfRangeIsAnOutOfBoundsError) {
  list->AddRow("one");
  // A column past the end reads as empty text, while a row outside the list throws.
  EXPECT_EQ(list->Cell(0, 7), "");
  EXPECT_THROW(list->Cell(1, 0), fw::OutOfBoundsException);
  EXPECT_THROW(list->Cell(-1, 0), fw::OutOfBoundsException);
  EXPECT_THROW(list->ListIndex(3), fw::OutOfBoundsException);
}

TEST_F(ListBoxTest, SettingListIndexSelectsAndRaisesChange) {
  int changes = 0;
  list->onChange = [&](fw::ListBox&) { ++changes; };
  for (auto t : {"a", "b", "c"}) list->AddRow(t);
  EXPECT_EQ(list->ListIndex(), -1);
  list->ListIndex(2);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(list->ListIndex(), 2);
  EXPECT_EQ(list->SelCount(), 1);
  list->Selected(0, true);  // code-set selection raises nothing
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(list->SelCount(), 2);
  // With rows 0 and 2 selected, ListIndex gives the first of them, not the one set last.
  EXPECT_EQ(list->ListIndex(), 0);
  list->ListIndex(1);  // one row alone
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(list->SelCount(), 1);
  // -1 is a valid index here: it clears the selection and still raises Change.
  list->ListIndex(-1);
  EXPECT_EQ(list->SelCount(), 0);
  EXPECT_EQ(changes, 3);
}

TEST_F(ListBoxTest, CustomCompareSortsSiblingsStablyWithAnInconsistentComparator) {
  // As the found-file list does: -1 for equal values in both directions.
  list->onCompareRows = [](fw::ListBox& l, int r1, int r2, int col, int& result) {
    // False hands the comparison back to the list, which then compares the cell text itself.
    if (col == 0 || col == 2) return false;
    double a = fw::Val(l.Cell(r1, col)), b = fw::Val(l.Cell(r2, col));
    // Equal values give -1 whichever row comes first, so each claims to precede the other.
    // std::sort does not allow such an ordering, so the list's sort has to cope with it and still
    // keep equal rows in place.
    result = a > b ? 1 : -1;
    return true;
  };
  list->onExpandRow = [](fw::ListBox& l, int row) {
    const char* sizes[] = {"30", "10", "20", "10"};
    for (int i = 0; i < 4; ++i) {
      l.AddRow(l.Cell(row, 0) + std::to_string(i));
      l.Cell(l.LastIndex(), 1, sizes[i]);
    }
  };
  list->AddFolder("b");
  // Both folders get size 5 and stand in reverse name order, so a sort that fell back on names
  // would show.
  list->Cell(0, 1, "5");
  list->AddFolder("a");
  list->Cell(1, 1, "5");
  list->Expanded(0, true);
  list->SortedColumn(1);
  list->ColumnSortDirection(fw::ListBox::SortAscending);
  list->Sort();
  // Folders equal: kept in order; children sorted under their folder, the two
  // 10s in their original order.
  EXPECT_EQ(Column(*list, 0), (std::vector<std::string>{"b", "b1", "b3", "b2", "b0", "a"}));
  list->ColumnSortDirection(fw::ListBox::SortDescending);
  list->Sort();
  // Sizes are b0 30, b1 10, b2 20, b3 10. Going down, b1 still precedes b3; simply reversing the
  // ascending result would swap them.
  EXPECT_EQ(Column(*list, 0), (std::vector<std::string>{"b", "b0", "b2", "b1", "b3", "a"}));

  // Text columns compare without case when the handler declines.
  list->SortedColumn(0);
  list->ColumnSortDirection(fw::ListBox::SortAscending);
  list->Sort();
  // Folder a moves ahead of b, and the children of b move along with it.
  EXPECT_EQ(Column(*list, 0), (std::vector<std::string>{"a", "b", "b0", "b1", "b2", "b3"}));
}

TEST_F(ListBoxTest, ScrollPositionClamps) {
  for (int i = 0; i < 200; ++i) list->AddRow(std::to_string(i));
  w->Show();
  list->ScrollPosition(999999);
  int bottom = list->ScrollPosition();
  EXPECT_GT(bottom, 100);
  // The end of the scroll range lies below the row count because the last rows together fill the
  // list.
  EXPECT_LT(bottom, 200);
  list->ScrollPosition(5);
  EXPECT_EQ(list->ScrollPosition(), 5);
  list->ScrollPosition(-3);
  EXPECT_EQ(list->ScrollPosition(), 0);
}

TEST_F(ListBoxTest, RemovingAndClearingRows) {
  for (auto t : {"a", "b", "c"}) list->AddRow(t);
  list->ListIndex(2);
  list->RemoveRow(0);
  EXPECT_EQ(Column(*list, 0), (std::vector<std::string>{"b", "c"}));
  // The selection stays with row "c", whose number drops from 2 to 1.
  EXPECT_EQ(list->ListIndex(), 1);
  list->DeleteAllRows();
  EXPECT_EQ(list->ListCount(), 0);
  EXPECT_EQ(list->SelCount(), 0);
  EXPECT_EQ(list->LastIndex(), -1);
}

}  // namespace

namespace {

// A Qt item view takes mouse clicks on its viewport, and visualRect gives coordinates in that
// viewport, so clicks built from CellRect must be sent here.
QWidget* Viewport(fw::ListBox& l) {
  return static_cast<QAbstractItemView*>(l.Widget())->viewport();
}
QRect CellRect(fw::ListBox& l, int row, int col) {
  auto* v = static_cast<QAbstractItemView*>(l.Widget());
  // No parent index is passed: the model is flat, and a child has the same row number as in the
  // list.
  return v->visualRect(v->model()->index(row, col));
}

TEST_F(ListBoxTest, ClicksSelectAndTheDisclosureTriangleExpands) {
  int changes = 0, expands = 0;
  list->onChange = [&](fw::ListBox&) { ++changes; };
  list->onExpandRow = [&](fw::ListBox& l, int) {
    ++expands;
    l.AddRow("child");
  };
  list->AddFolder("jpg");
  list->AddRow("plain");
  fwtest::RunFor(20);  // let the view lay out
  QRect folder = CellRect(*list, 0, 0);
  // Eight pixels in from the left edge and halfway down hits the triangle of a top-level folder
  // rather than its text.
  QTest::mouseClick(Viewport(*list), Qt::LeftButton, {},
                    folder.topLeft() + QPoint(8, folder.height() / 2));
  EXPECT_EQ(expands, 1);
  EXPECT_TRUE(list->Expanded(0));
  EXPECT_EQ(changes, 0);  // the triangle does not select
  // Taken after the expansion: the new child is row 1 and has pushed "plain" down to row 2.
  QRect plain = CellRect(*list, 2, 1);
  QTest::mouseClick(Viewport(*list), Qt::LeftButton, {}, plain.center());
  EXPECT_EQ(list->ListIndex(), 2);
  EXPECT_EQ(changes, 1);
  // Control adds the row to the selection instead of replacing it, which counts as one more
  // change.
  QTest::mouseClick(Viewport(*list), Qt::LeftButton, Qt::ControlModifier,
                    CellRect(*list, 1, 1).center());
  EXPECT_EQ(list->SelCount(), 2);
  EXPECT_EQ(changes, 2);
}

TEST_F(ListBoxTest, KeysGoToKeyDownFirstThenMoveTheSelection) {
  std::string seen;
  list->onKeyDown = [&](fw::ListBox&, const std::string& k) {
    seen += k;
    return k == ":";  // swallowed
  };
  for (auto t : {"a", "b"}) list->AddRow(t);
  auto* view = list->Widget();
  // With nothing selected, Down starts at row 0.
  QTest::keyClick(view, Qt::Key_Down);
  EXPECT_EQ(list->ListIndex(), 0);
  QTest::keyClick(view, Qt::Key_Down);
  EXPECT_EQ(list->ListIndex(), 1);
  QTest::keyClick(view, Qt::Key_Colon, Qt::NoModifier);
  // The handler sees the swallowed colon too; Down reaches it as character 0x1f.
  EXPECT_EQ(seen, "\x1f\x1f:");
}

TEST_F(ListBoxTest, EditableCellCommitsAndRaisesCellLostFocus) {
  std::vector<std::pair<int, int>> lost;
  list->onCellLostFocus = [&](fw::ListBox&, int r, int c) { lost.emplace_back(r, c); };
  list->AddRow("old name");
  list->CellType(0, 0, fw::ListBox::TypeEditable);
  fwtest::RunFor(20);
  list->EditCell(0, 0);
  // The view makes its editor as a child widget when editing starts, so it can be looked up only
  // after EditCell.
  auto editors = list->Widget()->findChildren<QLineEdit*>();
  ASSERT_FALSE(editors.empty());
  QLineEdit* editor = editors.front();
  editor->selectAll();
  QTest::keyClicks(editor, "new name");
  QTest::keyClick(editor, Qt::Key_Return);
  fwtest::RunFor(20);  // the view commits from the event loop
  EXPECT_EQ(list->Cell(0, 0), "new name");
  EXPECT_EQ(lost, (std::vector<std::pair<int, int>>{{0, 0}}));
}

TEST_F(ListBoxTest, CellPaintHandlersDrawTheCells) {
  int backgrounds = 0, texts = 0;
  list->onCellBackgroundPaint = [&](fw::ListBox&, fw::Graphics& g, int, int) {
    ++backgrounds;
    g.ForeColor(fw::RGB(255, 0, 0));
    g.FillRect(0, 0, g.Width(), g.Height());
    // True tells the list that the background is done; the text handler returns false, so the list
    // still draws the text itself.
    return true;
  };
  list->onCellTextPaint = [&](fw::ListBox&, fw::Graphics&, int, int, int, int) {
    ++texts;
    return false;
  };
  list->AddRow("x");
  fwtest::RunFor(20);
  QImage shot = list->Widget()->grab().toImage();
  EXPECT_GT(backgrounds, 0);
  // The number of cells painted depends on the view, so only the pairing is checked: one text call
  // for each background call.
  EXPECT_EQ(backgrounds, texts);
  // Column 1 holds no text, so its centre shows the background and no ink.
  QRect cell = CellRect(*list, 0, 1);
  // The picture covers the whole widget, heading included, so the viewport position has to be
  // converted first.
  QPoint inList = Viewport(*list)->mapTo(list->Widget(), cell.center());
  EXPECT_GT(shot.pixelColor(inList).red(), 200);  // the handler's red (the style may tint it)
  EXPECT_LT(shot.pixelColor(inList).green(), 60);
}

}  // namespace
