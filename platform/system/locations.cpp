/*
 * Works out where settings, data, trash, mounts, resources and a per-run temporary folder live.
 * One shared State holds the overrides and the temporary path; LocationPath locks it and chooses
 * between the test root and the real places, and SpecialFolder and InstallationSetting build on
 * that. Root and Temporary touch the State without locking, so they must be called with the mutex
 * held. The mutex is not recursive: code that holds it must not call LocationPath.
 */
#include "system/locations.h"

#include <dirent.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <vector>

#include "seams/test_variable.h"

namespace sys {
namespace {

// The two read flags tell "environment not looked at yet" from "looked at, nothing set", which an
// empty root or an empty optional could not do alone.
struct State {
  std::mutex mutex;
  bool root_read = false;
  std::string root;  // the test override, "" for the real locations
  std::string resources_override;
  std::optional<bool> boot_disc_override;
  bool boot_read = false;
  std::string temporary;  // this run's folder once made
};

// A function-local static is built on first use, and by one thread only, so it is ready even for
// callers that run during static initialisation.
State& state() {
  static State s;
  return s;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string UserName() {
  struct passwd pw, *result = nullptr;
  char buffer[4096];
  // getpwuid_r also returns 0 when the user has no entry, so result must be checked too. After
  // that come USER and finally the numeric id, so the name is not empty.
  if (::getpwuid_r(::geteuid(), &pw, buffer, sizeof buffer, &result) == 0 && result)
    return result->pw_name;
  std::string user = Env("USER");
  return user.empty() ? std::to_string(::geteuid()) : user;
}

// HOME goes before the password database, the reverse of UserName, so a user or a test can move
// the home folder.
std::string Home() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  struct passwd pw, *result = nullptr;
  char buffer[4096];
  if (::getpwuid_r(::geteuid(), &pw, buffer, sizeof buffer, &result) == 0 && result)
    return result->pw_dir;
  return "/";
}

// An XDG base folder: the variable when it holds an absolute path, else the default.
std::string Xdg(const char* variable, const char* fallback) {
  std::string v = Env(variable);
  if (!v.empty() && v.front() == '/') return NormalisePath(v);
  return NormalisePath(Home() + "/" + fallback);
}

std::string Root() {
  State& s = state();
  if (!s.root_read) {
    // The variable is read once. SetLocationsRoot sets the same flag, so a root chosen in code is
    // not overwritten by the environment later.
    s.root_read = true;
    std::string env = seams::TestVariable("GLM_LOCATIONS_ROOT");
    if (!env.empty()) s.root = NormalisePath(env);
  }
  return s.root;
}

bool IsDir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// For "/a/b" this makes "/a" and then "/a/b"; starting at 1 skips the leading slash. Errors are
// ignored because existing parents are the normal case, and those keep their mode.
void MakeFolders(const std::string& path, mode_t mode) {
  std::string partial;
  size_t pos = 1;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    partial = path.substr(0, next);
    ::mkdir(partial.c_str(), mode);
    pos = next + 1;
  }
}

void RemoveTreeQuietly(const std::string& path) {
  auto item = FolderItem::FromPath(path);
  if (item->Directory()) {
    // Contents go first, since rmdir removes only an empty folder.
    int count = item->Count();
    for (int i = 1; i <= count; ++i) RemoveTreeQuietly(item->TrueItem(i)->Path());
    ::rmdir(path.c_str());
  } else {
    ::unlink(path.c_str());
  }
}

// Folders of earlier runs whose process has gone ("tmp-<pid>-XXXXXX").
void RemoveStaleTemporaryFolders(const std::string& parent) {
  auto folder = FolderItem::FromPath(parent);
  int count = folder->Count();
  for (int i = 1; i <= count; ++i) {
    auto item = folder->TrueItem(i);
    std::string name = item->Name();
    if (name.rfind("tmp-", 0) != 0 || !item->Directory()) continue;
    // strtol stops at the next dash, so "tmp-1234-abcdef" gives 1234. A name without a number
    // gives 0 and is left alone.
    long pid = std::strtol(name.c_str() + 4, nullptr, 10);
    if (pid <= 0 || pid == ::getpid()) continue;
    // Signal 0 delivers nothing and only tests whether the process exists. EPERM means it does,
    // under another user, so its folder must stay.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) continue;
    RemoveTreeQuietly(item->Path());
  }
}

std::string Temporary(const std::string& cache) {
  State& s = state();
  const std::string parent = cache + "/Gleanmaster";
  // The remembered folder is reused only while it exists and lies below the current cache. After a
  // change of root the prefix no longer matches and a new folder is made.
  if (!s.temporary.empty() && s.temporary.rfind(parent + "/", 0) == 0 && IsDir(s.temporary))
    return s.temporary;
  MakeFolders(cache, 0700);
  ::mkdir(parent.c_str(), 0700);
  RemoveStaleTemporaryFolders(parent);
  std::string pattern = parent + "/tmp-" + std::to_string(::getpid()) + "-XXXXXX";
  // mkdtemp writes the final name over the XXXXXX, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // The shared parent is returned but not stored, so RemoveTemporaryFolder cannot delete other
  // runs' folders through it.
  if (::mkdtemp(buffer.data()) == nullptr) return parent;  // mkdtemp makes it 0700
  s.temporary = buffer.data();
  return s.temporary;
}

std::string VolumesFolder(const std::string& root) {
  const std::string user = UserName();
  if (!root.empty()) return root + "/media/" + user;
  // /run/media is chosen only when it alone exists; with both or neither present the answer is
  // /media.
  if (IsDir("/run/media/" + user) && !IsDir("/media/" + user)) return "/run/media/" + user;
  return "/media/" + user;
}

}  // namespace

