#include "app/program.h"
#include "runtime/floor.h"
#include "runtime/text_ops.h"

namespace app {

using runtime::LineEnd;
using runtime::RoundToInt;

void Program::ShowLowTables() {
  EventCheck();
  ShowTables(12, 1);
}

void Program::ShowHighTables() {
  EventCheck();
  ShowTables(9, 6);
}

// The two table screens differ only in their colour and their first multiplier.
void Program::ShowTables(int screen_color, int first_factor) {
  st_.TimerTrapOff();
  st_.SetColor(screen_color, 0);
  st_.ClearScreen();
  st_.MoveCursor(2, RoundToInt(s_.TitleColumn));
  st_.PrintText(s_.TitleText, LineEnd::kYes);
  st_.MoveCursor(3, 3);
  st_.PrintText(s_.DateLine, LineEnd::kYes);
  DrawTableRows(first_factor);
  st_.MoveCursor(RoundToInt(s_.MenuRow), 1);
  st_.PrintText(s_.BlankLine, LineEnd::kYes);
  st_.MoveCursor(22, 25);
  st_.SetColor(0, 6);
  st_.PrintText("   Touch A Letter To Exit    ", LineEnd::kYes);
  s_.ExitDeadline = Store(static_cast<double>(st_.SecondsSinceMidnight()) + 120);
  for (;;) {
    EventCheck();
    s_.LastKey = st_.PollKey();
    EventCheck();
    if (!s_.LastKey.empty() || st_.SecondsSinceMidnight() > s_.ExitDeadline) break;
    unchecked_.IdleUntilChange(s_.ExitDeadline, runtime::WakeOnSecond::kNo);
  }
  EventCheck();
  RestartProgram();
}

// Eighteen rows of five cells; no row ends with a line end: the first TabTo of the next row
// wraps the cursor to the next line.
void Program::DrawTableRows(int first_factor) {
  for (s_.TableRow = 1; EventCheck(), s_.TableRow <= 18; s_.TableRow = Store(s_.TableRow + 1.0)) {
    s_.CellIndex = 0;
    do {
      s_.RowColorIndex = Store(runtime::Floor(static_cast<double>(st_.NextRandom()) * 4 + 1));
      EventCheck();
    } while (s_.RowColorIndex == s_.BoxWidth);
    st_.SetColor(RoundToInt(s_.RowColors[static_cast<size_t>(RoundToInt(s_.RowColorIndex))]), 0);
    const Single last_factor = Store(first_factor + 4);
    for (s_.TableFactor = Store(first_factor); EventCheck(), s_.TableFactor <= last_factor;
         s_.TableFactor = Store(s_.TableFactor + 1.0)) {
      s_.CellIndex = Store(s_.CellIndex + 1.0);
      st_.TabTo(RoundToInt(s_.ColumnStops[static_cast<size_t>(RoundToInt(s_.CellIndex))]));
      st_.PrintText("", LineEnd::kNo);
      st_.FormatUsing(s_.CellTemplate, s_.TableRow, LineEnd::kNo);
      st_.PrintText(" x", LineEnd::kNo);
      st_.FormatUsing(s_.CellTemplate, s_.TableFactor, LineEnd::kNo);
      s_.TableProduct = Store(static_cast<double>(s_.TableRow) * s_.TableFactor);
      st_.PrintText("=", LineEnd::kNo);
      st_.FormatUsing(s_.CellTemplate, s_.TableProduct, LineEnd::kNo);
    }
    s_.BoxWidth = s_.RowColorIndex;
  }
}

}  // namespace app
