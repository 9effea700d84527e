// Each of the program's screens as it should be laid out, in one place: the texts a screen
// shows, where, and in which PC colours. The scenario and soak checks (screen_checks.h), the
// end-to-end tests and the screenshot tool all read their expectations from here, so a change
// to a screen is made here once. Texts are code page 437 bytes (the menu's box pieces among
// them); rows and columns count from 1.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/pc.h"
#include "tests/support/screen_facts.h"

namespace testing_support {

inline constexpr std::string_view kTitle = "Vek Calvorintex";
inline constexpr std::string_view kPromptText = "   Touch A Letter To Exit    ";
inline constexpr std::string_view kCreditsStart = "Program: Brunomel.Exe";

// One text a screen shows from (row, column) in `fg` on `bg`; `check` names the part of the
// screen it belongs to in a fault ("menu.boxes").
struct PlacedText {
  const char* check;
  int row;
  int column;
  std::string text;
  int fg;
  int bg = pc::color::kBlack;
};

// The date line of the menu, the tables and the credits for a calendar date, as the program
// builds it: "September 02, 2002".
std::string DateLineOf(const pc::WallTime& t);

// The main menu apart from its clock (kClockRow from kClockColumn) and a big-number problem
// (kProblemTop to kProblemBottom): the title, `date_line`, the name box and the F1, F3 and F5
// boxes with their labels. The places every harness shares (the clock's among them) are in
// screen_facts.json, read here as screen_facts.h.
std::vector<PlacedText> MenuLayout(const std::string& date_line);

// The menu's date and clock row, all of its columns, as it reads with `date_line` and the clock
// showing `clock`.
std::string DateAndClockRow(const std::string& date_line, const std::string& clock);

// A times table: F1's (`first_factor` 1) or F3's (6). The title and `date_line` in the screen's
// colour, eighteen rows of five facts each in the colour `row_color` gives for the row (drawn at
// random by the program), the prompt.
int TableColor(int first_factor);
std::string FactText(int multiplicand, int factor);  // "  3 x  7= 21"
std::vector<PlacedText> TableLayout(int first_factor, const std::string& date_line,
                                    const std::function<int(int row)>& row_color);
// The colours a row of facts may have.
bool IsTableRowColor(int color);

// The credits: the title, `date_line` in white and the two credit lines.
std::vector<PlacedText> CreditsLayout(const std::string& date_line);

}  // namespace testing_support
