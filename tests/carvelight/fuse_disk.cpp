/*
 * Speaks the kernel's FUSE protocol directly over /dev/fuse to serve one read-only file from
 * memory. The constructor mounts and starts a thread running Serve(), which takes one request at a
 * time and answers through Reply(). The calls made by the test change the size, hold and failure
 * state under mu_, and the thread consults that state for each read. As there is a single serving
 * thread, a held read also holds up all requests behind it.
 */
#include "fuse_disk.h"

#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// The protocol fixes the root's node number; kFile only has to differ from it. FUSE_LOOKUP hands
// it to the kernel, which sends it back in later requests.
constexpr std::uint64_t kRoot = FUSE_ROOT_ID;
constexpr std::uint64_t kFile = 2;

}  // namespace

// Nothing is thrown when FUSE cannot be used: why_ is set and ok() stays false. size_ is taken
// from bytes_, which is declared before it and so already filled; the parameter has been moved
// from.
FuseDisk::FuseDisk(const std::string& mountPoint, std::string bytes)
    : mount_(mountPoint), bytes_(std::move(bytes)), size_(bytes_.size()) {
  while (mount_.size() > 1 && mount_.back() == '/') mount_.pop_back();
  fd_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fd_ < 0) {
    why_ = std::string("/dev/fuse: ") + std::strerror(errno);
    return;
  }
  // The kernel ties the mount to the descriptor named here. rootmode is octal for a directory, and
  // allow_other admits users other than the one mounting.
  const std::string opts = "fd=" + std::to_string(fd_) +
                           ",rootmode=40000,user_id=0,group_id=0,allow_other,max_read=1048576";
  if (::mount("glmtest", mount_.c_str(), "fuse", MS_NOSUID | MS_NODEV | MS_RDONLY, opts.c_str()) !=
      0) {
    why_ = std::string("mount: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
  // Started last, when the state it uses is ready; the kernel's first request waits on the
  // descriptor until then.
  thread_ = std::thread([this] { Serve(); });
}

// stop_ is set before Release() so that a held read wakes and the loop then ends. The descriptor
// is closed only after the join because the thread still polls and writes it.
FuseDisk::~FuseDisk() {
  if (mounted_) ::umount2(mount_.c_str(), MNT_DETACH);
  stop_ = true;
  Release();
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);  // ends the connection: pending requests fail
}

void FuseDisk::HoldFrom(std::uint64_t at, std::uint32_t minSize) {
  std::lock_guard<std::mutex> lock(mu_);
  holdFrom_ = at;
  holdMin_ = minSize;
}

// held_ is cleared by the serving thread when it wakes, not by Release() itself.
bool FuseDisk::AwaitHeld(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, timeout, [this] { return held_; });
}

void FuseDisk::Release() {
  std::lock_guard<std::mutex> lock(mu_);
  holdFrom_ = UINT64_MAX;
  cv_.notify_all();
}

// Only the visible size changes; bytes_ stays whole, so a later, larger size brings the bytes
// back.
void FuseDisk::Shrink(std::uint64_t size) {
  std::lock_guard<std::mutex> lock(mu_);
  size_ = std::min<std::uint64_t>(size, bytes_.size());
}

// A new range replaces the previous one, and an err of 0 turns failing off.
void FuseDisk::Fail(std::uint64_t from, std::uint64_t to, int err) {
  std::lock_guard<std::mutex> lock(mu_);
  failFrom_ = from;
  failTo_ = to;
  failErr_ = err;
}

// Header and data go out in one writev because the kernel takes each write as one complete reply.
// `error` is a positive errno, sent negated; an error reply is the 16-byte header alone.
void FuseDisk::Reply(std::uint64_t unique, int error, const void* data, std::size_t len) {
  fuse_out_header out{};
  out.len = static_cast<std::uint32_t>(sizeof out + (error ? 0 : len));
  out.error = -error;
  out.unique = unique;
  iovec iov[2] = {{&out, sizeof out}, {const_cast<void*>(data), error ? 0 : len}};
  (void)::writev(fd_, iov, 2);
}

