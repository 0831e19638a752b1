/*
 * Computes CRC-32 one byte at a time from a table filled during static initialization.
 */
#include "carvelight/kinds/walk_crc.h"

namespace carve::walk {
namespace {

struct Table {
  std::uint32_t t[256];
  Table() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
  }
};
const Table kTable;

}  // namespace

std::uint32_t Crc32(const unsigned char* p, std::size_t n, std::uint32_t crc) {
  // Undoes the closing inversion of an earlier call, so passing its result as crc continues over
  // the next chunk.
  crc = ~crc;
  for (std::size_t i = 0; i < n; ++i) crc = kTable.t[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace carve::walk
