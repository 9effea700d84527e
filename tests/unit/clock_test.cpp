// Clock reading, date text, day serial, the "ttttt" clock text under each convention, the
// program's random-number generator and Floor.
#include "runtime/clock.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace runtime {
namespace {

host::WallTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                  int hundredths = 0) {
  return host::WallTime{year, month, day, hour, minute, second, hundredths};
}

TEST(ClockReading, IsSecondsSinceMidnightWithHundredths) {
  struct Row {
    const char* name;
    host::WallTime time;
    float expected;
  };
  const std::vector<Row> rows = {
      {"midnight", At(2002, 9, 2), 0.0f},
      {"last hundredth of the day", At(2002, 9, 2, 23, 59, 59, 99), 86399.99f},
      {"afternoon", At(2002, 9, 2, 12, 34, 56, 78), 45296.78f},
      {"one hundredth", At(2002, 9, 2, 0, 0, 0, 1), 0.01f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ClockReading(row.time), row.expected);
  }
}

TEST(DateTextOf, IsMonthDayYearWithLeadingZeros) {
  EXPECT_EQ(DateTextOf(At(2002, 9, 2)), "09-02-2002");
  EXPECT_EQ(DateTextOf(At(1999, 12, 31)), "12-31-1999");
  EXPECT_EQ(DateTextOf(At(2099, 1, 10)), "01-10-2099");
}

TEST(DaySerial, CountsDaysFrom30December1899) {
  struct Row {
    const char* name;
    host::WallTime time;
    double expected;
  };
  const std::vector<Row> rows = {
      {"day 0", At(1899, 12, 30), 0},
      {"day 1", At(1899, 12, 31), 1},
      {"1 January 2000", At(2000, 1, 1), 36526},
      {"1900 is no leap year: 28 February", At(1900, 2, 28), 60},
      {"1900 is no leap year: 1 March", At(1900, 3, 1), 61},
      {"2000 is a leap year", At(2000, 3, 1), 36586},
      {"2 September 2002", At(2002, 9, 2), 37501},
      {"after 2078 still works", At(2079, 1, 1), 65381},
      {"2100 is no leap year", At(2100, 3, 1), 73110},
      {"year 9999", At(9999, 12, 31), 2958465},
      {"before day 0 is negative", At(1753, 1, 1), -53688},
      {"noon adds half a day", At(2002, 9, 2, 12), 37501.5},
      {"hundredths are dropped", At(2002, 9, 2, 12, 0, 0, 99), 37501.5},
      {"6:00 the day before day 0", At(1899, 12, 29, 6), -0.75},
      {"18:00 after 2078", At(2079, 1, 1, 18), 65381.75},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(DaySerial(row.time), row.expected);
  }
}

TEST(DaySerial, TimeFractionIsFromWholeSeconds) {
  const double serial = DaySerial(At(2000, 1, 1, 9, 5, 7, 50));
  EXPECT_NEAR(serial - 36526, (9 * 3600 + 5 * 60 + 7) / 86400.0, 1e-10);  // half a second is 5.8e-6
}

const host::ClockSettings kTwelveHour{":", host::ClockConvention::kTwelveHour};
const host::ClockSettings kTwentyFourHour{":", host::ClockConvention::kTwentyFourHour};
const host::ClockSettings kNoConvention{":", host::ClockConvention::kNone};

