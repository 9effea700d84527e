// The main menu as StartUp draws it, compared cell by cell with the menu's layout.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/program_fixture.h"

namespace {

using testing_support::ProgramFixture;
using testing_support::ScreenView;

constexpr uint8_t kGreen = 0x0A;  // light green on black
constexpr uint8_t kWhite = 0x0F;  // white on black

struct Span {
  const char* name;
  int row;
  int column;
  std::string text;  // code page 437 bytes
  uint8_t attr;
};

const std::string kRule10(10, '\xCD');
const std::string kRule15(15, '\xCD');

// The finished menu, as the layout table states it (without the clock of row 3, column 55).
const Span kMenu[] = {
    {"title", 2, 32, "Vek Calvorintex", kGreen},
    {"date", 3, 3, "September 02, 2002", kGreen},
    {"name box top", 21, 3, "\xD5" + kRule15 + "\xB8", kGreen},
    {"name box left", 22, 3, "\xB3", kGreen},
    {"name box right", 22, 19, "\xB3", kGreen},
    {"name box bottom", 23, 3, "\xD4" + kRule15 + "\xBE", kGreen},
    {"name", 22, 6, "Calvorintex", kWhite},
    {"F1 label", 22, 22, "F1", kWhite},
    {"box 1 top", 21, 25, "\xD5" + kRule10 + "\xB8", kGreen},
    {"box 1 left", 22, 25, "\xB3", kGreen},
    {"box 1 right", 22, 36, "\xB3", kGreen},
    {"box 1 bottom", 23, 25, "\xD4" + kRule10 + "\xBE", kGreen},
    {"box 1 label", 22, 28, "1 to 5", kWhite},
    {"F3 label", 22, 39, "F3", kWhite},
    {"box 2 top", 21, 42, "\xD5" + kRule10 + "\xB8", kGreen},
    {"box 2 left", 22, 42, "\xB3", kGreen},
    {"box 2 right", 22, 53, "\xB3", kGreen},
    {"box 2 bottom", 23, 42, "\xD4" + kRule10 + "\xBE", kGreen},
    {"box 2 label", 22, 45, "6 to 10", kWhite},
    {"F5 label", 22, 59, "F5", kWhite},
    {"box 3 top", 21, 62, "\xD5" + kRule10 + "\xB8", kGreen},
    {"box 3 left", 22, 62, "\xB3", kGreen},
    {"box 3 right", 22, 73, "\xB3", kGreen},
    {"box 3 bottom", 23, 62, "\xD4" + kRule10 + "\xBE", kGreen},
    {"box 3 label", 22, 65, "Quit", kWhite},
};

class MainMenuTest : public ProgramFixture {};

TEST_F(MainMenuTest, EveryCellMatchesTheLayout) {
  RunUntil(0.5);
  const ScreenView screen = ScreenAt(0.5);
  std::map<std::pair<int, int>, std::pair<uint8_t, uint8_t>> expected;
  for (const Span& span : kMenu) {
    for (size_t i = 0; i < span.text.size(); ++i) {
      expected[{span.row, span.column + static_cast<int>(i)}] = {static_cast<uint8_t>(span.text[i]),
                                                                 span.attr};
    }
  }
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (row == 3 && column >= 55) continue;  // the clock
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

TEST_F(MainMenuTest, ClockIsWhiteAtRow3Column55) {
  RunUntil(0.5);
  const ScreenView screen = ScreenAt(0.5);
  EXPECT_EQ(screen.Text(3, 55, 65), "10:00:00 AM");
  EXPECT_EQ(screen.Attr(3, 55), kWhite);
}

TEST_F(MainMenuTest, TitleIsCentredOnTheEvenColumn) {
  // 40 - 15 / 2 = 32.5, and a tie rounds to the even neighbour: the title spans 32 to 46.
  RunUntil(0.5);
  EXPECT_EQ(ScreenAt(0.5).Text(2, 32, 46), "Vek Calvorintex");
  EXPECT_EQ(program().state().TitleColumn, 32.5f);
}

}  // namespace
