// Filing found files into the scan window's model and list, in the order a
// scan reports them (ascending starts, a few types), each ahead of all
// others, shuffled, and source by source as from a folder; reading a results
// archive back in ascending and descending order; expanding a large type;
// and the extent steps of a free-space scan.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "blankspace/blankspace.h"
#include "devices/gDriveFunctions.h"
#include "foundation/SharedGlobals.h"
#include "foundation/ValueEncoding.h"
#include "foundation/gTypeValueArray.h"
#include "framework/application.h"
#include "framework/cooperative.h"
#include "framework/filedialogs.h"
#include "framework/listbox.h"
#include "framework/thread.h"
#include "scan/DriveRetroveWindow.h"
#include "system/ElfData.h"

namespace {

const char* const kTypes[] = {"JPEG", "PNG", "PDF", "MP3", "ZIP", "Text"};

std::shared_ptr<DriveRetroveWindow> NewWindow() {
  auto& drives = gDriveFunctions::gDrives;
  drives = std::make_shared<gTypeValueArray>();
  auto r = std::make_shared<gTypeValueClass>("disk7");
  r->SetProperty("Drive Title", "Bench");
  r->SetProperty("Size", "8000000000");
  drives->AddItem(r);
  return fw::New<DriveRetroveWindow>("disk7");
}

void BM_FileInScanOrder(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto w = NewWindow();
  for (auto _ : state) {
    w->Cleanup_Reset();
    for (int i = 0; i < n; ++i) w->Process_FoundFile("jpg", kTypes[i % 6], 4096.0 * i, 1000, "d");
    benchmark::DoNotOptimize(w->Process_FileCount());
  }
  state.counters["files/s"] =
      benchmark::Counter(static_cast<double>(n) * state.iterations(), benchmark::Counter::kIsRate);
  w->CloseNow();
}
BENCHMARK(BM_FileInScanOrder)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_FileEachAheadOfAll(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto w = NewWindow();
  for (auto _ : state) {
    w->Cleanup_Reset();
    for (int i = n; i > 0; --i) w->Process_FoundFile("jpg", kTypes[i % 6], 4096.0 * i, 1000, "d");
    benchmark::DoNotOptimize(w->Process_FileCount());
  }
  state.counters["files/s"] =
      benchmark::Counter(static_cast<double>(n) * state.iterations(), benchmark::Counter::kIsRate);
  w->CloseNow();
}
BENCHMARK(BM_FileEachAheadOfAll)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Starts in a shuffled order (a fixed seed).
void BM_FileInRandomOrder(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<int> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), std::mt19937(17));
  auto w = NewWindow();
  for (auto _ : state) {
    w->Cleanup_Reset();
    for (int i : order) w->Process_FoundFile("jpg", kTypes[i % 6], 4096.0 * i, 1000, "d");
    benchmark::DoNotOptimize(w->Process_FileCount());
  }
  state.counters["files/s"] =
      benchmark::Counter(static_cast<double>(n) * state.iterations(), benchmark::Counter::kIsRate);
  w->CloseNow();
}
BENCHMARK(BM_FileInRandomOrder)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A folder source: every file of the folder is a source of its own whose
// found files start at 0, 4096, ...; the sources are scanned one by one.
void BM_FileManySources(benchmark::State& state) {
  const int sources = static_cast<int>(state.range(0));
  const int perSource = 10;
  std::vector<std::string> names;
  for (int k = 0; k < sources; ++k) names.push_back("/home/user/Pictures/IMG_" + std::to_string(k));
  auto w = NewWindow();
  for (auto _ : state) {
    w->Cleanup_Reset();
    for (int k = 0; k < sources; ++k)
      for (int i = 0; i < perSource; ++i)
        w->Process_FoundFile("jpg", kTypes[i % 6], 4096.0 * i, 1000,
                             names[static_cast<std::size_t>(k)]);
    benchmark::DoNotOptimize(w->Process_FileCount());
  }
  state.counters["files/s"] = benchmark::Counter(
      static_cast<double>(sources) * perSource * state.iterations(), benchmark::Counter::kIsRate);
  w->CloseNow();
}
BENCHMARK(BM_FileManySources)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The same through the scan shell's line handler, as a scan files them:
// found-file lines in scan order, or each ahead of all before it.
void BM_ScanLines(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool descending = state.range(1) != 0;
  auto w = NewWindow();
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    const long long i = descending ? n - k : k;
    lines.push_back("Carvetell," + std::to_string(4096 * i) + ",filefound,1000,jpg," +
                    kTypes[i % 6] + ",1,1,0,d,");
  }
  for (auto _ : state) {
    w->Cleanup_Reset();
    w->Progress_Open();
    // A progress line every thousand files, as a scan prints them.
    int k = 0;
    for (const auto& line : lines) {
      w->gAuthenticatedShell1_GotLine(sys::ElfData(line));
      if (++k % 1000 == 0)
        w->gAuthenticatedShell1_GotLine(
            sys::ElfData("Carvetell,4096,FilesCreated," + std::to_string(k)));
    }
    benchmark::DoNotOptimize(w->Process_FileCount());
  }
  state.counters["files/s"] =
      benchmark::Counter(static_cast<double>(n) * state.iterations(), benchmark::Counter::kIsRate);
  w->Progress_Close();
  w->CloseNow();
}
BENCHMARK(BM_ScanLines)
    ->Args({1000000, 0})
    ->Args({30000, 1})
    ->Args({1000000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_OpenArchive(benchmark::State& state) {
  namespace G = gBrambletideGlobals1;
  const int n = static_cast<int>(state.range(0));
  const bool descending = state.range(1) != 0;
  const auto path = std::filesystem::temp_directory_path() /
                    ("glm_scan_bench_" + std::to_string(getpid()) + ".dat");
  {
    // The archive itself is the files' source: a file the user may read.
    std::ofstream out(path, std::ios::binary);
    for (int k = 0; k < n; ++k) {
      const int i = descending ? n - 1 - k : k;
      out << G::Prefs_MakeLine("array_extension", "jpg") +
                 G::Prefs_MakeLine("array_type", kTypes[i % 6]) +
                 G::Prefs_MakeLine("array_start", G::Str_MakeLongLong(4096.0 * i)) +
                 G::Prefs_MakeLine("array_length", G::Str_MakeLongLong(1000)) +
                 G::Prefs_MakeLine("array_source", path.string());
    }
  }
  fw::DialogHook = [&](const fw::DialogRequest&) { return std::optional(path); };
  auto w = NewWindow();
  for (auto _ : state) {
    w->OpenThread->Run();
    fw::WaitUntil([&] { return w->OpenThread->State() == fw::Thread::NotRunning; });
    benchmark::DoNotOptimize(w->Process_FileCount());
  }
  state.counters["files/s"] =
      benchmark::Counter(static_cast<double>(n) * state.iterations(), benchmark::Counter::kIsRate);
  w->CloseNow();
  fw::DialogHook = nullptr;
  std::filesystem::remove(path);
}
BENCHMARK(BM_OpenArchive)
    ->Args({10000, 0})
    ->Args({50000, 0})
    ->Args({50000, 1})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A free-space scan handing out every extent of a large Blankspace table,
// one per option prompt.
void BM_HandOutExtents(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto w = NewWindow();
  std::vector<blankspace::Extent> extents;
  for (int i = 0; i < n; ++i) extents.push_back({std::int64_t{i} * 16, 8});
  const std::string table = blankspace::FormatTable(extents);
  for (auto _ : state) {
    w->Cleanup_Reset();
    w->Progress_Open();
    w->devblockratio = 8;
    w->rangesindex = 0;
    w->rangesmax = 0;
    w->gAuthenticatedShell1_GotLine(sys::ElfData(table));
    for (int i = 0; i < n; ++i) w->gAuthenticatedShell1_GotLine(sys::ElfData("Carvetell,prompt:"));
    benchmark::DoNotOptimize(w->rangesindex);
  }
  w->Progress_Close();
  w->CloseNow();
}
BENCHMARK(BM_HandOutExtents)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Expanding a type of many files: its range folders, then its last range.
void BM_ExpandType(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto w = NewWindow();
  w->Cleanup_Reset();
  for (int i = 0; i < n; ++i) w->Process_FoundFile("jpg", "JPEG", 4096.0 * i, 1000, "d");
  for (auto _ : state) {
    w->ListBox1_ExpandRow(0);
    w->ListBox1_ExpandRow(w->ListBox1->LastIndex());
  }
  w->CloseNow();
}
BENCHMARK(BM_ExpandType)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  fw::Framework framework(argc, argv);
  gBrambletideGlobals1::Global_SetSeparators();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
