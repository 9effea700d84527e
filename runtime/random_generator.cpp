/*
 * Draws advance a state that seeding only partly replaces, so equal seeds can start different
 * sequences.
 */
#include "runtime/random_generator.h"

#include <cstring>

namespace runtime {

void RandomGenerator::Seed(double seed) {
  uint64_t bits = 0;
  std::memcpy(&bits, &seed, sizeof bits);
  const auto mixed = static_cast<uint32_t>(((bits >> 48) ^ (bits >> 32)) & 0xFFFF);
  state_ = (state_ & 0xFF) | (mixed << 8);
}

float RandomGenerator::Next() {
  state_ = static_cast<uint32_t>((uint64_t{state_} * 16598013 + 12820163) & 0xFFFFFF);
  // A float holds 24 bits exactly, so this never rounds up to 1.
  return static_cast<float>(state_) / 16777216.0f;
}

}  // namespace runtime
