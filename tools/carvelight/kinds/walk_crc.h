#pragma once
// CRC-32 (the ZIP/xz/7z polynomial), for header checks.

#include <cstddef>
#include <cstdint>

namespace carve::walk {

std::uint32_t Crc32(const unsigned char* p, std::size_t n, std::uint32_t crc = 0);

}  // namespace carve::walk
