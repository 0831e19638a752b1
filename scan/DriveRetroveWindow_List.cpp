// The found-file list: type folders, range folders of kPageSize files, file
// rows that carry their model index in column 2; sorting, mouse, Select All.
#include "foundation/TextFormatting.h"
#include "foundation/ValueEncoding.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/errors.h"
#include "framework/listbox.h"
#include "framework/thread.h"
#include "scan/DriveRetroveWindow.h"

namespace G = gBrambletideGlobals1;
namespace L = gBrambletideLanguageStrings;
using fw::Text;

void DriveRetroveWindow::ListBox1_ExpandRow(int row) {
  fw::CatchAll([&] {
    // Files still waiting in the batch are filed first, so that the count and the rows below
    // include them.
    Local_FlushFound();
    auto& list = *ListBox1;
    const Text type = list.Cell(row, 0);
    // Column 3 tells the two kinds of folder apart: a type folder holds a plain count such as
    // "2500", a range folder a span such as "1001-2000".
    const Text range = list.Cell(row, 3);
    double count = 0;
    double first = 1;
    double last = 0;
    if (!fw::Contains(range, "-")) {
      for (const auto& t : array_type)
        if (fw::Equals(t, type)) ++count;
      last = count;
    } else {
      first = fw::Val(fw::NthField(range, "-", 1));
      last = fw::Val(fw::NthField(range, "-", 2));
    }

    // A range folder leaves count at 0 and so never splits again; it goes straight on to its file
    // rows.
    if (count > kPageSize) {
      // Rounded up. Were kPageSize 1000, 2500 files would give 3 folders, 1-1000, 1001-2000 and
      // 2001-2500, while 2000 files would give 2 and no empty third.
      const int folders = static_cast<int>((count + kPageSize - 1) / kPageSize);
      for (int i = 1; i <= folders; ++i) {
        list.AddFolder(type);
        const double end = count < i * kPageSize ? count : i * kPageSize;
        list.Cell(list.LastIndex(), 3,
                  G::Str_Num((i - 1) * kPageSize + 1, "#") + "-" + G::Str_Num(end, "#"));
      }
      return;
    }

    double k = 0;
    for (std::size_t d = 0; d < array_type.size(); ++d) {
      fw::YieldToScheduler();
      if (d >= array_type.size()) break;  // reset while this thread waited
      if (!fw::Equals(array_type[d], type)) continue;
      // Numbers the files of this type from 1 in model order, the same numbering that the range
      // texts use; files of other types do not count.
      ++k;
      if (k < first || k > last) continue;
      Text description = L::kCaption_FileResult();
      // The extension "none" marks a file without one, and its row shows the bare caption.
      if (!fw::Equals(array_extension[d], "none")) {
        // Extensions are UTF-8 like every other text of the model.
        description += "." + array_extension[d];
      }
      list.AddRow(description);
      const int added = list.LastIndex();
      list.Cell(added, 1, G::Str_FormatByteCount(array_length[d]));
      // Kept as a plain number, because ListBox1_CompareRows turns this cell back into a value.
      list.Cell(added, 4, G::Str_Num(array_start[d], "#"));
      list.Cell(added, 5, array_source[d]);
      list.CellAlignment(added, 0, fw::ListBox::AlignRight);
      list.CellAlignment(added, 1, fw::ListBox::AlignRight);
      list.Cell(added, 2, G::Str_Num(static_cast<double>(d), "#"));
    }
  });
}

bool DriveRetroveWindow::ListBox1_CompareRows(int row1, int row2, int column, int& result) {
  return fw::CatchAll([&] {
    Local_FlushFound();
    if (column == 0 || column == 2) return false;
    auto& list = *ListBox1;
    auto value = [&](int row) -> double {
      switch (column) {
        case 1: {
          // Column 1 shows a formatted size, whose text does not sort by magnitude, so the true
          // length is fetched through the model index in column 2.
          const auto index = static_cast<std::size_t>(fw::Val(list.Cell(row, 2)));
          return array_length.at(index);
        }
        case 3:
        case 4:
          // Compared as numbers, not as text, so that 9 comes before 10.
          return fw::Val(list.Cell(row, column));
        default:
          return 0;
      }
    };
    const double a = value(row1);
    const double b = value(row2);
    result = a > b ? 1 : -1;
    return true;
  });
}

bool DriveRetroveWindow::ListBox1_MouseDown(int x, int y) {
  (void)x;
  (void)y;
  fw::CatchAll([&] {
    auto& list = *ListBox1;
    // Read before the jump to the far end, so that the list finishes where it was.
    const int position = list.ScrollPosition();
    list.ScrollPosition(999999);
    list.ScrollPosition(position);
  });
  return false;
}

bool DriveRetroveWindow::_EditSelectAll_Action() {
  fw::CatchAll([&] {
    auto& list = *ListBox1;
    // The row count is read anew on each pass, since the yield lets other threads add or remove
    // rows.
    for (int row = 0; row < list.ListCount(); ++row) {
      list.Selected(row, true);
      fw::YieldToScheduler();
    }
    // A change of the selection like any other: Recover follows it.
    ListBox1_Change();
  });
  return false;
}
