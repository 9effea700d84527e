// The two times-table screens: their cells and colours, the row colours, the wait for a key or
// two minutes, nesting, and quitting from a table.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "tests/support/program_fixture.h"
#include "tests/support/screen_checks.h"

namespace {

using testing_support::IsMenu;
using testing_support::ProgramFixture;
using testing_support::ScreenView;
using namespace testing_support::keys;

// Columns count from 1. The last cell covers 64 to 75, so columns 76 to 80 of a fact row stay
// blank.
constexpr int kColumnStops[] = {1, 17, 33, 48, 64};
// Foreground numbers accepted for a fact row. The tests do not fix which one a row gets, only that
// it is one of these and differs from the row above.
const std::set<int> kRowColors = {7, 10, 13, 15};

// Row `n` of facts (1 to 18) as the screen shows it: five 12-character cells at the stops.
std::string ExpectedRow(int n, int first_factor) {
  std::string row(80, ' ');
  for (int i = 0; i < 5; ++i) {
    char cell[16];
    const int factor = first_factor + i;
    // The width is 3 + 2 + 3 + 1 + 3 = 12, and the largest product, 18 x 10 = 180, still fits
    // three digits, so a cell cannot outgrow its place. For n = 7 and factor 5 this gives "  7 x
    // 5= 35".
    std::snprintf(cell, sizeof cell, "%3d x%3d=%3d", n, factor, n * factor);
    // Stop 17 is string index 16. Replacing 12 characters by 12 keeps the row 80 long.
    row.replace(static_cast<size_t>(kColumnStops[i] - 1), 12, cell);
  }
  return row;
}

class TimesTablesTest : public ProgramFixture {
 protected:
  void ExpectTableScreen(const ScreenView& screen, int screen_color, int first_factor) {
    EXPECT_EQ(screen.Text(2, 32, 15), "Vek Calvorintex");
    EXPECT_EQ(screen.Attr(2, 32), screen_color);
    EXPECT_EQ(screen.Text(3, 3, 18), "September 02, 2002");
    EXPECT_EQ(screen.Attr(3, 3), screen_color);
    // No colour has this number, so the first row has nothing to differ from.
    int previous = -1;
    for (int n = 1; n <= 18; ++n) {
      SCOPED_TRACE("table row " + std::to_string(n));
      // Facts 1 to 18 stand on screen rows 4 to 21.
      const int row = n + 3;
      EXPECT_EQ(screen.RowText(row), ExpectedRow(n, first_factor));
      const int color = screen.Fg(row, 1);
      EXPECT_TRUE(kRowColors.count(color)) << color;
      EXPECT_NE(color, previous);
      previous = color;
      for (int column = 1; column <= 75; ++column) {
        // Comparing the whole attribute with the foreground number also demands a black
        // background, in the gaps between the cells as well.
        EXPECT_EQ(screen.Attr(row, column), color) << "column " << column;
      }
    }
    EXPECT_EQ(screen.Text(22, 25, 29), "   Touch A Letter To Exit    ");
    // The 29 characters run from column 25 to 53, so the padding blanks must be coloured like the
    // words.
    for (int column = 25; column <= 53; ++column) EXPECT_EQ(screen.Attr(22, column), 0x60);
    EXPECT_EQ(screen.Text(22, 1, 24), std::string(24, ' '));
    EXPECT_EQ(screen.Bg(22, 24), 0);
    EXPECT_EQ(screen.Attr(25, 1), screen_color);  // cleared in the screen colour
  }
};

TEST_F(TimesTablesTest, F1FillsTheScreenWithOneToFiveInLightRed) {
  Press(1, F(1));
  RunUntil(2);
  ExpectTableScreen(ScreenAt(2), 12, 1);
  EXPECT_EQ(ScreenAt(2).Text(10, 64, 12), "  7 x  5= 35");
}

TEST_F(TimesTablesTest, F3FillsTheScreenWithSixToTenInLightBlue) {
  Press(1, F(3));
  RunUntil(2);
  const ScreenView screen = ScreenAt(2);
  ExpectTableScreen(screen, 9, 6);
  EXPECT_EQ(screen.Text(21, 64, 12), " 18 x 10=180");
  // The stop at 48 leaves a three-column gap after the third cell; the others are four.
  EXPECT_EQ(screen.Text(21, 45, 3), "   ");
  EXPECT_EQ(screen.At(21, 48).ch, ' ');
  EXPECT_EQ(screen.Text(21, 48, 4), " 18 ");
}

TEST_F(TimesTablesTest, AdjacentRowsNeverShareAColourOverManySeeds) {
  for (int start_second = 0; start_second < 40; ++start_second) {
    SCOPED_TRACE(start_second);
    options = {};
    options.start.second = start_second;
    // Moves the hundredths along with the second: second 15 gives 105 % 100 = 5.
    options.start.hundredths = start_second * 7 % 100;
    Boot();
    Press(1, F(start_second % 2 == 0 ? 1 : 3));
    RunUntil(1.5);
    const ScreenView screen = ScreenAt(1.5);
    // Starts at row 5 because row 4 is the first fact row and has none above it.
    for (int row = 5; row <= 21; ++row) EXPECT_NE(screen.Fg(row, 1), screen.Fg(row - 1, 1));
  }
}

// The table's wait (two minutes) from F1 at 1 s.
TEST_F(TimesTablesTest, TableStaysItsTimeThenTheMenuComesBack) {
  const double end = 1.0 + testing_support::kTableSeconds;
  Press(1, F(1));
  // Runs well past the expected end, so a late return is still recorded and fails the upper bound
  // below.
  RunUntil(end + 9);
  EXPECT_FALSE(IsMenu(ScreenAt(end - 0.1)));
  const double back = FirstTime(IsMenu, 1);
  EXPECT_GT(back, end);
  EXPECT_LT(back, end + 0.05);
}

TEST_F(TimesTablesTest, KeysThatEndOrDoNotEndTheWait) {
  const struct {
    const char* name;
    pc::KeyDown key;
    // Whether the menu is back one second after the key. For F1 this shows that the table is not
    // left, not whether it is drawn again.
    bool ends;
  } rows[] = {
      {"letter", Letter('a'), true},
      {"Enter", {pc::scan::kEnter, 13, 0}, true},
      {"F2", F(2), true},
      {"Shift alone", ShiftAlone(), false},
      {"Meta alone", {pc::scan::kLeftMeta, 0, 0}, false},
      {"F1 on its own screen", F(1), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    options = {};
    Boot();
    Press(1, F(1));
    Press(5, row.key);
    RunUntil(6);
    EXPECT_EQ(IsMenu(ScreenAt(6)), row.ends);
  }
}

TEST_F(TimesTablesTest, LetterTypedWhileTheRowsAreDrawnEndsTheWaitAsSoonAsItBegins) {
  Press(1, F(1));
  Press(1, Letter('a'));  // arrives with F1, before a single row is drawn
  RunUntil(2);
  EXPECT_EQ(program().lives(), 2);
  // The menu is already there at the instant both keys were pressed, so the wait took no simulated
  // time.
  EXPECT_TRUE(IsMenu(ScreenAt(1)));
}

TEST_F(TimesTablesTest, F3OnTheF1ScreenStartsFromTheOuterScreensLastColour) {
  for (int seed = 0; seed < 20; ++seed) {
    SCOPED_TRACE(seed);
    options = {};
    options.start.hundredths = seed * 5;
    Boot();
    Press(1, F(1));
    Press(2, F(3));
    RunUntil(3);
    // Taken before F3 arrives at 2 s, while the outer table is still showing; row 21 is its last
    // fact row.
    const int outer_last = ScreenAt(1.5).Fg(21, 1);
    const ScreenView inner = ScreenAt(2.5);
    ExpectTableScreen(inner, 9, 6);
    // ExpectTableScreen accepts any listed colour for the first row, so the link between the two
    // screens needs a check of its own.
    EXPECT_NE(inner.Fg(4, 1), outer_last);
  }
}

TEST_F(TimesTablesTest, F5FromATableLeavesTheScreenBlackOnBrown) {
  Press(1, F(1));
  Press(2, F(5));
  RunUntil(3);
  ASSERT_TRUE(ending().has_value());
  EXPECT_EQ(ending()->status, 0);
  const ScreenView screen = FinalScreen();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // ASSERT stops at the first wrong cell instead of reporting up to 2000 of them.
      ASSERT_EQ(screen.At(row, column).ch, ' ');
      ASSERT_EQ(screen.Attr(row, column), 0x60);
    }
  }
}

}  // namespace
