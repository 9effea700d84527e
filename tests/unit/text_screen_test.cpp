// The text screen's writing rules: the fit rule, column 81, line ends that scroll rows 1 to 24
// only, TabTo's wrap, and the colours cells are written in.
#include "runtime/text_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using runtime::FitRule;
using runtime::LineEnd;
using runtime::TextScreen;

// A position counted from 1, with rows up to 25. Column 81 is allowed and means that column 80 has
// just been filled and the move to the next row is still pending.
struct Cursor {
  int row;
  int column;
};

TEST(TextScreenTest, WritingRules) {
  const struct {
    const char* name;
    Cursor from;
    std::string text;
    LineEnd end;
    Cursor to;
    // Differs from to.row while the cursor is past the end: at {5, 81} the stored row is 5 but
    // CursorRow() gives 6. On row 24 it stays 24.
    int cursor_row;  // CursorRow() afterwards
  } rows[] = {
      {"80 spaces and a line end move one row down",
       {19, 1},
       std::string(80, ' '),
       LineEnd::kYes,
       {20, 1},
       20},
      {"80 characters leave the cursor past the end",
       {5, 1},
       std::string(80, 'x'),
       LineEnd::kNo,
       {5, 81},
       6},
      {"a 29-character text stays on its row from column 25",
       {22, 25},
       std::string(29, 'p'),
       LineEnd::kNo,
       {22, 54},
       22},
      {"from column 60 it starts on the next row",
       {10, 60},
       std::string(29, 'p'),
       LineEnd::kNo,
       {11, 30},
       11},
      {"a text that fits exactly is not moved",
       {10, 52},
       std::string(29, 'p'),
       LineEnd::kNo,
       {10, 81},
       11},
      {"an empty text without line end changes nothing", {7, 13}, "", LineEnd::kNo, {7, 13}, 7},
      {"an empty text with line end ends the line", {7, 13}, "", LineEnd::kYes, {8, 1}, 8},
      {"a line end on row 24 scrolls and stays on 24", {24, 5}, "abc", LineEnd::kYes, {24, 1}, 24},
      {"a line end on row 25 goes to row 24", {25, 1}, "abc", LineEnd::kYes, {24, 1}, 24},
      {"past the end on row 24 the next row is 24",
       {24, 1},
       std::string(80, 'x'),
       LineEnd::kNo,
       {24, 81},
       24},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TextScreen screen;
    screen.MoveCursor(row.from.row, row.from.column);
    // A text moves to the next row when its last column would pass 80. With 29 characters, column
    // 52 ends at 52 + 28 = 80 and stays, while column 60 would end at 88 and moves.
    screen.Write(row.text, row.end);
    EXPECT_EQ(screen.cursor_row(), row.to.row);
    EXPECT_EQ(screen.cursor_column(), row.to.column);
    EXPECT_EQ(screen.CursorRow(), row.cursor_row);
  }
}

TEST(TextScreenTest, FitRuleMovesALongTextToTheNextRowWithoutBreakingIt) {
  TextScreen screen;
  screen.MoveCursor(10, 60);
  screen.Write("   Touch A Letter To Exit    ", LineEnd::kNo);
  // The blanks show that no part of the text was written before the move.
  EXPECT_EQ(screen.RowText(10), std::string(80, ' '));
  EXPECT_EQ(screen.RowText(11).substr(0, 29), "   Touch A Letter To Exit    ");
}

TEST(TextScreenTest, FormattedNumbersSkipTheFitRuleAndWrapCharacterByCharacter) {
  TextScreen screen;
  screen.MoveCursor(3, 78);
  // Columns 78 to 80 take "123" and the rest goes on in column 1 of the next row. Under the fit
  // rule all five characters would have moved. RowText is indexed from 0, so column 78 is
  // substr(77).
  screen.Write("12345", LineEnd::kNo, FitRule::kSkip);
  EXPECT_EQ(screen.RowText(3).substr(77), "123");
  EXPECT_EQ(screen.RowText(4).substr(0, 2), "45");
}

