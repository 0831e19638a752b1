#pragma once
// Random-access, read-only bytes of the volume being mapped.

#include <cstdint>
#include <span>
#include <string>

namespace voidscout {

class VolumeSource {
 public:
  virtual ~VolumeSource() = default;
  virtual std::uint64_t size() const = 0;
  // Reads exactly out.size() bytes at offset. False, with *error set, when the
  // range lies past the end or cannot be read.
  virtual bool read(std::uint64_t offset, std::span<std::uint8_t> out, std::string* error) = 0;
};

// Bytes [base, base + length) of a file descriptor (not owned).
class FdVolumeSource final : public VolumeSource {
 public:
  FdVolumeSource(int fd, std::uint64_t base, std::uint64_t length)
      : fd_(fd), base_(base), length_(length) {}
  std::uint64_t size() const override { return length_; }
  bool read(std::uint64_t offset, std::span<std::uint8_t> out, std::string* error) override;

 private:
  int fd_;
  std::uint64_t base_;
  std::uint64_t length_;
};

// A byte buffer (not owned), for tests and fuzzing.
class MemoryVolumeSource final : public VolumeSource {
 public:
  explicit MemoryVolumeSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  bool read(std::uint64_t offset, std::span<std::uint8_t> out, std::string* error) override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// A window [offset, offset + length) of another source.
class WindowVolumeSource final : public VolumeSource {
 public:
  WindowVolumeSource(VolumeSource& inner, std::uint64_t offset, std::uint64_t length);
  std::uint64_t size() const override { return length_; }
  bool read(std::uint64_t offset, std::span<std::uint8_t> out, std::string* error) override;

 private:
  VolumeSource& inner_;
  std::uint64_t offset_;
  std::uint64_t length_;
};

// True when [offset, offset + length) lies within [0, size).
inline bool RangeWithin(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return offset <= size && length <= size - offset;
}

}  // namespace voidscout
