// The tool as a process: a very large table, output that closes early, a
// stop signal while blocked on output, shell-marker-free diagnostics, sources
// that are neither files nor block devices, and the flush of a file system
// mounted from the source.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "LineOutput.h"
#include "MountFlush.h"
#include "support/HfsPlusImage.h"
#include "support/ToolRun.h"

// POSIX leaves the declaration of this variable to the program. Spawn hands it on, so the tool
// runs with the test's own environment.
extern char** environ;

namespace {

// A volume whose every other block is free: more than 100,000 extents.
std::string AlternatingVolume(const vstest::TempDir& dir, vstest::HfsPlusVolume* volume) {
  vstest::HfsPlusLayout l;
  // With blocks of one sector, a free block between two used ones is an extent of length 1 that
  // can't merge with a neighbour. About 100,500 odd blocks remain, less the few dozen that hold
  // metadata, so the count stays above 100,000.
  l.blockSize = 512;
  l.totalBlocks = 201000;
  l.alternating = true;
  const std::string image = dir.file("alternating.img");
  *volume = vstest::WriteHfsPlus(image, 0, l);
  return image;
}

TEST(ToolProcess, HundredThousandExtentsOnOneLine) {
  vstest::TempDir dir;
  vstest::HfsPlusVolume volume;
  const std::string image = AlternatingVolume(dir, &volume);
  const auto expected = vstest::FreeExtents(volume.used, 512, 0);
  ASSERT_GE(expected.size(), 100000u);
  vstest::ParsedMap map;
  ASSERT_TRUE(vstest::ParseMap(vstest::RunTool({image}), &map));
  // The count and the entries are also read straight from the raw table line, so an error in
  // ParseMap alone could not hide a wrong table.
  EXPECT_EQ(blankspace::TableCount(map.tableLine), static_cast<std::int64_t>(expected.size()));
  EXPECT_EQ(map.extents, expected);
  EXPECT_EQ(blankspace::TableEntries(map.tableLine), expected);
}

struct Spawned {
  pid_t pid = -1;
  int out = -1;  // read end of its standard output
};

// Starts the tool without waiting for it, so a test can act while it runs. Only standard output is
// redirected, and the caller must close `out` and reap `pid`, the latter through WaitFor.
Spawned Spawn(const std::string& image) {
  Spawned s;
  int out[2];
  if (pipe(out) != 0) return s;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // If the child kept this read end, the pipe would still have a reader after the test closed its
  // own, and the tool's writes would block instead of failing.
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string tool = vstest::ToolPath(), arg = image;
  char* argv[] = {tool.data(), arg.data(), nullptr};
  posix_spawn(&s.pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held a write end, reading until end of file would never finish, even after
  // the tool had ended.
  close(out[1]);
  s.out = out[0];
  return s;
}

// The tool started on an alternating volume made in `dir`.
Spawned SpawnOnAlternatingVolume(const vstest::TempDir& dir) {
  vstest::HfsPlusVolume volume;
  return Spawn(AlternatingVolume(dir, &volume));
}

// Exit status, or -1 when the process has not ended within the time.
int WaitFor(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < until) {
    // Polls every 10 ms without blocking. Death by a signal is reported the way a shell does it:
    // SIGTERM, number 15, becomes 143.
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A process that overstays is killed and reaped here, so a hanging tool costs one failed check
  // and leaves no child behind.
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// Whether the tool has filled the pipe `fd` and sleeps, blocked on its
// write, within a generous time.
bool BlockedOnOutput(pid_t pid, int fd) {
  // The capacity is asked of the pipe, as its size can differ between systems.
  const int capacity = fcntl(fd, F_GETPIPE_SZ);
  const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    int queued = 0;
    std::ifstream in(stat);
    std::string line;
    std::getline(in, line);
    // The process name stands in parentheses and may itself contain spaces or parentheses, so the
    // last ") " marks its end. The state letter follows directly. If the process is gone the line
    // is empty, nothing is found and `sleeping` stays false.
    const auto close = line.rfind(") ");
    const bool sleeping = close != std::string::npos && line[close + 2] == 'S';
    // Both conditions are needed: a sleep alone could be a wait for input, and a well-filled pipe
    // alone could belong to a tool still running. Half the capacity is enough, for instance 32768
    // queued bytes in a pipe of 65536.
    if (ioctl(fd, FIONREAD, &queued) == 0 && queued >= capacity / 2 && sleeping) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(ToolProcess, EndsWhenItsOutputCloses) {
  vstest::TempDir dir;
  Spawned s = SpawnOnAlternatingVolume(dir);
  ASSERT_GT(s.pid, 0);
  char buf[100];
  // A first successful read proves that the tool has begun to write. Closing the only read end
  // then makes a later write fail, as the table is far too large to fit in the pipe.
  ASSERT_GT(read(s.out, buf, sizeof buf), 0);
  close(s.out);
  const int status = WaitFor(s.pid, std::chrono::seconds(20));
  // Death by SIGPIPE, number 13, would show up as 141 instead of 3.
  EXPECT_EQ(status, 3) << "a failed write ends the tool without a signal";
}

TEST(ToolProcess, StopSignalWhileBlockedOnOutput) {
  vstest::TempDir dir;
  Spawned s = SpawnOnAlternatingVolume(dir);
  ASSERT_GT(s.pid, 0);
  // The table is far larger than the pipe: the tool blocks once it is full.
  std::string got(4096, '\0');
  ASSERT_GT(read(s.out, got.data(), got.size()), 0);
  // The signal must arrive while the tool sleeps in its write, so this wait comes before the kill.
  EXPECT_TRUE(BlockedOnOutput(s.pid, s.out));
  kill(s.pid, SIGTERM);
  EXPECT_EQ(WaitFor(s.pid, std::chrono::seconds(20)), 128 + SIGTERM);
  std::string rest;
  char buf[65536];
  // What the tool had queued stays in the pipe after its death. Reading goes on to end of file,
  // and the completion line must not be in it, since the table was cut off.
  for (ssize_t n; (n = read(s.out, buf, sizeof buf)) > 0;) rest.append(buf, n);
  close(s.out);
  EXPECT_EQ(rest.find("Voidscout,COMPLETED"), std::string::npos);
}

TEST(ToolProcess, DiagnosticsNeverLookLikeShellMarkers) {
  const char* texts[] = {
      "x: AUTHENTICATED",      "cannot open /tmp/ALLDONE",
      "cannot open Password:", "root is not in the sudoers file",
      "a\nALLDONE\nb",         "bad\rline",
  };
  for (const char* text : texts) {
    const std::string line = voidscout::DiagnosticLine(text);
    EXPECT_TRUE(voidscout::IsFreeOfShellMarkers(line)) << line;
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    // With a start position of 0, rfind can match only at the beginning, so this is a test for the
    // prefix.
    EXPECT_EQ(line.rfind("Voidscout: ", 0), 0u);
  }
  // These fixed cases hold the checker itself to account, in both directions. A lower-case
  // "alldone" is refused, while "AUTHENTICATED" followed by more text passes, so a plain substring
  // search would not do.
  EXPECT_FALSE(voidscout::IsFreeOfShellMarkers("xAUTHENTIKILL"));
  EXPECT_FALSE(voidscout::IsFreeOfShellMarkers("DONEXT"));
  EXPECT_FALSE(voidscout::IsFreeOfShellMarkers("Sorry, try again."));
  EXPECT_FALSE(voidscout::IsFreeOfShellMarkers("queue alldone"));
  EXPECT_FALSE(voidscout::IsFreeOfShellMarkers("x DONEXT"));
  EXPECT_TRUE(voidscout::IsFreeOfShellMarkers("xyAUTHENTICATED here"));
  EXPECT_TRUE(voidscout::IsFreeOfShellMarkers("VDB,Blankspace00000000000000000000"));

  // A source path that ends in a marker is not echoed as one.
  const auto run = vstest::RunTool({"/nonexistent/ALLDONE"});
  ASSERT_EQ(run.lines().size(), 1u);
  EXPECT_TRUE(voidscout::IsFreeOfShellMarkers(run.lines()[0])) << run.output;
}

TEST(ToolProcess, RefusesWhatIsNeitherAFileNorABlockDevice) {
  vstest::TempDir dir;
  const std::string fifo = dir.file("fifo"), sock = dir.file("socket");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
  // Binding is what creates the socket's entry in the directory.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Nobody writes into the FIFO: an open that waited would never return.
  for (const std::string& path : {fifo, sock, dir.path(), std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    Spawned s = Spawn(path);
    ASSERT_GT(s.pid, 0);
    EXPECT_EQ(WaitFor(s.pid, std::chrono::seconds(30)), 1);
    std::string out;
    char buf[4096];
    // Reading only after the tool has ended works because a single diagnostic line fits in the
    // pipe.
    for (ssize_t n; (n = read(s.out, buf, sizeof buf)) > 0;) out.append(buf, n);
    close(s.out);
    EXPECT_EQ(out.rfind("Voidscout: cannot open " + path + ": ", 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    // Opening a socket by its path already fails in the system call, so its message carries the
    // system's reason. The other three can be opened or examined, and are refused for their type.
    if (path != sock) EXPECT_NE(out.find("not a file or block device"), std::string::npos) << out;
  }
  close(listener);
}

// Mounts an ext4 image on a loop device; skipped where the machine cannot.
class MountedImage {
 public:
  explicit MountedImage(const vstest::TempDir& dir) : image_(dir.file("mounted.img")) {
    mountPoint_ = dir.file("mnt");
    // The steps are joined with &&, so a missing program or missing privileges at any point makes
    // the whole command fail and leaves `mounted_` false.
    const std::string cmd = "truncate -s 32M '" + image_ + "' && mkfs.ext4 -q '" + image_ +
                            "' && mkdir -p '" + mountPoint_ + "' && mount -o loop '" + image_ +
                            "' '" + mountPoint_ + "' 2>/dev/null";
    mounted_ = std::system(cmd.c_str()) == 0;
    if (mounted_)
      device_ = vstest::ShellOutput("findmnt -n -o SOURCE '" + mountPoint_ + "' | tr -d '\\n'");
  }
  ~MountedImage() {
    if (mounted_) std::system(("umount '" + mountPoint_ + "'").c_str());
  }
  bool mounted() const { return mounted_; }
  const std::string& image() const { return image_; }
  const std::string& device() const { return device_; }
  const std::string& mountPoint() const { return mountPoint_; }

 private:
  std::string image_, mountPoint_, device_;
  bool mounted_ = false;
};

// Searches the raw bytes of the image, not the mounted tree, so text is found only once the file
// system has written it out.
bool ImageHolds(const std::string& path, const std::string& text) {
  const auto bytes = vstest::ReadFile(path);
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

TEST(MountFlush, FlushesTheFileSystemMountedFromTheSource) {
  // The source is opened once as the image file and once as the loop device, since either can be
  // what the tool is given.
  for (const bool throughDevice : {false, true}) {
    vstest::TempDir dir;
    // Declared after `dir`, so it is destroyed first and the unmount comes before the directory's
    // own destructor.
    MountedImage m(dir);
    if (!m.mounted()) GTEST_SKIP() << "loop mounts are not available here";
    const std::string marker = "unflushed-" + std::to_string(getpid()) + "-" +
                               std::to_string(throughDevice) + std::string(3000, 'q');
    // The temporary stream closes at the end of this statement. The text has then reached the
    // kernel, but not necessarily the image.
    std::ofstream(m.mountPoint() + "/note.txt") << marker;
    const int fd = open((throughDevice ? m.device() : m.image()).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Only the descriptor is passed, so the mounted file system has to be found from it. Nothing
    // else in the test asks for a sync.
    voidscout::FlushMountedFileSystems(fd);
    close(fd);
    EXPECT_TRUE(ImageHolds(m.image(), marker)) << (throughDevice ? m.device() : m.image());
  }
}

}  // namespace
