// One refresh of the device map over 64 fixture disks of 8 slices each (576
// media), when nothing changed and after one image was attached, and over
// the machine's own block devices.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "devicemap/devicemap.h"

namespace {

constexpr int kDisks = 64, kSlices = 8;

// True only when the shell could be started and the command exited with status 0.
bool Run(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

// A temporary runtime folder and fixture of kDisks GPT images, removed at exit.
class Setup {
 public:
  // Each early return leaves ok_ false, which makes the benchmarks skip. dir_ is set as soon as
  // the folder exists, so the destructor also removes a half-built fixture.
  Setup() {
    char tmpl[] = "/tmp/glm-devmap-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) return;
    dir_ = tmpl;
    Run("mkdir -m 0700 " + dir_ + "/run");
    ::setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
    const std::string first = dir_ + "/disk1.img";
    std::string table = "label: gpt\n";
    // Only the first slice names its start; sfdisk puts each later one in the next free space, so
    // the starts run 2048, 6144, 10240 and so on.
    for (int i = 0; i < kSlices; ++i)
      table += std::string(i == 0 ? "start=2048, " : "") + "size=4096, type=linux\n";
    // Room for the slices plus space before and after them, where GPT keeps its two tables: 2048 +
    // 8 * 4096 + 2048 + 64 = 36928 sectors, or 18907136 bytes.
    if (!Run("truncate -s " + std::to_string((2048 + kSlices * 4096 + 2048 + 64) * 512L) + " " +
             first) ||
        !Run("sfdisk -q " + first + " >/dev/null 2>&1 <<'EOF'\n" + table + "EOF\n"))
      return;
    std::ofstream fixture(dir_ + "/fixture.txt");
    for (int i = 1; i <= kDisks; ++i) {
      // Only disk 1 is partitioned; the others are copies of it, with the holes kept so that they
      // take little space.
      if (i > 1)
        Run("cp --sparse=always " + first + " " + dir_ + "/disk" + std::to_string(i) + ".img");
      // For i = 2 this writes: disk 2 disk2.img model="Bench Disk 2" serial=B2
      fixture << "disk " << i << " disk" << i << ".img model=\"Bench Disk " << i << "\" serial=B"
              << i << "\n";
    }
    // Not listed in the fixture, so it can only join the map by being attached.
    Run("truncate -s 2M " + dir_ + "/extra.img");
    ok_ = true;
  }
  ~Setup() {
    if (!dir_.empty()) Run("rm -rf " + dir_);
  }
  bool ok() const { return ok_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  bool ok_ = false;
};

// Built on the first call and shared by all four benchmarks, so the images are made once per
// process.
Setup& Shared() {
  static Setup setup;
  return setup;
}

void BM_UnchangedFixture(benchmark::State& state) {
  Setup& s = Shared();
  if (!s.ok()) return state.SkipWithError("cannot make the images");
  ::setenv("GLM_DEVMAP_FIXTURE", (s.dir() + "/fixture.txt").c_str(), 1);
  // An untimed refresh first brings the map in line with the fixture, so the timed ones find
  // nothing changed.
  devmap::RefreshDeviceFolder();
  for (auto _ : state) devmap::RefreshDeviceFolder();
  state.counters["media"] = static_cast<double>(devmap::CurrentMap().media.size());
}
BENCHMARK(BM_UnchangedFixture)->Unit(benchmark::kMillisecond);

// What a stand-in command pays: the refresh and the map read back.
void BM_UnchangedFixtureCurrentMap(benchmark::State& state) {
  Setup& s = Shared();
  if (!s.ok()) return state.SkipWithError("cannot make the images");
  ::setenv("GLM_DEVMAP_FIXTURE", (s.dir() + "/fixture.txt").c_str(), 1);
  devmap::RefreshDeviceFolder();
  for (auto _ : state) benchmark::DoNotOptimize(devmap::CurrentMap().media.size());
}
BENCHMARK(BM_UnchangedFixtureCurrentMap)->Unit(benchmark::kMillisecond);

// An attach and a detach between refreshes: the full path.
void BM_AttachDetachFixture(benchmark::State& state) {
  Setup& s = Shared();
  if (!s.ok()) return state.SkipWithError("cannot make the images");
  ::setenv("GLM_DEVMAP_FIXTURE", (s.dir() + "/fixture.txt").c_str(), 1);
  for (auto _ : state) {
    std::string err;
    // The attach and detach are timed too, along with both refreshes.
    auto names = devmap::AttachImage(s.dir() + "/extra.img", {}, &err);
    if (!names || names->empty()) return state.SkipWithError(err.c_str());
    devmap::RefreshDeviceFolder();
    devmap::DetachImage(names->front(), &err);
    // Takes the detached image out of the map again, so the next pass starts from the same state.
    devmap::RefreshDeviceFolder();
  }
}
BENCHMARK(BM_AttachDetachFixture)->Unit(benchmark::kMillisecond);

void BM_UnchangedMachine(benchmark::State& state) {
  // No image is read here, but Setup also points XDG_RUNTIME_DIR at the temporary folder, so it
  // must have succeeded.
  if (!Shared().ok()) return state.SkipWithError("cannot make the images");
  ::unsetenv("GLM_DEVMAP_FIXTURE");
  // With the variable gone, this untimed refresh moves the map from the fixture to the real
  // devices before timing starts.
  devmap::RefreshDeviceFolder();
  for (auto _ : state) devmap::RefreshDeviceFolder();
  state.counters["media"] = static_cast<double>(devmap::CurrentMap().media.size());
}
BENCHMARK(BM_UnchangedMachine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
