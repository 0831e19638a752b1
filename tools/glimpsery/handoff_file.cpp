/*
 * Reads the start of the hand-off file once and accepts its first line only if that is an absolute
 * path; later lines are ignored.
 */
#include "handoff_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace helperapp {

std::optional<std::string> ReadHandOffPath(const std::string& folder) {
  if (folder.empty()) return std::nullopt;
  const std::string file = folder + "path.txt";
  // O_NONBLOCK keeps the open from waiting on a pipe, which the regular-file check then refuses.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buf[8192];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) text.assign(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  const auto end = text.find_first_of("\r\n");
  if (end == std::string::npos) return std::nullopt;  // no line end: cut short or too long
  text.resize(end);
  if (text.empty() || text[0] != '/') return std::nullopt;
  // The unsigned type lets UTF-8 bytes from 128 up pass instead of comparing as negative.
  for (unsigned char c : text)
    if (c < 32 || c == 127) return std::nullopt;
  return text;
}

}  // namespace helperapp
