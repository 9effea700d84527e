// The runtime's tick arithmetic (ticks counted from monotonic nanoseconds, and the moment each tick
// begins) against an exact 128-bit reference, from the first tick to centuries of uptime.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "runtime/clock.h"

namespace runtime {
namespace {

__extension__ typedef __int128 Wide;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kHour = 3600LL * 1'000'000'000LL;
constexpr int64_t kYear = 365LL * 24 * kHour;

int64_t ReferenceTicksAt(int64_t elapsed_ns) {
  if (elapsed_ns < 0) return 0;
  return static_cast<int64_t>(Wide{elapsed_ns} * kTickDenominator / kTickNumerator);
}

int64_t ReferenceTickStart(int64_t tick) {
  return static_cast<int64_t>((Wide{tick} * kTickNumerator + kTickDenominator - 1) /
                              kTickDenominator);
}

TEST(Ticks, MatchTheExactQuotientAtTheEdges) {
  const struct {
    const char* name;
    int64_t ns;
  } rows[] = {
      {"origin", 0},
      {"before the origin", -1},
      {"far before the origin", std::numeric_limits<int64_t>::min()},
      {"just before tick 1", 54'925'438},
      {"tick 1", 54'925'439},
      {"one second", 1'000'000'000},
      {"where the product leaves int64 (about 2.1 hours)", kMax / kTickDenominator + 1},
      {"one day", 24 * kHour},
      {"ten years of uptime", 10 * kYear + 123'456'789},
      {"a century of uptime", 100 * kYear + 999'999'999},
      {"the largest moment", kMax},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(TicksAt(row.ns), ReferenceTicksAt(row.ns));
  }
}

// Each tick begins at TickStartNanos: one nanosecond earlier is still the tick before.
TEST(Ticks, EachTickStartsWhereTheCountReachesIt) {
  std::vector<int64_t> ticks = {1, 2, 18, 19, 819, 1'193'181, 1'193'182, 1'193'183};
  for (int64_t years : {1, 10, 100, 290}) ticks.push_back(TicksAt(years * kYear));
  ticks.push_back(TicksAt(kMax));
  for (const int64_t tick : ticks) {
    SCOPED_TRACE(tick);
    const int64_t start = TickStartNanos(tick);
    EXPECT_EQ(start, ReferenceTickStart(tick));
    EXPECT_EQ(TicksAt(start), tick);
    EXPECT_EQ(TicksAt(start - 1), tick - 1);
  }
  EXPECT_EQ(TickStartNanos(0), 0);
}

// A sweep across the splits of both functions (seconds, and whole periods of 1193182 ticks).
TEST(Ticks, AgreeWithTheReferenceAcrossASweep) {
  for (int64_t ns = 0; ns < 3 * kYear; ns += kYear / 997 + 7'919) {
    ASSERT_EQ(TicksAt(ns), ReferenceTicksAt(ns)) << ns;
    const int64_t tick = TicksAt(ns);
    ASSERT_EQ(TickStartNanos(tick), ReferenceTickStart(tick)) << tick;
  }
}

}  // namespace
}  // namespace runtime
