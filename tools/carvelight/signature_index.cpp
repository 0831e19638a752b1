#include "carvelight/signature_index.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace carve {

SignatureIndex::SignatureIndex(const std::vector<const Kind*>& kinds) {
  // Per offset: (key, entry) pairs; one-byte signatures fill all 256 keys.
  std::map<std::uint32_t, std::vector<std::pair<unsigned, Entry>>> byOffset;
  for (const Kind* k : kinds) {
    if (!k->walker) continue;
    for (const Signature& s : k->signatures) {
      if (s.bytes.empty()) continue;
      auto& list = byOffset[s.offset];
      unsigned b0 = static_cast<unsigned char>(s.bytes[0]);
      if (s.bytes.size() == 1) {
        for (unsigned b1 = 0; b1 < 256; ++b1) list.push_back({b0 | (b1 << 8), Entry{k, s.bytes}});
      } else {
        list.push_back({b0 | (static_cast<unsigned>(static_cast<unsigned char>(s.bytes[1])) << 8),
                        Entry{k, s.bytes}});
      }
      reach_ = std::max<std::uint64_t>(reach_, s.offset + s.bytes.size());
    }
  }
  for (auto& [offset, list] : byOffset) {
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
      if (a.first != b.first) return a.first < b.first;
      return a.second.bytes.size() > b.second.bytes.size();
    });
    Group g;
    g.offset = offset;
    g.bits.assign(65536 / 64, 0);
    g.bucketStart.assign(65537, 0);
    for (auto& [key, e] : list) {
      g.bits[key >> 6] |= std::uint64_t{1} << (key & 63);
      g.bucketStart[key + 1]++;
      g.entries.push_back(std::move(e));
    }
    for (unsigned i = 1; i <= 65536; ++i) g.bucketStart[i] += g.bucketStart[i - 1];
    groups_.push_back(std::move(g));
  }
}

void SignatureIndex::Match(const unsigned char* p, std::uint64_t avail,
                           std::vector<const Kind*>* out) const {
  out->clear();
  std::vector<std::pair<std::size_t, const Kind*>> hits;
  for (const Group& g : groups_) {
    if (avail < std::uint64_t{g.offset} + 2) {
      // One-byte signatures may still fit at the very end.
      if (avail < std::uint64_t{g.offset} + 1) continue;
    }
    const unsigned char* q = p + g.offset;
    unsigned key = q[0] | (avail >= std::uint64_t{g.offset} + 2 ? (q[1] << 8) : 0);
    if (!(g.bits[key >> 6] >> (key & 63) & 1)) continue;
    for (std::uint32_t i = g.bucketStart[key]; i < g.bucketStart[key + 1]; ++i) {
      const Entry& e = g.entries[i];
      if (avail < g.offset + e.bytes.size()) continue;
      if (std::memcmp(q, e.bytes.data(), e.bytes.size()) == 0)
        hits.push_back({e.bytes.size(), e.kind});
    }
  }
  std::stable_sort(hits.begin(), hits.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (auto& [len, k] : hits)
    if (std::find(out->begin(), out->end(), k) == out->end()) out->push_back(k);
}

}  // namespace carve