std::string ExecutablePath() {
  char buffer[4096];
  // readlink adds no terminating null, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

std::string LocationPath(Location location) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  const std::string root = Root();
  auto base = [&](const char* test_child, const char* variable, const char* fallback) {
    return root.empty() ? Xdg(variable, fallback) : root + "/" + test_child;
  };
  // For /x/Gleanmaster.app/Contents/MacOS/Gleanmaster this is the MacOS folder. Three levels
  // further up is /x, and one level up holds Resources.
  const std::string exe_folder = NormalisePath(ExecutablePath() + "/..");
  switch (location) {
    case Location::Preferences:
      return base("config", "XDG_CONFIG_HOME", ".config");
    case Location::ApplicationSupport:
      return base("data", "XDG_DATA_HOME", ".local/share");
    case Location::ToolFolder:
      return root + "/opt/Brambletide";
    case Location::Temporary:
      return Temporary(base("cache", "XDG_CACHE_HOME", ".cache"));
    case Location::Trash:
      return base("data", "XDG_DATA_HOME", ".local/share") + "/Trash/files";
    case Location::TrashInfo:
      return base("data", "XDG_DATA_HOME", ".local/share") + "/Trash/info";
    case Location::Volumes:
      return VolumesFolder(root);
    case Location::Applications:
      // <folder>/Gleanmaster.app/Contents/MacOS/Gleanmaster
      return NormalisePath(exe_folder + "/../../..");
    case Location::Resources:
      if (!s.resources_override.empty()) return s.resources_override;
      return NormalisePath(exe_folder + "/../Resources");
  }
  return {};
}

FolderItemPtr SpecialFolder(Location location) {
  std::string path = LocationPath(location);
  return path.empty() ? nullptr : FolderItem::FromPath(path);
}

void SetLocationsRoot(const std::string& root) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.root_read = true;
  s.root = root.empty() ? std::string() : NormalisePath(root);
}

void SetResourcesFolder(const std::string& path) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.resources_override = path.empty() ? std::string() : NormalisePath(path);
}

// The stored path is cleared as well, so asking for Temporary afterwards makes a new folder.
void RemoveTemporaryFolder() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.temporary.empty()) return;
  RemoveTreeQuietly(s.temporary);
  s.temporary.clear();
}

std::string AdminGroupName() {
  return "root";
}
std::string DiskArbitrationDaemon() {
  return "udisksd";
}

bool IsBootDisc() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.boot_read) {
    // Only "1" and "0" count as an override; any other value leaves the decision to the effective
    // user id.
    s.boot_read = true;
    std::string env = seams::TestVariable("GLM_BOOT_DISC");
    if (env == "1") s.boot_disc_override = true;
    if (env == "0") s.boot_disc_override = false;
  }
  if (s.boot_disc_override) return *s.boot_disc_override;
  return ::geteuid() == 0;
}

void SetBootDiscOverride(std::optional<bool> value) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  // Marking the variable as read makes nullopt mean the real user id, even if GLM_BOOT_DISC is
  // set.
  s.boot_read = true;
  s.boot_disc_override = value;
}

// The file is chosen once, by whether it is readable: a key absent from the tool folder's file is
// not looked for in Resources. The first matching line wins, and it is split at its first "=", so
// "PrefsKey = a=b" gives "a=b". No lock is taken here because LocationPath takes it.
std::string InstallationSetting(const std::string& name) {
  std::string file = LocationPath(Location::ToolFolder) + "/installation.conf";
  if (::access(file.c_str(), R_OK) != 0)
    file = LocationPath(Location::Resources) + "/installation.conf";
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    auto eq = line.find('=', start);
    if (eq == std::string::npos) continue;
    std::string key = line.substr(start, eq - start);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    if (key != name) continue;
    std::string value = line.substr(eq + 1);
    auto b = value.find_first_not_of(" \t");
    auto e = value.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : value.substr(b, e - b + 1);
  }
  return {};
}

}  // namespace sys
