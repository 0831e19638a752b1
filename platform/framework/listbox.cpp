/*
 * Implements a list box whose rows, selection and columns live in ListBox itself, with a QTreeView
 * as display. ListModel and ListDelegate read cells from the owner on demand, and ListView turns
 * mouse and keys into calls such as UserClicked, Navigate and Expanded. Changes to the rows go the
 * other way, through the model's begin and end signals. Rows are a flat sequence in which depth
 * alone expresses the hierarchy, and children exist only while their folder is open. During an
 * expansion new rows wait in pending_, so row access goes through R, and code that works on rows_
 * directly calls Flush first.
 */
#include "framework/listbox.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QUrl>
#include <algorithm>

#include "framework/control_widget.h"
#include "framework/errors.h"
#include "framework/graphics.h"
#include "framework/keys.h"
#include "framework/text.h"
#include "framework/window.h"

namespace fw {

namespace {

// Pixels per hierarchy level, shared by the drawing of the triangle, its click area and the text
// indent.
constexpr int kIndent = 16;

// Table model without data of its own: it answers from the owner and passes on the owner's change
// signals. A null owner, set by ListView::Detach, makes it an empty table.
class ListModel : public QAbstractTableModel {
 public:
  explicit ListModel(ListBox* o) : owner(o) {}
  ListBox* owner;

  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() || !owner ? 0 : owner->AnnouncedCount();
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() || !owner ? 0 : owner->ColumnCount();
  }
  QVariant data(const QModelIndex& index, int role) const override {
    // A position past the end gives an empty value here, where Cell would throw.
    if (!owner || !index.isValid() || index.row() >= owner->ListCount()) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
      return QString::fromStdString(owner->Cell(index.row(), index.column()));
    return {};
  }
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (!owner || role != Qt::EditRole || !index.isValid()) return false;
    owner->CommitEdit(index.row(), index.column(), value.toString().toStdString());
    return true;
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    // The view opens an editor only on cells with this flag, so EditCell sets the cell type before
    // it starts an edit.
    if (owner && index.isValid() && index.row() < owner->ListCount() &&
        owner->CellType(index.row(), index.column()) == ListBox::TypeEditable)
      f |= Qt::ItemIsEditable;
    return f;
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (owner && o == Qt::Horizontal && role == Qt::DisplayRole)
      return QString::fromStdString(owner->Heading(section));
    return {};
  }
  // Model signals without a change of our own data (the list changed it).
  void BeginInsert(int first, int last) { beginInsertRows({}, first, last); }
  void EndInsert() { endInsertRows(); }
  void BeginRemove(int first, int last) { beginRemoveRows({}, first, last); }
  void EndRemove() { endRemoveRows(); }
  void BeginReset() { beginResetModel(); }
  void EndReset() { endResetModel(); }
  // Quiet while the owner is batching, because the view has not been told about the pending rows
  // yet. Flush repaints all rows once they are in.
  void RowChanged(int row) {
    if (owner->Batching()) return;
    if (row >= 0 && row < owner->ListCount())
      emit dataChanged(index(row, 0), index(row, std::max(0, owner->ColumnCount() - 1)));
  }
  void AllChanged() {
    if (owner->Batching()) return;
    if (owner->ListCount() > 0)
      emit dataChanged(index(0, 0),
                       index(owner->ListCount() - 1, std::max(0, owner->ColumnCount() - 1)));
  }
  // A full reset, so the view asks again for column count and row heights. DefaultRowHeight uses
  // it for that reason too.
  void ColumnsChanged() {
    beginResetModel();
    endResetModel();
  }
};

