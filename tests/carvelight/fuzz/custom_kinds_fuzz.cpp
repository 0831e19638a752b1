// The custom-formats reader on arbitrary deciphered text, then each kind it
// accepts walked over the same bytes as a source: no crash, no hang.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "carvelight/custom_kinds.h"

namespace {

class MemoryReader : public carve::Reader {
 public:
  explicit MemoryReader(std::string_view d) : d_(d) {}
  std::uint64_t size() const override { return d_.size(); }
  std::size_t read(std::uint64_t pos, void* buf, std::size_t n) override {
    if (pos >= d_.size()) return 0;
    n = std::min<std::size_t>(n, d_.size() - pos);
    std::memcpy(buf, d_.data() + pos, n);
    return n;
  }

 private:
  std::string_view d_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  carve::CustomKindSet set;
  std::string error;
  if (!carve::ParseCustomKinds(text, &set, &error)) return 0;
  MemoryReader src(text);
  for (const auto& k : set.kinds())
    for (std::uint64_t pos = 0; pos < size && pos < 64; ++pos) {
      carve::Found f = k->walker(src, pos, *k);
      if (f.length > k->maxLength) __builtin_trap();
    }
  return 0;
}
