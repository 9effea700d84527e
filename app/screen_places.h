// Where the program's screens put their texts, in which colours, and how long each screen
// waits: every place, colour and timing the routines write, named once here. Rows and columns
// count from 1, as MoveCursor takes them; colours are pc::color numbers.
#pragma once

#include "pc/pc.h"

namespace app {

// Every screen but the big-number problem: the title on row 2 (its column centred on the text,
// CenterColumn), the date line below it, and on the menu the clock to its right.
inline constexpr int kTitleRow = 2;
inline constexpr int kDateRow = 3;
inline constexpr int kDateColumn = 3;
inline constexpr int kClockRow = 3;
inline constexpr int kClockColumn = 55;

// The main menu: the name box and its name, and the three choice boxes (rows kChoiceTop to
// kChoiceBottom, their key labels and texts on kChoiceRow).
inline constexpr int kNameBoxColumn = 3;
inline constexpr int kNameColumn = 6;
inline constexpr int kChoiceTop = 21;
inline constexpr int kChoiceRow = 22;
inline constexpr int kChoiceBottom = 23;
inline constexpr int kMenuColor = pc::color::kLightGreen;  // the title, date and boxes
inline constexpr int kLabelColor = pc::color::kWhite;      // the name, the keys, the choices
inline constexpr int kClockColor = pc::color::kWhite;

// The big-number problem on the menu: rows kProblemTop to kProblemTop + 5 blanked, the two
// operands, the rule under them and the product.
inline constexpr int kProblemTop = 8;
inline constexpr int kProblemCount = 6;
inline constexpr int kOperandRow = 9;
inline constexpr int kMultiplierRow = 10;
inline constexpr int kRuleRow = 11;
inline constexpr int kProductRow = 12;
inline constexpr int kOperandColumn = 28;

// The times tables: the F1 and F3 screens' colours and the prompt's place and colours.
inline constexpr int kLowTableColor = pc::color::kLightRed;
inline constexpr int kHighTableColor = pc::color::kLightBlue;
inline constexpr int kPromptRow = 22;
inline constexpr int kPromptColumn = 25;
inline constexpr int kPromptFg = pc::color::kBlack;
inline constexpr int kPromptBg = pc::color::kBrown;

// The credits' two lines.
inline constexpr int kCreditsFirstRow = 7;
inline constexpr int kCreditsFirstColumn = 8;
inline constexpr int kCreditsSecondRow = 10;
inline constexpr int kCreditsSecondColumn = 5;
inline constexpr int kCreditsColor = pc::color::kLightGreen;  // the title and the first line
inline constexpr int kCreditsDateColor = pc::color::kWhite;   // the date and the second line

// How long the screens wait, in seconds: the menu before its first problem, the timer between
// problems, a problem before its product shows, a table before it goes back to the menu, and
// the credits.
inline constexpr int kMenuIdleSeconds = 30;
inline constexpr int kProblemTimerSeconds = 45;
inline constexpr int kProductPauseSeconds = 25;
inline constexpr int kTableSeconds = 120;
inline constexpr int kCreditsSeconds = 10;

}  // namespace app
