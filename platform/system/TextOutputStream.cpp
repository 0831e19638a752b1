/*
 * Writes text straight to a file descriptor, with no buffer of its own. Create opens the file,
 * WriteLine adds the delimiter and goes through Write, and the destructor closes what Close has
 * not. The code of a failed system write stays in last_error_ even when later writes succeed.
 */
#include "system/TextOutputStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "system/FolderItem.h"

namespace sys {

std::pair<std::shared_ptr<TextOutputStream>, int> TextOutputStream::Create(const std::string& path,
                                                                           bool append) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return {nullptr, ErrorCodeFromErrno(errno)};
  return {std::shared_ptr<TextOutputStream>(new TextOutputStream(fd)), 0};
}

TextOutputStream::~TextOutputStream() {
  Close();
}

bool TextOutputStream::Write(std::string_view text) {
  if (fd_ < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t w = ::write(fd_, text.data() + done, text.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      last_error_ = ErrorCodeFromErrno(errno);
      return false;
    }
    // A write may take only part of the text; the loop goes on from the first byte not yet
    // written.
    done += static_cast<size_t>(w);
  }
  return true;
}

bool TextOutputStream::WriteLine(std::string_view text) {
  std::string line(text);
  line += delimiter_;
  return Write(line);
}

void TextOutputStream::Close() {
  if (fd_ < 0) return;
  // An error already stored from a write is kept in preference to the one from close.
  if (::close(fd_) != 0 && last_error_ == 0) last_error_ = ErrorCodeFromErrno(errno);
  fd_ = -1;
}

}  // namespace sys