void FuseDisk::Serve() {
  std::vector<char> buf(FUSE_MIN_READ_BUFFER + (1u << 20));
  // Locks mu_ for the file's size, so it must not be called with mu_ held.
  auto attrOf = [this](std::uint64_t node) {
    fuse_attr a{};
    a.ino = node;
    if (node == kRoot) {
      a.mode = S_IFDIR | 0755;
      a.nlink = 2;
    } else {
      a.mode = S_IFREG | 0444;
      a.nlink = 1;
      std::lock_guard<std::mutex> lock(mu_);
      a.size = size_;
      a.blocks = (size_ + 511) / 512;
    }
    a.blksize = 4096;
    return a;
  };
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    // The 100 ms limit lets the loop notice stop_ even when no request arrives.
    if (::poll(&p, 1, 100) <= 0) continue;
    ssize_t n = ::read(fd_, buf.data(), buf.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == ENOENT)) continue;
    if (n < static_cast<ssize_t>(sizeof(fuse_in_header))) return;  // unmounted
    fuse_in_header in;
    std::memcpy(&in, buf.data(), sizeof in);
    const char* body = buf.data() + sizeof in;
    switch (in.opcode) {
      case FUSE_INIT: {
        fuse_init_in init;
        std::memcpy(&init, body, sizeof init);
        fuse_init_out out{};
        out.major = FUSE_KERNEL_VERSION;
        out.minor = FUSE_KERNEL_MINOR_VERSION;
        out.max_readahead = init.max_readahead;
        out.max_write = 4096;
        out.time_gran = 1;
        // The flag is returned only if the kernel offered it; 256 pages of 4 KiB make the 1 MiB.
        if (init.flags & FUSE_MAX_PAGES) {  // reads of up to 1 MiB in one request
          out.flags |= FUSE_MAX_PAGES;
          out.max_pages = 256;
        }
        Reply(in.unique, 0, &out, sizeof out);
        break;
      }
      case FUSE_LOOKUP: {
        if (in.nodeid != kRoot || std::strcmp(body, "disk") != 0) {
          Reply(in.unique, ENOENT, nullptr, 0);
          break;
        }
        // The validity times stay zero, so the kernel asks for attributes again and sees a
        // Shrink().
        fuse_entry_out out{};
        out.nodeid = kFile;
        out.generation = 1;
        out.attr = attrOf(kFile);
        Reply(in.unique, 0, &out, sizeof out);
        break;
      }
      case FUSE_GETATTR: {
        fuse_attr_out out{};
        out.attr = attrOf(in.nodeid);
        Reply(in.unique, 0, &out, sizeof out);
        break;
      }
      case FUSE_OPEN:
      case FUSE_OPENDIR: {
        fuse_open_out out{};
        out.fh = 1;
        out.open_flags = in.opcode == FUSE_OPEN ? FOPEN_DIRECT_IO : 0;
        Reply(in.unique, 0, &out, sizeof out);
        break;
      }
      case FUSE_READ: {
        fuse_read_in rd;
        std::memcpy(&rd, body, sizeof rd);
        std::unique_lock<std::mutex> lock(mu_);
        if (rd.offset >= holdFrom_ && rd.size >= holdMin_) {
          held_ = true;
          cv_.notify_all();
          // Waiting gives up mu_, so the test can call Shrink() or Fail() meanwhile; the checks
          // below then use the new state.
          cv_.wait(lock, [&] { return stop_ || rd.offset < holdFrom_; });
          held_ = false;
        }
        // Touching the range by one byte fails the whole request. With from = 4096, a 4096-byte
        // read at 0 passes and one at 1 fails.
        if (failErr_ && rd.offset < failTo_ && rd.offset + rd.size > failFrom_) {
          int err = failErr_;
          lock.unlock();
          Reply(in.unique, err, nullptr, 0);
          break;
        }
        // At or past the end len stays 0, and the empty reply means end of file. With a size of
        // 5000, a 4096-byte read at 4096 gets 904 bytes.
        std::size_t len = 0;
        if (rd.offset < size_)
          len = static_cast<std::size_t>(std::min<std::uint64_t>(rd.size, size_ - rd.offset));
        std::string data = bytes_.substr(
            static_cast<std::size_t>(std::min<std::uint64_t>(rd.offset, bytes_.size())), len);
        lock.unlock();
        Reply(in.unique, 0, data.data(), data.size());
        break;
      }
      // Listings come back empty, so "disk" is reachable only by its name.
      case FUSE_READDIR:
        Reply(in.unique, 0, nullptr, 0);
        break;
      case FUSE_STATFS: {
        fuse_statfs_out out{};
        out.st.bsize = 4096;
        out.st.namelen = 255;
        Reply(in.unique, 0, &out, sizeof out);
        break;
      }
      case FUSE_RELEASE:
      case FUSE_RELEASEDIR:
      case FUSE_FLUSH:
      case FUSE_ACCESS:
        Reply(in.unique, 0, nullptr, 0);
        break;
      case FUSE_FORGET:
      case FUSE_BATCH_FORGET:
      case FUSE_INTERRUPT:
        break;  // no reply
      case FUSE_DESTROY:
        Reply(in.unique, 0, nullptr, 0);
        return;
      default:
        Reply(in.unique, ENOSYS, nullptr, 0);
        break;
    }
  }
}
