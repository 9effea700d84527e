// The shared Gregorian day count: known dates, leap rules at the century edges, and the round trip
// through CivilFromDays over thousands of years either side of 1970.
#include "host/calendar.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// Each row is checked in both directions, so a mistake in one conversion cannot be hidden by the
// same mistake in its inverse: 1 January 2000 has to give 36526 - 25569 = 10957 and 10957 has to
// give that date back.
TEST(Calendar, DaysOfKnownDates) {
  const struct {
    const char* name;
    CivilDate date;
    int64_t days;
  } rows[] = {
      {"1 January 1970", {1970, 1, 1}, 0},
      {"31 December 1969", {1969, 12, 31}, -1},
      {"30 December 1899, the day serial's day 0", {1899, 12, 30}, -25569},
      {"1 January 2000 (serial 36526)", {2000, 1, 1}, 36526 - 25569},
      {"29 February 2000: a leap day of a 400th year", {2000, 2, 29}, 11016},
      {"1 March 1900: 1900 had no leap day", {1900, 3, 1}, -25508},
      {"1 March of year 0", {0, 3, 1}, -719468},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(DaysFromCivil(row.date.year, row.date.month, row.date.day), row.days);
    EXPECT_EQ(CivilFromDays(row.days), row.date);
  }
  // The step from 28 February to 1 March is 1 in a common year and 2 when a 29th lies between;
  // 1900 and 2100 divide by 100 but not by 400, while 2400 divides by 400.
  EXPECT_EQ(DaysFromCivil(1900, 3, 1) - DaysFromCivil(1900, 2, 28), 1);
  EXPECT_EQ(DaysFromCivil(2100, 3, 1) - DaysFromCivil(2100, 2, 28), 1);
  EXPECT_EQ(DaysFromCivil(2400, 3, 1) - DaysFromCivil(2400, 2, 28), 2);
}

TEST(Calendar, EveryDayRoundTripsAndFollowsTheDayBefore) {
  // The day before the loop's first, so that the first pass already has a predecessor to compare
  // with.
  CivilDate previous = CivilFromDays(-1'000'001);
  for (int64_t days = -1'000'000; days <= 1'000'000; ++days) {
    const CivilDate date = CivilFromDays(days);
    ASSERT_EQ(DaysFromCivil(date.year, date.month, date.day), days);
    const bool next_day_same_month =
        date.year == previous.year && date.month == previous.month && date.day == previous.day + 1;
    const bool first_of_month = date.day == 1;
    ASSERT_TRUE(next_day_same_month || first_of_month) << days;
    previous = date;
  }
}

}  // namespace
}  // namespace host
