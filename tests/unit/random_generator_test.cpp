// The program's random-number generator: its unseeded sequence, its range and its seeding.
#include "runtime/random_generator.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace runtime {
namespace {

TEST(RandomGenerator, UnseededSequence) {
  RandomGenerator random;
  EXPECT_EQ(random.state(), 327680u);
  // Floats between 0.5 and 1 lie 2^-24 (about 6e-8) apart, so a tolerance of 5e-8 accepts only the
  // exact expected value; a state off by one fails.
  EXPECT_NEAR(random.Next(), 0.7055475f, 5e-8);
  EXPECT_NEAR(random.Next(), 0.5334240f, 5e-8);
  EXPECT_NEAR(random.Next(), 0.5795186f, 5e-8);
}

TEST(RandomGenerator, NextIsStateOver2To24) {
  RandomGenerator random;
  for (int i = 0; i < 1000; ++i) {
    const float value = random.Next();
    ASSERT_LT(random.state(), 1u << 24);
    // Exact equality holds because a state below 2^24 fits a float's 24-bit significand and
    // dividing by a power of two does not round; the largest quotient therefore stays below 1.
    ASSERT_EQ(value, static_cast<float>(random.state()) / 16777216.0f);
    ASSERT_LT(value, 1.0f);
  }
}

TEST(RandomGenerator, SeedReplacesBits8To23WithTheXorOfTheTopWords) {
  struct Row {
    const char* name;
    uint64_t seed_bits;
    uint32_t mixed;  // word 3 xor word 2 of the pattern
  };
  const std::vector<Row> rows = {
      {"distinct words", 0x1234'5678'9ABC'DEF0, 0x1234 ^ 0x5678},
      {"1.0", 0x3FF0'0000'0000'0000, 0x3FF0},
      {"equal words cancel", 0x4567'4567'FFFF'FFFF, 0x0000},
      {"all ones in one word", 0x0000'FFFF'0000'0000, 0xFFFF},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RandomGenerator random;
    random.Next();  // leaves a state with low bits set: 0xB49EA3
    const uint32_t low_byte = random.state() & 0xFF;
    // With a zero low byte, the check below could not tell a kept byte from a cleared one.
    ASSERT_NE(low_byte, 0u);
    random.Seed(std::bit_cast<double>(row.seed_bits));
    // For "distinct words", 0x1234 ^ 0x5678 is 0x444C, and the kept low byte 0xA3 makes the state
    // 0x444CA3.
    EXPECT_EQ(random.state(), (row.mixed << 8) | low_byte);
  }
}

}  // namespace
}  // namespace runtime
