// The pause key and Ctrl+Break: taken out of the key stream whatever the traps; the pause key
// holds the program at its next statement boundary until a key-down other than Shift, Ctrl, Alt,
// Insert or a lock key (taken out too), or the pause key or Ctrl+Break again.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/program_fixture.h"
#include "tests/support/screen_checks.h"

namespace {

using testing_support::ProgramFixture;
using testing_support::ScreenView;
using namespace testing_support::keys;

std::string Clock(const ScreenView& s) {
  return testing_support::ClockShown(s);
}
bool OnTable(const ScreenView& s) {
  return s.RowText(22).find("Touch A Letter To Exit") != std::string::npos;
}

class PauseKeyTest : public ProgramFixture {};

TEST_F(PauseKeyTest, HoldsTheClockUntilALetter) {
  Press(2.3, pc::kPauseKey);
  Press(8.3, Letter('x'));
  RunUntil(10.5);
  EXPECT_EQ(Clock(ScreenAt(2.9)), "10:00:02 AM");
  EXPECT_EQ(Clock(ScreenAt(8.2)), "10:00:02 AM");
  EXPECT_EQ(Clock(ScreenAt(8.31)), "10:00:08 AM");
  EXPECT_EQ(Clock(ScreenAt(10.4)), "10:00:10 AM");
}

TEST_F(PauseKeyTest, TheKeysThatDoNotEndTheHold) {
  const struct {
    const char* name;
    pc::KeyDown key;
  } rows[] = {
      {"Shift", ShiftAlone()},
      {"right Shift", Scan(pc::scan::kRightShift, pc::kShift)},
      {"Ctrl", Scan(pc::scan::kLeftCtrl, pc::kCtrl)},
      {"Alt", Scan(pc::scan::kLeftAlt, pc::kAlt)},
      {"Meta", Scan(pc::scan::kLeftMeta)},
      {"Insert", Scan(pc::scan::kInsert)},
      {"CapsLock", Scan(pc::scan::kCapsLock)},
      {"NumLock", Scan(pc::scan::kNumLock)},
      {"ScrollLock", Scan(pc::scan::kScrollLock)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Boot();
    Press(2.3, pc::kPauseKey);
    Press(4.3, row.key);
    RunUntil(6.5);
    EXPECT_EQ(Clock(ScreenAt(6.4)), "10:00:02 AM");
  }
}

// The key that ends the hold is taken out with it: a letter does not end the table's wait, F1
// does not open its table, F5 does not quit.
TEST_F(PauseKeyTest, TheKeysThatEndTheHoldAreTakenOut) {
  const struct {
    const char* name;
    pc::KeyDown key;
  } rows[] = {
      {"letter", Letter('y')},
      {"Enter", {pc::scan::kEnter, 13, 0}},
      {"F2", F(2)},
      {"F5 (trapped)", F(5)},
      {"Ctrl+F3 (trapped)", F(3, pc::kCtrl)},
      {"pause key again", pc::kPauseKey},
      {"Ctrl+Break", pc::kCtrlBreak},
      {"Insert with a character (keypad 0)", {pc::scan::kInsert, '0', 0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Boot();
    Press(1, F(1));
    Press(3.3, pc::kPauseKey);
    Press(5.3, row.key);
    RunUntil(8);
    EXPECT_FALSE(ending().has_value());
    const ScreenView after = ScreenAt(7.9);
    EXPECT_TRUE(OnTable(after));
    EXPECT_EQ(after.Fg(2, 32), 12);  // still the F1 table
  }
}

TEST_F(PauseKeyTest, CtrlBreakAloneIsTakenOutAndDoesNothing) {
  Press(1, F(1));
  Press(3, pc::kCtrlBreak);
  Press(3.5, Scan(pc::scan::kScrollLock, pc::kCtrl | pc::kShift));
  RunUntil(6);
  EXPECT_TRUE(OnTable(ScreenAt(5.9)));
  EXPECT_EQ(rt().keys_waiting(), 0u);
}

// The pause key ends the big-number pause as any key-down does, then holds the program before
// the product is shown; the tick count goes on, so the next display follows at its time.
TEST_F(PauseKeyTest, EndsTheBigNumberPauseAndHoldsBeforeTheProduct) {
  Press(35, pc::kPauseKey);
  Press(50, Letter('z'));
  RunUntil(80);
  const auto product_shown = [](const ScreenView& s) { return s.Text(12, 31, 8) != "        "; };
  EXPECT_FALSE(product_shown(ScreenAt(49.9)));
  EXPECT_NEAR(FirstTime(product_shown, 30), 50, 0.01);
  // The first display turned the timer On at 30.01 s: the next comes 819 ticks later.
  const double next =
      FirstTime([](const ScreenView& s) { return s.Text(12, 31, 8) == "        "; }, 50.5);
  EXPECT_NEAR(next, 30.01 + 44.98, 0.06);
}

TEST_F(PauseKeyTest, TimerOccurrencesDuringTheHoldMergeIntoOne) {
  Press(70, pc::kPauseKey);
  Press(130, Letter('z'));  // past the occurrences at about 74.99 and 119.97 s
  RunUntil(162);
  // A display waiting for its product: the rule drawn, row 12 blank.
  const auto waiting = [](const ScreenView& s) { return s.Text(12, 31, 8) == "        "; };
  EXPECT_NEAR(FirstTime(waiting, 60), 130, 0.01);
  const double product = FirstTime([&](const ScreenView& s) { return !waiting(s); }, 130.01);
  EXPECT_NEAR(product, 130 + 24.99, 0.06);     // 455 ticks from the tick in progress
  EXPECT_EQ(FirstTime(waiting, product), -1);  // one display for both, not a second at once
}

}  // namespace
