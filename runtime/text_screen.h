// The PC text screen as a value: 25 x 80 cells of a code page 437 character and an attribute,
// the cursor, the current colour and the writing rules (fit rule, past-the-end column 81, line
// ends that scroll rows 1 to 24 only). Knows nothing of the host or of failures: the runtime
// validates arguments before it calls in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/pc.h"

namespace runtime {

enum class LineEnd { kNo, kYes };
enum class FitRule { kApply, kSkip };

class TextScreen {
 public:
  static constexpr int kScrollBottom = 24;

  const pc::Cells& cells() const { return cells_; }
  const pc::Cell& At(int row, int column) const { return cells_[Index(row, column)]; }
  // Grows whenever a cell changes value; the runtime presents only when it moved.
  uint64_t version() const { return version_; }

  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  uint8_t attribute() const { return attr_; }

  // The cursor (past-the-end column 81 included) and the attribute in force, to be put back
  // exactly after writing somewhere else.
  struct Pen {
    int row = 1;
    int column = 1;
    uint8_t attr = 0x07;
  };
  Pen pen() const { return {row_, column_, attr_}; }
  void SetPen(const Pen& pen) {
    row_ = pen.row;
    column_ = pen.column;
    attr_ = pen.attr;
  }

  // REQUIRES: fg 0-31, bg 0-15. Blink when fg >= 16; background shows only 0-7.
  void SetColor(int fg, int bg);
  // All 25 rows become spaces in the current attribute; cursor to 1, 1.
  void Clear();
  // REQUIRES: row 1-25, column 1-80.
  void MoveCursor(int row, int column);
  // Writes by the writing rules; kSkip leaves out the fit rule (formatted numbers).
  void Write(std::string_view text, LineEnd end, FitRule fit = FitRule::kApply);
  // Reaches column n by writing spaces, making a line end first when the cursor is past n.
  void TabTo(int n);
  // The row the next character goes to.
  int CursorRow() const;

  // The row's 80 characters as code page 437 bytes.
  std::string RowText(int row) const;

 private:
  static int Index(int row, int column) { return (row - 1) * pc::kColumns + (column - 1); }
  void LineFeed();
  void Put(uint8_t ch);

  pc::Cells cells_{};
  uint64_t version_ = 0;
  int row_ = 1;
  int column_ = 1;
  uint8_t attr_ = 0x07;
};

}  // namespace runtime
