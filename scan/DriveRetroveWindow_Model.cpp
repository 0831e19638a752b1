// The found-file model: six parallel lists in start-offset order, and the
// type folder rows of the list that count the files filed per type.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <string_view>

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

namespace {

// A hash of what makes a file a duplicate: its start, and its type and
// source without regard to ASCII case (as fw::Equals compares them).
std::uint64_t FiledKey(double start, std::string_view type, std::string_view source) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&](unsigned char c) {
    h ^= c;
    h *= 1099511628211ull;
  };
  const double s = start == 0 ? 0.0 : start;  // -0 equals 0
  unsigned char bytes[sizeof s];
  std::memcpy(bytes, &s, sizeof s);
  for (unsigned char c : bytes) mix(c);
  for (std::string_view text : {type, source}) {
    for (char c : text) mix(static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    mix(0xff);  // no valid UTF-8 byte: ends the text
  }
  return h;
}

}  // namespace

std::array<std::uint64_t, 3> DriveRetroveWindow::Local_KeyRevisions() const {
  return {array_start.revision(), array_type.revision(), array_source.revision()};
}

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
    // start order: the position is the first greater start (the end for a
    // file in scan order), and the only candidates for a duplicate are the
    // equal starts just before it.
    std::size_t at = array_start.size();
    if (at > 0 && array_start.back() > start) at = array_start.UpperBound(start);
    if (Local_AlreadyFiled(at, type, start, source)) return;
    Local_InsertFound(at, extension, type, start, length, source);

    Globals::Database_Retroves_Result_Add(RetroveID, type, start, length, source,
                                          L::kCaption_Found());
    StaticText1->Text(fw::ReplaceAll(L::kText_FilesFound(), "0",
                                     G::Str_Num(static_cast<double>(array_start.size()), ",#")));
    // The progress window counts what the list counts (a count held back by
    // its throttle is shown when its second is over).
    if (myprogress && executing)
      myprogress->SetFileCount(static_cast<std::int32_t>(array_start.size()));

    auto& list = *ListBox1;
    const int row = Local_TypeRow(type);
    if (row >= 0) {
      list.Cell(row, 3, G::Str_Num(fw::Val(list.Cell(row, 3)) + 1, "#"));
      return;
    }
    list.AddFolder(type);
    const int added = list.LastIndex();
    typerows[type] = added;
    list.Cell(added, 3, "1");
    list.CellAlignment(added, 3, fw::ListBox::AlignRight);
  });
}

void DriveRetroveWindow::Local_InsertFound(std::size_t at, const Text& extension, const Text& type,
                                           double start, double length, const Text& source) {
  const auto position = static_cast<std::ptrdiff_t>(at);
  array_extension.insert(array_extension.begin() + position, extension);
  array_type.insert(array_type.begin() + position, type);
  array_start.insert(array_start.begin() + position, start);
  array_length.insert(array_length.begin() + position, length);
  array_source.insert(array_source.begin() + position, source);
  array_done.insert(array_done.begin() + position, false);
  if (filedkeysactive) {
    filedkeys.insert(FiledKey(start, type, source));
    filedkeysrevision = Local_KeyRevisions();
  }
}

int DriveRetroveWindow::Local_TypeRow(const Text& type) {
  // The row found last time while it still is the type's, else the first
  // top-level row of the type.
  auto& list = *ListBox1;
  auto isFolderOf = [&](int row) {
    return row >= 0 && row < list.ListCount() && list.RowDepth(row) == 0 &&
           fw::Equals(list.Cell(row, 0), type);
  };
  const auto hint = typerows.find(type);
  int row = hint != typerows.end() && isFolderOf(hint->second) ? hint->second : -1;
  for (int r = 0; row < 0 && r < list.ListCount(); ++r)
    if (isFolderOf(r)) row = r;
  if (row >= 0) typerows[type] = row;
  return row;
}

bool DriveRetroveWindow::Local_AlreadyFiled(std::size_t at, const Text& type, double start,
                                            const Text& source) {
  auto same = [&](std::size_t i) {
    return fw::Equals(array_type[i], type) && fw::Equals(array_source[i], source);
  };
  // A short run of equal starts is walked; a long one only when the keys
  // say that the file may be in it.
  constexpr std::size_t kShortRun = 32;
  std::size_t i = at;
  if (i == 0 || array_start[i - 1] != start) return false;
  if (!filedkeysactive) {
    for (std::size_t walked = 0; i > 0 && array_start[i - 1] == start; --i, ++walked) {
      if (walked == kShortRun) break;
      if (same(i - 1)) return true;
    }
    if (i == 0 || array_start[i - 1] != start) return false;
  }
  Local_SyncFiledKeys();
  if (!filedkeys.contains(FiledKey(start, type, source))) return false;
  for (; i > 0 && array_start[i - 1] == start; --i)
    if (same(i - 1)) return true;
  return false;
}

void DriveRetroveWindow::Local_SyncFiledKeys() {
  if (filedkeysactive && filedkeysrevision == Local_KeyRevisions()) return;
  filedkeys.clear();
  const std::size_t n = std::min({array_start.size(), array_type.size(), array_source.size()});
  filedkeys.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    filedkeys.insert(FiledKey(array_start[i], array_type[i], array_source[i]));
  filedkeysactive = true;
  filedkeysrevision = Local_KeyRevisions();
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

    // In start order each file goes after the files with its start (model
    // ones and the batch's before it), as when filed one by one.
    std::vector<std::size_t> accepted;  // batch indices, in start order
    for (std::size_t b : order) {
      const FoundEntry& f = batch[b];
      std::size_t at = array_start.size();
      if (at > 0 && array_start.back() > f.start) at = array_start.UpperBound(f.start);
      if (Local_AlreadyFiled(at, f.type, f.start, f.source)) continue;
      accepted.push_back(b);
      Local_InsertFound(at, f.extension, f.type, f.start, f.length, f.source);
    }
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
      int row = Local_TypeRow(f.type);
      if (row < 0) {
        list.AddFolder(f.type);
        row = list.LastIndex();
        typerows[f.type] = row;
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
    std::unordered_set<std::uint64_t>().swap(filedkeys);
    filedkeysactive = false;
    typerows.clear();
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
