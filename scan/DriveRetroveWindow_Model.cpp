// The found-file model: six parallel lists in start-offset order, and the
// type folder rows of the list that count the files filed per type.
#include <algorithm>
#include <chrono>
#include <iterator>

#include "app/Globals.h"
#include "formats/RetroveFormatChoices.h"
#include "foundation/TextFormatting.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/errors.h"
#include "framework/listbox.h"
#include "framework/statictext.h"
#include "framework/thread.h"
#include "framework/timer.h"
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

void DriveRetroveWindow::Local_FileBatch(std::vector<FoundEntry>& batch) {
  fw::CatchAll([&] {
    const auto& formats = DriveRetroveFunctions::retroveformats;
    auto kept = [&](const Text& type) {
      if (formats.empty()) return true;
      return std::any_of(formats.begin(), formats.end(),
                         [&](const Text& name) { return fw::Equals(name, type); });
    };
    // The batch in start order, filing order among equal starts.
    std::vector<std::size_t> order;
    order.reserve(batch.size());
    for (std::size_t i = 0; i < batch.size(); ++i)
      if (kept(batch[i].type)) order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return batch[a].start < batch[b].start; });
    if (order.empty()) return;

    // Only the model from the first start above the batch's lowest moves.
    const auto firstIt =
        std::upper_bound(array_start.begin(), array_start.end(), batch[order.front()].start);
    const auto first = static_cast<std::size_t>(std::distance(array_start.begin(), firstIt));
    const std::size_t n = array_start.size();
    std::vector<Text> ext, type, source;
    std::vector<double> start, length;
    const std::size_t room = n - first + order.size();
    ext.reserve(room);
    type.reserve(room);
    source.reserve(room);
    start.reserve(room);
    length.reserve(room);
    std::vector<std::size_t> accepted;  // batch indices, in start order
    std::size_t m = first;              // next model entry
    // The entries with the start being filed, model ones first (for the
    // duplicate test; the model's before `first` are the equal starts just
    // before it).
    auto duplicate = [&](const FoundEntry& f) {
      for (std::size_t i = first; i > 0 && array_start[i - 1] == f.start; --i)
        if (fw::Equals(array_type[i - 1], f.type) && fw::Equals(array_source[i - 1], f.source))
          return true;
      for (std::size_t i = start.size(); i > 0 && start[i - 1] == f.start; --i)
        if (fw::Equals(type[i - 1], f.type) && fw::Equals(source[i - 1], f.source)) return true;
      return false;
    };
    for (std::size_t b : order) {
      FoundEntry& f = batch[b];
      while (m < n && array_start[m] <= f.start) {
        ext.push_back(std::move(array_extension[m]));
        type.push_back(std::move(array_type[m]));
        source.push_back(std::move(array_source[m]));
        start.push_back(array_start[m]);
        length.push_back(array_length[m]);
        ++m;
      }
      if (duplicate(f)) continue;
      accepted.push_back(b);
      ext.push_back(f.extension);
      type.push_back(f.type);
      source.push_back(f.source);
      start.push_back(f.start);
      length.push_back(f.length);
    }
    for (; m < n; ++m) {
      ext.push_back(std::move(array_extension[m]));
      type.push_back(std::move(array_type[m]));
      source.push_back(std::move(array_source[m]));
      start.push_back(array_start[m]);
      length.push_back(array_length[m]);
    }
    auto replaceTail = [&](auto& column, auto& tail) {
      column.resize(first);
      column.insert(column.end(), std::make_move_iterator(tail.begin()),
                    std::make_move_iterator(tail.end()));
    };
    replaceTail(array_extension, ext);
    replaceTail(array_type, type);
    replaceTail(array_source, source);
    replaceTail(array_start, start);
    replaceTail(array_length, length);
    array_done.resize(array_start.size(), false);
    if (accepted.empty()) return;

    // In filing order: the hook, then the type folder rows (a new type's row
    // comes where its first file of the batch was filed).
    std::sort(accepted.begin(), accepted.end());
    auto& list = *ListBox1;
    std::vector<std::pair<int, double>> rows;  // row, count to add
    for (std::size_t b : accepted) {
      const FoundEntry& f = batch[b];
      Globals::Database_Retroves_Result_Add(RetroveID, f.type, f.start, f.length, f.source,
                                            L::kCaption_Found());
      auto known = std::find_if(rows.begin(), rows.end(), [&](const auto& r) {
        return fw::Equals(list.Cell(r.first, 0), f.type);
      });
      if (known != rows.end()) {
        ++known->second;
        continue;
      }
      int row = -1;
      for (int r = 0; r < list.ListCount(); ++r)
        if (list.RowDepth(r) == 0 && fw::Equals(list.Cell(r, 0), f.type)) {
          row = r;
          break;
        }
      if (row < 0) {
        list.AddFolder(f.type);
        row = list.LastIndex();
        list.Cell(row, 3, "0");
        list.CellAlignment(row, 3, fw::ListBox::AlignRight);
      }
      rows.emplace_back(row, 1);
    }
    for (const auto& [row, more] : rows)
      list.Cell(row, 3, G::Str_Num(fw::Val(list.Cell(row, 3)) + more, "#"));
    StaticText1->Text(fw::ReplaceAll(L::kText_FilesFound(), "0",
                                     G::Str_Num(static_cast<double>(array_start.size()), ",#")));
    if (myprogress && executing)
      myprogress->SetFileCount(static_cast<std::int32_t>(array_start.size()));
  });
}

void DriveRetroveWindow::Local_FileFound(FoundEntry entry) {
  // In start order (the scanner's usual order) a file is filed at once.
  if (pendingfound.empty() && (array_start.empty() || entry.start >= array_start.back())) {
    Process_FoundFile(entry.extension, entry.type, entry.start, entry.length, entry.source);
    return;
  }
  pendingfound.push_back(std::move(entry));
  // A batch is merged once it is a fair part of the model (so a long run of
  // out-of-order files costs a few merges, not one per file), and at the
  // latest half a second later (Timer_FileFound, or the scan's next line).
  if (pendingfound.size() >= std::max<std::size_t>(4096, array_start.size() / 4))
    Local_FlushFound();
  else if (Timer_FileFound && Timer_FileFound->Mode() == 0)
    Timer_FileFound->Mode(1);
}

void DriveRetroveWindow::Local_FlushFound() {
  if (pendingfound.empty()) return;
  std::vector<FoundEntry> batch;
  batch.swap(pendingfound);
  lastflush = std::chrono::steady_clock::now();
  if (Timer_FileFound) Timer_FileFound->Mode(0);
  Local_FileBatch(batch);
}

void DriveRetroveWindow::Local_FlushFoundDue() {
  if (!pendingfound.empty() &&
      std::chrono::steady_clock::now() - lastflush > std::chrono::milliseconds(500))
    Local_FlushFound();
}

void DriveRetroveWindow::Cleanup_Reset() {
  fw::CatchAll([&] {
    pendingfound.clear();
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

void DriveRetroveWindow::Local_ShowFileCount() {
  fw::CatchAll([&] {
    Local_FlushFound();
    StaticText1->Text(fw::ReplaceAll(L::kText_FilesFound(), "0",
                                     G::Str_Num(static_cast<double>(array_start.size()), ",#")));
  });
}

std::int32_t DriveRetroveWindow::Process_FileCount() {
  Local_FlushFound();
  return static_cast<std::int32_t>(array_start.size());
}
