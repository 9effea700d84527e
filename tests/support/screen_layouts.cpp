/*
 * Builds, as plain data, the texts that the menu, the times tables and the credits are expected to
 * show, with the place and colours of each. Nothing is drawn or compared here: a caller makes a
 * date line with DateLineOf, passes it to MenuLayout, TableLayout or CreditsLayout and gets back a
 * list of PlacedText entries. The functions keep no state between calls, so their order is free.
 * Places come partly from named constants and partly from column numbers written out here.
 */
#include "tests/support/screen_layouts.h"

#include <cstdio>

#include "app/program.h"

namespace testing_support {
namespace {

std::string Box(char left, int width, char right) {
  return std::string(1, left) + std::string(static_cast<size_t>(width), '\xCD') +
         std::string(1, right);
}

// A double-ruled box of `inner` columns between its sides, rows kChoiceTop to kChoiceBottom
// from `left`.
void PutBox(std::vector<PlacedText>& layout, int left, int inner) {
  const int color = pc::color::kLightGreen;
  layout.push_back({"menu.boxes", kChoiceTop, left, Box('\xD5', inner, '\xB8'), color});
  layout.push_back({"menu.boxes", kChoiceRow, left, "\xB3", color});
  // The right side stands past the left one and the inner columns: for the name box 3 + 15 + 1 =
  // 19.
  layout.push_back({"menu.boxes", kChoiceRow, left + inner + 1, "\xB3", color});
  layout.push_back({"menu.boxes", kChoiceBottom, left, Box('\xD4', inner, '\xBE'), color});
}

}  // namespace

std::string DateLineOf(const pc::WallTime& t) {
  static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  char text[40];
  // The month must be 1 to 12, as it indexes the table less 1: 9 picks kMonths[8], "September".
  std::snprintf(text, sizeof text, "%s %02d, %04d", kMonths[t.month - 1], t.day, t.year);
  return text;
}

std::vector<PlacedText> MenuLayout(const std::string& date_line) {
  // The title at 40 - 15 / 2 = 32.5, which rounds to 32: ties go to even.
  std::vector<PlacedText> layout = {
      {"menu.title", kTitleRow, kTitleColumn, std::string(kTitle), pc::color::kLightGreen},
      {"menu.date", kDateRow, kDateColumn, date_line, pc::color::kLightGreen},
  };
  PutBox(layout, 3, 15);
  layout.push_back({"menu.boxes", kChoiceRow, 6, "Calvorintex", pc::color::kWhite});
  struct Choice {
    int key_column;
    const char* key;
    int box_left;
    const char* label;
  };
  // Labels start three columns into their box: F1's box has its sides at 25 and 36, and "1 to 5"
  // fills 28 to 33.
  for (const Choice& c : {Choice{22, "F1", 25, "1 to 5"}, Choice{39, "F3", 42, "6 to 10"},
                          Choice{59, "F5", 62, "Quit"}}) {
    layout.push_back({"menu.boxes", kChoiceRow, c.key_column, c.key, pc::color::kWhite});
    PutBox(layout, c.box_left, 10);
    layout.push_back({"menu.boxes", kChoiceRow, c.box_left + 3, c.label, pc::color::kWhite});
  }
  return layout;
}

std::string DateAndClockRow(const std::string& date_line, const std::string& clock) {
  std::string row(static_cast<size_t>(kClockColumn - 1), ' ');
  // As many blanks go as characters come, so the clock still starts at kClockColumn; a date
  // reaching past that column would push it right.
  row.replace(static_cast<size_t>(kDateColumn - 1), date_line.size(), date_line);
  row += clock;
  row.resize(static_cast<size_t>(pc::kColumns), ' ');
  return row;
}

int TableColor(int first_factor) {
  return first_factor == 1 ? pc::color::kLightRed : pc::color::kLightBlue;
}

std::string FactText(int multiplicand, int factor) {
  char text[16];
  // Numbers of up to three digits give 12 characters, as in " 18 x 10=180", which leaves room for
  // the terminating NUL.
  std::snprintf(text, sizeof text, "%3d x%3d=%3d", multiplicand, factor, multiplicand * factor);
  return text;
}

std::vector<PlacedText> TableLayout(int first_factor, const std::string& date_line,
                                    const std::function<int(int row)>& row_color) {
  const int color = TableColor(first_factor);
  std::vector<PlacedText> layout = {
      {"table.title", kTitleRow, kTitleColumn, std::string(kTitle), color},
      {"table.date", kDateRow, kDateColumn, date_line, color},
  };
  // The stops are 15 or 16 columns apart, so a 12-character fact leaves at least three blanks; the
  // last one ends at column 75.
  static constexpr int kColumnStops[] = {1, 17, 33, 48, 64};
  for (int multiplicand = 1; multiplicand <= 18; ++multiplicand) {
    const int row = multiplicand + 3;
    for (int i = 0; i < 5; ++i) {
      // The colour is asked for once per fact, five times a row, so `row_color` must repeat its
      // answer for a row to have one colour.
      layout.push_back({"table.facts", row, kColumnStops[i],
                        FactText(multiplicand, first_factor + i), row_color(row)});
    }
  }
  layout.push_back({"table.prompt", kPromptRow, kPromptColumn, std::string(kPromptText),
                    pc::color::kBlack, pc::color::kBrown});
  return layout;
}

bool IsTableRowColor(int color) {
  return color == pc::color::kLightGrey || color == pc::color::kLightGreen ||
         color == pc::color::kLightMagenta || color == pc::color::kWhite;
}

// A credit line keeps its length whatever the identity's value: blanks make up the rest.
std::string Padded(std::string text, std::size_t length) {
  // A longer text is not cut, so the line then exceeds `length`.
  if (text.size() < length) text.append(length - text.size(), ' ');
  return text;
}

// The second line's date is fixed text with a blank before the 2, where DateLineOf would write 02.
std::vector<PlacedText> CreditsLayout(const std::string& date_line) {
  return {
      {"credits.title", kTitleRow, kTitleColumn, std::string(kTitle), pc::color::kLightGreen},
      {"credits.date", kDateRow, kDateColumn, date_line, pc::color::kWhite},
      {"credits.line1", kCreditsFirstRow, kCreditsFirstColumn,
       Padded(std::string(kCreditsStart) + "         Created By " + app::kAuthorName, 47),
       pc::color::kLightGreen},
      {"credits.line2", kCreditsSecondRow, kCreditsSecondColumn,
       Padded(std::string("September  2, 2002      E-mail: ") + app::kAuthorEmail, 54),
       pc::color::kWhite},
  };
}

}  // namespace testing_support
