// The menu's boxes that a tap presses (the browser asks for them): every cell of the screen
// checked against the boxes as they are drawn, in the first life and a later one, and none
// where no menu is shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/program_fixture.h"
#include "tests/support/screen_layouts.h"

namespace {

using testing_support::MenuLayout;
using testing_support::PlacedText;
using testing_support::ProgramFixture;
using testing_support::keys::F;
using testing_support::keys::Letter;

struct Area {
  uint8_t scan;
  int first;
  int last;  // columns, of rows 21 to 23
};

// Where a tap presses each key, from the menu's layout: each box from its top left corner to
// its top right, and a choice box from its key label (F1, F3, F5) just left of it; the box
// without a key label is the name box, F11.
std::vector<Area> MenuAreas() {
  const std::vector<PlacedText> layout = MenuLayout("September 02, 2002");
  std::vector<Area> areas;
  for (const PlacedText& top : layout) {
    if (top.row != 21 || top.text.empty() || top.text[0] != '\xD5') continue;
    Area area{pc::scan::kF11, top.column, top.column + static_cast<int>(top.text.size()) - 1};
    for (const PlacedText& label : layout) {
      if (label.row == 22 && label.text.size() == 2 && label.text[0] == 'F' &&
          label.column < top.column && label.column >= top.column - 4) {
        area.scan = static_cast<uint8_t>(pc::scan::kF1 + (label.text[1] - '1'));
        area.first = label.column;
      }
    }
    areas.push_back(area);
  }
  return areas;
}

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
  const std::vector<Area> areas = MenuAreas();
  ASSERT_EQ(areas.size(), 4U);
  EXPECT_EQ(areas[0].scan, pc::scan::kF11);
  EXPECT_EQ(areas[1].scan, pc::scan::kF1);
  EXPECT_EQ(areas[2].scan, pc::scan::kF3);
  EXPECT_EQ(areas[3].scan, pc::scan::kF5);
  ExpectKeys(areas);
}

TEST_F(MenuBoxesTest, TheMenuOfALaterLifePressesTheSameBoxes) {
  Press(1, F(1));
  Press(2, Letter('a'));
  RunUntil(3);
  ASSERT_EQ(program().lives(), 2);
  ExpectKeys(MenuAreas());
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
