#pragma once
// Opening a scan source read-only: a raw node of the device folder
// ("<device folder>rdiskN" / "rdiskNsM"), which may be a slice of an
// attached image, or a plain file or block device path.

#include <cstdint>
#include <optional>
#include <string>

namespace devmap {

// Owns a file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();
  int get() const { return fd_; }
  int release();
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A readable byte range: bytes [offset, offset + length) of fd are the source.
struct OpenedSource {
  UniqueFd fd;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  bool isBlockDevice = false;
};

// Opens path read-only, without waiting: anything but a regular file or a
// block device (a FIFO, a socket, a character device) is refused. On failure
// returns nullopt and sets *error.
//
// A path "<folder>/[r]diskN[sM]" whose folder has a device map beside it is
// resolved through that map, never by following the folder's entry: a block
// device is opened by its node and checked to be the same device (number
// and disk sequence) that was mapped; an image slice is the backing file
// with the slice's offset and length. As root, the map must belong to the
// invoking user (SUDO_UID) and be writable by nobody else, and an image's
// file is opened with that user's rights.
std::optional<OpenedSource> OpenSource(const std::string& path, std::string* error);

}  // namespace devmap
