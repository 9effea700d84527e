// The menu's boxes that a tap presses (the browser asks for them): every cell of the screen
// checked against the boxes as they are drawn, in the first life and a later one, and none
// where no menu is shown.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/program_fixture.h"

namespace {

using testing_support::ProgramFixture;
using testing_support::keys::F;
using testing_support::keys::Letter;

struct Area {
  uint8_t scan;
  int first;
  int last;  // columns, of rows 21 to 23
};

class MenuBoxesTest : public ProgramFixture {
 protected:
  // Every cell whose key is not `areas`' says where, and the cells are counted.
  void ExpectKeys(const std::vector<Area>& areas) {
    int pressed = 0;
    for (int row = 1; row <= pc::kRows; ++row) {
      for (int column = 1; column <= pc::kColumns; ++column) {
        uint8_t want = 0;
        for (const Area& area : areas) {
          if (row >= 21 && row <= 23 && column >= area.first && column <= area.last) {
            want = area.scan;
          }
        }
        const uint8_t got = program().MenuKeyAt(rt().screen(), row, column);
        EXPECT_EQ(got, want) << "row " << row << " column " << column;
        if (got != 0) ++pressed;
      }
    }
    int want_pressed = 0;
    for (const Area& area : areas) want_pressed += 3 * (area.last - area.first + 1);
    EXPECT_EQ(pressed, want_pressed);
  }
};

TEST_F(MenuBoxesTest, TheMenuAtStartPressesEachBoxWithItsKeyLabel) {
  RunUntil(0.5);
  ExpectKeys({{pc::scan::kF11, 3, 19},
              {pc::scan::kF1, 22, 36},
              {pc::scan::kF3, 39, 53},
              {pc::scan::kF5, 59, 73}});
}

TEST_F(MenuBoxesTest, TheMenuOfALaterLifePressesTheSameBoxes) {
  Press(1, F(1));
  Press(2, Letter('a'));
  RunUntil(3);
  ASSERT_EQ(program().lives(), 2);
  ExpectKeys({{pc::scan::kF11, 3, 19},
              {pc::scan::kF1, 22, 36},
              {pc::scan::kF3, 39, 53},
              {pc::scan::kF5, 59, 73}});
}

TEST_F(MenuBoxesTest, NoBoxIsPressedWhereNoMenuIsShown) {
  const struct {
    const char* name;
    int key;  // F1 or F11 at 1 s, or 0 for none
    bool has_f11;
  } rows[] = {{"a table", 1, true},
              {"the credits", 11, true},
              {"the fatal report, the menu scrolled up above it", 0, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    options = {};
    options.has_f11 = row.has_f11;
    Boot();
    if (row.key != 0) Press(1, F(row.key));
    RunUntil(2);
    ExpectKeys({});
  }
}

}  // namespace
