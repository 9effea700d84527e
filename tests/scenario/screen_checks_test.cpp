// The whole-screen checks themselves (the ones the soak test runs on every frame): each passes a
// real frame of its screen and finds one doctored cell in it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/simulated/simulated_host.h"
#include "tests/support/program_fixture.h"
#include "tests/support/screen_checks.h"

namespace {

using testing_support::BigProblem;
using testing_support::ScreenKind;
using testing_support::ScreenView;
namespace keys = testing_support::keys;

// Plays one scripted run before each test and picks sample frames out of the recording, so the
// checks are tried on screens the program really drew, not on hand-made ones.
class ScreenChecksTest : public testing_support::ProgramFixture {
 protected:
  // A real frame of each screen: the menu with a solved problem, a table, the credits, the end.
  void SetUp() override {
    // The first display starts after about 30 s of idle menu and its product follows about 25 s
    // later, so by 60 s a solved problem has been on screen. An earlier key would leave Solved()
    // without a frame.
    Press(60, keys::F(1));
    Press(62, keys::Letter('a'));
    Press(63, keys::F(11));
    Press(80, keys::F(5));
    RunUntil(90);
    // The cleared screen comes only from a program that has quit. A failure here is fatal, so
    // gtest skips the test body.
    ASSERT_TRUE(ending().has_value());
  }
  // Scans the whole recording without stopping, so a later match overwrites an earlier one. With
  // no match the value-initialised cells come back and no error is raised here.
  pc::Cells Last(const std::function<bool(const ScreenView&)>& holds) {
    pc::Cells found{};
    for (const auto& frame : sim().frames()) {
      if (holds(ScreenView(frame.cells))) found = frame.cells;
    }
    return found;
  }
  // The state test matters because the menu also appears with a blank or waiting problem, as it
  // does after the table closes. CheckBigProblem fills in the problem, so it must run before the
  // state is read.
  pc::Cells Solved() {
    return Last([](const ScreenView& s) {
      BigProblem problem;
      return testing_support::KindOf(s) == ScreenKind::kMenu &&
             testing_support::CheckBigProblem(s, problem).empty() &&
             problem.state == BigProblem::State::kSolved;
    });
  }
  pc::Cells Of(ScreenKind kind) {
    return Last([kind](const ScreenView& s) { return testing_support::KindOf(s) == kind; });
  }
};

// Returns the first fault found, or an empty string for a consistent frame. The screen is
// recognised from the cells themselves, so a doctored cell can also change which check runs.
std::string CheckAny(const pc::Cells& cells) {
  const ScreenView screen(cells);
  BigProblem problem;
  switch (testing_support::KindOf(screen)) {
    case ScreenKind::kMenu: {
      std::string fault = testing_support::CheckMenu(screen, "September 02, 2002", problem);
      // The clock is read only once the rest of the menu has passed, so a menu fault hides a clock
      // fault.
      return fault.empty() ? testing_support::ReadClock(screen).fault : fault;
    }
    case ScreenKind::kLowTable:
      return testing_support::CheckTable(screen, ScreenKind::kLowTable);
    case ScreenKind::kHighTable:
      return testing_support::CheckTable(screen, ScreenKind::kHighTable);
    case ScreenKind::kCredits:
      return testing_support::CheckCredits(screen);
    case ScreenKind::kCleared:
      return testing_support::CheckCleared(screen);
    case ScreenKind::kUnknown:
      return "screen: unknown";
  }
  return "?";
}

// Rows and columns count from 1 and are not range-checked: row 2, column 33 is index 1 * 80 + 32 =
// 112.
pc::Cell& CellAt(pc::Cells& cells, int row, int column) {
  return cells[static_cast<size_t>((row - 1) * pc::kColumns + (column - 1))];
}

// The last non-blank column of a row.
int LastColumn(const pc::Cells& cells, int row) {
  int column = pc::kColumns;
  while (column > 1 && ScreenView(cells).At(row, column).ch == ' ') --column;
  // An entirely blank row also gives 1.
  return column;
}

TEST_F(ScreenChecksTest, EachCheckFindsADoctoredCell) {
  const struct {
    const char* name;
    pc::Cells frame;
    std::function<void(pc::Cells&)> doctor;
    const char* fault;  // how the fault begins
  } rows[] = {
      {"title letter", Solved(), [](pc::Cells& c) { CellAt(c, 2, 33).ch = 'x'; }, "menu.title"},
      {"date digit", Solved(), [](pc::Cells& c) { CellAt(c, 3, 14).ch = '3'; }, "menu.date"},
      {"box corner", Solved(), [](pc::Cells& c) { CellAt(c, 21, 25).ch = '+'; }, "menu.boxes"},
      {"label colour", Solved(), [](pc::Cells& c) { CellAt(c, 22, 28).attr = 0x0A; }, "menu.boxes"},
      {"stray letter", Solved(), [](pc::Cells& c) { CellAt(c, 17, 40).ch = 'q'; }, "menu.blank"},
      {"clock separator", Solved(),
       [](pc::Cells& c) {
         CellAt(c, testing_support::kClockRow, testing_support::kClockColumn + 2).ch = '.';
       },
       "menu.clock"},
      {"operand letter", Solved(), [](pc::Cells& c) { CellAt(c, 9, 29).ch = 'x'; },
       "problem.operands"},
      {"rule a dash short", Solved(),
       [](pc::Cells& c) { CellAt(c, 11, LastColumn(c, 11)).ch = ' '; }, "problem.rule"},
      {"product digit", Solved(),
       [](pc::Cells& c) {
         pc::Cell& digit = CellAt(c, 12, LastColumn(c, 12));
         // The result stays a digit (4 becomes 5, 9 becomes 0), so only a check of the product's
         // value can notice it.
         digit.ch = static_cast<uint8_t>('0' + (digit.ch - '0' + 1) % 10);
       },
       "problem.product"},
      {"fact digit", Of(ScreenKind::kLowTable), [](pc::Cells& c) { CellAt(c, 10, 12).ch = '9'; },
       "table.facts"},
      {"two rows one colour", Of(ScreenKind::kLowTable),
       [](pc::Cells& c) {
         // Only the attributes change; the row's text stays correct.
         for (int column = 1; column <= pc::kColumns; ++column)
           CellAt(c, 5, column).attr = CellAt(c, 4, 1).attr;
       },
       "table.colors"},
      {"prompt colour", Of(ScreenKind::kLowTable),
       [](pc::Cells& c) { CellAt(c, 22, 30).attr = 0x07; }, "table.prompt"},
      {"credits letter", Of(ScreenKind::kCredits), [](pc::Cells& c) { CellAt(c, 7, 40).ch = 'X'; },
       "credits.line1"},
      // A cleared screen with one odd cell is none of the program's screens.
      {"cleared cell", Of(ScreenKind::kCleared),
       [](pc::Cells& c) { CellAt(c, 25, 80).attr = 0x1F; }, "screen"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The untouched frame must pass first, or a fault found below could not be put down to the
    // doctored cell.
    EXPECT_EQ(CheckAny(row.frame), "") << testing_support::Dump(ScreenView(row.frame));
    pc::Cells doctored = row.frame;
    row.doctor(doctored);
    const std::string fault = CheckAny(doctored);
    // rfind with position 0 matches only at the start, so the fault must begin with the expected
    // prefix.
    EXPECT_EQ(fault.rfind(row.fault, 0), 0u) << "fault: '" << fault << "'";
  }
}

}  // namespace
