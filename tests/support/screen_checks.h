// Whole-screen checks for any presented frame: which of the program's screens it is (main menu,
// a times table, the credits, the screen cleared by quitting) and whether every cell of it is as
// that screen draws it, the big-number problem on the menu included. A check returns the first
// fault it finds as text ("menu.boxes: row 22 ..."), or an empty string.
#pragma once

#include <optional>
#include <string>

#include "host/host.h"
#include "tests/support/program_fixture.h"
#include "tests/support/screen_layouts.h"

namespace testing_support {

enum class ScreenKind { kMenu, kLowTable, kHighTable, kCredits, kCleared, kUnknown };

ScreenKind KindOf(const ScreenView& screen);
const char* NameOf(ScreenKind kind);

// Quick looks at a frame, for tests that need to know where the program is, not whether every
// cell is right (the checks below say that).
bool IsMenu(const ScreenView& screen);       // the menu's bottom box, "Quit" in it
bool IsLowTable(const ScreenView& screen);   // the F1 table: its first fact, its title colour
bool IsHighTable(const ScreenView& screen);  // the F3 table: likewise
bool IsCredits(const ScreenView& screen);    // the credits' first line
// A big-number problem drawn on the menu and its product not yet shown.
bool ProblemWaiting(const ScreenView& screen);

// The big-number problem area of the menu, rows 8 to 13.
struct BigProblem {
  enum class State { kBlank, kWaiting, kSolved };
  State state = State::kBlank;
  std::string operands;  // rows 9 to 11 as shown, to tell one problem from the next
};

// The menu apart from its clock: title, `date_line`, boxes, blank rows, and a big-number
// problem that is blank or laid out and computed right. Fills `problem` when it returns "".
std::string CheckMenu(const ScreenView& screen, const std::string& date_line, BigProblem& problem);
// Rows 8 to 13 alone.
std::string CheckBigProblem(const ScreenView& screen, BigProblem& problem);

// The clock text as the menu shows it: its row from kClockColumn to the row's end, trailing
// blanks left out (so the stale last letter of a longer text shows). The one clock reader of the
// scenario tests.
std::string ClockShown(const ScreenView& screen);

// The clock text (ClockShown) as seconds of the day; nullopt when those columns are
// blank. A text that is neither a 12-hour clock ("h:mm:ss AM", followed by spaces or by the
// stale last letter of a longer text) nor blank is a fault.
struct ClockReadout {
  std::optional<int> seconds_of_day;
  std::string fault;
};
ClockReadout ReadClock(const ScreenView& screen);

// The date line of a table or credits screen, rows 3 from column 3, up to the first two spaces.
std::string DateLineShown(const ScreenView& screen);

// A times table (kLowTable or kHighTable): title and date in the screen colour, the eighteen
// rows of facts with their colours, the prompt, nothing else.
std::string CheckTable(const ScreenView& screen, ScreenKind kind);
std::string CheckCredits(const ScreenView& screen);
// Every cell a space in one attribute.
std::string CheckCleared(const ScreenView& screen);

// The 25 rows as text for a failure message; box pieces and other bytes above 126 read as '#'.
std::string Dump(const ScreenView& screen);

}  // namespace testing_support
