/*
 * Hands out a text file as lines, or as one block of what is left, from a byte buffer. ReadLine,
 * ReadAll and EndOfFile look at buffer_ from pos_ onward and call Fill for more; Fill alone reads
 * the descriptor. A read error sets at_end_ just as the real end does, so only LastErrorCode tells
 * the two apart.
 */
#include "system/TextInputStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "system/FolderItem.h"

namespace sys {

std::pair<std::shared_ptr<TextInputStream>, int> TextInputStream::Open(const std::string& path) {
  int error = 0;
  int fd = OpenFileNoFolder(path, O_RDONLY, &error);
  if (fd < 0) return {nullptr, error};
  return {std::shared_ptr<TextInputStream>(new TextInputStream(fd)), 0};
}

TextInputStream::~TextInputStream() {
  Close();
}

bool TextInputStream::Fill() {
  if (fd_ < 0 || at_end_) return false;
  // Consumed bytes are dropped here, so an offset into buffer_ taken before a call to Fill no
  // longer holds after it.
  if (pos_ > 0) {
    buffer_.erase(0, pos_);
    pos_ = 0;
  }
  char chunk[65536];
  for (;;) {
    ssize_t r = ::read(fd_, chunk, sizeof chunk);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) last_error_ = ErrorCodeFromErrno(errno);
    if (r <= 0) {
      at_end_ = true;
      return false;
    }
    buffer_.append(chunk, static_cast<size_t>(r));
    return true;
  }
}

std::string TextInputStream::ReadLine() {
  for (;;) {
    size_t end = buffer_.find_first_of("\r\n", pos_);
    // A CR at the buffer's end may be the first half of CR LF.
    if (end != std::string::npos && (buffer_[end] == '\n' || end + 1 < buffer_.size() || at_end_)) {
      std::string line = buffer_.substr(pos_, end - pos_);
      pos_ = end + 1;
      // For "a\r\nb" with pos_ 0, end is 1 and pos_ becomes 2, then 3, so CR LF ends one line, not
      // two.
      if (buffer_[end] == '\r' && pos_ < buffer_.size() && buffer_[pos_] == '\n') ++pos_;
      return line;
    }
    if (!Fill()) {
      if (end != std::string::npos) continue;  // a final lone CR
      std::string line = buffer_.substr(pos_);
      pos_ = buffer_.size();
      return line;
    }
  }
}

std::string TextInputStream::ReadAll() {
  while (Fill()) {
  }
  std::string rest = buffer_.substr(pos_);
  pos_ = buffer_.size();
  return rest;
}

bool TextInputStream::EndOfFile() {
  if (pos_ < buffer_.size()) return false;
  return !Fill();
}

void TextInputStream::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace sys
