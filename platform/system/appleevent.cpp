/*
 * Sends one-line event messages to helper processes over Unix sockets and decides where those
 * sockets live. SendAppleEvent checks its fields, gets the path from HelperSocketPath, which
 * builds on PrivateRuntimeFolder, then connects, sends once and closes. An empty string stands for
 * failure all along the path functions, so callers must test for it before use. The folder is
 * worked out again on each call; only the override is kept between calls, under g_mutex.
 */
#include "system/appleevent.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace sys {
namespace {

std::mutex g_mutex;
std::string g_folder_override;

bool PrivateDir(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  // lstat does not follow links, so a link to a folder fails S_ISDIR. The mask 077 covers the
  // group and other bits: 0700 passes, 0750 fails.
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// Creates the folder (0700) unless present, then checks it.
bool EnsurePrivateDir(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return PrivateDir(path);
}

// Takes off trailing slashes but keeps a lone "/", because lstat on a link's path with a trailing
// slash would look at the folder behind the link.
std::string Trimmed(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

bool ValidField(std::string_view s) {
  if (s.empty() || s.size() > 32) return false;
  for (unsigned char c : s)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

// The signature becomes part of a file name, so neither "/" nor "." is let through and the path
// cannot leave the runtime folder.
bool ValidSignature(std::string_view s) {
  if (s.empty() || s.size() > 16) return false;
  for (unsigned char c : s) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

bool IsQuitEvent(std::string_view eventClass, std::string_view eventID) {
  return (eventClass == kQuitClass && eventID == kQuitID) ||
         (eventClass == kCoreClass && eventID == kCoreQuitID);
}

std::string PrivateRuntimeFolder() {
  std::string override_folder;
  {
    std::lock_guard lock(g_mutex);
    // Copied under the lock so that the file system calls below run without holding it.
    override_folder = g_folder_override;
  }
  if (!override_folder.empty()) {
    std::string f = Trimmed(override_folder);
    // An override that fails the check gives "" and does not fall back to the default folders.
    return EnsurePrivateDir(f) ? f + "/" : std::string();
  }
  const std::string uid = std::to_string(geteuid());
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg == '/') {
    std::string base = Trimmed(xdg);
    // The base must itself be private and already exist; only the subfolder is created. If either
    // test fails, the next candidate is tried.
    if (PrivateDir(base) && EnsurePrivateDir(base + "/Brambletide")) return base + "/Brambletide/";
  }
  std::string run = "/run/user/" + uid;
  if (PrivateDir(run) && EnsurePrivateDir(run + "/Brambletide")) return run + "/Brambletide/";
  // /tmp is shared: a folder someone else made first fails the check.
  std::string tmp = "/tmp/Brambletide-" + uid;
  if (EnsurePrivateDir(tmp)) return tmp + "/";
  return {};
}

void SetPrivateRuntimeFolder(const std::string& folder) {
  std::lock_guard lock(g_mutex);
  g_folder_override = folder;
}

std::string HelperSocketPath(std::string_view signature) {
  if (!ValidSignature(signature)) return {};
  std::string folder = PrivateRuntimeFolder();
  if (folder.empty()) return {};
  std::string path = folder + std::string(signature) + ".sock";
  // The path must fit sun_path together with its closing NUL, which the memcpy in SendAppleEvent
  // copies too; hence >= and not >.
  if (path.size() >= sizeof(sockaddr_un{}.sun_path)) return {};
  return path;
}

bool SendAppleEvent(std::string_view eventClass, std::string_view eventID,
                    std::string_view signature) {
  if (!ValidField(eventClass) || !ValidField(eventID) ||
      eventClass.find('\t') != std::string_view::npos ||
      eventID.find('\t') != std::string_view::npos)
    return false;
  const std::string path = HelperSocketPath(signature);
  if (path.empty()) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  bool ok = false;
  // A local connect completes at once or fails at once (no listener, a stale
  // socket file, a full backlog).
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    std::string msg = "AE1\t" + std::string(eventClass) + "\t" + std::string(eventID) + "\n";
    // MSG_NOSIGNAL turns a peer that has already closed into an error result instead of a SIGPIPE
    // that could end the process. A partial send counts as failure and is not resumed.
    ssize_t n = send(fd, msg.data(), msg.size(), MSG_NOSIGNAL);
    ok = n == static_cast<ssize_t>(msg.size());
  }
  close(fd);
  return ok;
}

bool HandOffToRunningHelper(std::string_view signature) {
  return SendAppleEvent(kCoreClass, kOpenAgainID, signature);
}

}  // namespace sys
