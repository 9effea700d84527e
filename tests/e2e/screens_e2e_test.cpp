// The screens behind the menu as a real terminal shows them, cell by cell: the F1 and F3 tables
// and their way back to the menu, the credits, the big-number problem whose product follows a
// key press, and the waits that end by time alone (10 s, 120 s, 25 s), run on a fast clock
// (libfaketime).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/brunomel_fixture.h"
#include "tests/support/screen_layouts.h"
#include "tests/support/terminal_keys.h"

namespace e2e {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr Millis kScreenTimeout{10000};
constexpr int kRows = 25;
constexpr int kColumns = 80;

// One text the screen should show from (row, column), in fg on bg.
struct ScreenText {
  int row;
  int column;
  std::string text;
  int fg;
  int bg = kBlack;
};

// Why `got` is not the expected cell: `want` is a character of a text, or nullptr for a cell
// that no text covers (blank on black).
std::string CellFault(const ScreenCell& got, const ScreenText* want, char want_ch) {
  if (got.reverse || got.blink) return "reverse or blinking";
  const int bg = want ? want->bg : kBlack;
  if (got.bg != bg) return "background should be " + std::to_string(bg);
  if (!want || want_ch == ' ') return got.IsBlank() ? "" : "should be blank";
  if (got.text != std::u32string(1, static_cast<char32_t>(want_ch))) {
    return std::string("should be '") + want_ch + "'";
  }
  if (got.fg != want->fg) return "foreground should be " + std::to_string(want->fg);
  return "";
}

// Every cell of the screen: the texts in their colours, blank on black everywhere else. Rows
// that fall outside the terminal are not looked at.
::testing::AssertionResult ShowsOnly(const MenuView& view, const std::vector<ScreenText>& texts) {
  std::vector<std::string> faults;
  for (int row = 1; row <= kRows; ++row) {
    if (!view.RowOnTerminal(row)) continue;
    for (int column = 1; column <= kColumns; ++column) {
      const ScreenText* want = nullptr;
      char want_ch = ' ';
      for (const ScreenText& t : texts) {
        const int offset = column - t.column;
        if (t.row == row && offset >= 0 && offset < static_cast<int>(t.text.size())) {
          want = &t;
          want_ch = t.text[static_cast<size_t>(offset)];
        }
      }
      const ScreenCell got = view.Cell(row, column);
      if (std::string why = CellFault(got, want, want_ch); !why.empty()) {
        faults.push_back("row " + std::to_string(row) + " column " + std::to_string(column) + ": " +
                         why + " (fg " + std::to_string(got.fg) + " bg " + std::to_string(got.bg) +
                         ")");
      }
    }
  }
  if (faults.empty()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure() << faults.size() << " cells differ:";
  for (size_t i = 0; i < faults.size() && i < 20; ++i) failure << "\n  " << faults[i];
  return failure;
}

// A screen's layout (tests/support/screen_layouts.h) as the texts ShowsOnly looks for; the
// layouts the tests compare here hold ASCII only.
std::vector<ScreenText> TextsOf(const std::vector<testing_support::PlacedText>& layout) {
  std::vector<ScreenText> texts;
  for (const testing_support::PlacedText& placed : layout) {
    texts.push_back({placed.row, placed.column, placed.text, placed.fg, placed.bg});
  }
  return texts;
}

// The table screen as it should be, with each row of facts in the colour the screen gives it
// (the colours are drawn at random; TableRowColours checks them).
std::vector<ScreenText> ExpectedTable(const MenuView& view, const std::string& date_line,
                                      int first_factor) {
  return TextsOf(testing_support::TableLayout(first_factor, date_line,
                                              [&view](int row) { return view.Cell(row, 3).fg; }));
}

// Each row of facts in one of the four row colours, never the colour of the row above.
::testing::AssertionResult TableRowColours(const MenuView& view) {
  int previous = -1;
  for (int row = 4; row <= 21; ++row) {
    const int fg = view.Cell(row, 3).fg;
    if (!testing_support::IsTableRowColor(fg)) {
      return ::testing::AssertionFailure() << "row " << row << " has colour " << fg;
    }
    if (fg == previous) {
      return ::testing::AssertionFailure()
             << "rows " << row - 1 << " and " << row << " share colour " << fg;
    }
    previous = fg;
  }
  return ::testing::AssertionSuccess();
}

struct TerminalSize {
  const char* name;
  int rows;
  int columns;
};

void PrintTo(const TerminalSize& size, std::ostream* os) {
  *os << size.name;
}

// Each screen on a terminal of 80 x 25, and of 80 x 24, where the blank row 1 is left out.
class ScreensE2eTest : public BrunomelTest, public ::testing::WithParamInterface<TerminalSize> {
 protected:
  PtyOptions Sized(PtyOptions options = {}) {
    return options.WithSize(GetParam().rows, GetParam().columns);
  }
  // Waits for the menu and checks that only row 1 can be missing, and only at 24 rows.
  bool WaitForSizedMenu() {
    if (!WaitForMenu()) return false;
    EXPECT_EQ(MenuOrigin(), std::make_pair(GetParam().rows == 24 ? -1 : 0, 0));
    return true;
  }
};

INSTANTIATE_TEST_SUITE_P(Sizes, ScreensE2eTest,
                         ::testing::Values(TerminalSize{"80x25", 25, 80},
                                           TerminalSize{"80x24", 24, 80}),
                         [](const ::testing::TestParamInfo<TerminalSize>& size) {
                           return std::string(size.param.name);
                         });

TEST_P(ScreensE2eTest, TableScreensShowEighteenRowsOfFactsThenALetterGoesBack) {
  struct Row {
    const char* name;
    std::string_view key;
    int first_factor;  // the table's colour and facts follow from it (screen_layouts.h)
  };
  for (const Row& row : {Row{"F1: 1 to 5", keys::kF1, 1}, Row{"F3: 6 to 10", keys::kF3, 6}}) {
    SCOPED_TRACE(row.name);
    Start(Sized());
    ASSERT_TRUE(WaitForSizedMenu()) << Terminal().ScreenText();
    Press(row.key);
    auto table = [&] {
      return ShowsOnly(Menu(), ExpectedTable(Menu(), ExpectedDateLine(), row.first_factor));
    };
    Terminal().WaitFor([&](const PtyTerminal&) { return static_cast<bool>(table()); },
                       kScreenTimeout);
    EXPECT_TRUE(table()) << Terminal().ScreenText();
    EXPECT_TRUE(TableRowColours(Menu()));
    Press("m");
    EXPECT_TRUE(WaitForFullMenu()) << ShowsMainMenu(Menu(), ExpectedDateLine()).message();
  }
}

::testing::AssertionResult ShowsCredits(const MenuView& view, const std::string& date_line) {
  return ShowsOnly(view, TextsOf(testing_support::CreditsLayout(date_line)));
}

TEST_P(ScreensE2eTest, CreditsScreenShowsWhoMadeTheProgram) {
  Start(Sized());
  ASSERT_TRUE(WaitForSizedMenu()) << Terminal().ScreenText();
  Press(keys::kF11);
  auto credits = [this] { return ShowsCredits(Menu(), ExpectedDateLine()); };
  Terminal().WaitFor([&](const PtyTerminal&) { return static_cast<bool>(credits()); },
                     kScreenTimeout);
  EXPECT_TRUE(credits()) << Terminal().ScreenText();
}

// A number as the templates write it: digits grouped by commas, `decimals` after the point.
std::string Grouped(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string digits(text);
  const size_t point = std::min(digits.find('.'), digits.size());
  for (size_t at = point; at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string RightAligned(const std::string& text, size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// One operand or product line: `lead` (spaces or " x "), "$" for money, then the number
// right-aligned in 8 columns (whole) or 12 (money).
struct NumberLine {
  bool money;
  double value;
};

std::optional<double> ParseAmount(std::string text) {
  std::erase(text, ',');
  std::erase(text, ' ');
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return {};
  return std::stod(text);
}

std::string LineText(const std::string& lead, const NumberLine& line) {
  return line.money ? lead + "$" + RightAligned(Grouped(line.value, 2), 12)
                    : lead + RightAligned(Grouped(line.value, 0), 8);
}

// Reads the number of a line that starts at `column` with `lead`; nullopt unless the line is
// exactly as the templates would write that number.
std::optional<NumberLine> ReadLine(const MenuView& view, int row, int column,
                                   const std::string& lead) {
  const int start = column + static_cast<int>(lead.size());
  const bool money = view.Text(row, start, 1) == "$";
  const int width = money ? 12 : 8;
  const std::optional<double> value = ParseAmount(view.Text(row, start + (money ? 1 : 0), width));
  if (!value) return std::nullopt;
  const NumberLine line{money, *value};
  const std::string expected = LineText(lead, line);
  if (view.Text(row, column, static_cast<int>(expected.size()) + 1) != expected + " ") {
    return std::nullopt;
  }
  return line;
}

int RuleLength(const MenuView& view) {
  int length = 0;
  while (view.Text(11, 27 + length, 1) == "-") ++length;
  return length;
}

// The product as the program computes it: exactly for whole numbers; for money within what the
// shown two-decimal rounding of the operands, the product's rounding to Single and its own
// two-decimal rounding allow.
void ExpectProduct(const NumberLine& a, const NumberLine& b, const NumberLine& product, int rule) {
  EXPECT_EQ(a.money, b.money);
  EXPECT_EQ(product.money, a.money);
  EXPECT_LE(b.value, a.value) << "the second operand is never the larger";
  EXPECT_GE(b.value, 1);
  EXPECT_LE(a.value, a.money ? 901.0 : 900.0);
  if (!a.money) {
    EXPECT_EQ(product.value, a.value * b.value);
    const int digits = static_cast<int>(std::to_string(static_cast<long>(product.value)).size());
    EXPECT_EQ(rule, digits + 1 + 8) << "the rule is the product's number text plus 8";
    return;
  }
  const double bound = (a.value + b.value) * 0.005 + a.value * b.value * 1.2e-7 + 0.01;
  EXPECT_NEAR(product.value, a.value * b.value, bound);
  EXPECT_GE(rule, 10);
  EXPECT_LE(rule, 17);
}

bool RowIsBlank(const MenuView& view, int row) {
  return view.Text(row, 1, kColumns) == std::string(kColumns, ' ');
}

// The display writes in the idle loop's colour: white on black, every cell of the row.
::testing::AssertionResult WhiteOnBlack(const MenuView& view, int row) {
  for (int column = 1; column <= kColumns; ++column) {
    const ScreenCell cell = view.Cell(row, column);
    if (cell.bg != kBlack || (!cell.IsBlank() && cell.fg != kWhite)) {
      return ::testing::AssertionFailure()
             << "row " << row << " column " << column << ": fg " << cell.fg << " bg " << cell.bg;
    }
  }
  return ::testing::AssertionSuccess();
}

// Each display: the problem at rows 9 to 11 during the pause, then a letter, and the product on
// row 12 well before the pause (25 s) would have ended; the rest of the menu stays as it was.
// Displays come until both kinds (whole numbers, money) have been seen, three at most.
TEST_P(ScreensE2eTest, BigNumberProblemShowsItsProductAfterAKey) {
  constexpr int kSpeed = 20;  // the first display after 1.5 s, then every 2.25 s
  Start(FastClock(kSpeed, Sized()));
  ASSERT_TRUE(WaitForSizedMenu()) << Terminal().ScreenText();
  bool seen[2] = {false, false};
  for (int display = 1; display <= 3 && !(seen[0] && seen[1]); ++display) {
    SCOPED_TRACE("display " + std::to_string(display));
    ASSERT_TRUE(Terminal().WaitFor(
        [&](const PtyTerminal&) { return RuleLength(Menu()) > 0 && RowIsBlank(Menu(), 12); },
        kScreenTimeout))
        << Terminal().ScreenText();
    const auto a = ReadLine(Menu(), 9, 28, "   ");
    const auto b = ReadLine(Menu(), 10, 28, " x ");
    ASSERT_TRUE(a && b) << Terminal().ScreenText();
    const int rule = RuleLength(Menu());
    EXPECT_EQ(Menu().Text(11, 1, 26), std::string(26, ' '));
    EXPECT_TRUE(RowIsBlank(Menu(), 8) && RowIsBlank(Menu(), 13)) << Terminal().ScreenText();
    EXPECT_TRUE(ShowsMainMenu(Menu(), ExpectedDateLine(), BoxGlyphs::kUnicode, {8, 13}));

    const auto pressed = SteadyClock::now();
    Press("k");
    std::optional<NumberLine> product;
    Terminal().WaitFor(
        [&](const PtyTerminal&) {
          product = ReadLine(Menu(), 12, 27, "    ");
          return product.has_value();
        },
        kScreenTimeout);
    ASSERT_TRUE(product) << Terminal().ScreenText();
    const double fake_seconds =
        std::chrono::duration<double>(SteadyClock::now() - pressed).count() * kSpeed;
    EXPECT_LT(fake_seconds, 12.0) << "the key did not end the pause";
    ExpectProduct(*a, *b, *product, rule);
    EXPECT_EQ(RuleLength(Menu()), rule);
    for (int row = 8; row <= 13; ++row) EXPECT_TRUE(WhiteOnBlack(Menu(), row));
    EXPECT_TRUE(ShowsMainMenu(Menu(), ExpectedDateLine(), BoxGlyphs::kUnicode, {8, 13}));
    seen[a->money ? 1 : 0] = true;
  }
  RecordProperty("kinds_seen", std::string(seen[0] ? "whole " : "") + (seen[1] ? "money" : ""));
}

// The waits that end by time alone, on a faster clock: from the moment the screen is complete to
// the moment it gives way, in the program's seconds. The tolerance is the machine's scheduling (how
// late the test sees a screen change), a fixed real time, not a share of the wait: the credits' 10
// s must be told from 15 s.
using TimedWaitsE2eTest = BrunomelTest;

TEST_F(TimedWaitsE2eTest, TimedWaitsEndOnTheirOwn) {
  constexpr double kEarlyRealSeconds = 0.25;
  constexpr double kLateRealSeconds = 0.75;
  using Condition = std::function<bool()>;
  struct Row {
    const char* name;
    std::string_view key;  // opens the screen; empty: the menu's own big-number display
    Condition shown;
    Condition ended;
    int seconds;
    int speed;  // how many times as fast the clock runs
  };
  const Condition full_menu = [this] {
    return static_cast<bool>(ShowsMainMenu(Menu(), ExpectedDateLine()));
  };
  const Row rows[] = {
      {"credits", keys::kF11,
       [this] { return static_cast<bool>(ShowsCredits(Menu(), ExpectedDateLine())); }, full_menu,
       testing_support::kCreditsSeconds, 4},
      {"table", keys::kF1, [this] { return Menu().Text(22, 28, 22) == "Touch A Letter To Exit"; },
       full_menu, testing_support::kTableSeconds, 20},
      {"big-number pause", "", [this] { return RuleLength(Menu()) > 0 && RowIsBlank(Menu(), 12); },
       [this] { return ReadLine(Menu(), 12, 27, "    ").has_value(); },
       testing_support::kProductPauseSeconds, 20},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + ": " + std::to_string(row.seconds) + " s");
    const int kSpeed = row.speed;
    Start(FastClock(kSpeed));
    ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
    Press(row.key);
    ASSERT_TRUE(Terminal().WaitFor([&](const PtyTerminal&) { return row.shown(); }, kScreenTimeout))
        << Terminal().ScreenText();
    const auto shown = SteadyClock::now();
    const Millis timeout{static_cast<int>(row.seconds * 1500 / kSpeed) + 5000};
    if (!Terminal().WaitFor([&](const PtyTerminal&) { return row.ended(); }, timeout)) {
      ADD_FAILURE() << "still waiting after " << timeout.count() << " ms of real time\n"
                    << Terminal().ScreenText();
      continue;
    }
    const double seconds =
        std::chrono::duration<double>(SteadyClock::now() - shown).count() * kSpeed;
    EXPECT_GE(seconds, row.seconds - kEarlyRealSeconds * kSpeed) << "ended early";
    EXPECT_LE(seconds, row.seconds + kLateRealSeconds * kSpeed) << "ended late";
  }
}

}  // namespace
}  // namespace e2e
