/*
 * Builds the expected contents of the menu, the times tables and the credits as lists of placed
 * texts. Each text carries the name of the check it belongs to, and the checks pick texts by that
 * name and by row, so several texts may share a row as long as they do not overlap. Dates and row
 * colours vary from run to run and are passed in by the caller; the rest is fixed here.
 */
#include "tests/support/screen_layouts.h"

#include <cstdio>

#include "app/program.h"

namespace testing_support {
namespace {

// `width` counts the columns between the corners, so the result is two characters longer.
std::string Box(char left, int width, char right) {
  return std::string(1, left) + std::string(static_cast<size_t>(width), '\xCD') +
         std::string(1, right);
}

// A double-ruled box of `inner` columns between its sides, rows 21 to 23 from `left`.
void PutBox(std::vector<PlacedText>& layout, int left, int inner) {
  layout.push_back({"menu.boxes", 21, left, Box('\xD5', inner, '\xB8'), pc::color::kLightGreen});
  layout.push_back({"menu.boxes", 22, left, "\xB3", pc::color::kLightGreen});
  // The right side stands at left + inner + 1: the name box, from column 3 with 15 inside, has its
  // sides at columns 3 and 19.
  layout.push_back({"menu.boxes", 22, left + inner + 1, "\xB3", pc::color::kLightGreen});
  layout.push_back({"menu.boxes", 23, left, Box('\xD4', inner, '\xBE'), pc::color::kLightGreen});
}

}  // namespace

std::string DateLineOf(const pc::WallTime& t) {
  static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  char text[40];
  // The month indexes the table and must be 1 to 12. Month 9, day 2 of 2002 gives "September 02,
  // 2002".
  std::snprintf(text, sizeof text, "%s %02d, %04d", kMonths[t.month - 1], t.day, t.year);
  return text;
}

std::vector<PlacedText> MenuLayout(const std::string& date_line) {
  // The title at 40 - 15 / 2 = 32.5, which rounds to 32: ties go to even.
  std::vector<PlacedText> layout = {
      {"menu.title", 2, 32, std::string(kTitle), pc::color::kLightGreen},
      {"menu.date", 3, 3, date_line, pc::color::kLightGreen},
  };
  PutBox(layout, 3, 15);
  layout.push_back({"menu.boxes", 22, 6, "Calvorintex", pc::color::kWhite});
  struct Choice {
    int key_column;
    const char* key;
    int box_left;
    const char* label;
  };
  // Each key name stands to the left of its box and the label starts three columns in from the
  // box's side. "Quit" thus begins at 62 + 3 = 65, the column IsMenu reads.
  for (const Choice& c : {Choice{22, "F1", 25, "1 to 5"}, Choice{39, "F3", 42, "6 to 10"},
                          Choice{59, "F5", 62, "Quit"}}) {
    layout.push_back({"menu.boxes", 22, c.key_column, c.key, pc::color::kWhite});
    PutBox(layout, c.box_left, 10);
    layout.push_back({"menu.boxes", 22, c.box_left + 3, c.label, pc::color::kWhite});
  }
  return layout;
}

// Any factor other than 1 gets the second table's colour. KindOf and the quick looks tell the
// tables apart by these two colours, so they must stay different.
int TableColor(int first_factor) {
  return first_factor == 1 ? pc::color::kLightRed : pc::color::kLightBlue;
}

// Each number has three places, enough for the largest product, 18 x 10 = 180, so the text stays
// 12 characters long.
std::string FactText(int multiplicand, int factor) {
  char text[16];
  std::snprintf(text, sizeof text, "%3d x%3d=%3d", multiplicand, factor, multiplicand * factor);
  return text;
}

std::vector<PlacedText> TableLayout(int first_factor, const std::string& date_line,
                                    const std::function<int(int row)>& row_color) {
  const int color = TableColor(first_factor);
  std::vector<PlacedText> layout = {
      {"table.title", 2, 32, std::string(kTitle), color},
      {"table.date", 3, 3, date_line, color},
  };
  // The stops are not evenly spaced: the step from 33 to 48 is 15 columns, the others 16.
  static constexpr int kColumnStops[] = {1, 17, 33, 48, 64};
  for (int multiplicand = 1; multiplicand <= 18; ++multiplicand) {
    const int row = multiplicand + 3;
    for (int i = 0; i < 5; ++i) {
      // `row_color` is asked once for each fact, five times a row, so it must give the same answer
      // each time for one row.
      layout.push_back({"table.facts", row, kColumnStops[i],
                        FactText(multiplicand, first_factor + i), row_color(row)});
    }
  }
  layout.push_back(
      {"table.prompt", 22, 25, std::string(kPromptText), pc::color::kBlack, pc::color::kBrown});
  return layout;
}

// The title colours of the tables, light red and light blue, are not among these.
bool IsTableRowColor(int color) {
  return color == pc::color::kLightGrey || color == pc::color::kLightGreen ||
         color == pc::color::kLightMagenta || color == pc::color::kWhite;
}

// The first credit line opens with kCreditsStart at column 8, which is where KindOf and IsCredits
// look for it.
std::vector<PlacedText> CreditsLayout(const std::string& date_line) {
  return {
      {"credits.title", 2, 32, std::string(kTitle), pc::color::kLightGreen},
      {"credits.date", 3, 3, date_line, pc::color::kWhite},
      {"credits.line1", 7, 8,
       std::string(kCreditsStart) + "         Created By " + app::kAuthorName,
       pc::color::kLightGreen},
      {"credits.line2", 10, 5, std::string("September  2, 2002      E-mail: ") + app::kAuthorEmail,
       pc::color::kWhite},
  };
}

}  // namespace testing_support
