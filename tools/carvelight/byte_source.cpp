/*
 * Serves positioned reads from a descriptor, limited to the slice an OpenedSource describes. Both
 * factories move such a slice into an FdSource: one gets it from the device map, the other builds
 * it around a given descriptor. Callers use positions relative to the slice, and its offset is
 * added just before the system call.
 */
#include "carvelight/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "devicemap/open_source.h"

namespace carve {
namespace {

class FdSource final : public ByteSource {
 public:
  FdSource(devmap::OpenedSource src, dev_t device) : src_(std::move(src)), device_(device) {
    ::posix_fadvise(src_.fd.get(), static_cast<off_t>(src_.offset), static_cast<off_t>(src_.length),
                    POSIX_FADV_SEQUENTIAL);
  }
  std::uint64_t Size() const override { return src_.length; }
  long ReadAt(void* buf, std::size_t n, std::uint64_t pos, int* err) override {
    if (pos >= src_.length) return 0;
    // With length 4096, a read of 512 at 4000 is cut to 96 bytes. The test above rules out pos
    // beyond length, so the subtraction cannot wrap.
    if (n > src_.length - pos) n = static_cast<std::size_t>(src_.length - pos);
    for (;;) {
      ssize_t r = ::pread(src_.fd.get(), buf, n, static_cast<off_t>(src_.offset + pos));
      if (r >= 0) return static_cast<long>(r);
      if (errno == EINTR) continue;
      *err = errno;
      return -1;
    }
  }
  void WillNeed(std::uint64_t pos, std::uint64_t n) override {
    ::posix_fadvise(src_.fd.get(), static_cast<off_t>(src_.offset + pos), static_cast<off_t>(n),
                    POSIX_FADV_WILLNEED);
  }
  dev_t Device() const override { return device_; }

 private:
  devmap::OpenedSource src_;
  dev_t device_;
};

}  // namespace

std::unique_ptr<ByteSource> OpenByteSource(const std::string& path, std::string* error) {
  // Only files and block devices: a FIFO or socket would block or never end.
  auto opened = devmap::OpenSource(path, error);
  if (!opened) return nullptr;
  struct stat fst {};
  dev_t device = 0;
  // st_rdev names the block device itself, whereas st_dev would name the filesystem holding its
  // node; a regular file or a failed fstat gives 0.
  if (::fstat(opened->fd.get(), &fst) == 0) device = S_ISBLK(fst.st_mode) ? fst.st_rdev : 0;
  return std::make_unique<FdSource>(std::move(*opened), device);
}

}  // namespace carve

namespace carve {

std::unique_ptr<ByteSource> FileByteSource(int fd, std::uint64_t size) {
  devmap::OpenedSource src;
  src.fd = devmap::UniqueFd(fd);
  src.length = size;
  return std::make_unique<FdSource>(std::move(src), 0);
}

}  // namespace carve
