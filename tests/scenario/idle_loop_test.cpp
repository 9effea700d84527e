// The idle loop, its clock, the hand-over to the big-number display, restarts and the trapped
// keys, on the simulated host's virtual clock.
#include <gtest/gtest.h>

#include "tests/support/program_fixture.h"
#include "tests/support/screen_checks.h"

namespace {

using testing_support::ClockShown;
using testing_support::IsHighTable;
using testing_support::IsLowTable;
using testing_support::IsMenu;
using testing_support::ProblemWaiting;
using testing_support::ProgramFixture;
using testing_support::ScreenView;
using namespace testing_support::keys;

constexpr char kTitle[] = "Vek Calvorintex";

class IdleLoopTest : public ProgramFixture {};

TEST_F(IdleLoopTest, ClockFollowsTheWallClockEverySecond) {
  RunUntil(3.5);
  EXPECT_EQ(ClockShown(ScreenAt(0.5)), "10:00:00 AM");
  EXPECT_EQ(ClockShown(ScreenAt(1.0)), "10:00:01 AM");
  EXPECT_EQ(ClockShown(ScreenAt(3.4)), "10:00:03 AM");
  // One frame a second: the loop sleeps between changes of the clock text.
  EXPECT_LE(sim().frames_presented(), 5);
}

TEST_F(IdleLoopTest, ShorterClockTextBlanksWhatItNoLongerCovers) {
  options.start = {2002, 9, 2, 12, 59, 58, 50};
  RunUntil(3);
  EXPECT_EQ(ClockShown(ScreenAt(1.0)), "12:59:59 PM");
  EXPECT_EQ(ClockShown(ScreenAt(2.0)), "1:00:00 PM");
}

TEST_F(IdleLoopTest, TwentyFourHourClock) {
  options.clock = {".", pc::ClockConvention::kTwentyFourHour};
  options.start = {2002, 9, 2, 21, 5, 7, 0};
  RunUntil(0.5);
  EXPECT_EQ(ClockShown(ScreenAt(0.5)), "21.05.07");
}

// The menu's idle time (30 s), then the timer's 45 s (819 ticks), each past the 25 s pause.
TEST_F(IdleLoopTest, FirstBigProblemComesAfterTheMenusIdleTimeThenEvery819Ticks) {
  constexpr double kIdle = testing_support::kMenuIdleSeconds;
  constexpr double kPastPause = testing_support::kProductPauseSeconds + 1;
  RunUntil(130);
  const double first = FirstTime(ProblemWaiting);
  EXPECT_GT(first, kIdle);
  EXPECT_LT(first, kIdle + 0.05);
  const int64_t on_tick = runtime::TicksAt(testing_support::Seconds(first));
  const double second = FirstTime(ProblemWaiting, first + kPastPause);
  EXPECT_NEAR(second, static_cast<double>(runtime::TickStartNanos(on_tick + 819)) / 1e9, 0.06);
  const double third = FirstTime(ProblemWaiting, second + kPastPause);
  EXPECT_NEAR(third, static_cast<double>(runtime::TickStartNanos(on_tick + 2 * 819)) / 1e9, 0.06);
  EXPECT_FALSE(ProblemWaiting(ScreenAt(kIdle - 0.1)));
}

TEST_F(IdleLoopTest, NoWaitIsCutOrStretchedByMidnight) {
  options.start = {2002, 9, 2, 23, 59, 50, 0};
  RunUntil(40);
  const double first = FirstTime(ProblemWaiting);
  EXPECT_GT(first, 30.0);
  EXPECT_LT(first, 30.05);
  EXPECT_EQ(ClockShown(ScreenAt(29.5)), "12:00:19 AM");
}

TEST_F(IdleLoopTest, FKeyTypedWhileTheMenuIsDrawnIsAnOrdinaryKey) {
  Press(0, F(1));
  RunUntil(2);
  EXPECT_TRUE(IsMenu(ScreenAt(2)));
  EXPECT_EQ(program().lives(), 1);
}

TEST_F(IdleLoopTest, OtherKeysOnTheMenuChangeNothing) {
  Press(1, F(2));
  Press(1.5, Letter('q'));
  Press(1.7, F(12));
  RunUntil(2.5);
  EXPECT_TRUE(IsMenu(ScreenAt(2.5)));
  EXPECT_EQ(program().lives(), 1);
  EXPECT_EQ(rt().keys_waiting(), 0u);
}

// A letter and F3 that arrive together, while the loop waits for the next clock second, are
// both in before its next boundary: F3's trap is serviced there, before the loop's poll could
// discard the letter, so the table is drawn and its first poll takes the letter and ends it. A
// letter the loop has already polled leaves the table up.
TEST_F(IdleLoopTest, ALetterArrivingWithF3EndsItsTableAtOnce) {
  const struct {
    const char* name;
    double f3_at;
    bool table_stays;
  } rows[] = {
      {"together", 1.5, false},
      {"after the loop's next pass", 1.6, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    options = {};
    Reboot();
    Press(1.5, Letter('q'));
    Press(row.f3_at, F(3));
    RunUntil(3);
    const double table_at = FirstTime(IsHighTable);
    EXPECT_GE(table_at, row.f3_at);
    EXPECT_LT(table_at, row.f3_at + 0.05);
    EXPECT_EQ(IsHighTable(ScreenAt(3)), row.table_stays);
    EXPECT_EQ(program().lives(), row.table_stays ? 1 : 2);
    EXPECT_EQ(rt().keys_waiting(), 0u);
  }
}

TEST_F(IdleLoopTest, ModifiedFunctionKeysActAsTheKey) {
  const struct {
    const char* name;
    pc::KeyDown key;
    bool (*screen)(const ScreenView&);
  } rows[] = {
      {"Shift+F1", F(1, pc::kShift), IsLowTable},
      {"Ctrl+F1", F(1, pc::kCtrl), IsLowTable},
      {"Alt+F1", F(1, pc::kAlt), IsLowTable},
      {"Ctrl+F3", F(3, pc::kCtrl), IsHighTable},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    options = {};
    Reboot();
    Press(1, row.key);
    RunUntil(2);
    EXPECT_TRUE(row.screen(ScreenAt(2)));
  }
}

TEST_F(IdleLoopTest, F3OnTheF1ScreenNestsAndOneRestartEndsBoth) {
  Press(1, F(1));
  Press(2, F(3));
  Press(3, Letter('a'));
  RunUntil(4);
  EXPECT_TRUE(IsLowTable(ScreenAt(1.5)));
  EXPECT_TRUE(IsHighTable(ScreenAt(2.5)));
  EXPECT_TRUE(IsMenu(ScreenAt(3.5)));
  EXPECT_EQ(program().lives(), 2);
  EXPECT_TRUE(program().entered().empty());
}

TEST_F(IdleLoopTest, AKeysOwnPressOnItsScreenIsForgottenAtTheRestart) {
  Press(1, F(1));
  Press(2, F(1));
  Press(3, Letter('a'));
  RunUntil(5);
  EXPECT_TRUE(IsLowTable(ScreenAt(2.5)));
  EXPECT_TRUE(IsMenu(ScreenAt(3.5)));
  EXPECT_TRUE(IsMenu(ScreenAt(5)));
  EXPECT_EQ(program().lives(), 2);
}

TEST_F(IdleLoopTest, EveryLifeShowsItsFirstProblemItsIdleTimeAfterItsMenu) {
  Press(40, F(1));         // during the first display's pause
  Press(45, Letter('x'));  // back to a new menu at 45 s
  RunUntil(80);
  const double menu_back = FirstTime(IsMenu, 44.9);
  ASSERT_GT(menu_back, 0);
  EXPECT_EQ(program().state().DemoMax, 900);  // the new life's first display has run
  const double next = FirstTime(ProblemWaiting, menu_back);
  EXPECT_NEAR(next - menu_back, testing_support::kMenuIdleSeconds, 0.05);
}

TEST_F(IdleLoopTest, TimerAndF1InOneCheckNestTheTableInsideTheProblem) {
  // The timer comes first in the queue; F1's handler is entered at the problem's first
  // boundary, nested, before the problem draws anything.
  const int64_t on_tick = runtime::TicksAt(testing_support::Seconds(30.01));
  const int64_t due_ns = runtime::TickStartNanos(on_tick + 819);
  const double due = static_cast<double>(due_ns) / 1e9;
  Boot();
  sim().KeyDownAt(due_ns, F(1));
  Press(due + 1, Letter('z'));
  RunUntil(due + 2);
  EXPECT_TRUE(IsLowTable(ScreenAt(due + 0.5)));
  EXPECT_TRUE(IsMenu(ScreenAt(due + 1.5)));
  EXPECT_EQ(program().lives(), 2);
}

}  // namespace
