// The credits screen and the ways the program ends: F5 and the fatal failure report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/program_fixture.h"
#include "tests/support/screen_checks.h"

namespace {

using testing_support::IsCredits;
using testing_support::IsLowTable;
using testing_support::IsMenu;
using testing_support::PlacedText;
using testing_support::ProgramFixture;
using testing_support::ScreenView;
using namespace testing_support::keys;

class CreditsTest : public ProgramFixture {};

TEST_F(CreditsTest, CellsAndColoursOfTheCredits) {
  Press(1, F(11));
  RunUntil(2);
  const ScreenView s = ScreenAt(2);
  // The credits as their layout states them (tests/support/screen_layouts.h).
  struct Row {
    const char* name;
    int row, column;
    std::string text;
    uint8_t attr;
  };
  std::vector<Row> rows;
  for (const PlacedText& placed : testing_support::CreditsLayout("September 02, 2002")) {
    rows.push_back({placed.check, placed.row, placed.column, placed.text,
                    static_cast<uint8_t>(placed.fg | placed.bg << 4)});
  }
  ASSERT_EQ(rows.size(), 4u);
  const std::string& line1 = rows[2].text;
  const std::string& line2 = rows[3].text;
  EXPECT_EQ(line1.size(), 47u);
  EXPECT_EQ(line2.size(), 54u);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const int last = row.column + static_cast<int>(row.text.size()) - 1;
    EXPECT_EQ(s.Text(row.row, row.column, static_cast<int>(row.text.size())), row.text);
    for (int column = row.column; column <= last; ++column)
      EXPECT_EQ(s.Attr(row.row, column), row.attr);
    EXPECT_EQ(s.Text(row.row, last + 1, 80 - last),
              std::string(static_cast<size_t>(80 - last), ' '));
  }
  for (int row : {1, 4, 5, 6, 8, 9, 11, 22, 25})
    EXPECT_EQ(s.RowText(row), std::string(80, ' ')) << row;
}

// The credits' wait (10 s) from F11 at 1 s.
TEST_F(CreditsTest, TheirTimeWhateverOrdinaryKeysArePressed) {
  const double end = 1.0 + testing_support::kCreditsSeconds;
  Press(1, F(11));
  Press(3, Letter('a'));
  Press(4, {pc::scan::kEnter, 13, 0});
  Press(5, F(11));  // taken by its Stopped trap and forgotten at the restart
  RunUntil(end + 9);
  EXPECT_TRUE(IsCredits(ScreenAt(end - 0.1)));
  const double back = FirstTime(IsMenu, 1);
  EXPECT_GT(back, end);
  EXPECT_LT(back, end + 0.05);
  EXPECT_TRUE(IsMenu(ScreenAt(end + 9)));
  EXPECT_EQ(program().lives(), 2);
}

TEST_F(CreditsTest, F1FromTheCreditsOpensTheTableNested) {
  Press(1, F(11));
  Press(2, F(1));
  Press(3, Letter('a'));
  RunUntil(4);
  EXPECT_TRUE(IsLowTable(ScreenAt(2.5)));
  EXPECT_TRUE(IsMenu(ScreenAt(3.5)));
}

TEST_F(CreditsTest, QuittingLeavesACleanScreenInTheColoursInForce) {
  const struct {
    const char* name;
    std::vector<std::pair<double, pc::KeyDown>> keys;
    uint8_t attr;
  } rows[] = {
      {"from the menu", {{1, F(5)}}, 0x0F},
      {"from the credits", {{1, F(11)}, {2, F(5)}}, 0x0F},
      {"from a table", {{1, F(3)}, {2, F(5)}}, 0x60},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Boot();
    for (const auto& [at, key] : row.keys) Press(at, key);
    RunUntil(5);
    ASSERT_TRUE(ending().has_value());
    EXPECT_EQ(ending()->status, 0);
    EXPECT_TRUE(ending()->report.empty());
    const ScreenView s = FinalScreen();
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= 80; ++c) {
        ASSERT_EQ(s.At(r, c).ch, ' ');
        ASSERT_EQ(s.Attr(r, c), row.attr);
      }
    }
  }
}

TEST_F(CreditsTest, KeyboardWithoutF11EndsWithTheFatalReportAfterTheMenu) {
  options.has_f11 = false;
  Press(3, Letter('x'));  // the key that returns to the system
  RunUntil(10);
  ASSERT_TRUE(ending().has_value());
  EXPECT_EQ(ending()->status, 255);
  EXPECT_EQ(ending()->report.rfind("Illegal function call in module BRUNOMEL at address ", 0), 0u);
  const ScreenView s = FinalScreen();
  // The report follows the cursor left below the menu: a line end, the message, a line end, a
  // blank line, the prompt and the line end after the key; each line end on row 24 scrolls.
  EXPECT_EQ(s.Text(19, 65, 4), "Quit");  // the menu, drawn first, scrolled up three rows
  EXPECT_EQ(s.RowText(21).rfind("Illegal function call in module BRUNOMEL at address ", 0), 0u);
  EXPECT_EQ(s.RowText(22), std::string(80, ' '));
  EXPECT_EQ(s.Text(23, 1, 34), "Press any key to return to system ");
  EXPECT_EQ(s.RowText(24), std::string(80, ' '));
}

TEST_F(CreditsTest, FatalReportDoesNotWaitWhenTheConsoleIsRedirected) {
  options.has_f11 = false;
  options.interactive = false;
  RunUntil(10);
  ASSERT_TRUE(ending().has_value());
  EXPECT_EQ(ending()->status, 255);
  EXPECT_EQ(FinalScreen().RowText(3).find("Press any key"), std::string::npos);
}

}  // namespace