// Paints a cell in layers: background event, selection, folder triangle, text event, standard
// text. Either event can return true to replace the standard drawing of its layer.
class ListDelegate : public QStyledItemDelegate {
 public:
  ListDelegate(QObject* parent, ListBox* o) : QStyledItemDelegate(parent), owner(o) {}
  ListBox* owner;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    if (owner && owner->DefaultRowHeight() > 0) s.setHeight(owner->DefaultRowHeight());
    return s;
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    int row = index.row(), col = index.column();
    if (!owner || row >= owner->ListCount()) return;
    const auto& r = owner->RowAt(row);
    QRect rect = option.rect;
    p->save();
    p->setClipRect(rect);
    // From here on, coordinates are relative to the cell's top left corner, for the handlers as
    // well.
    p->translate(rect.topLeft());
    auto keep = owner->shared_from_this();
    bool bgDone = false;
    {
      // The Graphics lives only in this block, so it is gone before the painter is used directly
      // again.
      Graphics g(p, rect.width(), rect.height());
      bgDone = Dispatch([&] { return owner->Event_CellBackgroundPaint(g, row, col); });
    }
    // A handler that painted the background also replaces the highlight, and the text then keeps
    // its normal colour.
    bool selected = r.selected && !bgDone;
    if (selected) p->fillRect(QRect(0, 0, rect.width(), rect.height()), option.palette.highlight());
    int indent = col == 0 ? owner->Indent(row) : 0;
    if (col == 0 && owner->Hierarchical() && r.folder) {
      // Centre of the triangle within its level: at depth 1 cx is 16 + 8 = 24.
      int cx = r.depth * kIndent + kIndent / 2, cy = rect.height() / 2;
      QPolygon tri;
      if (r.expanded)
        tri << QPoint(cx - 4, cy - 2) << QPoint(cx + 4, cy - 2) << QPoint(cx, cy + 3);
      else
        tri << QPoint(cx - 2, cy - 4) << QPoint(cx - 2, cy + 4) << QPoint(cx + 3, cy);
      p->setPen(Qt::NoPen);
      p->setBrush(selected ? option.palette.highlightedText() : option.palette.text());
      p->drawPolygon(tri);
    }
    QFontMetrics fm(option.font);
    int textX = indent + 3;
    // Centres the text line vertically: height 20, ascent 12 and descent 4 give a baseline of 14.
    int baseline = (rect.height() + fm.ascent() - fm.descent()) / 2;
    bool textDone = false;
    {
      Graphics g(p, rect.width(), rect.height());
      textDone = Dispatch([&] { return owner->Event_CellTextPaint(g, row, col, textX, baseline); });
    }
    if (!textDone) {
      QString text = QString::fromStdString(owner->Cell(row, col));
      int align = owner->CellAlignment(row, col);
      // The cell's own alignment wins, then the column's. If both are default, the text is
      // left-aligned.
      if (align == ListBox::AlignDefault) align = owner->ColumnAlignment(col);
      QRect tr(textX, 0, std::max(0, rect.width() - textX - 3), rect.height());
      Qt::Alignment qa = Qt::AlignVCenter | Qt::AlignLeft;
      if (align == ListBox::AlignCenter) qa = Qt::AlignVCenter | Qt::AlignHCenter;
      if (align == ListBox::AlignRight) qa = Qt::AlignVCenter | Qt::AlignRight;
      p->setFont(option.font);
      p->setPen(selected ? option.palette.highlightedText().color()
                         : option.palette.text().color());
      p->drawText(tr, qa, fm.elidedText(text, Qt::ElideRight, tr.width()));
    }
    p->restore();
  }
};

// The Qt widget of a list. It keeps Qt's own selection and edit triggers switched off, because the
// owner holds the selection and decides when a cell is edited.
class ListView : public detail::ControlWidget<QTreeView, ListBox> {
 public:
  ListView(QWidget* parent, ListBox* o) : ControlWidget(parent, o) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Makes the scroll bar count rows instead of pixels, which ScrollPosition relies on.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAllColumnsShowFocus(true);
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(false);
    // Mouse events arrive at the viewport, not at the view itself, so eventFilter can take them
    // before QTreeView does.
    viewport()->installEventFilter(this);
  }
  ListModel* listModel = nullptr;
  ListDelegate* listDelegate = nullptr;
  // The cell EditCell opened, or -1. closeEditor needs it to name the cell in its event.
  int editRow = -1, editCol = -1;
  // The row a press landed on, while the button is down (for a drag).
  int pressRow = -1;
  QPoint pressAt;
  // Cuts the ties to the owner. The reset surrounds the change of owner because the row count
  // drops to 0 with it, and the view has to forget its old positions.
  void Detach() override {
    ControlWidget::Detach();
    if (listModel) {
      listModel->BeginReset();
      listModel->owner = nullptr;
      listModel->EndReset();
    }
    if (listDelegate) listDelegate->owner = nullptr;
  }

 protected:
  // Presses and double clicks end here. Other events, including moves that start no drag, go on to
  // the view.
  bool eventFilter(QObject* obj, QEvent* e) override {
    if (obj != viewport() || !owner) return false;
    if (e->type() == QEvent::MouseButtonPress) return Press(static_cast<QMouseEvent*>(e));
    if (e->type() == QEvent::MouseButtonRelease) pressRow = -1;
    if (e->type() == QEvent::MouseMove) {
      auto* me = static_cast<QMouseEvent*>(e);
      if (pressRow >= 0 && (me->buttons() & Qt::LeftButton) && owner->EnableDrag() &&
          (me->position().toPoint() - pressAt).manhattanLength() >=
              QApplication::startDragDistance()) {
        const int row = pressRow;
        // Cleared before the drag starts, so that one press starts at most one drag.
        pressRow = -1;
        StartDrag(row);
        return true;
      }
      return false;
    }
    if (e->type() == QEvent::MouseButtonDblClick) {
      auto* me = static_cast<QMouseEvent*>(e);
      auto keep = owner->shared_from_this();
      QModelIndex idx = indexAt(me->position().toPoint());
      // On a folder of a hierarchical list a double click toggles the folder and raises no
      // DoubleClick event.
      if (idx.isValid() && owner->Hierarchical() && owner->RowIsFolder(idx.row())) {
        owner->Expanded(idx.row(), !owner->Expanded(idx.row()));
        return true;
      }
      Dispatch([&] { owner->Event_DoubleClick(); });
      return true;
    }
    return false;
  }

  // Handles a press in fixed order: MouseDown event, focus, triangle, CellClick event, selection,
  // editing. Each return on the way skips the later steps. The result is true on all paths, so
  // QTreeView's own press handling never runs.
  bool Press(QMouseEvent* me) {
    auto keep = owner->shared_from_this();
    QPoint vp = me->position().toPoint();
    // MouseDown gets positions relative to the whole widget, heading included, whereas CellClick
    // gets them relative to the cell.
    QPoint inList = viewport()->mapTo(this, vp);
    if (Dispatch([&] { return owner->Event_MouseDown(inList.x(), inList.y()); })) return true;
    setFocus(Qt::MouseFocusReason);
    QModelIndex idx = indexAt(vp);
    pressRow = -1;
    // A press below the last row leaves the selection as it is.
    if (!idx.isValid()) return true;
    int row = idx.row(), col = idx.column();
    if (me->button() == Qt::LeftButton) {
      pressRow = row;
      pressAt = vp;
    }
    QRect cell = visualRect(idx);
    int cx = vp.x() - cell.x(), cy = vp.y() - cell.y();
    if (col == 0 && owner->Hierarchical() && owner->RowIsFolder(row)) {
      // The click area is the full 16 pixels of the row's level: at depth 2 it covers 32 to 47.
      int left = owner->RowDepth(row) * kIndent;
      if (cx >= left && cx < left + kIndent) {
        owner->Expanded(row, !owner->Expanded(row));
        return true;
      }
    }
    if (Dispatch([&] { return owner->Event_CellClick(row, col, cx, cy); })) return true;
    // Must be read before UserClicked changes the selection. The first click on an editable cell
    // selects its row, and another click on that row, if it is the only one selected, opens the
    // editor.
    bool wasSelected = owner->Selected(row) && owner->SelCount() == 1;
    auto mods = me->modifiers();
    owner->UserClicked(row, (mods & (Qt::ControlModifier | Qt::MetaModifier)) != 0,
                       (mods & Qt::ShiftModifier) != 0);
    if (wasSelected && owner->CellType(row, col) == ListBox::TypeEditable)
      owner->EditCell(row, col);
    return true;
  }

  // Asks the DragRow event for file paths and offers them as local file URLs. An empty answer
  // means no drag.
  void StartDrag(int row) {
    const std::vector<std::string> files = RaiseEvent(&ListBox::Event_DragRow, row);
    if (files.empty()) return;
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const auto& f : files) urls << QUrl::fromLocalFile(QString::fromStdString(f));
    data->setUrls(urls);
    // A hook takes the place of the real drag. The data is freed on return, so the hook must not
    // keep a reference to it.
    if (ListBox::DragHook) {
      ListBox::DragHook(*data);
      return;
    }
    // The drag owns its data; Qt deletes the drag when it is done.
    auto* drag = new QDrag(this);
    drag->setMimeData(data.release());
    drag->exec(Qt::CopyAction);
  }

  void keyPressEvent(QKeyEvent* e) override {
    // While a cell is being edited, keys belong to the tree view and skip the routing.
    if (!owner || state() == QAbstractItemView::EditingState) return QTreeView::keyPressEvent(e);
    auto keep = owner->shared_from_this();
    detail::RouteKey(
        owner, owner->Window().get(), e,
        [](void* self, QKeyEvent* ev) { static_cast<ListView*>(self)->owner->Navigate(ev->key()); },
        this);
  }

  void resizeEvent(QResizeEvent* e) override {
    QTreeView::resizeEvent(e);
    // Percentage and flexible widths depend on the viewport's width.
    if (owner) owner->LayoutColumns();
  }

  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
    QTreeView::closeEditor(editor, hint);
    int r = editRow, c = editCol;
    // Cleared before the event, so that a handler can call EditCell for another cell without its
    // new position being wiped afterwards.
    editRow = editCol = -1;
    if (r >= 0) RaiseEvent(&ListBox::Event_CellLostFocus, r, c);
  }
};

}  // namespace

