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

  // True when some signature's first four bytes match at p (a quick filter).
  bool MayMatch(const unsigned char* p, std::uint64_t avail) const {
    for (const Group& g : groups_)
      if (GroupMayMatch(g, p, avail)) return true;
    return false;
  }

  // Every position in [from, to) where some signature may match, in order.
  // `base` holds the bytes [bufStart, bufEnd). Stops once about `limit`
  // positions are found; returns the end of the span fully searched.
  std::uint64_t Candidates(const unsigned char* base, std::uint64_t bufStart, std::uint64_t bufEnd,
                           std::uint64_t from, std::uint64_t to, std::vector<std::uint64_t>* out,
                           std::size_t limit = SIZE_MAX) const;

 private:
  struct Entry {
    const Kind* kind;
    std::string bytes;
    std::uint32_t prefix = 0, mask = 0;  // first four bytes, little-endian
  };
  struct Group {
    std::uint32_t offset = 0;
    std::vector<std::uint64_t> bits;         // 65536 bits
    std::vector<std::uint32_t> bucketStart;  // 65537 entries into `entries`
    std::vector<Entry> entries;
  };
  static std::uint32_t Load32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  }
  static bool GroupMayMatch(const Group& g, const unsigned char* p, std::uint64_t avail) {
    if (avail < g.offset + 2) return false;
    const unsigned char* q = p + g.offset;
    unsigned key = q[0] | (q[1] << 8);
    if (!(g.bits[key >> 6] >> (key & 63) & 1)) return false;
    if (avail < g.offset + 4) return true;
    std::uint32_t v = Load32(q);
    for (std::uint32_t i = g.bucketStart[key]; i < g.bucketStart[key + 1]; ++i)
      if ((v & g.entries[i].mask) == g.entries[i].prefix) return true;
    return false;
  }

  std::vector<Group> groups_;
  std::vector<std::uint64_t> unionBits_;  // keys of every group
  std::uint32_t minOffset_ = 0, maxOffset_ = 0;
  bool zeroPrefix_ = false;  // some signature begins with up to four zero bytes
  std::uint64_t reach_ = 0;
};

}  // namespace carve
