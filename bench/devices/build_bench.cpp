// A poll-triggered rebuild of the drive list over 64 fixture disks of 8
// slices each: the time from the poller's tick to the build's Complete, and
// how long the event loop went without a turn meanwhile (the thread yields).

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "devices/gDriveArbiter.h"
#include "devices/gDriveBuildDriveListClass.h"
#include "devices/gDriveFunctions.h"
#include "devices_test_support.h"
#include "foundation/SharedGlobals.h"
#include "framework/application.h"
#include "fw_test_support.h"

namespace {

namespace g = gBrambletideGlobals1;
namespace D = gDriveFunctions;

constexpr int kDisks = 64, kSlices = 8;

class BenchApp : public fw::Application {};

void BM_PollTriggeredRebuild(benchmark::State& state) {
  // Starts with a fixture of one comment line, because the images have to be made inside the
  // environment's own folder before real lines can name them.
  devtest::DeviceEnvironment env({"# empty"});
  std::vector<std::string> lines;
  const std::string first = env.dir() + "/disk1.img";
  if (!devtest::MakeMbrImage(first, kSlices, 2)) {
    state.SkipWithError("cannot make the images");
    return;
  }
  for (int i = 1; i <= kDisks; ++i) {
    const std::string image = "disk" + std::to_string(i) + ".img";
    if (i > 1)
      devtest::Bash("cp --sparse=always '" + first + "' '" + env.dir() + "/" + image + "'");
    lines.push_back("disk " + std::to_string(i) + " " + image + " model=\"Bench Disk " +
                    std::to_string(i) + "\" serial=B" + std::to_string(i));
  }
  env.SetFixture(lines);

  auto builder = devtest::MainWindowBuilder();
  auto arbiter = std::make_shared<gDriveArbiter>();
  bool complete = false;
  // Joins the two halves: the poller's event starts the builder, and the builder's completion sets
  // the flag that the timed loop waits for.
  arbiter->onBuildDriveList = [&](gDriveArbiter&) { builder->Run(); };
  builder->onComplete = [&](gDriveBuildDriveListClass&) { complete = true; };
  // The poller's action does no counting unless the application is frontmost.
  g::gApplication_IsFront = true;

  // The event loop's longest wait for a turn while the build runs.
  QElapsedTimer clock;
  qint64 last = 0, worst = 0;
  int ticks = 0;
  QTimer probe;
  probe.setInterval(5);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    // Ticks at 5, 10 and 48 ms give gaps of 5, 5 and 38, so worst becomes 38. With a 5 ms timer,
    // even an idle loop shows gaps of about 5.
    const qint64 now = clock.elapsed();
    worst = std::max(worst, now - last);
    last = now;
    ++ticks;
  });

  for (auto _ : state) {
    complete = false;
    // Makes the check raise a build even when the counts are unchanged. Without it the second pass
    // would match the stored counts, and no build would start.
    D::gDriveOldDeviceCount = -1;
    clock.start();
    // Must go back to 0 together with the clock, or the first gap would be measured from the
    // previous pass.
    last = 0;
    probe.start();
    // Called directly, so the timer's own period is not part of the measured time.
    arbiter->Event_Action();
    fwtest::RunUntil([&] { return complete; }, 600000);
    probe.stop();
  }
  state.counters["records"] = static_cast<double>(D::gDrives->myarray.size());
  state.counters["worst_loop_gap_ms"] = static_cast<double>(worst);
  // ticks adds up over all passes and is divided here, while worst is the largest gap of any pass.
  state.counters["loop_turns"] = static_cast<double>(ticks) / state.iterations();
  g::gApplication_IsFront = false;
}
BENCHMARK(BM_PollTriggeredRebuild)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  fw::Framework framework(argc, argv);
  BenchApp app;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
