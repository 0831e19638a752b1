/*
 * Stretches a 64-bit seed into four words of state, which Next steps to give 64 bits at a time;
 * Number and InRange derive their results from those. The same seed gives the same sequence.
 */
#include "framework/random.h"

#include <random>
#include <utility>

namespace fw {
namespace {

std::uint64_t SplitMix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::uint64_t Rotl(std::uint64_t x, int k) {
  // k must be 1 to 63, as a shift by 64 is undefined.
  return (x << k) | (x >> (64 - k));
}

}  // namespace

Random::Random() {
  std::random_device device;
  Seed((static_cast<std::uint64_t>(device()) << 32) ^ device());
}

Random::Random(std::uint64_t seed) {
  Seed(seed);
}

void Random::Seed(std::uint64_t seed) {
  // SplitMix advances the local seed, so the four words differ and cannot all be zero, a state
  // that would yield only zeros.
  for (auto& s : state_) s = SplitMix(seed);
}

// xoshiro256**
std::uint64_t Random::Next() {
  const std::uint64_t result = Rotl(state_[1] * 5, 7) * 9;
  const std::uint64_t t = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = Rotl(state_[3], 45);
  return result;
}

double Random::Number() {
  // The top 53 bits fit a double exactly; the largest result is 1 - 2^-53.
  return static_cast<double>(Next() >> 11) * 0x1.0p-53;
}

std::int64_t Random::InRange(std::int64_t lo, std::int64_t hi) {
  if (lo > hi) std::swap(lo, hi);
  const std::uint64_t span = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo) + 1;
  if (span == 0) return static_cast<std::int64_t>(Next());  // the whole 64-bit range
  // Rejection sampling keeps the draw unbiased.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  std::uint64_t x;
  // For 1 to 6 the span is 6 and the limit 2^64 - 4, a multiple of 6, so the top four values are
  // drawn again.
  do {
    x = Next();
  } while (x >= limit);
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(lo) + x % span);
}

double Rnd() {
  static Random generator;
  return generator.Number();
}

}  // namespace fw
