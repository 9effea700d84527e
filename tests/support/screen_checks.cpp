/*
 * Each check compares a ScreenView with what the program should have drawn and returns the first
 * fault as text, or an empty string. Expected texts come from the layouts in screen_layouts, are
 * turned into segments, and end up in CheckColumns, which also demands blanks wherever no segment
 * stands. The big-number problem has no fixed layout, so its operands are read off the screen,
 * formatted again and multiplied to predict the rule and the product. The menu's clock is kept
 * apart and read by ReadClock.
 */
#include "tests/support/screen_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "runtime/number_format.h"
#include "tests/support/screen_layouts.h"

namespace testing_support {
namespace {

constexpr uint8_t kWhite = 0x0F;             // 15 on 0
constexpr uint8_t kClockAttr = kClockColor;  // on black
constexpr int kAnyAttr = -1;

// Text placed at a column; its non-space cells must have `attr` unless it is kAnyAttr.
struct Segment {
  // Counts from 1 across the screen, not from the start of the range being checked.
  int column;
  std::string text;
  int attr;
};

std::string Trimmed(const std::string& text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// Columns [first, last] of `row` must read exactly as `segments` over spaces.
std::string CheckColumns(const ScreenView& screen, int row, int first, int last,
                         const std::vector<Segment>& segments, const char* check) {
  // Starts as all spaces, so anything on the screen that no segment accounts for is a fault. A
  // segment must not start before `first`, since the difference would wrap to a huge position and
  // replace would throw. One that runs past `last` makes the wanted text longer than the shown
  // one, which can never match.
  std::string want(static_cast<size_t>(last - first + 1), ' ');
  for (const Segment& segment : segments) {
    want.replace(static_cast<size_t>(segment.column - first), segment.text.size(), segment.text);
  }
  // Text is compared before attributes, so a misplaced text is reported as such and not as a wrong
  // colour.
  const std::string shown = screen.Text(row, first, last - first + 1);
  if (shown != want) {
    return std::string(check) + ": row " + std::to_string(row) + " reads '" + Trimmed(shown) +
           "', want '" + Trimmed(want) + "'";
  }
  for (const Segment& segment : segments) {
    if (segment.attr == kAnyAttr) continue;
    for (size_t i = 0; i < segment.text.size(); ++i) {
      const int column = segment.column + static_cast<int>(i);
      // Spaces inside a segment are exempt, so a blank drawn in another attribute passes here.
      if (segment.text[i] != ' ' && screen.Attr(row, column) != segment.attr) {
        return std::string(check) + ": row " + std::to_string(row) + " column " +
               std::to_string(column) + " has attribute " +
               std::to_string(screen.Attr(row, column)) + ", want " + std::to_string(segment.attr);
      }
    }
  }
  return "";
}

// An empty segment list asks for a row of 80 spaces, in whatever attributes.
std::string CheckRow(const ScreenView& screen, int row, const std::vector<Segment>& segments,
                     const char* check) {
  return CheckColumns(screen, row, 1, pc::kColumns, segments, check);
}

std::string CheckBlankRows(const ScreenView& screen, std::initializer_list<int> rows,
                           const char* check) {
  for (int row : rows) {
    if (std::string fault = CheckRow(screen, row, {}, check); !fault.empty()) return fault;
  }
  return "";
}

// The texts of `layout` that `check` names on `row`, as segments.
std::vector<Segment> SegmentsOf(const std::vector<PlacedText>& layout, const char* check, int row) {
  std::vector<Segment> segments;
  for (const PlacedText& placed : layout) {
    // Compares the contents of the names, not their pointers. The attribute packs the background
    // into the high four bits: 15 on 1 gives 31.
    if (std::string_view(placed.check) == check && placed.row == row) {
      segments.push_back({placed.column, placed.text, placed.fg | placed.bg << 4});
    }
  }
  return segments;
}

// Every row that `check` names in `layout`, in the layout's order, each whole.
std::string CheckLayoutRows(const ScreenView& screen, const std::vector<PlacedText>& layout,
                            const char* check) {
  // Each row is listed once, because CheckRow wants the rest of the row blank and so must get all
  // the pieces on it together. A name that the layout does not hold yields no rows and hence no
  // fault, so names here must be spelled as in the layout.
  std::vector<int> rows;
  for (const PlacedText& placed : layout) {
    if (std::string_view(placed.check) == check &&
        std::find(rows.begin(), rows.end(), placed.row) == rows.end()) {
      rows.push_back(placed.row);
    }
  }
  for (int row : rows) {
    if (std::string fault = CheckRow(screen, row, SegmentsOf(layout, check, row), check);
        !fault.empty()) {
      return fault;
    }
  }
  return "";
}

// A whole number or an amount with cents as the big-number display writes it ("$", digit
// grouping and blanks dropped); nullopt for anything else.
std::optional<double> ParseAmount(const std::string& text) {
  // "$1,234.50" reads as 1234.5, and a letter or a minus sign gives nullopt. Commas, blanks and
  // dollar signs are dropped wherever they stand, so this does not verify the layout;
  // CheckOperands does that by formatting the value again.
  std::string digits;
  for (char c : text) {
    if (c == ' ' || c == ',' || c == '$') continue;
    if ((c < '0' || c > '9') && c != '.') return std::nullopt;
    digits += c;
  }
  if (digits.empty()) return std::nullopt;
  return std::strtod(digits.c_str(), nullptr);
}

// The value is narrowed to a Single before formatting. If formatting fails, the "?" stands in as
// the expected text and shows up in the fault.
std::string FormattedAt(const std::string& numeric_template, double value) {
  return runtime::FormatUsingText(numeric_template, static_cast<float>(value)).value_or("?");
}

// Filled by CheckOperands from the screen; CheckRule and CheckProduct rely on it, so they run only
// after it has succeeded.
struct Operands {
  bool money = false;
  double a = 0;
  double b = 0;
  std::string numeric_template;
};

// Rows 9 and 10: both operands laid out by the display's template and within their ranges.
std::string CheckOperands(const ScreenView& screen, Operands& out) {
  // A dollar sign on the first operand's row decides the template for both operands and for the
  // product.
  out.money = screen.Text(9, 28, 53).find('$') != std::string::npos;
  out.numeric_template = out.money ? "$##,######.##" : "#,######";
  const std::optional<double> a = ParseAmount(screen.Text(9, 28, 53));
  // Starts three columns further right than the first operand to skip the " x " prefix, whose
  // letter ParseAmount would refuse.
  const std::optional<double> b = ParseAmount(screen.Text(10, 31, 50));
  if (!a || !b) return "problem.operands: rows 9 and 10 hold no numbers";
  out.a = *a;
  out.b = *b;
  // Formatting the parsed value again and comparing the whole row catches wrong grouping, padding
  // or colour that parsing let through.
  if (std::string fault =
          CheckRow(screen, kOperandRow,
                   {{kOperandColumn, FormattedAt("   " + out.numeric_template, out.a), kWhite}},
                   "problem.operands");
      !fault.empty()) {
    return fault;
  }
  if (std::string fault =
          CheckRow(screen, kMultiplierRow,
                   {{kOperandColumn, FormattedAt(" x " + out.numeric_template, out.b), kWhite}},
                   "problem.operands");
      !fault.empty()) {
    return fault;
  }
  const double top = out.money ? 901.0 : 900.0;
  // Equal to its own floor means a whole number; only operands without a dollar sign have to be
  // whole.
  const bool whole = std::floor(out.a) == out.a && std::floor(out.b) == out.b;
  if (out.a < 1 || out.a > top || out.b < 1 || out.b > out.a || (!out.money && !whole)) {
    return "problem.operands: " + std::to_string(out.a) + " x " + std::to_string(out.b) +
           " is outside 1 to 900 or the second is larger";
  }
  return "";
}

// The product of the operands as shown, exact: whole numbers, or cents times cents rounded half
// up to the cent.
runtime::ExactAmount ShownProduct(const Operands& op) {
  // Works in integers, with llround removing the binary error of a value such as 1.15 * 100. For
  // 1.50 x 1.15 that is 150 * 115 = 17250, plus 50 is 17300, divided by 100 is 173 units at scale
  // 2: 1.73 for an exact 1.725.
  if (!op.money) return {std::llround(op.a) * std::llround(op.b), 0};
  return {(std::llround(op.a * 100) * std::llround(op.b * 100) + 50) / 100, 2};
}

// The Single nearest to an exact amount.
float Held(const runtime::ExactAmount& amount) {
  return static_cast<float>(static_cast<double>(amount.units) / std::pow(10.0, amount.scale));
}

// Row 11: a rule of dashes as long as the number text of the shown product plus 8.
std::string CheckRule(const ScreenView& screen, const Operands& op) {
  // Counts the dashes actually shown, stopping at the screen's last column. CheckRow then makes
  // sure that the row holds nothing else and that they are white, and only after that is the
  // length compared, so a missing rule fails on its length of 0.
  int length = 0;
  while (27 + length <= pc::kColumns && screen.At(11, 27 + length).ch == '-') ++length;
  if (std::string fault =
          CheckRow(screen, kRuleRow,
                   {{kOperandColumn - 1, std::string(static_cast<size_t>(length), '-'), kWhite}},
                   "problem.rule");
      !fault.empty()) {
    return fault;
  }
  // The expected length follows the number text of the product as a Single, not of the exact
  // amount, whose digits may differ.
  const float product = Held(ShownProduct(op));
  const int expected = static_cast<int>(runtime::NumberText(product).size()) + 8;
  if (length != expected) {
    return "problem.rule: " + std::to_string(length) + " dashes under " + std::to_string(product);
  }
  return "";
}

// Row 12: blank while the pause runs, then the product of the operands as shown.
std::string CheckProduct(const ScreenView& screen, const Operands& op, BigProblem::State& state) {
  // A blank row is not a fault but the waiting state, so a caller that needs the product shown
  // must look at `state` as well.
  if (screen.Text(12, 1, 80) == std::string(80, ' ')) {
    state = BigProblem::State::kWaiting;
    return "";
  }
  // One more leading blank than the operands have, since this text starts one column further left;
  // the digits therefore line up under theirs.
  const std::string expected =
      runtime::FormatUsingText("    " + op.numeric_template, ShownProduct(op)).value_or("?");
  if (std::string fault = CheckRow(screen, kProductRow, {{kOperandColumn - 1, expected, kWhite}},
                                   "problem.product");
      !fault.empty()) {
    return fault + " (" + std::to_string(op.a) + " x " + std::to_string(op.b) + ")";
  }
  state = BigProblem::State::kSolved;
  return "";
}

}  // namespace

// The order goes from specific marks to the general case. Both tables show the same prompt, so the
// colour of the title at row 2, column 32 tells them apart, and a prompt with any other colour
// there is unknown. The scan for a cleared screen comes last, as it has to visit every cell to
// succeed.
ScreenKind KindOf(const ScreenView& screen) {
  if (screen.Text(7, 8, 21) == kCreditsStart) return ScreenKind::kCredits;
  if (screen.Text(22, 25, 29) == kPromptText) {
    if (screen.Fg(2, 32) == TableColor(1)) return ScreenKind::kLowTable;
    if (screen.Fg(2, 32) == TableColor(6)) return ScreenKind::kHighTable;
    return ScreenKind::kUnknown;
  }
  if (screen.Text(22, 6, 11) == "Calvorintex") return ScreenKind::kMenu;
  if (CheckCleared(screen).empty()) return ScreenKind::kCleared;
  return ScreenKind::kUnknown;
}

bool IsMenu(const ScreenView& screen) {
  return screen.Text(22, 65, 4) == "Quit";
}
bool IsLowTable(const ScreenView& screen) {
  // Needs the first fact as well as the title colour, so a frame with only one of them drawn does
  // not count.
  return screen.Text(4, 1, 12) == FactText(1, 1) && screen.Fg(2, 32) == TableColor(1);
}
bool IsHighTable(const ScreenView& screen) {
  return screen.Text(4, 1, 12) == FactText(1, 6) && screen.Fg(2, 32) == TableColor(6);
}
bool IsCredits(const ScreenView& screen) {
  return screen.Text(7, 8, 21) == kCreditsStart;
}
bool ProblemWaiting(const ScreenView& screen) {
  // Both halves are needed: a dash in the rule's first column shows that a problem is drawn, and
  // blanks in columns 27 to 44 of row 12 show that its product is not there yet.
  return screen.At(11, 27).ch == '-' && screen.Text(12, 27, 18) == std::string(18, ' ');
}

const char* NameOf(ScreenKind kind) {
  switch (kind) {
    case ScreenKind::kMenu:
      return "menu";
    case ScreenKind::kLowTable:
      return "F1 table";
    case ScreenKind::kHighTable:
      return "F3 table";
    case ScreenKind::kCredits:
      return "credits";
    case ScreenKind::kCleared:
      return "cleared";
    case ScreenKind::kUnknown:
      return "unknown";
  }
  return "?";
}

std::string CheckMenu(const ScreenView& screen, const std::string& date_line, BigProblem& problem) {
  const std::vector<PlacedText> layout = MenuLayout(date_line);
  // All the checks run while the array is built, in the order written. CheckBigProblem therefore
  // updates `problem` even if an earlier check failed, and the loop below reports the first fault
  // in this order.
  const std::string checks[] = {
      CheckBlankRows(screen, {1}, "menu.blank"),
      CheckLayoutRows(screen, layout, "menu.title"),
      CheckColumns(screen, kDateRow, 1, kClockColumn - 1, SegmentsOf(layout, "menu.date", kDateRow),
                   "menu.date"),
      CheckBlankRows(screen, {4, 5, 6, 7, 14, 15, 16, 17, 18, 19, 20, 24, 25}, "menu.blank"),
      CheckLayoutRows(screen, layout, "menu.boxes"),
      CheckBigProblem(screen, problem),
  };
  for (const std::string& fault : checks) {
    if (!fault.empty()) return fault;
  }
  return "";
}

std::string CheckBigProblem(const ScreenView& screen, BigProblem& problem) {
  // Recorded before anything is checked, so the text is there for a blank or faulty problem too.
  problem.operands =
      screen.RowText(kOperandRow) + screen.RowText(kMultiplierRow) + screen.RowText(kRuleRow);
  bool blank = true;
  for (int row = kProblemTop; row <= kProblemBottom; ++row)
    blank = blank && screen.Text(row, 1, 80) == std::string(80, ' ');
  // An area with no problem in it is valid, and must be settled before CheckOperands, which would
  // report missing numbers.
  if (blank) {
    problem.state = BigProblem::State::kBlank;
    return "";
  }
  if (std::string fault = CheckBlankRows(screen, {kProblemTop, kProblemBottom}, "problem.blank");
      !fault.empty())
    return fault;
  Operands operands;
  if (std::string fault = CheckOperands(screen, operands); !fault.empty()) return fault;
  if (std::string fault = CheckRule(screen, operands); !fault.empty()) return fault;
  // Only this last step sets waiting or solved; on a fault `state` keeps the value that the caller
  // passed in.
  return CheckProduct(screen, operands, problem.state);
}

std::string ClockShown(const ScreenView& screen) {
  return Trimmed(screen.Text(kClockRow, kClockColumn, pc::kColumns - kClockColumn + 1));
}

ClockReadout ReadClock(const ScreenView& screen) {
  const std::string text = ClockShown(screen);
  // Blank columns give neither a time nor a fault, so callers can tell a clock not yet drawn from
  // a broken one.
  if (text.empty()) return {};
  // h:mm:ss AM, the hour without a leading zero. A one-digit hour may leave the last letter of a
  // longer text before it standing to its right.
  const size_t colon = text.find(':');
  // "1:00:00 PM" is 10 characters, the colon's position plus 9. Drawn over "12:59:59 PM" it leaves
  // that text's M behind, giving "1:00:00 PMM" with 11, which is accepted only after a one-digit
  // hour.
  const bool stale_letter = colon == 1 && text.size() == colon + 10 && text.back() == 'M';
  // The length is tested before the later characters are indexed, so short texts never reach those
  // reads. A text without a colon fails the first condition.
  const bool shaped = (colon == 1 || (colon == 2 && text[0] == '1')) &&
                      (text.size() == colon + 9 || stale_letter) && text[colon + 3] == ':' &&
                      text[colon + 6] == ' ' && text[colon + 8] == 'M';
  int hour = 0;
  int minute = 0;
  int second = 0;
  char marker = 0;
  const bool parsed =
      shaped && std::sscanf(text.c_str(), "%d:%d:%d %c", &hour, &minute, &second, &marker) == 4;
  // The shape alone would let 0:75:99 through, so the ranges are checked on the parsed numbers.
  if (!parsed || hour < 1 || hour > 12 || minute > 59 || second > 59 ||
      (marker != 'A' && marker != 'P')) {
    return {std::nullopt, "menu.clock: row " + std::to_string(kClockRow) + " from column " +
                              std::to_string(kClockColumn) + " reads '" + text +
                              "', want h:mm:ss AM or PM"};
  }
  // Covers the stale letter too, if there is one.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ' ' &&
        screen.Attr(kClockRow, kClockColumn + static_cast<int>(i)) != kClockAttr) {
      return {std::nullopt, "menu.clock: not white on black"};
    }
  }
  // The remainder turns hour 12 into 0 before the afternoon's 12 is added: 12 AM is 0 and 12 PM is
  // 12. For 1:02:03 PM the result is 13 * 3600 + 2 * 60 + 3 = 46923.
  const int hour24 = hour % 12 + (marker == 'P' ? 12 : 0);
  return {hour24 * 3600 + minute * 60 + second, ""};
}

