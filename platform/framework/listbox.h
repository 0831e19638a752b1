#pragma once
// A list of rows and columns, optionally hierarchical.
//
// Rows are numbered from 0 as shown (children of expanded folders included).
// Columns beyond ColumnCount are hidden but keep their cell values.
// A folder row (AddFolder) starts collapsed; expanding it raises ExpandRow,
// inside which AddRow/AddFolder add its children in order; collapsing removes
// them. Sorting (Sort, or a click on a heading) orders siblings only,
// children stay under their folder, with a stable merge sort that tolerates a
// CompareRows handler that is not consistent (e.g. -1 for equal rows both
// ways).
//
// Change is raised when the user changes the selection and when ListIndex is
// set from code and the selection changes; setting Selected(row) from code
// raises nothing.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/control.h"
#include "framework/handler.h"

class QMimeData;

namespace fw {

class Graphics;

class ListBox : public RectControl {
 public:
  enum { AlignDefault = 0, AlignLeft = 1, AlignCenter = 2, AlignRight = 3 };
  enum { TypeDefault = 0, TypeNormal = 1, TypeCheckbox = 2, TypeEditable = 3 };
  enum { SelectionSingle = 0, SelectionMultiple = 1 };
  enum { SortAscending = 1, SortDescending = -1 };

  ListBox();
  ~ListBox() override;

  // ---- columns ----
  int ColumnCount() const { return columnCount_; }
  void ColumnCount(int n);
  // Widths per column: pixels ("100"), per cent of the list's width ("40%"),
  // or empty/"*" for a share of what is left; comma-separated.
  const std::string& ColumnWidths() const { return columnWidths_; }
  void ColumnWidths(const std::string& widths);
  // The pixel width column c gets at the list's current width.
  int ColumnWidth(int c) const;
  bool HasHeading() const { return hasHeading_; }
  void HasHeading(bool v);
  std::string Heading(int c) const;
  void Heading(int c, const std::string& text);
  // The first line's tab-separated fields are the headings (all columns,
  // hidden ones included); further lines are rows.
  void InitialValue(const std::string& text);
  int ColumnAlignment(int c) const;
  void ColumnAlignment(int c, int align);

  bool Hierarchical() const { return hierarchical_; }
  void Hierarchical(bool v) {
    Live();
    hierarchical_ = v;
  }
  int SelectionType() const { return selectionType_; }
  void SelectionType(int t) {
    Live();
    selectionType_ = t;
  }
  int DefaultRowHeight() const { return rowHeight_; }
  void DefaultRowHeight(int h);
  void ScrollBarVertical(bool v);
  void ScrollBarHorizontal(bool v);
  void ColumnsResizable(bool v);

  // ---- rows ----
  // Adds a row with text in column 0 (inside ExpandRow: the next child of the
  // folder being expanded; otherwise at the end, top level).
  void AddRow(const std::string& text);
  void AddRow(const std::vector<std::string>& cells);
  void AddFolder(const std::string& text);
  void InsertRow(int row, const std::string& text, int indent = 0);
  void RemoveRow(int row);
  void DeleteAllRows();
  int ListCount() const { return static_cast<int>(rows_.size() + pending_.size()); }
  // The row added last, -1 when none was.
  int LastIndex() const { return lastIndex_; }

  std::string Cell(int row, int column) const;
  void Cell(int row, int column, const std::string& text);
  std::string List(int row) const { return Cell(row, 0); }
  int CellAlignment(int row, int column) const;
  void CellAlignment(int row, int column, int align);
  int CellType(int row, int column) const;
  void CellType(int row, int column, int type);
  // Starts editing an editable cell in place; CellLostFocus follows its end.
  void EditCell(int row, int column);
  bool RowIsFolder(int row) const;
  int RowDepth(int row) const;
  bool Expanded(int row) const;
  void Expanded(int row, bool expand);

  // ---- selection and scrolling ----
  bool Selected(int row) const;
  void Selected(int row, bool v);
  int SelCount() const { return selCount_; }
  // The first selected row, -1 when none.
  int ListIndex() const;
  // Selects that row alone (-1 clears) and raises Change when that changes
  // the selection.
  void ListIndex(int row);
  // The top visible row; setting clamps to the rows there are.
  int ScrollPosition() const;
  void ScrollPosition(int row);

  // ---- sorting ----
  int SortedColumn() const { return sortedColumn_; }
  void SortedColumn(int c) {
    Live();
    sortedColumn_ = c;
  }
  int HeadingIndex() const { return sortedColumn_; }
  void HeadingIndex(int c) {
    Live();
    sortedColumn_ = c;
  }
  int ColumnSortDirection() const { return sortDirection_; }
  void ColumnSortDirection(int d) {
    Live();
    sortDirection_ = d < 0 ? SortDescending : SortAscending;
  }
  void Sort();

  // ---- dragging rows out ----
  // With drag on, pressing on a row and moving the mouse drags the files
  // that DragRow names for it out of the list, as file URLs.
  bool EnableDrag() const { return enableDrag_; }
  void EnableDrag(bool v) { enableDrag_ = v; }
  // Tests: gets the drag's data in place of the desktop's drag and drop.
  static inline std::function<void(const QMimeData&)> DragHook;

