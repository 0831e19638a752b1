/*
 * Finds the folder of the running executable through /proc and reads one setting from a file in a
 * given folder.
 */
#include "carvelight/installation.h"

#include <unistd.h>

#include <climits>
#include <fstream>

namespace carve {

std::string ExecutableFolder() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  // readlink adds no terminating zero, so the length comes from n.
  std::string path(buf, static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

std::string ReadFormatsKey(const std::string& folder) {
  std::ifstream in(folder + "installation.conf");
  std::string line;
  for (int count = 0; count < 1000 && std::getline(in, line); ++count) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("FormatsKey=", 0) != 0) continue;
    std::string key = line.substr(11);
    // The first matching line decides: a malformed value gives an empty result even if a good line
    // follows.
    if (key.size() != 32 || key.find_first_not_of("0123456789") != std::string::npos) return {};
    return key;
  }
  return {};
}

}  // namespace carve
