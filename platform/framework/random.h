#pragma once
// Pseudo-random numbers (not for secrets).

#include <cstdint>

namespace fw {

class Random {
 public:
  Random();  // seeded from the system's entropy
  explicit Random(std::uint64_t seed);
  void Seed(std::uint64_t seed);
  // Uniform in [0, 1).
  double Number();
  // Uniform whole number from lo to hi inclusive (bounds swapped if reversed).
  std::int64_t InRange(std::int64_t lo, std::int64_t hi);

 private:
  std::uint64_t state_[4];
  std::uint64_t Next();
};

// Uniform in [0, 1), from one process-wide generator.
double Rnd();

}  // namespace fw
