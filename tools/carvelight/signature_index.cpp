/*
 * Turns the signatures of a set of kinds into lookup tables and searches bytes with them in two
 * steps. The constructor builds one group per signature offset, plus a union bitmap of the
 * two-byte keys of all groups. Candidates sweeps a buffer with that bitmap and lists positions
 * that may match, judged by at most four bytes of a signature. Match compares whole signatures at
 * one position and ranks the kinds found. Both searches leave the tables unchanged.
 */
#include "carvelight/signature_index.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace carve {

SignatureIndex::SignatureIndex(const std::vector<const Kind*>& kinds) {
  // Per offset: (key, entry) pairs; one-byte signatures fill all 256 keys.
  std::map<std::uint32_t, std::vector<std::pair<unsigned, Entry>>> byOffset;
  for (const Kind* k : kinds) {
    // A kind without a walker stays out of the index, so Match never returns it.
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
    // Sorting by key puts the entries of a bucket side by side, which the bucketStart ranges
    // depend on.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
      if (a.first != b.first) return a.first < b.first;
      return a.second.bytes.size() > b.second.bytes.size();
    });
    Group g;
    g.offset = offset;
    g.bits.assign(65536 / 64, 0);
    g.bucketStart.assign(65537, 0);
    for (auto& [key, e] : list) {
      for (std::size_t i = 0; i < 4 && i < e.bytes.size(); ++i) {
        e.prefix |= static_cast<std::uint32_t>(static_cast<unsigned char>(e.bytes[i])) << (8 * i);
        e.mask |= 0xFFu << (8 * i);
      }
      g.bits[key >> 6] |= std::uint64_t{1} << (key & 63);
      g.bucketStart[key + 1]++;
      g.entries.push_back(std::move(e));
    }
    // Counts were stored one slot up, so the running sum makes bucketStart[key] the first entry
    // and bucketStart[key + 1] the end. With two entries, both under key 5, slots 0 to 5 hold 0
    // and the later ones 2.
    for (unsigned i = 1; i <= 65536; ++i) g.bucketStart[i] += g.bucketStart[i - 1];
    groups_.push_back(std::move(g));
  }
  unionBits_.assign(65536 / 64, 0);
  for (const Group& g : groups_)
    for (std::size_t i = 0; i < unionBits_.size(); ++i) unionBits_[i] |= g.bits[i];
  for (const Group& g : groups_)
    for (const Entry& e : g.entries)
      if ((e.prefix & e.mask) == 0) zeroPrefix_ = true;
  // The map was walked in ascending order, so the first and last groups hold the smallest and
  // largest offsets.
  if (!groups_.empty()) {
    minOffset_ = groups_.front().offset;
    maxOffset_ = groups_.back().offset;
  }
}

std::uint64_t SignatureIndex::Candidates(const unsigned char* base, std::uint64_t bufStart,
                                         std::uint64_t bufEnd, std::uint64_t from, std::uint64_t to,
                                         std::vector<std::uint64_t>* out, std::size_t limit) const {
  out->clear();
  if (groups_.empty() || from >= to) return to;
  std::uint64_t complete = to;
  // One pass over the bytes: a key found at q may start a file at q - offset.
  std::uint64_t qFrom = from + minOffset_;
  // A key takes the bytes at q and q + 1, so q stops one short of bufEnd.
  std::uint64_t qTo = std::min<std::uint64_t>(to + maxOffset_, bufEnd >= 2 ? bufEnd - 1 : 0);
  const std::uint64_t* bits = unionBits_.data();
  for (std::uint64_t q = qFrom; q < qTo; ++q) {
    const unsigned char* b = base + (q - bufStart);
    unsigned key = b[0] | (b[1] << 8);
    if (!(bits[key >> 6] >> (key & 63) & 1)) continue;
    // Runs of zeros: no signature starts with four zero bytes, so five
    // positions of eight zero bytes hold no key worth a look.
    if (key == 0 && !zeroPrefix_ && q + 8 <= qTo) {
      std::uint64_t v;
      std::memcpy(&v, b, 8);
      if (v == 0) {
        // The loop's own increment makes this a step of five: the four bytes at q + 4 still lie in
        // the eight zeros, those at q + 5 do not.
        q += 4;
        continue;
      }
    }
    for (const Group& g : groups_) {
      if (q < from + g.offset) continue;
      std::uint64_t p = q - g.offset;
      if (p >= to) continue;
      if (GroupMayMatch(g, base + (p - bufStart), bufEnd - p)) out->push_back(p);
    }
    // Positions below q - maxOffset have been looked at for every group.
    if (out->size() >= limit && q + 1 > from + maxOffset_ + 1) {
      // With maxOffset_ 4 and q 10, positions up to 6 are settled, so 7 is returned and later
      // finds are dropped below.
      complete = q + 1 - maxOffset_;
      break;
    }
  }
  // Offsets 0 and 4 turn one q of 10 into positions 10 and 6, and two groups can report the same
  // position.
  std::sort(out->begin(), out->end());
  out->erase(std::unique(out->begin(), out->end()), out->end());
  if (complete < to) out->erase(std::lower_bound(out->begin(), out->end(), complete), out->end());
  return complete;
}

void SignatureIndex::Match(const unsigned char* p, std::uint64_t avail,
                           std::vector<const Kind*>* out) const {
  out->clear();
  thread_local std::vector<std::pair<std::size_t, const Kind*>> hits;
  hits.clear();
  for (const Group& g : groups_) {
    if (avail < std::uint64_t{g.offset} + 2) {
      // One-byte signatures may still fit at the very end.
      if (avail < std::uint64_t{g.offset} + 1) continue;
    }
    const unsigned char* q = p + g.offset;
    // With one byte left the second counts as zero; one-byte signatures are filed under that key
    // too, and the length check below drops longer ones.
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
  // Hits run from longest to shortest, so a kind with several matching signatures is ranked by its
  // longest.
  for (auto& [len, k] : hits)
    if (std::find(out->begin(), out->end(), k) == out->end()) out->push_back(k);
}

}  // namespace carve
