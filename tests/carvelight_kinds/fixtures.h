#pragma once
// Sample files for the walker tests and the bench: made by Debian tools into a
// scratch folder, or built in code.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "carvelight/kinds/kind.h"

namespace carve::test {

// The source as a byte string; `cutAt` simulates an unreadable block there.
class MemReader : public Reader {
 public:
  explicit MemReader(std::string bytes, std::uint64_t cutAt = UINT64_MAX)
      : bytes_(std::move(bytes)), cutAt_(cutAt) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t read(std::uint64_t pos, void* buf, std::size_t n) override;
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  std::uint64_t cutAt_;
};

struct Sample {
  std::string label;  // test name part
  std::string kind;   // the kind whose signature finds it
  std::string as;     // the kind it is reported as (refined)
  std::string tool;   // the program it needs ("" when built in code)
};

inline void PrintTo(const Sample& s, std::ostream* os) {
  *os << s.label;
}

// All samples the tests know.
const std::vector<Sample>& Samples();

// Makes a sample's bytes; empty with *why when its tool is missing or fails.
std::string MakeSample(const Sample& s, std::string* why);

// Deterministic random bytes, put around samples.
std::string Junk(std::size_t n, std::uint32_t seed);

// The shipped definitions table.
std::vector<Kind> ShippedKinds();

}  // namespace carve::test