TEST(FormatTimeText, WritesEachConvention) {
  struct Row {
    const char* name;
    host::WallTime time;
    std::string twelve_hour;
    std::string twenty_four_hour;
    std::string none;
  };
  const std::vector<Row> rows = {
      {"morning", At(2002, 9, 2, 9, 5, 7), "9:05:07 AM", "9:05:07", "9:05:07"},
      {"evening", At(2002, 9, 2, 21, 5, 7), "9:05:07 PM", "21:05:07", "9:05:07"},
      {"midnight", At(2002, 9, 2, 0, 0, 0), "12:00:00 AM", "0:00:00", "12:00:00"},
      {"noon", At(2002, 9, 2, 12, 0, 0), "12:00:00 PM", "12:00:00", "12:00:00"},
      {"last second before 1 PM", At(2002, 9, 2, 12, 59, 59), "12:59:59 PM", "12:59:59",
       "12:59:59"},
      {"1 PM is one character shorter", At(2002, 9, 2, 13, 0, 0), "1:00:00 PM", "13:00:00",
       "1:00:00"},
      {"last second of the day", At(2002, 9, 2, 23, 59, 59), "11:59:59 PM", "23:59:59", "11:59:59"},
      {"after 2078", At(2090, 6, 1, 10, 0, 1), "10:00:01 AM", "10:00:01", "10:00:01"},
      {"before day 0", At(1899, 12, 29, 6, 30, 0), "6:30:00 AM", "6:30:00", "6:30:00"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const double serial = DaySerial(row.time);
    EXPECT_EQ(FormatTimeText(serial, "ttttt", kTwelveHour), row.twelve_hour);
    EXPECT_EQ(FormatTimeText(serial, "ttttt", kTwentyFourHour), row.twenty_four_hour);
    EXPECT_EQ(FormatTimeText(serial, "ttttt", kNoConvention), row.none);
  }
}

TEST(FormatTimeText, EveryWholeSecondOfADayReadsBack) {
  for (int second_of_day = 0; second_of_day < 86400; ++second_of_day) {
    const int hour = second_of_day / 3600;
    const int minute = second_of_day / 60 % 60;
    const int second = second_of_day % 60;
    const double serial = DaySerial(At(2078, 12, 31, hour, minute, second));
    const std::string expected = std::to_string(hour) + ":" + (minute < 10 ? "0" : "") +
                                 std::to_string(minute) + ":" + (second < 10 ? "0" : "") +
                                 std::to_string(second);
    ASSERT_EQ(FormatTimeText(serial, "ttttt", kTwentyFourHour), expected);
  }
}

TEST(FormatTimeText, RoundsToTheNearestSecond) {
  const double day = 36526;
  EXPECT_EQ(FormatTimeText(day + 32706.5 / 86400, "ttttt", kTwentyFourHour), "9:05:07");
  EXPECT_EQ(FormatTimeText(day + 32707.49 / 86400, "ttttt", kTwentyFourHour), "9:05:07");
  EXPECT_EQ(FormatTimeText(day + 86399.6 / 86400, "ttttt", kTwelveHour), "12:00:00 AM");
}

TEST(FormatTimeText, UsesTheSeparatorGiven) {
  const double serial = DaySerial(At(2002, 9, 2, 21, 5, 7));
  const host::ClockSettings dot{".", host::ClockConvention::kTwentyFourHour};
  const host::ClockSettings two_characters{"h:", host::ClockConvention::kTwelveHour};
  EXPECT_EQ(FormatTimeText(serial, "ttttt", dot), "21.05.07");
  EXPECT_EQ(FormatTimeText(serial, "ttttt", two_characters), "9h:05h:07 PM");
}

TEST(FormatTimeText, NeedsFiveTsInARow) {
  const double serial = DaySerial(At(2002, 9, 2, 21, 5, 7));
  EXPECT_EQ(FormatTimeText(serial, "", kTwelveHour), std::nullopt);
  EXPECT_EQ(FormatTimeText(serial, "tttt", kTwelveHour), std::nullopt);
  EXPECT_EQ(FormatTimeText(serial, "tt tt t", kTwelveHour), std::nullopt);
  EXPECT_EQ(FormatTimeText(serial, "hh:mm:ss", kTwelveHour), std::nullopt);
  EXPECT_EQ(FormatTimeText(serial, "TTTTT", kTwelveHour), "9:05:07 PM");
  EXPECT_EQ(FormatTimeText(serial, "at ttttt", kTwelveHour), "9:05:07 PM");
}

TEST(RandomGenerator, UnseededSequence) {
  RandomGenerator random;
  EXPECT_EQ(random.state(), 327680u);
  EXPECT_NEAR(random.Next(), 0.7055475f, 5e-8);
  EXPECT_NEAR(random.Next(), 0.5334240f, 5e-8);
  EXPECT_NEAR(random.Next(), 0.5795186f, 5e-8);
}

TEST(RandomGenerator, NextIsStateOver2To24) {
  RandomGenerator random;
  for (int i = 0; i < 1000; ++i) {
    const float value = random.Next();
    ASSERT_LT(random.state(), 1u << 24);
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
    ASSERT_NE(low_byte, 0u);
    random.Seed(std::bit_cast<double>(row.seed_bits));
    EXPECT_EQ(random.state(), (row.mixed << 8) | low_byte);
  }
}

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
