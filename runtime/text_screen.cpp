/*
 * Applies the writing rules to the cells, cursor and attribute of the text screen. Write settles
 * the fit rule once for the whole text, then hands each character to Put. Wrapping is put off:
 * after column 80 the cursor rests in column 81, and Put calls LineFeed only when another
 * character comes.
 */
#include "runtime/text_screen.h"

#include <algorithm>
#include <cstddef>

namespace runtime {

void TextScreen::SetColor(int fg, int bg) {
  const int blink = fg >= 16 ? 0x80 : 0;
  // Blink is bit 7, background bits 4-6, foreground bits 0-3: SetColor(30, 1) gives 0x80 | 0x10 |
  // 0x0E = 0x9E.
  attr_ = static_cast<uint8_t>(blink | ((bg % 8) << 4) | (fg % 16));
}

void TextScreen::Clear() {
  const pc::Cell blank{' ', attr_};
  if (std::any_of(cells_.begin(), cells_.end(), [&](const pc::Cell& c) { return !(c == blank); })) {
    cells_.fill(blank);
    ++version_;
  }
  row_ = 1;
  column_ = 1;
}

void TextScreen::MoveCursor(int row, int column) {
  row_ = row;
  column_ = column;
}

// A line end on row 24 or 25 scrolls rows 1-24 up and leaves the cursor on row 24; row 25 never
// moves. The rest of the row being left is not cleared.
void TextScreen::LineFeed() {
  column_ = 1;
  if (row_ < kScrollBottom) {
    ++row_;
    return;
  }
  constexpr std::ptrdiff_t kRow = pc::kColumns;
  std::copy(cells_.begin() + kRow, cells_.begin() + kScrollBottom * kRow, cells_.begin());
  std::fill(cells_.begin() + (kScrollBottom - 1) * kRow, cells_.begin() + kScrollBottom * kRow,
            pc::Cell{' ', attr_});
  ++version_;
  row_ = kScrollBottom;
}

void TextScreen::Put(uint8_t ch) {
  if (column_ > pc::kColumns) LineFeed();
  pc::Cell& cell = cells_[Index(row_, column_)];
  const pc::Cell written{ch, attr_};
  if (!(cell == written)) {
    cell = written;
    ++version_;
  }
  ++column_;
}

void TextScreen::Write(std::string_view text, LineEnd end, FitRule fit) {
  const int room = pc::kColumns - column_ + 1;
  // In column 81 the room is 0, so a text that is not empty moves down.
  if (fit == FitRule::kApply && !text.empty() && static_cast<int>(text.size()) > room &&
      column_ != 1) {
    LineFeed();
  }
  for (char ch : text) Put(static_cast<uint8_t>(ch));
  if (end == LineEnd::kYes) LineFeed();
}

void TextScreen::TabTo(int n) {
  // 90 becomes column 10; 160 becomes 0 and then 1.
  if (n > pc::kColumns) n %= pc::kColumns;
  if (n < 1) n = 1;
  if (column_ > n) {
    LineFeed();
    for (int i = 1; i < n; ++i) Put(' ');
    return;
  }
  while (column_ < n) Put(' ');
}

int TextScreen::CursorRow() const {
  if (column_ <= pc::kColumns) return row_;
  // The next Put would wrap first: row 10 reports 11, rows 24 and 25 report 24.
  return row_ < kScrollBottom ? row_ + 1 : kScrollBottom;
}

std::string TextScreen::RowText(int row) const {
  std::string text(pc::kColumns, ' ');
  for (int column = 1; column <= pc::kColumns; ++column) {
    text[static_cast<size_t>(column - 1)] = static_cast<char>(At(row, column).ch);
  }
  return text;
}

}  // namespace runtime
