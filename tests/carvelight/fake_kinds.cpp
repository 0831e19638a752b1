// Test kinds standing in for the real definitions: small made-up formats
// with a length field and a trailer, so tests control offsets and lengths.
//
// Layout of a "TestPic"/"TestSnd" file: magic (4) | total length LE32 | body | "TEND".
// "Test Doc": total length LE32 | "TDOC" | body | "TEND" (signature at offset 4).
// "TestTrail": found by its trailer "TTRL" | LE32 bytes before the trailer;
// the file runs from that many bytes before the trailer to its end.

#include <cstring>

#include "carvelight/kinds/kind.h"

namespace carve {
namespace {

std::uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

Found Walk(Reader& src, std::uint64_t pos, const Kind& kind, std::uint64_t lengthAt) {
  unsigned char head[8];
  if (src.read(pos, head, 8) != 8) return {};
  std::uint32_t len = Le32(head + lengthAt);
  if (len < 12 || len > kind.maxLength) return {};
  unsigned char tail[4];
  if (src.read(pos + len - 4, tail, 4) != 4 || std::memcmp(tail, "TEND", 4) != 0) return {};
  return {len, nullptr, 0, true};
}

Found WalkMagicFirst(Reader& src, std::uint64_t pos, const Kind& kind) {
  return Walk(src, pos, kind, 4);
}
Found WalkLengthFirst(Reader& src, std::uint64_t pos, const Kind& kind) {
  return Walk(src, pos, kind, 0);
}

Found WalkTrailer(Reader& src, std::uint64_t pos, const Kind&) {
  unsigned char t[8];
  if (src.read(pos, t, 8) != 8) return {};
  const std::uint64_t back = Le32(t + 4);
  if (back > pos) return {};
  return {back + 8, nullptr, back, true};
}

}  // namespace

Walker FindWalker(std::string_view name) {
  if (name == "magicfirst") return &WalkMagicFirst;
  if (name == "lengthfirst") return &WalkLengthFirst;
  if (name == "trailer") return &WalkTrailer;
  return nullptr;
}

std::vector<Kind> LoadKinds(const std::string& /*folder*/, std::string* /*error*/) {
  std::vector<Kind> kinds(4);
  kinds[0] =
      Kind{"TestPic", "tpc", Category::Photos, {{0, "TPIC"}}, 64u << 20, "magicfirst", nullptr, {}};
  kinds[1] =
      Kind{"TestSnd", "tsn", Category::Music, {{0, "TSND"}}, 64u << 20, "magicfirst", nullptr, {}};
  kinds[2] = Kind{"Test Doc", "tdc", Category::Documents, {{4, "TDOC"}}, 64u << 20, "lengthfirst",
                  nullptr,    {}};
  kinds[3] =
      Kind{"TestTrail", "ttr", Category::Other, {{0, "TTRL"}}, 64u << 20, "trailer", nullptr, {}};
  for (Kind& k : kinds) k.walker = FindWalker(k.walkerName);
  return kinds;
}

void LinkKinds(std::vector<Kind>& kinds) {
  for (Kind& k : kinds) k.family = kinds;
}

const Kind* FindKind(std::span<const Kind> kinds, std::string_view name) {
  for (const Kind& k : kinds)
    if (k.name == name) return &k;
  return nullptr;
}

const Kind* FindKind(const std::vector<Kind>& kinds, std::string_view name) {
  for (const Kind& k : kinds)
    if (k.name == name) return &k;
  return nullptr;
}

}  // namespace carve