std::string DateLineShown(const ScreenView& screen) {
  const std::string text = screen.Text(3, 3, 78);
  // Without a double space find returns npos, and substr then keeps the whole text, trailing blank
  // included.
  return text.substr(0, text.find("  "));
}

std::string CheckTable(const ScreenView& screen, ScreenKind kind) {
  const int first_factor = kind == ScreenKind::kLowTable ? 1 : 6;
  // The date line and the row colours are taken from the screen itself, so the layout cannot prove
  // them right. The colours are judged separately in the loop below, and the date is checked for
  // its place and attribute, not for its value.
  const std::vector<PlacedText> layout = TableLayout(
      first_factor, DateLineShown(screen), [&screen](int row) { return screen.Fg(row, 3); });
  std::vector<std::string> faults = {
      CheckBlankRows(screen, {1, 23, 24, 25}, "table.blank"),
      CheckLayoutRows(screen, layout, "table.title"),
      CheckLayoutRows(screen, layout, "table.date"),
      CheckLayoutRows(screen, layout, "table.prompt"),
  };
  // No colour has this number, so the first fact row has no neighbour to clash with.
  int previous_fg = -1;
  // Fact n stands on row 3 + n, which makes rows 4 to 21.
  for (int n = 1; n <= 18; ++n) {
    const int fg = screen.Fg(3 + n, 3);
    faults.push_back(
        CheckRow(screen, 3 + n, SegmentsOf(layout, "table.facts", 3 + n), "table.facts"));
    if (!IsTableRowColor(fg) || screen.Bg(3 + n, 3) != 0) {
      faults.push_back("table.colors: row " + std::to_string(3 + n) + " has colour " +
                       std::to_string(fg));
    }
    // Neighbouring rows must differ in colour; for n = 2 this compares rows 4 and 5.
    if (fg == previous_fg)
      faults.push_back("table.colors: rows " + std::to_string(2 + n) + " and " +
                       std::to_string(3 + n) + " share colour " + std::to_string(fg));
    previous_fg = fg;
  }
  // Faults were collected in order, so one in the title or prompt is reported ahead of any in the
  // facts.
  for (const std::string& fault : faults) {
    if (!fault.empty()) return fault;
  }
  return "";
}

