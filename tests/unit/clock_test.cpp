// Clock reading, date text, day serial and the "ttttt" clock text under each convention.
#include "runtime/clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace runtime {
namespace {

// The time fields default to midnight, so a row about a date alone can leave them out. The values
// go straight into the struct in its field order, without a range check here.
pc::WallTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                int hundredths = 0) {
  return pc::WallTime{year, month, day, hour, minute, second, hundredths};
}

TEST(ClockReading, IsSecondsSinceMidnightWithHundredths) {
  struct Row {
    const char* name;
    pc::WallTime time;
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
    // The time first becomes a count of hundredths and then seconds: 12:34:56.78 is 4529678
    // hundredths, which must read 45296.78. The comparison is exact, so the result has to equal
    // the float constant itself and not merely lie near it.
    EXPECT_EQ(ClockReading(HundredthsOfDay(row.time)), row.expected);
  }
}

TEST(DateTextOf, IsMonthDayYearWithLeadingZeros) {
  EXPECT_EQ(DateTextOf(At(2002, 9, 2)), "09-02-2002");
  EXPECT_EQ(DateTextOf(At(1999, 12, 31)), "12-31-1999");
  EXPECT_EQ(DateTextOf(At(2099, 1, 10)), "01-10-2099");
  // The year is padded to four digits and never cut.
  EXPECT_EQ(DateTextOf(At(987, 3, 4)), "03-04-0987");
  EXPECT_EQ(DateTextOf(At(12345, 6, 7)), "06-07-12345");
}

TEST(DaySerial, CountsDaysFrom30December1899) {
  struct Row {
    const char* name;
    pc::WallTime time;
    double expected;
  };
  // The day count and the time fraction are added, also before day 0: 6:00 on 29 December 1899 is
  // -1 + 0.25 = -0.75, not -1.25. 28 February 1900 is 60 because 1 January is day 2, and 31 + 27
  // days follow.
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
    // Exact equality works here because the fractions used are halves and quarters, which a double
    // holds without rounding.
    EXPECT_EQ(DaySerial(row.time), row.expected);
  }
}

TEST(DaySerial, TimeFractionIsFromWholeSeconds) {
  const double serial = DaySerial(At(2000, 1, 1, 9, 5, 7, 50));
  // 9:05:07 is 32707 seconds. The tolerance lies above the rounding of a double near 36526, about
  // 7e-12, and far below the half second that must have been dropped.
  EXPECT_NEAR(serial - 36526, (9 * 3600 + 5 * 60 + 7) / 86400.0, 1e-10);  // half a second is 5.8e-6
}

const pc::ClockSettings kTwelveHour{":", pc::ClockConvention::kTwelveHour};
const pc::ClockSettings kTwentyFourHour{":", pc::ClockConvention::kTwentyFourHour};
// Without a convention the hour still counts to twelve but no AM or PM follows, so 21:05:07 is
// written 9:05:07 and midnight 12:00:00.
const pc::ClockSettings kNoConvention{":", pc::ClockConvention::kNone};

TEST(FormatTimeText, WritesEachConvention) {
  struct Row {
    const char* name;
    pc::WallTime time;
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
    // The text is made from the serial and not from the fields, so a row tests both steps. 6:30 on
    // the day before day 0 arrives as about -0.729 and must still read as 6:30, not as the time
    // counted back from midnight.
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
    // Most seconds have no exact fraction of a day in binary, and the large day number leaves
    // fewer bits for it. A formatter that cut instead of rounding could show the second before.
    const double serial = DaySerial(At(2078, 12, 31, hour, minute, second));
    // The hour has no leading zero, while minutes and seconds have two digits: second 32707 gives
    // 9:05:07.
    const std::string expected = std::to_string(hour) + ":" + (minute < 10 ? "0" : "") +
                                 std::to_string(minute) + ":" + (second < 10 ? "0" : "") +
                                 std::to_string(second);
    ASSERT_EQ(FormatTimeText(serial, "ttttt", kTwentyFourHour), expected);
  }
}

TEST(FormatTimeText, RoundsToTheNearestSecond) {
  // Second 32706.5 goes up to 32707 and 32707.49 goes down to it, both 9:05:07. Second 86399.6
  // rounds up to 86400, a full day, which must wrap to midnight and not show hour 24.
  const double day = 36526;
  EXPECT_EQ(FormatTimeText(day + 32706.5 / 86400, "ttttt", kTwentyFourHour), "9:05:07");
  EXPECT_EQ(FormatTimeText(day + 32707.49 / 86400, "ttttt", kTwentyFourHour), "9:05:07");
  EXPECT_EQ(FormatTimeText(day + 86399.6 / 86400, "ttttt", kTwelveHour), "12:00:00 AM");
}

TEST(FormatTimeText, UsesTheSeparatorGiven) {
  const double serial = DaySerial(At(2002, 9, 2, 21, 5, 7));
  const pc::ClockSettings dot{".", pc::ClockConvention::kTwentyFourHour};
  // The separator is put whole between the fields, whatever its length; with an empty one 9, 05
  // and 07 run together as 90507.
  const pc::ClockSettings two_characters{"h:", pc::ClockConvention::kTwelveHour};
  EXPECT_EQ(FormatTimeText(serial, "ttttt", dot), "21.05.07");
  EXPECT_EQ(FormatTimeText(serial, "ttttt", two_characters), "9h:05h:07 PM");
  const pc::ClockSettings none{"", pc::ClockConvention::kTwelveHour};
  EXPECT_EQ(FormatTimeText(serial, "ttttt", none), "90507 PM");
}

// The result is empty unless the format holds five consecutive t's in either case. Text around
// them is not copied: "at ttttt" gives the time alone.
TEST(FormatTimeText, NeedsFiveTsInARow) {
  const double serial = DaySerial(At(2002, 9, 2, 21, 5, 7));
  EXPECT_EQ(FormatTimeText(serial, "", kTwelveHour), std::nullopt);
  EXPECT_EQ(FormatTimeText(serial, "tttt", kTwelveHour), std::nullopt);
  EXPECT_EQ(FormatTimeText(serial, "tt tt t", kTwelveHour), std::nullopt);
  EXPECT_EQ(FormatTimeText(serial, "hh:mm:ss", kTwelveHour), std::nullopt);
  EXPECT_EQ(FormatTimeText(serial, "TTTTT", kTwelveHour), "9:05:07 PM");
  EXPECT_EQ(FormatTimeText(serial, "at ttttt", kTwelveHour), "9:05:07 PM");
}

}  // namespace
}  // namespace runtime
