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
#include <vector>

#include "pc/pc.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/screen_facts.h"
#include "tests/support/terminal_keys.h"

namespace e2e {

// The PC colours by name (kBlack, kLightGreen, ...), as the screens' checks speak of them.
using namespace pc::color;

// Under ASan the first frame can take seconds; every wait still returns as soon as it holds.
inline constexpr Millis kFirstFrameTimeout{10000};
inline constexpr Millis kExitTimeout{10000};

// Options that make the program's clocks (wall and monotonic) run `speed` times as fast, through
// libfaketime, so its 10 to 120 second waits pass in a fraction of that real time. Under ASan the
// preloaded library comes before the sanitizer's runtime, which ASan is told to accept.
PtyOptions FastClock(int speed, PtyOptions options = {});

// The frames in `bytes` that change many cells: the program wraps each in synchronized-update
// markers (CSI ? 2026 h ... CSI ? 2026 l). A frame cut off at the end is left out.
std::vector<std::string_view> SyncFrames(std::string_view bytes);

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
  // The clock text: its row from the clock's column to the row's end, trailing blanks left out
  // (so the stale last letter of a longer text shows). The one clock reader of these tests.
  std::string ClockShown() const;
  // Whether the menu's `row` falls on the terminal (a 24-row terminal leaves one out).
  bool RowOnTerminal(int row) const;

 private:
  const PtyTerminal& terminal_;
  std::pair<int, int> origin_;  // terminal row and column of the menu's row 1, column 1, minus 1
};

enum class BoxGlyphs { kUnicode, kAsciiStandIns };

// Menu rows that a check leaves out (first to last, inclusive); none by default.
struct RowRange {
  int first = 0;
  int last = -1;
};

// Every cell of the main menu against the menu table: the title, `date_line`, the four boxes,
// their labels, blanks with a black background everywhere else, and a clock text in white in
// its place (screen_facts.json). The rows of `left_out`, and rows that fall outside the terminal,
// are not looked at.
::testing::AssertionResult ShowsMainMenu(const MenuView& menu, const std::string& date_line,
                                         BoxGlyphs glyphs = BoxGlyphs::kUnicode,
                                         RowRange left_out = {});

// The terminal as it was before the program: its modes, a visible cursor, the main screen, and
// after leaving the alternate screen (in the output from `from` on) only escape sequences.
::testing::AssertionResult TerminalGivenBack(const PtyTerminal& terminal, size_t from);

// The window as the program found it, in everything the program wrote (`bytes`): each title it
// saved restored, no title set after that, and alternate scroll left as found (on, where the
// terminal did not say). TerminalGivenBack checks it too.
enum class ScrollFound { kOn, kOff };
::testing::AssertionResult WindowGivenBack(std::string_view bytes,
                                           ScrollFound scroll = ScrollFound::kOn);

// What the terminal shows once the program is gone, beyond TerminalGivenBack: lines wrap again,
// the pen has the terminal's default colours, and synchronized update is off (a terminal that
// honours it would otherwise show nothing more). Writes a probe line to the emulator.
::testing::AssertionResult EscapeStateGivenBack(PtyTerminal& terminal);

class BrunomelTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Starts brunomel (or another build of it); the date is read just before and checked against
  // the menu afterwards.
  PtyTerminal& Start(PtyOptions options = {}, const std::string& binary = BRUNOMEL_BINARY);
  // Starts a command that runs brunomel, such as a shell around it.
  PtyTerminal& StartCommand(std::vector<std::string> argv, PtyOptions options = {});
  PtyTerminal& Terminal() { return *terminal_; }

  // Waits until the whole menu is up (title, the Quit box label and the first clock text),
  // wherever the title stands, and remembers where the menu's origin is. A failure says which
  // of the three it saw and what stood there instead.
  ::testing::AssertionResult WaitForMenu(Millis timeout = kFirstFrameTimeout);
  // Waits until every cell matches the main menu (ShowsMainMenu), at the origin WaitForMenu
  // found ((0, 0) before it has run). A failure is ShowsMainMenu's last: the cells that differ,
  // each with what was expected and what was seen.
  ::testing::AssertionResult WaitForFullMenu(Millis timeout = kFirstFrameTimeout);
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
