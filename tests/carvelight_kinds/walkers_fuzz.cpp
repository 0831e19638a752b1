// libFuzzer target: every walker over arbitrary bytes. The first byte picks
// the kind; that kind's first signature is laid over the data so the walker
// gets past its magic and into the structure.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "carvelight/kinds/kind.h"

namespace {

class BytesReader : public carve::Reader {
 public:
  BytesReader(const std::string& b, std::uint64_t cut) : b_(b), cut_(cut) {}
  std::uint64_t size() const override { return b_.size(); }
  std::size_t read(std::uint64_t pos, void* buf, std::size_t n) override {
    const std::uint64_t end = std::min<std::uint64_t>(b_.size(), cut_);
    if (pos >= end) return 0;
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, end - pos));
    std::memcpy(buf, b_.data() + pos, n);
    return n;
  }

 private:
  const std::string& b_;
  std::uint64_t cut_;
};

const std::vector<carve::Kind>& Kinds() {
  static const std::vector<carve::Kind> kinds = [] {
    std::string error;
    return carve::LoadKinds(KINDS_FOLDER, &error);
  }();
  return kinds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& kinds = Kinds();
  if (size < 2 || kinds.empty()) return 0;
  const carve::Kind& k = kinds[data[0] % kinds.size()];
  const bool badBlock = data[1] & 1;
  std::string buf(reinterpret_cast<const char*>(data + 2), size - 2);
  // Sometimes the candidate stands after some of the input (walkers that
  // look back see it).
  std::uint64_t pos = (data[1] & 2) ? std::min<std::uint64_t>(buf.size(), (data[1] >> 2) * 13u) : 0;
  if (!k.signatures.empty()) {
    const carve::Signature& s = k.signatures[data[1] % k.signatures.size()];
    if (buf.size() < pos + s.offset + s.bytes.size()) buf.resize(pos + s.offset + s.bytes.size());
    buf.replace(pos + s.offset, s.bytes.size(), s.bytes);
  }
  if (k.walkerName == "dmg" && buf.size() > 512) pos = buf.size() - 512;
  BytesReader r(buf, badBlock ? buf.size() / 2 : UINT64_MAX);
  carve::Found f = k.walker(r, pos, k);
  if (f.length > k.maxLength || f.back > pos || pos - f.back + f.length > buf.size() + k.maxLength)
    __builtin_trap();
  return 0;
}
