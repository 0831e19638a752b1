// The found-file model: six parallel lists in start-offset order, and the
// type folder rows of the list that count the files filed per type.
#include <algorithm>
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

    Globals::Database_Retroves_Result_Add(RetroveID, type, start, length, source,
                                          L::kCaption_Found());
    StaticText1->Text(fw::ReplaceAll(L::kText_FilesFound(), "0",
                                     G::Str_Num(static_cast<double>(array_start.size()), ",#")));
    // The progress window counts what the list counts (a count held back by
    // its throttle is shown when its second is over).
    if (myprogress && executing)
      myprogress->SetFileCount(static_cast<std::int32_t>(array_start.size()));

    // The type's folder row: the one found last time while it still is
    // that, else the first top-level row of the type.
    auto& list = *ListBox1;
    auto isFolderOf = [&](int row) {
      return row >= 0 && row < list.ListCount() && list.RowDepth(row) == 0 &&
             fw::Equals(list.Cell(row, 0), type);
    };
    const auto hint = typerows.find(type);
    int row = hint != typerows.end() && isFolderOf(hint->second) ? hint->second : -1;
    for (int r = 0; row < 0 && r < list.ListCount(); ++r)
      if (isFolderOf(r)) row = r;
    if (row >= 0) {
      typerows[type] = row;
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

void DriveRetroveWindow::Cleanup_Reset() {
  fw::CatchAll([&] {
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

std::int32_t DriveRetroveWindow::Process_FileCount() {
  return static_cast<std::int32_t>(array_start.size());
}
