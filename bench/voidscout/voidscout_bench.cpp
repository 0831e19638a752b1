// Time and peak memory of Voidscout on 32 GiB sparse volumes: FAT32 with 4 KiB
// clusters and HFS Plus with 4 KiB blocks, each empty and fragmented.
// Usage: voidscout_bench [work folder]   (default: the build folder)

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "blankspace/blankspace.h"
#include "support/HfsPlusImage.h"

extern char** environ;

namespace {

// The ull suffix keeps the shift in 64 bits: 32 << 30 is 34359738368, too large for a 32-bit
// integer.
constexpr std::uint64_t kVolumeBytes = 32ull << 30;

// Path of this program, set in main before the first Report, since RunOnce starts it again as the
// launcher.
std::string g_self;

struct Sample {
  int status = -1;
  double seconds = 0;
  long peakKiB = 0;
  std::string head;  // the output's start, enough for the table's count
};

// "--run <image>": this program as a small launcher. A child's peak memory
// includes what its process held before exec, so the tool must not be
// started straight from the big process that wrote the images.
int LaunchAndMeasure(const char* image) {
  std::string tool = std::string(GLM_RESOURCES_DIR) + "/Voidscout", arg = image;
  char* argv[] = {tool.data(), arg.data(), nullptr};
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execv(argv[0], argv);
    // _exit ends the child without running the exit handlers or flushing the buffers copied from
    // the parent. Status 127 then reaches Report as a failed run.
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  // wait4 gives the resource usage of this one child; on Linux ru_maxrss is in KiB.
  wait4(pid, &status, 0, &usage);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Goes to stderr because stdout carries the tool's own output. RunOnce parses these three fields
  // in this order; a tool ended by a signal is reported as -1.
  std::fprintf(stderr, "%d %.6f %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1, seconds,
               usage.ru_maxrss);
  return 0;
}

// Starts the launcher with both output streams on pipes, keeps the start of stdout and reads the
// measurements from stderr. The status stays -1 if the pipes cannot be made or no full report
// arrives.
Sample RunOnce(const std::string& image) {
  Sample s;
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return s;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  std::string self = g_self, mode = "--run", arg = image;
  char* argv[] = {self.data(), mode.data(), arg.data(), nullptr};
  pid_t pid = -1;
  posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to close its write ends, or the reads below would never see the end of the
  // output.
  close(out[1]);
  close(err[1]);
  char buf[1 << 16];
  // Keeps reading after head is full, since the tool would block on a full pipe. The size is
  // checked before appending, so head can grow past 4096 by up to one buffer.
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
    if (s.head.size() < 4096) s.head.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  std::string report;
  for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;)
    report.append(buf, static_cast<std::size_t>(n));
  close(err[0]);
  waitpid(pid, nullptr, 0);
  if (std::sscanf(report.c_str(), "%d %lf %ld", &s.status, &s.seconds, &s.peakKiB) != 3)
    s.status = -1;
  return s;
}

// Runs the tool three times and prints the shortest time with the highest peak. One failed run
// ends the report for that image.
void Report(const char* name, const std::string& image) {
  Sample best;
  best.seconds = 1e9;
  for (int i = 0; i < 3; ++i) {
    const Sample s = RunOnce(image);
    if (s.status != 0) {
      std::printf("%-28s FAILED (status %d)\n", name, s.status);
      return;
    }
    if (s.seconds < best.seconds) {
      best.seconds = s.seconds;
      best.head = s.head;
    }
    if (s.peakKiB > best.peakKiB) best.peakKiB = s.peakKiB;
  }
  // Skips whatever comes before the table's marker; without a marker the count is printed as -1.
  const auto at = best.head.find(blankspace::kMarker);
  const std::int64_t extents =
      at == std::string::npos ? -1 : blankspace::TableCount(std::string_view(best.head).substr(at));
  std::printf("%-28s %8.3f s  peak %7.1f MiB  %lld extents\n", name, best.seconds,
              best.peakKiB / 1024.0, static_cast<long long>(extents));
}

// Marks every other cluster of the first `clusters` clusters in use in every FAT.
void FragmentFat32(const std::string& image, std::uint32_t clusters) {
  const int fd = open(image.c_str(), O_RDWR);
  unsigned char boot[512];
  if (fd < 0 || pread(fd, boot, 512, 0) != 512) std::exit(1);
  // Little-endian fields of the FAT32 boot sector: bytes per sector, reserved sectors, number of
  // FATs and sectors per FAT.
  const std::uint32_t bps = boot[11] | boot[12] << 8, reserved = boot[14] | boot[15] << 8;
  const std::uint32_t fats = boot[16];
  const std::uint32_t fatSize = boot[36] | boot[37] << 8 | boot[38] << 16 | boot[39] << 24;
  std::vector<std::uint32_t> entries(clusters);
  // 0x0FFFFFFF marks the end of a chain, so the cluster counts as used, while the entries between
  // stay 0, which means free. 2000000 clusters give 1000000 single-cluster holes.
  for (std::uint32_t i = 0; i < clusters; i += 2) entries[i] = 0x0FFFFFFF;
  for (std::uint32_t f = 0; f < fats; ++f) {
    // Skips entries 0 and 1, which are reserved, and 2, normally the root directory, so entries[0]
    // lands on cluster 3. With 32 reserved sectors of 512 bytes, the first write is at 32 * 512 +
    // 12 = 16396.
    const off_t at = (static_cast<off_t>(reserved) + static_cast<off_t>(f) * fatSize) * bps + 3 * 4;
    if (pwrite(fd, entries.data(), entries.size() * 4, at) < 0) std::exit(1);
  }
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  // Checked first, so that the launcher process stays small and never touches the images' setup.
  if (argc == 3 && std::string(argv[1]) == "--run") return LaunchAndMeasure(argv[2]);
  char self[4096];
  // readlink adds no terminating zero, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  g_self = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : argv[0];

  const std::string dir = argc > 1 ? argv[1] : GLM_BUILD_DIR;
  const std::string fat = dir + "/voidscout-bench-fat32.img";
  const std::string plus = dir + "/voidscout-bench-hfsplus.img";
  std::printf("Voidscout on 32 GiB sparse volumes (best of 3 runs, peak resident memory)\n");

  std::remove(fat.c_str());
  // 8 sectors of 512 bytes make the 4 KiB clusters.
  const std::string mk =
      "truncate -s 32G '" + fat + "' && mkfs.fat -F 32 -s 8 '" + fat + "' >/dev/null";
  if (std::system(mk.c_str()) != 0) return 1;
  Report("FAT32 4K clusters, empty", fat);
  // Changes the image in place, so the empty volume has to be measured before this.
  FragmentFat32(fat, 2000000);
  Report("FAT32 4K clusters, 1M holes", fat);

  for (const double share : {0.0, 0.5}) {
    std::remove(plus.c_str());
    vstest::HfsPlusLayout l;
    l.blockSize = 4096;
    // 34359738368 / 4096 = 8388608 blocks, which fits in 32 bits.
    l.totalBlocks = static_cast<std::uint32_t>(kVolumeBytes / 4096);
    l.headerPieces = 4;
    l.overflowRecords = {2};
    l.usedShare = share;
    vstest::WriteHfsPlus(plus, 0, l);
    Report(share == 0 ? "HFS+ 4K blocks, empty" : "HFS+ 4K blocks, half used", plus);
  }
  std::remove(fat.c_str());
  std::remove(plus.c_str());
  return 0;
}
