// A hierarchical list at the size a scan can reach: 100,000 rows, and the
// expansion of a folder of 100 rows, as rows per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "framework/application.h"
#include "framework/listbox.h"
#include "framework/window.h"

namespace {

// The benchmarks fetch the list by its name, "ListBox1", so the name here and in their Get calls
// must agree.
class ListWindow : public fw::Window {
 public:
  void Layout() override { SetSize(800, 700); }
  void CreateControls() override {
    auto l = Add<fw::ListBox>("ListBox1");
    l->SetBounds(10, 280, 780, 300);
    l->ColumnCount(5);
    l->ColumnWidths("40%,20%,10%,15%,15%");
    l->InitialValue("Description\tSize\tIndex\tCount\tOffset\tSource");
    l->HasHeading(true);
    l->Hierarchical(true);
    l->SelectionType(fw::ListBox::SelectionMultiple);
  }
};

// Writes to the last row, so the caller must have just added it. Column 3 is left alone; for i = 2
// the others get "1002 Bytes", "2", "1024" and "disk1s2".
void FillRow(fw::ListBox& l, int i) {
  int r = l.LastIndex();
  l.Cell(r, 1, std::to_string(1000 + i) + " Bytes");
  l.Cell(r, 2, std::to_string(i));
  l.Cell(r, 4, std::to_string(512LL * i));
  l.Cell(r, 5, "disk1s2");
  l.CellAlignment(r, 0, fw::ListBox::AlignRight);
  l.CellAlignment(r, 1, fw::ListBox::AlignRight);
}

void BM_Insert100kRows(benchmark::State& state) {
  auto w = fw::New<ListWindow>();
  auto list = w->Get<fw::ListBox>("ListBox1");
  for (auto _ : state) {
    // Empties the list so that every pass grows it from nothing; the clearing is part of the timed
    // work.
    list->DeleteAllRows();
    // 1000 folders, each followed by 99 files, make the 100000 rows that the rate below is based
    // on.
    for (int f = 0; f < 1000; ++f) {
      list->AddFolder("type" + std::to_string(f));
      list->Cell(list->LastIndex(), 3, "100");
      for (int i = 0; i < 99; ++i) {
        list->AddRow("File.jpg");
        FillRow(*list, i);
      }
    }
    benchmark::DoNotOptimize(list->ListCount());
  }
  state.counters["rows/s"] =
      benchmark::Counter(100000.0 * state.iterations(), benchmark::Counter::kIsRate);
  w->CloseNow();
}
BENCHMARK(BM_Insert100kRows)->Unit(benchmark::kMillisecond);

void BM_ExpandFolderOf100In100kRows(benchmark::State& state) {
  auto w = fw::New<ListWindow>();
  auto list = w->Get<fw::ListBox>("ListBox1");
  // Adds the folder's 100 rows when it is expanded, and so has to be set before the loop.
  list->onExpandRow = [](fw::ListBox& l, int) {
    for (int i = 0; i < 100; ++i) {
      l.AddRow("File.jpg");
      FillRow(l, i);
    }
  };
  // Filling the list is setup and is not timed.
  for (int f = 0; f < 100000; ++f) list->AddFolder("type" + std::to_string(f));
  // With 50000 rows above and 49999 below, rows are inserted and removed in the middle of the list
  // rather than at its end.
  int middle = 50000;
  for (auto _ : state) {
    list->Expanded(middle, true);
    // Collapsing restores the row count, so the same index names the same folder in the next pass.
    // Its time is included, though the rate counts only the 100 rows added.
    list->Expanded(middle, false);
  }
  state.counters["rows/s"] =
      benchmark::Counter(100.0 * state.iterations(), benchmark::Counter::kIsRate);
  w->CloseNow();
}
BENCHMARK(BM_ExpandFolderOf100In100kRows)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  fw::Framework framework(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
