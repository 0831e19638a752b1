#pragma once
// A binary file stream with 64-bit positions. Errors are reported through
// the results and LastErrorCode (kDiskFullError for a full disk).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace sys {

class BinaryStream {
 public:
  // Creates (replacing any file of that name) for reading and writing.
  static std::pair<std::shared_ptr<BinaryStream>, int> Create(const std::string& path);
  // Opens an existing file, read-only or read-write.
  static std::pair<std::shared_ptr<BinaryStream>, int> Open(const std::string& path, bool write);

  ~BinaryStream();
  BinaryStream(const BinaryStream&) = delete;
  BinaryStream& operator=(const BinaryStream&) = delete;

  // Up to n bytes from the position; fewer at the end of the file.
  std::string Read(std::int64_t n);
  // Writes all bytes at the position; false on error (see LastErrorCode).
  bool Write(std::string_view data);
  // The end-of-file test ("EOF" is a macro of the C library).
  bool EndOfFile() const;
  std::int64_t Length() const;
  std::int64_t Position() const { return position_; }
  void SetPosition(std::int64_t position) { position_ = position < 0 ? 0 : position; }
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int LastErrorCode() const { return last_error_; }

 private:
  explicit BinaryStream(int fd) : fd_(fd) {}
  int fd_ = -1;
  std::int64_t position_ = 0;
  int last_error_ = 0;
};

}  // namespace sys
