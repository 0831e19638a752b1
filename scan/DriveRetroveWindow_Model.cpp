// The found-file model: six parallel lists in start-offset order, and the
// type folder rows of the list that count the files filed per type.
#include <algorithm>
#include <iterator>

#include "app/Globals.h"
#include "formats/RetroveFormatChoices.h"
#include "foundation/TextFormatting.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/errors.h"
#include "framework/listbox.h"
#include "framework/statictext.h"
#include "framework/thread.h"
#include "scan/DriveRetroveProgressWindow.h"
#include "scan/DriveRetroveWindow.h"

namespace G = gBrambletideGlobals1;
namespace L = gBrambletideLanguageStrings;
using fw::Text;

void DriveRetroveWindow::Process_FoundFile(const Text& extension, const Text& type, double start,
                                           double length, const Text& source) {
  fw::CatchAll([&] {
    const auto& formats = DriveRetroveFunctions::retroveformats;
    if (!formats.empty()) {
      bool kept = false;
      for (const auto& name : formats) {
        fw::YieldToScheduler();
        if (fw::Equals(name, type)) {
          kept = true;
          break;
        }
      }
      if (!kept) return;
    }

    // From the duplicate test to the insertion nothing yields, so that no
    // other filing or reset can move the lists in between. The lists are in
    // start order: the position is the first greater start, and the only
    // candidates for a duplicate are the equal starts just before it.
    const auto upper = std::upper_bound(array_start.begin(), array_start.end(), start);
    const auto at = static_cast<std::size_t>(std::distance(array_start.begin(), upper));
    for (std::size_t i = at; i > 0 && array_start[i - 1] == start; --i) {
      if (fw::Equals(array_type[i - 1], type) && fw::Equals(array_source[i - 1], source)) return;
    }
    array_extension.insert(array_extension.begin() + at, extension);
    array_type.insert(array_type.begin() + at, type);
    array_start.insert(array_start.begin() + at, start);
    array_length.insert(array_length.begin() + at, length);
    array_source.insert(array_source.begin() + at, source);
    array_done.insert(array_done.begin() + static_cast<std::ptrdiff_t>(at), false);

    Globals::Database_Retroves_Result_Add(RetroveID, type, start, length, source,
                                          L::kCaption_Found());
    StaticText1->Text(fw::ReplaceAll(L::kText_FilesFound(), "0",
                                     G::Str_Num(static_cast<double>(array_start.size()), ",#")));
    // The progress window counts what the list counts (a count held back by
    // its throttle is shown when its second is over).
    if (myprogress && executing)
      myprogress->SetFileCount(static_cast<std::int32_t>(array_start.size()));

    auto& list = *ListBox1;
    for (int row = 0; row < list.ListCount(); ++row) {
      if (list.RowDepth(row) != 0 || !fw::Equals(list.Cell(row, 0), type)) continue;
      list.Cell(row, 3, G::Str_Num(fw::Val(list.Cell(row, 3)) + 1, "#"));
      return;
    }
    list.AddFolder(type);
    const int added = list.LastIndex();
    list.Cell(added, 3, "1");
    list.CellAlignment(added, 3, fw::ListBox::AlignRight);
  });
}

void DriveRetroveWindow::Cleanup_Reset() {
  fw::CatchAll([&] {
    array_extension.clear();
    array_length.clear();
    array_start.clear();
    array_type.clear();
    array_source.clear();
    array_done.clear();
    Progress_Close();
    ListBox1->DeleteAllRows();
    executing = true;
    blocksread = 0;
    cancelled = false;
    fataldiskerror = false;
  });
}

std::int32_t DriveRetroveWindow::Process_FileCount() {
  return static_cast<std::int32_t>(array_start.size());
}