  // ---- events ----
  virtual void Event_Change() { RaiseHandler(onChange, *this); }
  virtual void Event_ExpandRow(int row) { RaiseHandler(onExpandRow, *this, row); }
  virtual void Event_CollapseRow(int row) { RaiseHandler(onCollapseRow, *this, row); }
  // True: result holds the order of row1 against row2 (negative, 0,
  // positive); false: the cells' texts are compared without case.
  virtual bool Event_CompareRows(int row1, int row2, int column, int& result) {
    return RaiseHandler(onCompareRows, *this, row1, row2, column, result);
  }
  virtual bool Event_MouseDown(int x, int y) { return RaiseHandler(onMouseDown, *this, x, y); }
  virtual bool Event_KeyDown(const std::string& key) { return RaiseHandler(onKeyDown, *this, key); }
  virtual void Event_CellLostFocus(int row, int column) {
    RaiseHandler(onCellLostFocus, *this, row, column);
  }
  virtual bool Event_CellBackgroundPaint(Graphics& g, int row, int column) {
    return RaiseHandler(onCellBackgroundPaint, *this, g, row, column);
  }
  virtual bool Event_CellTextPaint(Graphics& g, int row, int column, int x, int y) {
    return RaiseHandler(onCellTextPaint, *this, g, row, column, x, y);
  }
  virtual bool Event_CellClick(int row, int column, int x, int y) {
    return RaiseHandler(onCellClick, *this, row, column, x, y);
  }
  virtual void Event_DoubleClick() { RaiseHandler(onDoubleClick, *this); }
  virtual bool Event_SortColumn(int column) { return RaiseHandler(onSortColumn, *this, column); }
  // The files a drag of the row carries; none: no drag.
  virtual std::vector<std::string> Event_DragRow(int row) {
    return RaiseHandler(onDragRow, *this, row);
  }
  void Event_Open() override { RaiseHandler(onOpen, *this); }

  std::function<void(ListBox&)> onChange, onDoubleClick, onOpen;
  std::function<void(ListBox&, int)> onExpandRow, onCollapseRow;
  std::function<bool(ListBox&, int, int, int, int&)> onCompareRows;
  std::function<bool(ListBox&, int, int)> onMouseDown;
  std::function<bool(ListBox&, const std::string&)> onKeyDown;
  std::function<void(ListBox&, int, int)> onCellLostFocus;
  std::function<bool(ListBox&, Graphics&, int, int)> onCellBackgroundPaint;
  std::function<bool(ListBox&, Graphics&, int, int, int, int)> onCellTextPaint;
  std::function<bool(ListBox&, int, int, int, int)> onCellClick;
  std::function<bool(ListBox&, int)> onSortColumn;
  std::function<std::vector<std::string>(ListBox&, int)> onDragRow;

  // ---- framework internals ----
  void CreateWidget(QWidget* parent) override;
  void WindowClosed() override;
  bool RaiseKeyDown(const std::string& key) override { return Event_KeyDown(key); }
  bool OwnsKey(const QKeyEvent& e) const override;
  void Navigate(int qtKey);
  // User clicks: selection by the usual modifier rules.
  void UserClicked(int row, bool toggle, bool extend);
  void HeadingClicked(int column);
  void LayoutColumns();
  void CommitEdit(int row, int column, const std::string& text);
  int Indent(int row) const;

  struct Row {
    std::vector<std::string> cells;
    std::vector<unsigned char> align;
    std::vector<unsigned char> type;
    int depth = 0;
    bool folder = false;
    bool expanded = false;
    bool selected = false;
  };
  const Row& RowAt(int row) const;
  // The rows the view has been told about (all of them outside an expansion).
  int AnnouncedCount() const { return static_cast<int>(rows_.size()); }
  bool Batching() const { return !pending_.empty(); }

 private:
  void CheckRow(int row) const;
  Row& R(int i);
  const Row& R(int i) const;
  void Flush();
  void Insert(int at, Row row);
  int AddAtCurrent(Row row);
  int SubtreeEnd(int row) const;
  int Compare(int a, int b, int column);
  void SortSiblings(int begin, int end, int depth, std::vector<int>& out);
  void RaiseChange();

  struct Impl;
  std::unique_ptr<Impl> impl_;
  // Rows by pointer: a folder's children are inserted in the middle of a
  // list that can hold 100,000 rows.
  std::vector<std::unique_ptr<Row>> rows_;
  std::vector<std::string> headings_;
  std::vector<int> columnAlign_;
  int columnCount_ = 1;
  std::string columnWidths_;
  bool hasHeading_ = false;
  bool hierarchical_ = false;
  bool enableDrag_ = false;
  int selectionType_ = SelectionSingle;
  int rowHeight_ = 0;
  int lastIndex_ = -1;
  int selCount_ = 0;
  int anchor_ = -1;
  int scroll_ = 0;
  int sortedColumn_ = -1;
  int sortDirection_ = SortAscending;
  // Insertion points of folders being expanded (innermost last).
  std::vector<std::pair<int, int>> expanding_;
  // Children of the expansion under way, not yet spliced into rows_.
  std::vector<std::unique_ptr<Row>> pending_;
  bool batching_ = false;
  int batchFirst_ = 0;
};

}  // namespace fw
