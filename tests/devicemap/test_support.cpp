#include "test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "devicemap/devicemap.h"

namespace devmaptest {

TempDir::TempDir() {
  char tmpl[] = "/tmp/glmdevmap-XXXXXX";
  char* p = ::mkdtemp(tmpl);
  // An empty path marks a failed mkdtemp; the destructor then removes nothing.
  path_ = p ? p : "";
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

bool HandToUser(const TempDir& dir, uid_t user, std::string* runtime) {
  *runtime = dir.path() + "/run";
  return ::chown(dir.path().c_str(), user, user) == 0 && ::mkdir(runtime->c_str(), 0700) == 0 &&
         ::chown(runtime->c_str(), user, user) == 0;
}

namespace {
std::string BinPath() {
  const char* old = std::getenv("PATH");
  return std::string(GLM_RESOURCES_DIR) + "/bin:" + (old ? old : "/usr/bin:/bin");
}
}  // namespace

// dir_ must be declared before xdg_, whose initializer reads its path.
CommandEnvironment::CommandEnvironment()
    : xdg_("XDG_RUNTIME_DIR", dir_.path().c_str()),
      path_("PATH", BinPath().c_str()),
      fixture_("GLM_DEVMAP_FIXTURE", nullptr) {}

std::string CommandEnvironment::folder() const {
  return dir_.path() + "/Brambletide/dev/";
}

namespace {

// Runs a program with its output and errors into *output; its exit status,
// -1 when it could not run or did not exit.
int Run(const std::vector<std::string>& argv, std::string* output) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::close(fds[0]);
    ::close(fds[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  // The loop below ends at end of file, so the parent's copy of the write end must already be
  // closed. Reading before waitpid keeps a child with much output from blocking on a full pipe.
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) output->append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A failed execvp arrives here as exit status 127; death by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ShellResult Shell(const std::string& text) {
  // As the application's shell layer does before every command.
  devmap::RefreshDeviceFolder();
  ShellResult r;
  r.status = Run({"bash", "-c", text}, &r.out);
  // Callers split the text on "\r"; RunProgram leaves its line feeds alone.
  for (char& c : r.out)
    if (c == '\n') c = '\r';
  return r;
}

bool RunProgram(const std::vector<std::string>& argv, std::string* output) {
  std::string out;
  const int status = Run(argv, &out);
  if (output) *output = out;
  return status == 0;
}

// Writes each byte except '/' as an octal escape in bash's $'...' quoting: "a b" becomes
// $'\141\40\142'. Unpadded escapes are unambiguous because a backslash, a slash or the closing
// quote follows each one.
std::string EscapeChars(const std::string& text) {
  std::string out = "$'";
  for (unsigned char c : text) {
    if (c == '/') {
      out += '/';
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%o", c);
      out += buf;
    }
  }
  return out + "'";
}

namespace {

bool Truncate(const std::string& path, off_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = ::ftruncate(fd, size) == 0;
  ::close(fd);
  return ok;
}

bool Sfdisk(const std::string& path, const std::string& script) {
  // The script must end in a line feed so that EOF stands on its own line; the quoted 'EOF' stops
  // bash from expanding the script.
  std::string cmd =
      "sfdisk -q " + EscapeChars(path) + " >/dev/null 2>&1 <<'EOF'\n" + script + "EOF\n";
  return Shell(cmd).status == 0;
}

}  // namespace

bool MakeMbrFat32(const std::string& path) {
  // The partition runs from sector 2048 (1 MiB) to the end. mkfs.vfat takes its offset in sectors
  // but its size in KiB: (41943040 - 1048576) / 1024 = 39936.
  const off_t size = 40 << 20;
  return Truncate(path, size) && Sfdisk(path, "start=2048, type=c\n") &&
         RunProgram({"mkfs.vfat", "-F", "32", "-n", "CARD", "--offset", "2048", path,
                     std::to_string((size - 2048 * 512) / 1024)});
}

bool MakeBareFat16(const std::string& path) {
  return Truncate(path, 20 << 20) && RunProgram({"mkfs.vfat", "-F", "16", "-n", "BARE", path});
}

bool MakeGptTen(const std::string& path) {
  std::string script = "label: gpt\n";
  script += "start=2048, size=4096, type=48465300-0000-11AA-AA11-00306543ECAC\n";
  for (int i = 2; i <= 9; ++i) script += "size=4096, type=0FC63DAF-8483-4772-8E79-3D69D8477DE4\n";
  script += "size=40960, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n";
  // Slice 10 starts after nine slices of 4096 sectors: 2048 + 36864 = 38912. The last 2048 sectors
  // of the file leave room for the backup GPT.
  const long p10 = 2048 + 9 * 4096;
  return Truncate(path, (p10 + 40960 + 2048) * 512L) && Sfdisk(path, script) &&
         RunProgram({"mkfs.vfat", "-F", "16", "-n", "TENTH", "--offset", std::to_string(p10), path,
                     std::to_string(40960 / 2)});
}

bool MakeBareExt4(const std::string& path) {
  return Truncate(path, 16 << 20) && RunProgram({"mkfs.ext4", "-q", "-F", path});
}

namespace {

void Be32(unsigned char* p, unsigned v) {
  p[0] = static_cast<unsigned char>(v >> 24), p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8), p[3] = static_cast<unsigned char>(v);
}

// An HFS+ volume header of `blocks` blocks of 4096.
void HfsPlusHeader(unsigned char* h, unsigned blocks) {
  h[0] = 'H', h[1] = '+', h[3] = 4;  // signature, version 4
  h[42] = 0x10;                      // block size 4096 (big-endian)
  Be32(h + 44, blocks);
  for (int i = 0; i < 8; ++i) h[104 + i] = static_cast<unsigned char>(i + 1);  // volume id
}

// Writes no terminators or padding, so the entry must be zeroed beforehand.
void MapEntry(unsigned char* e, unsigned start, unsigned length, const char* name,
              const char* type) {
  e[0] = 'P', e[1] = 'M';
  Be32(e + 4, 2);  // entries in the map
  Be32(e + 8, start);
  Be32(e + 12, length);
  std::copy(name, name + std::strlen(name), e + 16);
  std::copy(type, type + std::strlen(type), e + 48);
}

bool WriteImage(const std::string& path, const std::string& img) {
  std::ofstream out(path, std::ios::binary);
  out << img;
  return static_cast<bool>(out);
}

}  // namespace

bool MakeBareHfsPlus(const std::string& path) {
  std::string img(2 << 20, '\0');
  HfsPlusHeader(reinterpret_cast<unsigned char*>(img.data()) + 1024, 512);
  return WriteImage(path, img);
}

// Needs mib above 2, as the volume takes mib - 2 MiB from sector 64. With mib = 8 that is 12288
// sectors or 1536 blocks of 4096, both 6 MiB; the two lengths must agree.
bool MakeApmHfs(const std::string& path, unsigned mib) {
  const unsigned size = mib << 20;
  std::string img(size, '\0');
  auto* b = reinterpret_cast<unsigned char*>(img.data());
  b[0] = 'E', b[1] = 'R', b[2] = 0x02;  // block size 512
  Be32(b + 4, size / 512);
  MapEntry(b + 512, 1, 63, "Apple", "Apple_partition_map");
  MapEntry(b + 1024, 64, (mib - 2) * 2048, "Untitled", "Apple_HFS");
  HfsPlusHeader(b + 64 * 512 + 1024, (mib - 2) * 256);
  return WriteImage(path, img);
}

}  // namespace devmaptest
