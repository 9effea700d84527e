// The program's random numbers: the source the runtime draws from, and the program's own linear
// congruential generator behind it. Pure arithmetic on a 24-bit state.
#pragma once

#include <cstdint>

namespace runtime {

// Where the runtime's random numbers come from: the program's generator, or one a test puts in
// its place.
class RandomSource {
 public:
  virtual void Seed(double seed) = 0;
  // The next number in [0, 1).
  virtual float Next() = 0;

 protected:
  ~RandomSource() = default;
};

// The program's random-number generator: 24 bits of state, 327680 at start.
class RandomGenerator final : public RandomSource {
 public:
  // The xor of the two most significant 16-bit words of the seed's IEEE 754 double pattern
  // replaces bits 8..23 of the state; bits 0..7 stay.
  void Seed(double seed) override;
  // state = (state * 16598013 + 12820163) mod 2^24; returns state / 2^24.
  float Next() override;
  uint32_t state() const { return state_; }

 private:
  uint32_t state_ = 327680;
};

}  // namespace runtime
