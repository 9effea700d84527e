// The fixture every end-to-end test of brunomel uses: starts the real binary on a PtyTerminal,
// waits for the main menu, presses keys, and compares what the terminal shows with the menu as
// the program draws it (every cell, character and colour).
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tests/e2e/keys.h"
#include "tests/e2e/pty_terminal.h"

namespace e2e {

// PC colours the menu uses.
inline constexpr int kBlack = 0;
inline constexpr int kLightGreen = 10;
inline constexpr int kWhite = 15;

// Under ASan the first frame can take seconds; every wait still returns as soon as it holds.
inline constexpr Millis kFirstFrameTimeout{10000};
inline constexpr Millis kExitTimeout{10000};

// Today's date as the menu writes it: month name, two-digit day, four-digit year.
std::string DateLineFor(std::time_t when);

// The 80x25 program screen inside a terminal that may be larger: row and column 1 of the view
// are row and column 1 of the menu. A cell outside the terminal reads as "?".
class MenuView {
 public:
  MenuView(const PtyTerminal& terminal, std::pair<int, int> origin)
      : terminal_(terminal), origin_(origin) {}
  ScreenCell Cell(int row, int column) const;
  std::string Text(int row, int column, int length) const;

 private:
  const PtyTerminal& terminal_;
  std::pair<int, int> origin_;  // terminal row and column of the menu's row 1, column 1, minus 1
};

enum class BoxGlyphs { kUnicode, kAsciiStandIns };

// Every cell of the main menu against the menu table: the title, `date_line`, the four boxes,
// their labels, blanks with a black background everywhere else, and a clock text in white at
// row 3 from column 55.
::testing::AssertionResult ShowsMainMenu(const MenuView& menu, const std::string& date_line,
                                         BoxGlyphs glyphs = BoxGlyphs::kUnicode);

class BrunomelTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Starts brunomel; the date is read just before and checked against the menu afterwards.
  PtyTerminal& Start(PtyOptions options = {});
  PtyTerminal& Terminal() { return *terminal_; }

  // Waits until the whole menu is up (title, the Quit box label and the first clock text),
  // wherever the title stands, and remembers where the menu's origin is.
  bool WaitForMenu(Millis timeout = kFirstFrameTimeout);
  MenuView Menu() const { return MenuView(*terminal_, menu_origin_); }
  std::pair<int, int> MenuOrigin() const { return menu_origin_; }
  // The date line the menu should show: the one of the day the program started, or of the
  // next day when the run crossed midnight.
  std::string ExpectedDateLine() const;

  void Press(std::string_view key) { terminal_->Send(key); }
  void PressF5() { Press(keys::kF5); }

 private:
  std::unique_ptr<PtyTerminal> terminal_;
  std::pair<int, int> menu_origin_{0, 0};
  std::string date_at_start_;
};

}  // namespace e2e