// The pointers turn null when Qt deletes the widget, hence the null checks around the view and
// model in this class. Without them the list goes on working on its rows alone.
struct ListBox::Impl {
  QPointer<ListModel> model;
  QPointer<ListView> view;
};

void ListBox::WindowClosed() {
  RectControl::WindowClosed();
  impl_->view = nullptr;
  impl_->model = nullptr;
}

ListBox::ListBox() : impl_(std::make_unique<Impl>()) {}

ListBox::~ListBox() = default;

void ListBox::CreateWidget(QWidget* parent) {
  auto* view = new ListView(parent, this);
  auto* model = new ListModel(this);
  // The view owns the model, so both go away together.
  model->setParent(view);
  view->setModel(model);
  auto* delegate = new ListDelegate(view, this);
  view->setItemDelegate(delegate);
  view->listModel = model;
  view->listDelegate = delegate;
  // With the view as context, the connection ends when the view is destroyed.
  QObject::connect(view->header(), &QHeaderView::sectionClicked, view, [this](int c) {
    auto keep = shared_from_this();
    HeadingClicked(c);
  });
  view->setHeaderHidden(!hasHeading_);
  impl_->view = view;
  impl_->model = model;
  SetWidget(view);
  // Needs the model in place, since the header has no sections to size before that.
  LayoutColumns();
}

const ListBox::Row& ListBox::RowAt(int row) const {
  CheckRow(row);
  return R(row);
}

// Guards the public row methods. R itself checks no bounds, so callers must have a valid index
// first.
void ListBox::CheckRow(int row) const {
  if (row < 0 || row >= ListCount()) throw OutOfBoundsException("list row out of bounds");
}

// ---- columns ----

void ListBox::ColumnCount(int n) {
  Live();
  // A list has at least one column; 0 or less becomes 1.
  columnCount_ = std::max(1, n);
  if (impl_->model) impl_->model->ColumnsChanged();
  LayoutColumns();
}

