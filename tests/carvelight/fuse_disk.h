#pragma once
// A one-file FUSE file system served by the test itself (needs root and
// /dev/fuse): a source whose reads can be held, made to fail, or find the
// file shorter than when it was opened. Every read reaches the test (direct
// I/O, no cached attributes).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class FuseDisk {
 public:
  // Mounts on `mountPoint` (an existing empty folder) a folder holding the
  // file "disk" with these bytes.
  FuseDisk(const std::string& mountPoint, std::string bytes);
  ~FuseDisk();
  FuseDisk(const FuseDisk&) = delete;
  FuseDisk& operator=(const FuseDisk&) = delete;

  // False when FUSE cannot be used here (why() says so).
  bool ok() const { return fd_ >= 0 && mounted_; }
  const std::string& why() const { return why_; }
  std::string path() const { return mount_ + "/disk"; }

  // Reads starting at or past `at` and asking at least `minSize` bytes wait
  // for Release(). One request asks at most 1 MiB.
  void HoldFrom(std::uint64_t at, std::uint32_t minSize = 0);
  // True once a read is waiting.
  bool AwaitHeld(std::chrono::milliseconds timeout);
  void Release();
  // From now on the file has `size` bytes.
  void Shrink(std::uint64_t size);
  // Reads touching [from, to) fail with `err`.
  void Fail(std::uint64_t from, std::uint64_t to, int err);

 private:
  void Serve();
  void Reply(std::uint64_t unique, int error, const void* data, std::size_t len);

  std::string mount_, why_;
  int fd_ = -1;
  bool mounted_ = false;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::condition_variable cv_;
  std::string bytes_;
  std::uint64_t size_ = 0;
  std::uint64_t holdFrom_ = UINT64_MAX;
  std::uint32_t holdMin_ = 0;
  bool held_ = false;
  std::uint64_t failFrom_ = 0, failTo_ = 0;
  int failErr_ = 0;
  std::thread thread_;
};
