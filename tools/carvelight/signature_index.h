#pragma once
// Finds the kinds whose signature matches at a position: signatures are
// grouped by their offset, and each group keeps a bitmap and buckets of its
// signatures' first two bytes.

#include <cstdint>
#include <vector>

#include "carvelight/kinds/kind.h"

namespace carve {

class SignatureIndex {
 public:
  explicit SignatureIndex(const std::vector<const Kind*>& kinds);

  // Bytes past a position that a match may look at.
  std::uint64_t reach() const { return reach_; }
  bool empty() const { return groups_.empty(); }

  // Kinds matching at p, best first (longer signature first), each once.
  // `avail` is the number of bytes present from p.
  void Match(const unsigned char* p, std::uint64_t avail, std::vector<const Kind*>* out) const;

  // True when some signature's first two bytes match at p (a quick filter).
  bool MayMatch(const unsigned char* p, std::uint64_t avail) const {
    for (const Group& g : groups_) {
      if (avail < g.offset + 2) continue;
      unsigned key = p[g.offset] | (p[g.offset + 1] << 8);
      if (g.bits[key >> 6] >> (key & 63) & 1) return true;
    }
    return false;
  }

 private:
  struct Entry {
    const Kind* kind;
    std::string bytes;
  };
  struct Group {
    std::uint32_t offset = 0;
    std::vector<std::uint64_t> bits;         // 65536 bits
    std::vector<std::uint32_t> bucketStart;  // 65537 entries into `entries`
    std::vector<Entry> entries;
  };
  std::vector<Group> groups_;
  std::uint64_t reach_ = 0;
};

}  // namespace carve