void ListBox::ColumnWidths(const std::string& widths) {
  Live();
  columnWidths_ = widths;
  LayoutColumns();
}

// Works out the width from the text on each call. Entries are pixels, percentages of the full
// width, or "*" or nothing for an equal share of the rest. With "50,25%,*,*" and 400 pixels, the
// columns get 50, 100, 125 and 125. Columns beyond the end of the text are flexible too.
int ListBox::ColumnWidth(int c) const {
  int total = impl_->view ? impl_->view->viewport()->width() : Width();
  if (total <= 0) total = Width();
  auto parts = Split(columnWidths_, ",");
  std::vector<int> widths(columnCount_, -1);
  int used = 0, flexible = 0;
  for (int i = 0; i < columnCount_; ++i) {
    std::string p = i < static_cast<int>(parts.size()) ? Trim(parts[i]) : "";
    if (p.empty() || p == "*") {
      ++flexible;
      continue;
    }
    double v = Val(p);
    widths[i] = EndsWith(p, "%") ? static_cast<int>(total * v / 100.0) : static_cast<int>(v);
    used += widths[i];
  }
  // Checked after the loop; a column that does not exist has width 0.
  if (c < 0 || c >= columnCount_) return 0;
  if (widths[c] >= 0) return widths[c];
  return flexible ? std::max(0, (total - used) / flexible) : 0;
}

void ListBox::LayoutColumns() {
  if (!impl_->view) return;
  auto* h = impl_->view->header();
  for (int c = 0; c < columnCount_ && c < h->count(); ++c) h->resizeSection(c, ColumnWidth(c));
}

void ListBox::HasHeading(bool v) {
  Live();
  hasHeading_ = v;
  if (impl_->view) impl_->view->setHeaderHidden(!v);
}

std::string ListBox::Heading(int c) const {
  return c >= 0 && c < static_cast<int>(headings_.size()) ? headings_[c] : std::string();
}

void ListBox::Heading(int c, const std::string& text) {
  Live();
  if (c < 0) throw OutOfBoundsException("heading column out of bounds");
  // Headings may be set for columns the list does not show yet.
  if (c >= static_cast<int>(headings_.size())) headings_.resize(c + 1);
  headings_[c] = text;
  if (impl_->model) emit impl_->model->headerDataChanged(Qt::Horizontal, 0, columnCount_ - 1);
}

// Fills the list from text: lines are rows, tabs separate cells, and the first line holds the
// headings. "Name\tSize\rA\t1" gives two headings and one row. Existing rows are dropped and empty
// lines skipped.
void ListBox::InitialValue(const std::string& text) {
  Live();
  // CR LF goes first; otherwise each pair would turn into two line ends.
  std::string t = ReplaceAll(text, "\r\n", "\r");
  t = ReplaceAll(t, "\n", "\r");
  auto lines = Split(t, "\r");
  headings_.clear();
  if (!lines.empty()) headings_ = Split(lines[0], "\t");
  DeleteAllRows();
  for (std::size_t i = 1; i < lines.size(); ++i)
    if (!lines[i].empty()) AddRow(Split(lines[i], "\t"));
  if (impl_->model) emit impl_->model->headerDataChanged(Qt::Horizontal, 0, columnCount_ - 1);
}

int ListBox::ColumnAlignment(int c) const {
  return c >= 0 && c < static_cast<int>(columnAlign_.size()) ? columnAlign_[c] : AlignDefault;
}

void ListBox::ColumnAlignment(int c, int align) {
  Live();
  if (c < 0) throw OutOfBoundsException("column out of bounds");
  if (c >= static_cast<int>(columnAlign_.size())) columnAlign_.resize(c + 1, AlignDefault);
  columnAlign_[c] = align;
  if (impl_->model) impl_->model->AllChanged();
}

void ListBox::DefaultRowHeight(int h) {
  Live();
  rowHeight_ = h;
  if (impl_->model) impl_->model->ColumnsChanged();
}

