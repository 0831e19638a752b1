#pragma once
// Small file and text helpers of the tests.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace testfiles {

// The whole file ("" when it cannot be read).
inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the file's content, making missing parent folders first.
inline void WriteFile(const std::filesystem::path& p, const std::string& data) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << data;
}

// How often `what` stands in `text` (overlaps counted).
inline int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Runs a command line with the output of every part discarded; true when it
// exits 0.
inline bool Sh(const std::string& command) {
  return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

// A file of another process below /proc: "" once the process has ended
// (reading it then fails with ESRCH, which the stream buffer throws).
inline std::string ReadProcFile(const std::filesystem::path& p) {
  try {
    return ReadFile(p);
  } catch (const std::exception&) {
    return {};
  }
}

// The /proc folder of every running process; some may have ended by the
// time they are read.
inline std::vector<std::filesystem::path> ProcessFolders() {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename();
    if (name.find_first_not_of("0123456789") == std::string::npos) out.push_back(it->path());
  }
  return out;
}

}  // namespace testfiles
