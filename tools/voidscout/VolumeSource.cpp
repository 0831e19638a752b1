/*
 * Implements exact-length reads over a descriptor, a buffer and a window of another source. Each
 * read first checks its range against its own length through PastEnd, then either fills the whole
 * span or fails. A window adds its offset and forwards, so windows can be stacked.
 */
#include "VolumeSource.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace voidscout {
namespace {

// RangeWithin compares by subtraction, so a huge offset plus length cannot wrap round and pass.
bool PastEnd(std::uint64_t offset, std::size_t length, std::uint64_t size, std::string* error) {
  if (RangeWithin(offset, length, size)) return false;
  if (error)
    *error = "read past the end of the source (" + std::to_string(length) + " bytes at offset " +
             std::to_string(offset) + ")";
  return true;
}

}  // namespace

bool FdVolumeSource::read(std::uint64_t offset, std::span<std::uint8_t> out, std::string* error) {
  if (PastEnd(offset, out.size(), length_, error)) return false;
  std::size_t done = 0;
  while (done < out.size()) {
    // pread may return fewer bytes than asked, so each round continues at done. It also leaves the
    // descriptor's file position alone.
    const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done,
                              static_cast<off_t>(base_ + offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (error)
        *error =
            "read error at offset " + std::to_string(offset + done) + ": " + std::strerror(errno);
      return false;
    }
    // Zero means the descriptor ended before the declared length; without this exit the loop would
    // spin forever.
    if (n == 0) {
      if (error) *error = "unexpected end of the source at offset " + std::to_string(offset + done);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool MemoryVolumeSource::read(std::uint64_t offset, std::span<std::uint8_t> out,
                              std::string* error) {
  if (PastEnd(offset, out.size(), bytes_.size(), error)) return false;
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
  return true;
}

WindowVolumeSource::WindowVolumeSource(VolumeSource& inner, std::uint64_t offset,
                                       std::uint64_t length)
    : inner_(inner), offset_(offset), length_(length) {
  // Never reach past the inner source.
  const std::uint64_t avail = offset <= inner.size() ? inner.size() - offset : 0;
  // For an inner source of 1000 bytes, offset 900 and length 300 give a window of 100 bytes; an
  // offset past the end gives an empty one.
  if (length_ > avail) length_ = avail;
}

bool WindowVolumeSource::read(std::uint64_t offset, std::span<std::uint8_t> out,
                              std::string* error) {
  if (PastEnd(offset, out.size(), length_, error)) return false;
  return inner_.read(offset_ + offset, out, error);
}

}  // namespace voidscout
