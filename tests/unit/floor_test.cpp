// Floor, also at the edges of the program's random draws.
#include "runtime/floor.h"

#include <gtest/gtest.h>

#include <vector>

namespace runtime {
namespace {

TEST(Floor, IsTheLargestWholeNumberNotAbove) {
  struct Row {
    const char* name;
    double x;
    double expected;
  };
  const std::vector<Row> rows = {
      {"just below 1", 0.999, 0},
      {"just below 901", 900.9999, 900},
      {"whole", 1, 1},
      {"zero", 0, 0},
      {"negative goes down", -0.5, -1},
      {"negative whole", -1, -1},
      {"large", 1e15 + 0.5, 1e15},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Floor(row.x), row.expected);
  }
}

// The draw is formed exactly (a double holds draw * k + 1 without rounding); rounding it to a
// Single first would turn the largest draw times 2, plus 1, into 3.
TEST(Floor, LargestDrawStaysBelowKPlusOne) {
  const float largest_draw = 1.0f - 1.0f / 16777216.0f;
  for (const int k : {2, 5, 16, 18, 900}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(Floor(static_cast<double>(largest_draw) * k + 1), k);
    EXPECT_EQ(Floor(0.0 * k + 1), 1);
  }
}

}  // namespace
}  // namespace runtime
