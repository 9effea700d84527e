/*
 * Paints a screen of multiplication tables, waits for a key or a deadline, then restarts the
 * program. The two entry points pass a colour and a first factor to ShowTables, which draws the
 * surroundings and leaves the grid to DrawTableRows. Loop counters, deadline and last key live in
 * state_, and EventCheck runs between steps so that due traps are noticed there.
 */
#include "app/program.h"
#include "app/screen_places.h"
#include "runtime/floor.h"
#include "runtime/text_ops.h"

namespace app {

using runtime::LineEnd;
using runtime::RoundToInt;

void Program::ShowLowTables() {
  EventCheck();
  ShowTables(kLowTableColor, 1);
}

void Program::ShowHighTables() {
  EventCheck();
  ShowTables(kHighTableColor, 6);
}

// The two table screens differ only in their colour and their first multiplier.
void Program::ShowTables(int screen_color, int first_factor) {
  // Off before anything is drawn, so the EventChecks made while the table is up do not start the
  // timer's handler.
  statements_.TimerTrapOff();
  statements_.SetColor(screen_color, pc::color::kBlack);
  statements_.ClearScreen();
  statements_.MoveCursor(kTitleRow, RoundToInt(state_.TitleColumn));
  statements_.PrintText(state_.TitleText, LineEnd::kYes);
  statements_.MoveCursor(kDateRow, kDateColumn);
  statements_.PrintText(state_.DateLine, LineEnd::kYes);
  DrawTableRows(first_factor);
  statements_.MoveCursor(RoundToInt(state_.MenuRow), 1);
  statements_.PrintText(state_.BlankLine, LineEnd::kYes);
  statements_.MoveCursor(kPromptRow, kPromptColumn);
  statements_.SetColor(kPromptFg, kPromptBg);
  statements_.PrintText("   Touch A Letter To Exit    ", LineEnd::kYes);
  state_.ExitDeadline =
      Store(static_cast<double>(statements_.SecondsSinceMidnight()) + kTableSeconds);
  for (;;) {
    EventCheck();
    state_.LastKey = statements_.PollKey();
    EventCheck();
    // The comparison is strict: reaching the deadline exactly still waits.
    if (!state_.LastKey.empty() || statements_.SecondsSinceMidnight() > state_.ExitDeadline) break;
    unchecked_.IdleUntilChange(state_.ExitDeadline, runtime::WakeOnSecond::kNo);
  }
  EventCheck();
  RestartProgram();
}

// Eighteen rows of five cells; no row ends with a line end: the first TabTo of the next row
// wraps the cursor to the next line.
void Program::DrawTableRows(int first_factor) {
  for (state_.TableRow = 1; EventCheck(), state_.TableRow <= 18;
       state_.TableRow = Store(state_.TableRow + 1.0)) {
    state_.CellIndex = 0;
    do {
      // A random value from 0 to just under 1 gives an index of 1 to 4: 0.6 becomes 3.4, then 3.
      // The draw repeats while it equals BoxWidth, which from the second row on holds the index of
      // the row above.
      state_.RowColorIndex =
          Store(runtime::Floor(static_cast<double>(statements_.NextRandom()) * 4 + 1));
      EventCheck();
    } while (state_.RowColorIndex == state_.BoxWidth);
    statements_.SetColor(
        RoundToInt(state_.RowColors[static_cast<size_t>(RoundToInt(state_.RowColorIndex))]),
        pc::color::kBlack);
    const Single last_factor = Store(first_factor + 4);
    for (state_.TableFactor = Store(first_factor); EventCheck(), state_.TableFactor <= last_factor;
         state_.TableFactor = Store(state_.TableFactor + 1.0)) {
      // Counts 1 to 5 beside the factor to pick the tab stop: with first_factor 6, factor 8 is
      // cell 3, and row 4 shows 32 there.
      state_.CellIndex = Store(state_.CellIndex + 1.0);
      statements_.TabTo(
          RoundToInt(state_.ColumnStops[static_cast<size_t>(RoundToInt(state_.CellIndex))]));
      statements_.PrintText("", LineEnd::kNo);
      statements_.FormatUsing(state_.CellTemplate, state_.TableRow, LineEnd::kNo);
      statements_.PrintText(" x", LineEnd::kNo);
      statements_.FormatUsing(state_.CellTemplate, state_.TableFactor, LineEnd::kNo);
      state_.TableProduct = Store(static_cast<double>(state_.TableRow) * state_.TableFactor);
      statements_.PrintText("=", LineEnd::kNo);
      statements_.FormatUsing(state_.CellTemplate, state_.TableProduct, LineEnd::kNo);
    }
    state_.BoxWidth = state_.RowColorIndex;
  }
}

}  // namespace app
