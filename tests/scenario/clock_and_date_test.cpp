// The menu's clock and date against the wall clock: the date line rebuilt when the clock passes
// midnight, the clock kept through the big-number pause, and the waits keeping their lengths
// after a year of uptime, on the simulated host's virtual clock.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/program_fixture.h"
#include "tests/support/screen_checks.h"

namespace {

using testing_support::ClockShown;
using testing_support::DateAndClockRow;
using testing_support::IsCredits;
using testing_support::IsLowTable;
using testing_support::IsMenu;
using testing_support::kClockColor;
using testing_support::kClockColumn;
using testing_support::kClockRow;
using testing_support::kDateRow;
using testing_support::ProblemWaiting;
using testing_support::ProgramFixture;
using testing_support::ScreenView;
using namespace testing_support::keys;

constexpr double kDay = 86400;

class ClockAndDateTest : public ProgramFixture {};

// 30 September at 23:59:58.50: midnight falls 1.5 s into the run and the month changes, so the
// new date line is two characters shorter than the old one.
TEST_F(ClockAndDateTest, DateLineIsRebuiltInItsPlaceWhenTheClockPassesMidnight) {
  options.start = {2002, 9, 30, 23, 59, 58, 50};
  RunUntil(2);
  const ScreenView before = ScreenAt(1.4);
  const ScreenView after = ScreenAt(1.5);
  EXPECT_EQ(before.RowText(kDateRow), DateAndClockRow("September 30, 2002", "11:59:59 PM"));
  // Two characters shorter: the old line's last two are blanked.
  EXPECT_EQ(after.RowText(kDateRow), DateAndClockRow("October 01, 2002", "12:00:00 AM"));
  for (int column = 3; column <= 20; ++column) EXPECT_EQ(after.Attr(3, column), 0x0A) << column;
  for (int row = 1; row <= 25; ++row) {
    if (row == 3) continue;
    EXPECT_EQ(after.RowText(row), before.RowText(row)) << row;
  }
  // The date and the clock change in one and the same frame.
  EXPECT_EQ(FirstTimeRowHas(3, "October"), FirstTimeRowHas(3, "12:00:00 AM"));
}

TEST_F(ClockAndDateTest, TableOpenedLaterInTheSameLifeShowsTheNewDate) {
  options.start = {2002, 9, 30, 23, 59, 58, 50};
  Press(5, F(1));
  RunUntil(6);
  EXPECT_EQ(program().lives(), 1);
  EXPECT_TRUE(IsLowTable(ScreenAt(6)));
  EXPECT_EQ(ScreenAt(6).Text(3, 1, 20), "  October 01, 2002  ");
}

TEST_F(ClockAndDateTest, ClockTicksThroughTheBigNumberPauseAndPutsBackCursorAndColour) {
  struct Pen {
    int row, column;
    uint8_t attr;
  };
  std::vector<Pen> pens;
  options.on_present = [&](int64_t, const pc::Cells& cells) {
    if (!ProblemWaiting(ScreenView(cells))) return;
    const runtime::TextScreen& screen = rt().screen();
    pens.push_back({screen.cursor_row(), screen.cursor_column(), screen.attribute()});
  };
  RunUntil(56);
  for (int second = 31; second <= 54; ++second) {
    SCOPED_TRACE(second);
    const ScreenView screen = ScreenAt(second + 0.5);
    EXPECT_TRUE(ProblemWaiting(screen));
    EXPECT_EQ(ClockShown(screen), "10:00:" + std::to_string(second) + " AM");
    EXPECT_EQ(screen.Attr(kClockRow, kClockColumn), kClockColor);
  }
  EXPECT_FALSE(ProblemWaiting(ScreenAt(55.5)));
  // Every frame of the pause: the cursor after the rule line, white on black in force.
  ASSERT_GE(pens.size(), 24u);
  for (const Pen& pen : pens) {
    EXPECT_EQ(pen.row, 12);
    EXPECT_EQ(pen.column, 1);
    EXPECT_EQ(pen.attr, 0x0F);
  }
}

TEST_F(ClockAndDateTest, MidnightDuringThePauseChangesTheDateLineToo) {
  options.start = {2002, 9, 2, 23, 59, 20, 0};  // midnight 40 s in, inside the first pause
  RunUntil(42);
  const ScreenView screen = ScreenAt(40.5);
  EXPECT_TRUE(ProblemWaiting(screen));
  EXPECT_EQ(screen.RowText(kDateRow), DateAndClockRow("September 03, 2002", "12:00:00 AM"));
}

// A year of uptime in one leap, then the credits (10 s), the new menu's first big-number
// display (30 s) and a table left alone (120 s), the credits across midnight: each keeps its
// length to within 10 ms of what it is in the first minute of a run.
TEST_F(ClockAndDateTest, DeadlinesKeepTheirLengthsAfterAYearOfUptime) {
  options.start = {2002, 9, 2, 23, 58, 0, 0};
  Boot();
  const double leap_end = 40 + 365 * kDay;  // the wall clock then reads 23:58:40
  sim().LeapAt(testing_support::Seconds(40), testing_support::Seconds(365 * kDay));
  const double f11 = leap_end + 75;  // 23:59:55: the credits end after midnight
  Press(f11, F(11));
  RunUntil(f11 + 200);
  const double credits = FirstTime(IsCredits, f11 - 1);
  const double menu = FirstTime(IsMenu, credits);
  const double display = FirstTime(ProblemWaiting, menu);
  ASSERT_GT(credits, 0);
  EXPECT_NEAR(credits, f11, 0.001);
  EXPECT_NEAR(menu - credits, testing_support::kCreditsSeconds, 0.02);
  EXPECT_NEAR(display - menu, testing_support::kMenuIdleSeconds, 0.02);

  options.start = {2003, 9, 3, 10, 0, 0, 0};
  Reboot();
  sim().LeapAt(testing_support::Seconds(40), testing_support::Seconds(365 * kDay));
  // Half a second off the whole second: a clock reading kept in 2-second steps would then end
  // the table's wait more than a second late, not by chance on time.
  const double f1 = 40 + 365 * kDay + 5.5;
  Press(f1, F(1));
  RunUntil(f1 + 130);
  const double table = FirstTime(IsLowTable, f1 - 1);
  ASSERT_GT(table, 0);
  EXPECT_NEAR(FirstTime(IsMenu, table) - table, testing_support::kTableSeconds, 0.02);
}

}  // namespace
