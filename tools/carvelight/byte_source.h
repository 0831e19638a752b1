#pragma once
// A read-only source of bytes: a file, a block device or a slice of either.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace carve {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Like pread: bytes read (0 at the end), or -1 with *err set to errno.
  virtual long ReadAt(void* buf, std::size_t n, std::uint64_t pos, int* err) = 0;
  // Read-ahead hint for [pos, pos + n).
  virtual void WillNeed(std::uint64_t /*pos*/, std::uint64_t /*n*/) {}
  // The device the bytes live on, to refuse writing onto it (0: none).
  virtual dev_t Device() const { return 0; }
};

// Opens a "-d" source through the device map; nullptr with *error on failure.
std::unique_ptr<ByteSource> OpenByteSource(const std::string& path, std::string* error);

}  // namespace carve

namespace carve {

// Wraps an open regular file (taking ownership of fd).
std::unique_ptr<ByteSource> FileByteSource(int fd, std::uint64_t size);

}  // namespace carve
