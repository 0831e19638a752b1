/*
 * Reads and writes a file at a position the object keeps itself: pread and pwrite take position_
 * as an argument, so the descriptor's own offset plays no part. Create and Open return either a
 * stream with code 0 or null with an error code. After that, Read and Write record failures in
 * last_error_, which a later success does not clear. Once Close has run, reads give nothing and
 * writes fail with EBADF.
 */
#include "system/BinaryStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system/FolderItem.h"

namespace sys {

std::pair<std::shared_ptr<BinaryStream>, int> BinaryStream::Create(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return {nullptr, ErrorCodeFromErrno(errno)};
  return {std::shared_ptr<BinaryStream>(new BinaryStream(fd)), 0};
}

std::pair<std::shared_ptr<BinaryStream>, int> BinaryStream::Open(const std::string& path,
                                                                 bool write) {
  int error = 0;
  int fd = OpenFileNoFolder(path, write ? O_RDWR : O_RDONLY, &error);
  if (fd < 0) return {nullptr, error};
  return {std::shared_ptr<BinaryStream>(new BinaryStream(fd)), 0};
}

BinaryStream::~BinaryStream() {
  Close();
}

std::string BinaryStream::Read(std::int64_t n) {
  std::string out;
  if (fd_ < 0 || n <= 0) return out;
  std::int64_t left = Length() - position_;
  if (left <= 0) return out;
  // Capping n at what is left avoids a huge buffer for a huge n: in a 10-byte file at position 8,
  // n = 5 reserves 2 bytes.
  out.resize(static_cast<size_t>(std::min(n, left)));
  size_t done = 0;
  while (done < out.size()) {
    ssize_t r = ::pread(fd_, out.data() + done, out.size() - done, position_ + done);
    if (r < 0) {
      if (errno == EINTR) continue;
      last_error_ = ErrorCodeFromErrno(errno);
      break;
    }
    // The file can shrink after Length was taken; the resize below then drops the unread tail.
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  out.resize(done);
  position_ += static_cast<std::int64_t>(done);
  return out;
}

bool BinaryStream::Write(std::string_view data) {
  if (fd_ < 0) {
    last_error_ = ErrorCodeFromErrno(EBADF);
    return false;
  }
  size_t done = 0;
  while (done < data.size()) {
    ssize_t w = ::pwrite(fd_, data.data() + done, data.size() - done, position_ + done);
    if (w < 0) {
      if (errno == EINTR) continue;
      last_error_ = ErrorCodeFromErrno(errno);
      // Bytes that were written before the error still count, so the position stays right behind
      // them.
      position_ += static_cast<std::int64_t>(done);
      return false;
    }
    done += static_cast<size_t>(w);
  }
  position_ += static_cast<std::int64_t>(done);
  return true;
}

bool BinaryStream::EndOfFile() const {
  return fd_ < 0 || position_ >= Length();
}

std::int64_t BinaryStream::Length() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
  return static_cast<std::int64_t>(st.st_size);
}

void BinaryStream::Close() {
  if (fd_ < 0) return;
  // Delayed write errors (a full disk on some file systems) surface here.
  if (::close(fd_) != 0 && last_error_ == 0) last_error_ = ErrorCodeFromErrno(errno);
  // Marks the stream closed, so a second Close, such as the destructor's, does nothing.
  fd_ = -1;
}

}  // namespace sys
