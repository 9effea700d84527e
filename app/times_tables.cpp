#include "app/program.h"
#include "runtime/text_ops.h"

namespace app {

using runtime::LineEnd;
using runtime::RoundToInt;

void Program::ShowLowTables() {
  Boundary();
  ShowTables(12, 1);
}

void Program::ShowHighTables() {
  Boundary();
  ShowTables(9, 6);
}

// The two table screens differ only in their colour and their first multiplier.
void Program::ShowTables(int screen_color, int first_factor) {
  Trap().TimerTrapOff();
  Svc().SetColor(screen_color, 0);
  Svc().ClearScreen();
  Svc().MoveCursor(2, RoundToInt(s_.TitleColumn));
  Svc().PrintText(s_.TitleText, LineEnd::kYes);
  Svc().MoveCursor(3, 3);
  Svc().PrintText(s_.DateLine, LineEnd::kYes);
  DrawTableRows(first_factor);
  Svc().MoveCursor(RoundToInt(s_.MenuRow), 1);
  Svc().PrintText(s_.BlankLine, LineEnd::kYes);
  Svc().MoveCursor(22, 25);
  Svc().SetColor(0, 6);
  Svc().PrintText("   Touch A Letter To Exit    ", LineEnd::kYes);
  s_.ExitDeadline = Store(static_cast<double>(Svc().SecondsSinceMidnight()) + 120);
  for (;;) {
    Boundary();
    s_.LastKey = Svc().PollKey();
    Boundary();
    if (!s_.LastKey.empty() || Svc().SecondsSinceMidnight() > s_.ExitDeadline) break;
    rt_.IdleUntilChange(s_.ExitDeadline, runtime::WakeOnSecond::kNo);
  }
  Boundary();
  RestartProgram();
}

// Eighteen rows of five cells; no row ends with a line end: the first TabTo of the next row
// wraps the cursor to the next line.
void Program::DrawTableRows(int first_factor) {
  for (s_.TableRow = 1; Boundary(), s_.TableRow <= 18; s_.TableRow = Store(s_.TableRow + 1.0)) {
    s_.CellIndex = 0;
    do {
      s_.RowColorIndex = Store(runtime::Floor(static_cast<double>(Svc().NextRandom()) * 4 + 1));
      Boundary();
    } while (s_.RowColorIndex == s_.BoxWidth);
    Svc().SetColor(RoundToInt(s_.RowColors[static_cast<size_t>(RoundToInt(s_.RowColorIndex))]), 0);
    const Single last_factor = Store(first_factor + 4);
    for (s_.TableFactor = Store(first_factor); Boundary(), s_.TableFactor <= last_factor;
         s_.TableFactor = Store(s_.TableFactor + 1.0)) {
      s_.CellIndex = Store(s_.CellIndex + 1.0);
      Svc().TabTo(RoundToInt(s_.ColumnStops[static_cast<size_t>(RoundToInt(s_.CellIndex))]));
      Svc().PrintText("", LineEnd::kNo);
      Svc().FormatUsing(s_.CellTemplate, s_.TableRow, LineEnd::kNo);
      Svc().PrintText(" x", LineEnd::kNo);
      Svc().FormatUsing(s_.CellTemplate, s_.TableFactor, LineEnd::kNo);
      s_.TableProduct = Store(static_cast<double>(s_.TableRow) * s_.TableFactor);
      Svc().PrintText("=", LineEnd::kNo);
      Svc().FormatUsing(s_.CellTemplate, s_.TableProduct, LineEnd::kNo);
    }
    s_.BoxWidth = s_.RowColorIndex;
  }
}

}  // namespace app