TEST(TextScreenTest, ScrollingMovesRowsOneTo24AndLeavesRow25) {
  TextScreen screen;
  screen.SetColor(7, 1);
  screen.MoveCursor(1, 1);
  screen.Write("first", LineEnd::kNo);
  screen.MoveCursor(2, 1);
  screen.Write("second", LineEnd::kNo);
  screen.MoveCursor(25, 1);
  // Written without a line end, since a line end on row 25 would move the cursor to row 24. The
  // cursor is then set to row 24 so that the next line end scrolls.
  screen.Write("bottom", LineEnd::kNo);
  screen.MoveCursor(24, 1);
  screen.Write("last", LineEnd::kYes);
  EXPECT_EQ(screen.RowText(1).substr(0, 6), "second");
  EXPECT_EQ(screen.RowText(23).substr(0, 4), "last");
  EXPECT_EQ(screen.RowText(24), std::string(80, ' '));
  EXPECT_EQ(screen.At(24, 1).attr, 0x17);  // filled in the current attribute
  EXPECT_EQ(screen.RowText(25).substr(0, 6), "bottom");
}

TEST(TextScreenTest, LineEndDoesNotClearTheRestOfTheRow) {
  TextScreen screen;
  screen.MoveCursor(3, 1);
  screen.Write("12:59:59 PM", LineEnd::kNo);
  screen.MoveCursor(3, 1);
  screen.Write("1:00:00 PM", LineEnd::kYes);
  // The new text is ten characters long and the old one eleven, so the old final M survives in
  // column 11.
  EXPECT_EQ(screen.RowText(3).substr(0, 11), "1:00:00 PMM");
}

TEST(TextScreenTest, TabTo) {
  const struct {
    const char* name;
    Cursor from;
    int n;
    Cursor to;
    int spaces_written;  // on the row the cursor ends on
  } rows[] = {
      {"from column 76 TabTo(1) goes to the next row without writing", {5, 76}, 1, {6, 1}, 0},
      {"from column 13 TabTo(17) writes four spaces", {5, 13}, 17, {5, 17}, 4},
      {"in column n nothing is written", {5, 17}, 17, {5, 17}, 0},
      {"left of the cursor: a line end, then n - 1 spaces", {5, 40}, 17, {6, 17}, 16},
      {"past the end counts as column 81", {5, 81}, 80, {6, 80}, 79},
      {"n above 80 is taken mod 80", {5, 1}, 97, {5, 17}, 16},
      {"n below 1 becomes 1", {5, 1}, 0, {5, 1}, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TextScreen screen;
    screen.MoveCursor(row.from.row, row.from.column > 80 ? 80 : row.from.column);
    // Column 81 is reached by writing a character in column 80, as the program's own output would
    // reach it.
    if (row.from.column > 80) screen.Write("x", LineEnd::kNo);
    // Set after the setup character, so cells in 0x4F (15 on 4) can come only from TabTo. Counting
    // them tells written spaces from blanks that were there before.
    screen.SetColor(15, 4);
    screen.TabTo(row.n);
    EXPECT_EQ(screen.cursor_row(), row.to.row);
    EXPECT_EQ(screen.cursor_column(), row.to.column);
    int written = 0;
    for (int column = 1; column <= 80; ++column)
      written += screen.At(row.to.row, column).attr == 0x4F;
    EXPECT_EQ(written, row.spaces_written);
  }
}

TEST(TextScreenTest, SetColorAttribute) {
  const struct {
    // The attribute is the foreground's low four bits, the background's low three bits shifted
    // left by 4, and 0x80 for a foreground of 16 or more. So 20 on 1 gives 0x80 + 0x10 + 0x04 =
    // 0x94, and background 8 becomes 0.
    int fg, bg;
    uint8_t attr;
  } rows[] = {{10, 0, 0x0A},     {0, 6, 0x60},   {15, 0, 0x0F},
              {16 + 4, 1, 0x94}, {31, 15, 0xFF}, {7, 8, 0x07}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.fg) + " on " + std::to_string(row.bg));
    TextScreen screen;
    screen.SetColor(row.fg, row.bg);
    EXPECT_EQ(screen.attribute(), row.attr);
  }
}

TEST(TextScreenTest, ClearFillsEveryCellInTheCurrentColourRow25Included) {
  TextScreen screen;
  screen.MoveCursor(12, 40);
  screen.SetColor(0, 6);
  screen.Clear();
  for (const pc::Cell& cell : screen.cells()) {
    // ASSERT stops at the first wrong cell, so a broken Clear does not report a failure for each
    // cell of the screen.
    ASSERT_EQ(cell.ch, ' ');
    ASSERT_EQ(cell.attr, 0x60);
  }
  // Clear also sends the cursor home; it was put at row 12, column 40 beforehand so that this
  // shows.
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.cursor_column(), 1);
}

}  // namespace
