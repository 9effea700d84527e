// The main menu as StartUp draws it, compared cell by cell with the menu's layout
// (tests/support/screen_layouts.h).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/program_fixture.h"
#include "tests/support/screen_checks.h"
#include "tests/support/screen_layouts.h"

namespace {

using testing_support::ClockShown;
using testing_support::kClockColor;
using testing_support::kClockColumn;
using testing_support::kClockRow;
using testing_support::PlacedText;
using testing_support::ProgramFixture;
using testing_support::ScreenView;

constexpr uint8_t kWhite = 0x0F;  // white on black

class MainMenuTest : public ProgramFixture {};

TEST_F(MainMenuTest, EveryCellMatchesTheLayout) {
  RunUntil(0.5);
  const ScreenView screen = ScreenAt(0.5);
  // The finished menu, as its layout states it (without the clock).
  std::map<std::pair<int, int>, std::pair<uint8_t, uint8_t>> expected;
  for (const PlacedText& span : testing_support::MenuLayout("September 02, 2002")) {
    for (size_t i = 0; i < span.text.size(); ++i) {
      expected[{span.row, span.column + static_cast<int>(i)}] = {
          static_cast<uint8_t>(span.text[i]), static_cast<uint8_t>(span.fg | span.bg << 4)};
    }
  }
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (row == kClockRow && column >= kClockColumn) continue;  // the clock
      SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(column));
      const auto it = expected.find({row, column});
      const pc::Cell& cell = screen.At(row, column);
      if (it == expected.end()) {
        EXPECT_EQ(cell.ch, ' ');
        EXPECT_EQ(cell.attr >> 4, 0) << "background must be black";
        continue;
      }
      EXPECT_EQ(cell.ch, it->second.first);
      EXPECT_EQ(cell.attr, it->second.second);
    }
  }
}

TEST_F(MainMenuTest, ClockIsWhiteInItsPlace) {
  RunUntil(0.5);
  const ScreenView screen = ScreenAt(0.5);
  EXPECT_EQ(ClockShown(screen), "10:00:00 AM");
  EXPECT_EQ(screen.Attr(kClockRow, kClockColumn), kClockColor);
}

TEST_F(MainMenuTest, TitleIsCentredOnTheEvenColumn) {
  // 40 - 15 / 2 = 32.5, and a tie rounds to the even neighbour: the title spans 32 to 46.
  RunUntil(0.5);
  EXPECT_EQ(ScreenAt(0.5).Text(2, 32, 15), "Vek Calvorintex");
  EXPECT_EQ(program().state().TitleColumn, 32.5f);
}

}  // namespace
