// The program's state: one record of global variables, every number a Single and every text a
// code page 437 byte string, all 0 or empty at the start of every life. Owned by Program.
#pragma once

#include <array>
#include <string>

#include "runtime/runtime.h"

namespace app {

using runtime::Single;

struct ProgramState {
  // Start-up and the main menu.
  Single MenuRow = 0;
  std::string BlankLine;
  std::string TitleText;
  Single TitleColumn = 0;
  std::string CellTemplate;
  // The menu boxes' inner width; a table screen then keeps the last row's colour index here.
  Single BoxWidth = 0;
  std::array<Single, 5> RowColors{};    // 1-based: RowColors[1..4]
  std::array<Single, 6> ColumnStops{};  // 1-based: ColumnStops[1..5]
  std::string BoxTopLeft;
  std::string BoxRule;
  std::string BoxTopRight;
  std::string BoxBottomLeft;
  std::string BoxBottomRight;
  std::string BoxSide;
  std::array<std::string, 13> MonthNames{};  // 1-based: MonthNames[1..12]
  Single MonthNumber = 0;
  std::string YearText;
  std::string DayText;
  std::string DateLine;
  Single BoxLeft = 0;
  Single IdleDeadline = 0;

  // The idle loop.
  std::string LastKey;

  // The times-table screens.
  Single TableRow = 0;
  Single TableFactor = 0;
  Single TableProduct = 0;
  Single CellIndex = 0;
  Single RowColorIndex = 0;
  Single ExitDeadline = 0;

  // The big-number display.
  Single DemoMax = 0;
  std::string IntTemplate;
  std::string MoneyTemplate;
  Single DemoKind = 0;
  Single DemoA = 0;
  Single DemoB = 0;
  std::string DemoTemplate;
  Single DemoProduct = 0;
  // The product as shown: exact beside DemoProduct, which is its rounding to Single. Money
  // operands are whole cents, and their product, rounded half up to the cent, needs more
  // digits than a Single holds once it passes 524,288.
  runtime::ExactAmount DemoProductShown;
  Single DemoColumn = 0;
  Single ClearCounter = 0;

  // The credits.
  Single CreditsDeadline = 0;
};

// An expression formed exactly (in double, which holds every product and sum the program makes
// of Singles without rounding) and rounded once to Single when stored.
inline Single Store(double exact) {
  return static_cast<Single>(exact);
}

}  // namespace app
