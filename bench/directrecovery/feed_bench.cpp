// Feeding free extents to the scanner in an Undelete run: the block-map
// table line arrives once, then every option prompt takes the next extent
// (as the window's line handler gets them from its queue). Times a whole
// table, from the table line to the final "q".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "blankspace/blankspace.h"
#include "devices/gDriveFunctions.h"
#include "devices/gDriveTypeValueClass.h"
#include "directrecovery/DriveRetroveUndeleteWindow.h"
#include "foundation/SharedGlobals.h"
#include "foundation/gTypeValueArray.h"
#include "framework/application.h"
#include "system/ElfData.h"
#include "system/FolderItem.h"

namespace {

// Replaces the shared drive list with one that holds only disk7, then opens a window for that same
// name. The record is in place before the window is made.
std::shared_ptr<DriveRetroveUndeleteWindow> NewWindow() {
  auto& drives = gDriveFunctions::gDrives;
  drives = std::make_shared<gTypeValueArray>();
  auto r = std::make_shared<gDriveTypeValueClass>("disk7");
  r->SetProperty("Size", "8000000000000");
  r->SetProperty("Preferred Block Size", "512");
  drives->AddItem(r);
  auto w = fw::New<DriveRetroveUndeleteWindow>("disk7", "Undelete");
  w->Output_Folder = sys::FolderItem::FromPath(std::filesystem::temp_directory_path().string());
  return w;
}

std::string Table(std::int64_t n) {
  std::vector<blankspace::Extent> extents;
  extents.reserve(static_cast<std::size_t>(n));
  // Starts are 16 apart and lengths are 8, as in {64, 8} and {80, 8}, so no two extents touch and
  // the table keeps n separate entries.
  for (std::int64_t i = 0; i < n; ++i) extents.push_back({64 + 16 * i, 8});
  return blankspace::FormatTable(extents);
}

void BM_FeedExtents(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  auto w = NewWindow();
  // The lines are built once, ahead of the loop, so only their handling is timed.
  const sys::ElfData table(Table(n));
  const sys::ElfData blockSize("VDB,blockSize,512");
  const sys::ElfData prompt("Carvetell,prompt:");
  for (auto _ : state) {
    w->Progress_Open();
    // Both go back to zero so that each pass hands out the table from its first extent.
    w->rangesindex = 0;
    w->rangesmax = 0;
    w->gAuthenticatedShell1_GotLine(blockSize);
    w->gAuthenticatedShell1_GotLine(table);
    // One prompt more than there are extents: with n = 10000, the first 10000 take an extent each
    // and the last one gets the "q".
    for (std::int64_t i = 0; i <= n; ++i) w->gAuthenticatedShell1_GotLine(prompt);
    benchmark::DoNotOptimize(w->rangesindex);
  }
  // Guards the figure: a run that stopped early would otherwise look fast.
  if (w->rangesindex != n) state.SkipWithError("not every extent was handed out");
  state.counters["extents/s"] =
      benchmark::Counter(static_cast<double>(n) * state.iterations(), benchmark::Counter::kIsRate);
  w->Progress_Close();
  w->CloseNow();
}
// The sizes span a factor of ten, which shows whether the cost per extent stays level as the table
// grows.
BENCHMARK(BM_FeedExtents)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // Lets the benchmark run without a display, unless the caller chose a platform. Qt reads the
  // variable when the application object is created, so it is set before the framework.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  fw::Framework framework(argc, argv);
  gBrambletideGlobals1::Global_SetSeparators();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