void ListBox::ScrollBarVertical(bool v) {
  Live();
  if (impl_->view)
    impl_->view->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void ListBox::ScrollBarHorizontal(bool v) {
  Live();
  if (impl_->view)
    impl_->view->setHorizontalScrollBarPolicy(v ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void ListBox::ColumnsResizable(bool v) {
  Live();
  if (impl_->view)
    impl_->view->header()->setSectionResizeMode(v ? QHeaderView::Interactive : QHeaderView::Fixed);
}

int ListBox::Indent(int row) const {
  const auto& r = R(row);
  // The extra level leaves room for the triangle, and rows without one line up with folders: depth
  // 1 gives 32 pixels.
  return hierarchical_ ? r.depth * kIndent + kIndent : 0;
}

// ---- rows ----

ListBox::Row& ListBox::R(int i) {
  // Row i counts as if the pending rows were already spliced in. With batchFirst_ 3 and two
  // pending rows, row 2 is rows_[2], row 4 is pending_[1] and row 6 is rows_[4].
  if (!pending_.empty() && i >= batchFirst_) {
    std::size_t k = static_cast<std::size_t>(i - batchFirst_);
    if (k < pending_.size()) return *pending_[k];
    return *rows_[i - pending_.size()];
  }
  return *rows_[i];
}

const ListBox::Row& ListBox::R(int i) const {
  return const_cast<ListBox*>(this)->R(i);
}

void ListBox::Insert(int at, Row row) {
  // The children an expansion adds are kept aside and spliced in, and
  // announced to the view, once when it ends: one move of a list of
  // 100,000 rows instead of one per child.
  if (batching_ && at >= batchFirst_ && at <= batchFirst_ + static_cast<int>(pending_.size())) {
    pending_.insert(pending_.begin() + (at - batchFirst_), std::make_unique<Row>(std::move(row)));
    // The anchor stays on its row: with anchor 5, an insertion at 3 moves it to 6.
    if (anchor_ >= at) ++anchor_;
    return;
  }
  // An insertion outside the pending block ends the batch. Since R already counted the pending
  // rows, the position still holds after the splice.
  Flush();
  if (impl_->model) impl_->model->BeginInsert(at, at);
  rows_.insert(rows_.begin() + at, std::make_unique<Row>(std::move(row)));
  if (anchor_ >= at) ++anchor_;
  if (impl_->model) impl_->model->EndInsert();
}

// Ends a batch and splices the pending rows into rows_. Calling it without a batch does no harm,
// so methods that touch rows_ directly can call it up front.
void ListBox::Flush() {
  batching_ = false;
  if (pending_.empty()) return;
  int first = batchFirst_, n = static_cast<int>(pending_.size());
  rows_.insert(rows_.begin() + first, std::make_move_iterator(pending_.begin()),
               std::make_move_iterator(pending_.end()));
  pending_.clear();
  if (impl_->model) {
    // The rows are in place already; the view only counts positions.
    impl_->model->BeginInsert(first, first + n - 1);
    impl_->model->EndInsert();
    // Also shows edits to existing rows that RowChanged held back during the batch.
    impl_->model->AllChanged();
  }
}

// Where an added row goes depends on the moment. Inside an ExpandRow handler it becomes the next
// child of the innermost folder being expanded, otherwise it goes to the end. Expanding row 4 at
// depth 0 starts with position 5 and depth 1, so the first two children land at 5 and 6.
int ListBox::AddAtCurrent(Row row) {
  int at;
  if (!expanding_.empty()) {
    auto& [pos, depth] = expanding_.back();
    row.depth = depth;
    at = pos++;
    // Outer expansions insert after this one's rows too.
    for (std::size_t i = 0; i + 1 < expanding_.size(); ++i)
      if (expanding_[i].first >= at) ++expanding_[i].first;
  } else {
    at = ListCount();
  }
  Insert(at, std::move(row));
  lastIndex_ = at;
  return at;
}

void ListBox::AddRow(const std::string& text) {
  Live();
  Row r;
  r.cells.push_back(text);
  AddAtCurrent(std::move(r));
}

void ListBox::AddRow(const std::vector<std::string>& cells) {
  Live();
  Row r;
  r.cells = cells;
  // A row has at least one cell, even if the caller passes none.
  if (r.cells.empty()) r.cells.emplace_back();
  AddAtCurrent(std::move(r));
}

void ListBox::AddFolder(const std::string& text) {
  Live();
  Row r;
  r.cells.push_back(text);
  r.folder = true;
  AddAtCurrent(std::move(r));
}

void ListBox::InsertRow(int row, const std::string& text, int indent) {
  Live();
  // Unlike CheckRow this accepts the row count itself, which appends.
  if (row < 0 || row > ListCount()) throw OutOfBoundsException("list row out of bounds");
  Row r;
  r.cells.push_back(text);
  r.depth = std::max(0, indent);
  Insert(row, std::move(r));
  lastIndex_ = row;
}

int ListBox::SubtreeEnd(int row) const {
  // The subtree is the run of deeper rows that follows; the result is one past its end. For depths
  // 0, 1, 2, 1, 0, row 0 ends at 4.
  int end = row + 1;
  while (end < ListCount() && R(end).depth > R(row).depth) ++end;
  return end;
}

void ListBox::RemoveRow(int row) {
  Live();
  CheckRow(row);
  // The erase below uses positions in rows_, which match the list's numbering only without pending
  // rows.
  Flush();
  // An expanded folder takes its children along, which would otherwise remain without a parent.
  int end = R(row).expanded ? SubtreeEnd(row) : row + 1;
  bool selChanged = false;
  for (int i = row; i < end; ++i)
    if (R(i).selected) {
      --selCount_;
      selChanged = true;
    }
  if (impl_->model) impl_->model->BeginRemove(row, end - 1);
  rows_.erase(rows_.begin() + row, rows_.begin() + end);
  if (impl_->model) impl_->model->EndRemove();
  // An anchor behind the gap moves up, one inside it is lost. Removing rows 2 to 4 turns anchor 7
  // into 4 and anchor 3 into -1.
  if (anchor_ >= end)
    anchor_ -= end - row;
  else if (anchor_ >= row)
    anchor_ = -1;
  if (lastIndex_ >= ListCount()) lastIndex_ = ListCount() - 1;
  (void)selChanged;
}

void ListBox::DeleteAllRows() {
  Live();
  // A single reset replaces the removal signals for each row. Pending rows were never announced
  // and are simply dropped.
  if (impl_->model) impl_->model->BeginReset();
  rows_.clear();
  pending_.clear();
  batching_ = false;
  selCount_ = 0;
  anchor_ = -1;
  lastIndex_ = -1;
  scroll_ = 0;
  expanding_.clear();
  if (impl_->model) impl_->model->EndReset();
}

std::string ListBox::Cell(int row, int column) const {
  CheckRow(row);
  if (column < 0) throw OutOfBoundsException("list column out of bounds");
  const auto& c = R(row).cells;
  // A row may hold fewer cells than the list has columns; the missing ones read as empty.
  return column < static_cast<int>(c.size()) ? c[column] : std::string();
}

void ListBox::Cell(int row, int column, const std::string& text) {
  Live();
  CheckRow(row);
  if (column < 0) throw OutOfBoundsException("list column out of bounds");
  auto& c = R(row).cells;
  if (column >= static_cast<int>(c.size())) c.resize(column + 1);
  c[column] = text;
  if (impl_->model && column < columnCount_) impl_->model->RowChanged(row);
}

// Takes the text of a finished edit. The row may be gone by then, in which case the text is
// dropped instead of raising an exception.
void ListBox::CommitEdit(int row, int column, const std::string& text) {
  if (row < 0 || row >= ListCount()) return;
  Cell(row, column, text);
}

int ListBox::CellAlignment(int row, int column) const {
  CheckRow(row);
  const auto& a = R(row).align;
  // Columns without a stored value report the default, which lets the column's alignment apply
  // when the cell is drawn.
  return column >= 0 && column < static_cast<int>(a.size()) ? a[column]
                                                            : static_cast<int>(AlignDefault);
}

void ListBox::CellAlignment(int row, int column, int align) {
  Live();
  CheckRow(row);
  if (column < 0) throw OutOfBoundsException("list column out of bounds");
  auto& a = R(row).align;
  if (column >= static_cast<int>(a.size())) a.resize(column + 1, AlignDefault);
  a[column] = static_cast<unsigned char>(align);
  if (impl_->model) impl_->model->RowChanged(row);
}

int ListBox::CellType(int row, int column) const {
  CheckRow(row);
  const auto& t = R(row).type;
  return column >= 0 && column < static_cast<int>(t.size()) ? t[column]
                                                            : static_cast<int>(TypeDefault);
}

void ListBox::CellType(int row, int column, int type) {
  Live();
  CheckRow(row);
  if (column < 0) throw OutOfBoundsException("list column out of bounds");
  auto& t = R(row).type;
  if (column >= static_cast<int>(t.size())) t.resize(column + 1, TypeDefault);
  // Needs no repaint, as the type changes nothing in how the delegate draws the cell.
  t[column] = static_cast<unsigned char>(type);
}

void ListBox::EditCell(int row, int column) {
  Live();
  CheckRow(row);
  if (!impl_->view || !impl_->model) return;
  if (CellType(row, column) != TypeEditable) CellType(row, column, TypeEditable);
  // Recorded before the editor opens, for the CellLostFocus event when it closes.
  impl_->view->editRow = row;
  impl_->view->editCol = column;
  impl_->view->edit(impl_->model->index(row, column));
}

bool ListBox::RowIsFolder(int row) const {
  return RowAt(row).folder;
}
int ListBox::RowDepth(int row) const {
  return RowAt(row).depth;
}
bool ListBox::Expanded(int row) const {
  return RowAt(row).expanded;
}

// Opening a folder lets the ExpandRow handler add its children; closing it deletes them, to be
// added anew next time. Rows that are not folders, or already in the wanted state, are left alone.
void ListBox::Expanded(int row, bool expand) {
  Live();
  CheckRow(row);
  auto& r = R(row);
  if (!r.folder || r.expanded == expand) return;
  // Keeps the list alive through the handlers. Unlike shared_from_this, this gives null instead of
  // throwing when no shared pointer owns the list.
  auto keep = weak_from_this().lock();
  if (expand) {
    // Set before the event, so a handler that expands the same row again returns at once.
    r.expanded = true;
    if (impl_->model) impl_->model->RowChanged(row);
    // Only the outermost expansion opens and closes the batch; nested ones add to the same pending
    // block.
    bool outer = expanding_.empty();
    if (outer) {
      Flush();
      batching_ = true;
      batchFirst_ = row + 1;
    }
    expanding_.emplace_back(row + 1, r.depth + 1);
    Dispatch([&] { Event_ExpandRow(row); });
    expanding_.pop_back();
    if (outer) Flush();
    return;
  }
  Flush();
  int end = SubtreeEnd(row);
  bool selChanged = false;
  for (int i = row + 1; i < end; ++i)
    if (R(i).selected) {
      --selCount_;
      selChanged = true;
    }
  if (end > row + 1) {
    if (impl_->model) impl_->model->BeginRemove(row + 1, end - 1);
    rows_.erase(rows_.begin() + row + 1, rows_.begin() + end);
    if (impl_->model) impl_->model->EndRemove();
    // With row 2 collapsing and end at 5, two rows go: anchor 6 becomes 4, and anchor 3 or 4
    // becomes -1.
    if (anchor_ >= end)
      anchor_ -= end - row - 1;
    else if (anchor_ > row)
      anchor_ = -1;
    if (lastIndex_ >= ListCount()) lastIndex_ = ListCount() - 1;
  }
  R(row).expanded = false;
  if (impl_->model) impl_->model->RowChanged(row);
  // Raised once the children are gone and the row is marked closed, so the handler sees the final
  // state. Change follows only if a selected child was removed.
  Dispatch([&] { Event_CollapseRow(row); });
  if (selChanged) RaiseChange();
}

// ---- selection ----

bool ListBox::Selected(int row) const {
  return RowAt(row).selected;
}

// Changes one row's selection without raising Change; in a single-selection list, selecting a row
// clears the others first. Keeps selCount_ equal to the number of selected rows, which ListIndex
// uses as a shortcut.
void ListBox::Selected(int row, bool v) {
  Live();
  CheckRow(row);
  auto& r = R(row);
  if (r.selected == v) return;
  if (v && selectionType_ == SelectionSingle && selCount_ > 0) {
    // The reference r survives this, because rows are held by pointer and only the pointers move.
    Flush();
    for (auto& o : rows_) o->selected = false;
    selCount_ = 0;
    if (impl_->model) impl_->model->AllChanged();
  }
  r.selected = v;
  selCount_ += v ? 1 : -1;
  if (v) anchor_ = row;
  if (impl_->model) impl_->model->RowChanged(row);
}

int ListBox::ListIndex() const {
  if (selCount_ <= 0) return -1;
  for (int i = 0; i < ListCount(); ++i)
    if (R(i).selected) return i;
  return -1;
}

// Leaves just this row selected, or none for -1, and scrolls to it. Change is raised last, after
// the list is consistent, and only if some row's state really changed.
void ListBox::ListIndex(int row) {
  Live();
  if (row < -1 || row >= ListCount()) throw OutOfBoundsException("list index out of bounds");
  bool changed = false;
  if (selCount_ > 0) {
    for (int i = 0; i < ListCount(); ++i)
      if (R(i).selected && i != row) {
        R(i).selected = false;
        --selCount_;
        changed = true;
      }
  }
  if (row >= 0 && !R(row).selected) {
    R(row).selected = true;
    ++selCount_;
    changed = true;
  }
  anchor_ = row;
  if (impl_->model) impl_->model->AllChanged();
  if (row >= 0 && impl_->view && impl_->model) impl_->view->scrollTo(impl_->model->index(row, 0));
  if (changed) RaiseChange();
}

void ListBox::UserClicked(int row, bool toggle, bool extend) {
  if (row < 0 || row >= ListCount()) return;
  bool multi = selectionType_ == SelectionMultiple;
  if (multi && toggle) {
    Selected(row, !R(row).selected);
    // Selected moves the anchor only when it selects, but a toggle that deselects has to move it
    // as well.
    anchor_ = row;
    if (impl_->model) impl_->model->RowChanged(row);
    RaiseChange();
    return;
  }
  if (multi && extend && anchor_ >= 0 && anchor_ < ListCount()) {
    // The anchor stays put, so later extended clicks start from the same row: with anchor 3, a
    // click on 6 selects 3 to 6, and one on 1 then selects 1 to 3.
    int a = std::min(anchor_, row), b = std::max(anchor_, row);
    bool changed = false;
    for (int i = 0; i < ListCount(); ++i) {
      bool want = i >= a && i <= b;
      if (R(i).selected != want) {
        R(i).selected = want;
        selCount_ += want ? 1 : -1;
        changed = true;
      }
    }
    if (impl_->model) impl_->model->AllChanged();
    if (changed) RaiseChange();
    return;
  }
  ListIndex(row);
}

// Moves the selection for the keys OwnsKey claims; a key added to one needs adding to the other.
// With several rows selected, movement starts from the first of them.
void ListBox::Navigate(int qtKey) {
  int n = ListCount();
  if (n == 0) return;
  int cur = ListIndex();
  int page = 10;
  if (impl_->view) {
    int h = impl_->view->sizeHintForRow(0);
    // A page is the number of full rows that fit: 200 pixels at 20 per row make 10. Without a
    // usable row height it stays at 10.
    if (h > 0) page = std::max(1, impl_->view->viewport()->height() / h);
  }
  int next = cur;
  switch (qtKey) {
    case Qt::Key_Up:
      // With nothing selected cur is -1, and both Up and Down go to the first row.
      next = cur <= 0 ? 0 : cur - 1;
      break;
    case Qt::Key_Down:
      next = cur < 0 ? 0 : std::min(n - 1, cur + 1);
      break;
    case Qt::Key_Home:
      next = 0;
      break;
    case Qt::Key_End:
      next = n - 1;
      break;
    case Qt::Key_PageUp:
      next = std::max(0, cur - page);
      break;
    case Qt::Key_PageDown:
      next = std::min(n - 1, std::max(cur, 0) + page);
      break;
    case Qt::Key_Left:
      if (cur >= 0 && hierarchical_ && R(cur).folder) Expanded(cur, false);
      return;
    case Qt::Key_Right:
      if (cur >= 0 && hierarchical_ && R(cur).folder) Expanded(cur, true);
      return;
    default:
      return;
  }
  if (next != cur) ListIndex(next);
}

bool ListBox::OwnsKey(const QKeyEvent& e) const {
  switch (e.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
      // In a flat list these keys have no use, so RouteKey passes them on to the window.
      return hierarchical_;
    default:
      return false;
  }
}

void ListBox::RaiseChange() {
  auto keep = weak_from_this().lock();
  Dispatch([&] { Event_Change(); });
}

// ---- scrolling ----

int ListBox::ScrollPosition() const {
  if (impl_->view) return impl_->view->verticalScrollBar()->value();
  // Clamped on reading too, since rows may have gone since the position was set.
  return std::clamp(scroll_, 0, std::max(0, ListCount() - 1));
}

void ListBox::ScrollPosition(int row) {
  Live();
  int maxTop = std::max(0, ListCount() - 1);
  scroll_ = std::clamp(row, 0, maxTop);
  if (impl_->view) {
    auto* sb = impl_->view->verticalScrollBar();
    // Brings the scroll bar's range up to date for rows just added; the clamp below would
    // otherwise use the old maximum.
    impl_->view->doItemsLayout();
    sb->setValue(std::clamp(row, sb->minimum(), sb->maximum()));
  }
}

// ---- sorting ----

int ListBox::Compare(int a, int b, int column) {
  int result = 0;
  // A handler that returns true supplies the order through result; otherwise the cell texts
  // decide. Both get row numbers, so rows must not move while a sort is comparing.
  bool handled = Dispatch([&] { return Event_CompareRows(a, b, column, result); });
  if (handled) return result;
  return StrComp(Cell(a, column), Cell(b, column));
}

// Sibling heads in [begin, end) at `depth`, merge-sorted (stable; never
// relies on the comparator being consistent), each followed by its subtree.
void ListBox::SortSiblings(int begin, int end, int depth, std::vector<int>& out) {
  // Builds a list of row numbers and moves nothing. For rows B, b1, A at depths 0, 1, 0 the heads
  // are 0 and 2, and the ascending output is 2, 0, 1.
  std::vector<int> heads;
  for (int i = begin; i < end; ++i)
    if (R(i).depth == depth) heads.push_back(i);
  // Happens when a level is skipped, such as children at depth 2 directly under depth 0. They keep
  // their order.
  if (heads.empty()) {
    for (int i = begin; i < end; ++i) out.push_back(i);
    return;
  }
  int col = sortedColumn_;
  bool desc = sortDirection_ == SortDescending;
  // Take the left one unless the right one must come first.
  auto leftFirst = [&](int l, int r) {
    // Descending order swaps the arguments instead of negating the test, so equal rows keep their
    // order in both directions.
    return desc ? Compare(r, l, col) <= 0 : Compare(l, r, col) <= 0;
  };
  std::vector<int> buf(heads.size());
  // Merges runs of 1, 2, 4 and so on, using buf as the target. The min calls cut short the last
  // run when the count is no power of two.
  for (std::size_t width = 1; width < heads.size(); width *= 2) {
    for (std::size_t lo = 0; lo < heads.size(); lo += 2 * width) {
      std::size_t mid = std::min(lo + width, heads.size());
      std::size_t hi = std::min(lo + 2 * width, heads.size());
      std::size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) buf[k++] = leftFirst(heads[i], heads[j]) ? heads[i++] : heads[j++];
      while (i < mid) buf[k++] = heads[i++];
      while (j < hi) buf[k++] = heads[j++];
    }
    heads.swap(buf);
  }
  // Rows before the first head (none at a proper level) stay first.
  for (int i = begin; i < end && R(i).depth != depth; ++i) out.push_back(i);
  for (int h : heads) {
    out.push_back(h);
    // The subtree moves with its head and is sorted by the same rule one level deeper.
    int stop = h + 1;
    while (stop < end && R(stop).depth > depth) ++stop;
    if (stop > h + 1) SortSiblings(h + 1, stop, depth + 1, out);
  }
}

void ListBox::Sort() {
  Live();
  Flush();
  if (sortedColumn_ < 0 || ListCount() < 2) return;
  std::vector<int> order;
  order.reserve(rows_.size());
  int minDepth = rows_.front()->depth;
  // The shallowest depth present counts as the top level, so there is at least one head even if no
  // row has depth 0.
  for (auto& r : rows_) minDepth = std::min(minDepth, r->depth);
  // Comparison handlers run in here, while the rows are still in their old places.
  SortSiblings(0, ListCount(), minDepth, order);
  std::vector<std::unique_ptr<Row>> sorted;
  sorted.reserve(rows_.size());
  int newAnchor = -1;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (order[k] == anchor_) newAnchor = static_cast<int>(k);
    // Each row number occurs once in order, so each row is moved once. Until the swap rows_ holds
    // empty pointers, and no handler may be called in between.
    sorted.push_back(std::move(rows_[order[k]]));
  }
  if (impl_->model) impl_->model->BeginReset();
  rows_.swap(sorted);
  // The anchor follows its row: with order 2, 0, 1, anchor 0 becomes 1. Selection needs no such
  // care, as it is stored in the rows.
  anchor_ = newAnchor;
  if (impl_->model) impl_->model->EndReset();
  LayoutColumns();
}

void ListBox::HeadingClicked(int column) {
  // A SortColumn handler that returns true has dealt with the click, and column and direction stay
  // as they were.
  if (Dispatch([&] { return Event_SortColumn(column); })) return;
  // Another click on the same column reverses the order by changing the sign, so the two direction
  // constants must be each other's negative. A new column starts ascending.
  if (sortedColumn_ == column)
    sortDirection_ = -sortDirection_;
  else {
    sortedColumn_ = column;
    sortDirection_ = SortAscending;
  }
  Sort();
}

}  // namespace fw