std::string CheckCredits(const ScreenView& screen) {
  // As in CheckTable, the date comes from the screen, so a wrong date passes as long as it is
  // placed and coloured as the layout says.
  const std::vector<PlacedText> layout = CreditsLayout(DateLineShown(screen));
  const std::string checks[] = {
      CheckBlankRows(screen,
                     {1, 4, 5, 6, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25},
                     "credits.blank"),
      CheckLayoutRows(screen, layout, "credits.title"),
      CheckLayoutRows(screen, layout, "credits.date"),
      CheckLayoutRows(screen, layout, "credits.line1"),
      CheckLayoutRows(screen, layout, "credits.line2"),
  };
  for (const std::string& fault : checks) {
    if (!fault.empty()) return fault;
  }
  return "";
}

std::string CheckCleared(const ScreenView& screen) {
  // The top left cell sets the attribute for the rest, so any single colour is accepted.
  const uint8_t attr = screen.Attr(1, 1);
  for (int row = 1; row <= pc::kRows; ++row) {
    for (int column = 1; column <= pc::kColumns; ++column) {
      if (screen.At(row, column).ch != ' ' || screen.Attr(row, column) != attr) {
        return "cleared: row " + std::to_string(row) + " column " + std::to_string(column) +
               " is not blank";
      }
    }
  }
  return "";
}

std::string Dump(const ScreenView& screen) {
  std::string text;
  for (int row = 1; row <= pc::kRows; ++row) {
    // Holds a two-digit row number, the bar and the terminating zero, with room to spare.
    char label[8];
    std::snprintf(label, sizeof label, "%2d|", row);
    std::string line = screen.RowText(row);
    for (char& c : line) {
      // Each byte is replaced by exactly one character, which keeps the columns of the dump lined
      // up with the screen's.
      if (static_cast<unsigned char>(c) > 126 || static_cast<unsigned char>(c) < 32) c = '#';
    }
    text += label + line + "|\n";
  }
  return text;
}

}  // namespace testing_support
