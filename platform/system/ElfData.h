#pragma once
// A byte string with 1-based positions. Every length and position counts
// bytes; comparisons are exact.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace sys {

class ElfData {
 public:
  ElfData() = default;
  ElfData(std::string text) : bytes_(std::move(text)) {}
  ElfData(std::string_view text) : bytes_(text) {}
  ElfData(const char* text) : bytes_(text ? text : "") {}

  // Back to text.
  const std::string& String() const { return bytes_; }
  operator const std::string&() const { return bytes_; }
  std::size_t Length() const { return bytes_.size(); }
  bool Empty() const { return bytes_.empty(); }

  ElfData& Append(std::string_view more) {
    bytes_.append(more);
    return *this;
  }
  ElfData& operator+=(const ElfData& more) { return Append(more.bytes_); }
  friend ElfData operator+(ElfData a, const ElfData& b) { return a += b; }
  friend bool operator==(const ElfData& a, const ElfData& b) { return a.bytes_ == b.bytes_; }

  // 1-based position of the first byte of that value at or after start; 0 when absent.
  int InByte(std::uint8_t byte, int start = 1) const;
  // 1-based position of the first occurrence of find at or after start; 0
  // when absent or when find is empty.
  int InStr(const ElfData& find, int start = 1) const;
  // The bytes from 1-based position start to the end ("" past the end).
  ElfData Mid(int start) const;
  ElfData Mid(int start, int count) const;
  ElfData Left(int count) const;
  ElfData Right(int count) const;
  // True when the last count bytes equal those of other (fewer when either is shorter).
  bool RightEquals(const ElfData& other, int count) const;

 private:
  std::string bytes_;
};

// The kit's shared object; it holds nothing the application reads.
class ElfDataCentral {};
using ElfDataCentralPtr = std::shared_ptr<ElfDataCentral>;

}  // namespace sys
