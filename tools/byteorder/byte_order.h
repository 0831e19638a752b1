#pragma once
// Fixed-width integers from on-disk bytes, little- and big-endian.
//
// Each read takes a pointer to at least as many bytes as it decodes; the
// bounds are the caller's (Fits below, or a reader that hands out checked
// spans, like the walkers' View). Header only and inline, so the scanner's
// hot loops compile to plain loads.

#include <cstddef>
#include <cstdint>

namespace byteorder {

// Whether n bytes from `at` lie within `size` bytes (no overflow).
constexpr bool Fits(std::size_t size, std::size_t at, std::size_t n) {
  return at <= size && n <= size - at;
}

constexpr std::uint16_t Le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
constexpr std::uint32_t Le32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
constexpr std::uint64_t Le64(const unsigned char* p) {
  return Le32(p) | std::uint64_t{Le32(p + 4)} << 32;
}

constexpr std::uint16_t Be16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
constexpr std::uint32_t Be24(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
}
constexpr std::uint32_t Be32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
constexpr std::uint64_t Be64(const unsigned char* p) {
  return std::uint64_t{Be32(p)} << 32 | Be32(p + 4);
}

}  // namespace byteorder
