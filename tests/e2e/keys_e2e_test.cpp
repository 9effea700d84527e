// Which keys the menu answers on a real terminal: F1 and F3 in every form a terminal sends them
// (with Shift, Ctrl or Alt; xterm, rxvt and Linux console forms) open their table and F11 the
// credits; every other key leaves the menu as it is; a table key on its own screen is taken and
// forgotten; and the clock at row 3 keeps the wall clock's time.
#include <gtest/gtest.h>

#include <time.h>

#include <ctime>
#include <string>
#include <string_view>

#include "tests/e2e/brunomel_fixture.h"
#include "tests/e2e/terminal_bytes.h"
#include "tests/support/terminal_keys.h"

namespace e2e {
namespace {

using KeysE2eTest = BrunomelTest;

constexpr int kTitleRow = 2;
constexpr int kTitleColumn = 32;
constexpr Millis kScreenTimeout{10000};
// A table frame: every big frame is wrapped in synchronized-update markers.
constexpr std::string_view kFrameStart = "\x1b[?2026h";
constexpr std::string_view kHighTableText = "x  6=";

// Waits for `count` changes of the clock text: the program has run that many passes of its loop
// since, so any key sent before has been read and dealt with.
bool WaitForClockChanges(PtyTerminal& terminal, const MenuView& menu, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string before = menu.ClockShown();
    if (!terminal.WaitFor([&](const PtyTerminal&) { return menu.ClockShown() != before; },
                          kScreenTimeout)) {
      return false;
    }
  }
  return true;
}

TEST_F(KeysE2eTest, TrappedKeysOpenTheirScreenInEveryForm) {
  struct Row {
    const char* name;
    std::string_view key;
    int row;  // where the screen shows `text`
    int column;
    const char* text;
    int title_fg;  // the colour of the title on that screen
  };
  const Row rows[] = {
      {"F1", keys::kF1, 4, 1, "  1 x  1=  1", kLightRed},
      {"Shift+F1", keys::kShiftF1, 4, 1, "  1 x  1=  1", kLightRed},
      {"Alt+F1", keys::kAltF1, 4, 1, "  1 x  1=  1", kLightRed},
      {"F1 (rxvt)", keys::kF1Rxvt, 4, 1, "  1 x  1=  1", kLightRed},
      {"F3", keys::kF3, 4, 1, "  1 x  6=  6", kLightBlue},
      {"Ctrl+F3 (kitty)", keys::kCtrlF3, 4, 1, "  1 x  6=  6", kLightBlue},
      {"Ctrl+F3 (xterm)", keys::kCtrlF3Xterm, 4, 1, "  1 x  6=  6", kLightBlue},
      {"F3 (Linux console)", keys::kF3LinuxConsole, 4, 1, "  1 x  6=  6", kLightBlue},
      {"F11", keys::kF11, 7, 8, "Program: Brunomel.Exe", kLightGreen},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Start();
    ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
    Press(row.key);
    const int length = static_cast<int>(std::string_view(row.text).size());
    EXPECT_TRUE(Terminal().WaitFor(
        [&](const PtyTerminal&) {
          return Menu().Text(row.row, row.column, length) == row.text &&
                 Menu().Cell(kTitleRow, kTitleColumn).fg == row.title_fg;
        },
        kScreenTimeout))
        << Terminal().ScreenText();
  }
}

TEST_F(KeysE2eTest, OtherKeysLeaveTheMenuAsItIs) {
  struct Row {
    const char* name;
    std::string_view key;
  };
  const Row rows[] = {
      {"F2", keys::kF2},
      {"F4", keys::kF4},
      {"F6", keys::kF6},
      {"F12", keys::kF12},
      {"a letter", "q"},
      {"Enter", keys::kEnter},
      {"Esc", keys::kEscape},
      {"Up", keys::kUp},
      {"Left (application mode)", keys::kLeftApplicationMode},
      {"Ctrl+C", keys::kCtrlC},
      {"Ctrl+Z", keys::kCtrlZ},
      {"a cursor report not asked for", keys::kCursorReport},
      {"Help, never read as F5", keys::kHelp},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Start(FastClock(10));  // a clock second every 100 ms: the wait below is short
    ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
    const size_t before_key = Terminal().Received().size();
    Press(row.key);
    ASSERT_TRUE(WaitForClockChanges(Terminal(), Menu(), 2)) << Terminal().ScreenText();
    EXPECT_EQ(Terminal().WaitForExit(Millis(0)), std::nullopt) << "the program ended";
    EXPECT_TRUE(ShowsMainMenu(Menu(), ExpectedDateLine()));
    // Only the clock changed since: no frame big enough to need synchronized-update markers.
    EXPECT_EQ(Terminal().Received().find(kFrameStart, before_key), std::string::npos);
  }
}

// Alt+Shift+O and then Shift+R, typed 40 ms apart, are those two keys, not the F3 that their
// bytes would make if a terminal had written them at once: the menu stays.
TEST_F(KeysE2eTest, AnIntroducerAndAKeyTypedApartAreTwoKeys) {
  Start();  // the real clock: a faster one would stretch the 40 ms past the Esc timeout
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  const size_t before_keys = Terminal().Received().size();
  Press("\x1bO");
  Terminal().WaitFor([](const PtyTerminal&) { return false; }, Millis(40));
  Press("R");
  // An F3 would draw its table within milliseconds.
  Terminal().WaitFor([](const PtyTerminal&) { return false; }, Millis(300));
  EXPECT_TRUE(ShowsMainMenu(Menu(), ExpectedDateLine()));
  EXPECT_EQ(Terminal().Received().find(kFrameStart, before_keys), std::string::npos);
}

// The press is taken by the table's own (stopped) trap: no second table is drawn (a redraw would
// give its rows new colours: another big frame), and the letter then ends the one table screen.
TEST_F(KeysE2eTest, TheTableKeyOnItsOwnScreenIsIgnored) {
  Start();
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  const size_t before_keys = Terminal().Received().size();
  Press(keys::kF3);
  ASSERT_TRUE(Terminal().WaitFor(
      [](const PtyTerminal& t) { return t.Text(22, 28, 22) == "Touch A Letter To Exit"; },
      kScreenTimeout))
      << Terminal().ScreenText();
  Press(keys::kF3);
  Press(keys::kCtrlF3);
  Press("z");
  ASSERT_TRUE(WaitForFullMenu()) << Terminal().ScreenText();
  const auto frames = SyncFrames(std::string_view(Terminal().Received()).substr(before_keys));
  ASSERT_EQ(frames.size(), 2u) << "expected the table, then the menu";
  EXPECT_NE(frames[0].find(kHighTableText), std::string_view::npos) << Printable(frames[0]);
}

// A letter and F3 in one write reach the program together: F3's trap is serviced at the next
// boundary, and when the loop has not polled the letter before it, the table's own poll takes
// the letter and the menu comes back at once. The table is drawn every time, so the check reads
// the frames written, not the screen, which may already show the menu again.
TEST_F(KeysE2eTest, ALetterAndF3InOneWriteAlwaysDrawTheTable) {
  for (int run = 1; run <= 20; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    Start();
    ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
    const size_t before_keys = Terminal().Received().size();
    Press("q" + std::string(keys::kF3));
    const auto table_frames = [&](const PtyTerminal& t) {
      size_t count = 0;
      for (std::string_view frame :
           SyncFrames(std::string_view(t.Received()).substr(before_keys))) {
        if (frame.find(kHighTableText) != std::string_view::npos) ++count;
      }
      return count;
    };
    ASSERT_TRUE(Terminal().WaitFor([&](const PtyTerminal& t) { return table_frames(t) > 0; },
                                   kScreenTimeout))
        << Terminal().ScreenText();
    if (Menu().Text(22, 28, 22) == "Touch A Letter To Exit") Press("z");
    ASSERT_TRUE(WaitForFullMenu()) << Terminal().ScreenText();
    EXPECT_EQ(table_frames(Terminal()), 1u);
  }
}

int SecondsOf(const std::string& clock_text) {
  const size_t last_digit = clock_text.find_last_of("0123456789");
  if (last_digit == std::string::npos || last_digit < 1) return -1;
  return std::stoi(clock_text.substr(last_digit - 1, 2));
}

// Two ticks of the real clock, each one second on, and the wall clock's second.
TEST_F(KeysE2eTest, TheClockKeepsTheWallClocksTime) {
  Start();
  ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
  ASSERT_TRUE(WaitForClockChanges(Terminal(), Menu(), 1)) << Terminal().ScreenText();
  const std::string first = Menu().ClockShown();
  ASSERT_TRUE(WaitForClockChanges(Terminal(), Menu(), 1)) << Terminal().ScreenText();
  const std::string second = Menu().ClockShown();
  timespec wall{};
  clock_gettime(CLOCK_REALTIME, &wall);  // not time(): its coarse clock can lag the tick
  std::tm now{};
  localtime_r(&wall.tv_sec, &now);
  EXPECT_NE(first, second);
  EXPECT_EQ(SecondsOf(second), (SecondsOf(first) + 1) % 60) << first << " then " << second;
  const int lag = (now.tm_sec - SecondsOf(second) + 60) % 60;  // 59: the clock is ahead
  EXPECT_TRUE(lag <= 1 || lag == 59)
      << "clock " << second << " at wall-clock second " << now.tm_sec;
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// The bytes CSI 25~ to CSI 34~ mean Shift+F3 to Shift+F10 only where the terminal sends them by
// that rule (rxvt); elsewhere (the Linux console's keymaps, macOS Terminal) they are F13 and up,
// keys the program does not trap: they never open a table or quit. Modified F3 as CSI 1;m R
// opens its table where TERM's terminal sends it so; st's Delete (CSI P) is no F1, the Linux
// console's keypad * in application mode (SS3 R) no F3, and Alt+[ followed at once by a letter
// no key of PuTTY's SCO keyboard.
TEST_F(KeysE2eTest, AmbiguousFunctionKeysAreReadByTheTerminalFamily) {
  enum class Outcome { kHighTable, kQuits, kMenuStays };
  struct Row {
    const char* name;
    const char* term;
    std::string_view key;
    Outcome outcome;
  };
  const Row rows[] = {
      {"rxvt: Shift+F3", "rxvt-unicode", "\x1b[25~", Outcome::kHighTable},
      {"rxvt: Shift+F5", "rxvt-unicode", "\x1b[28~", Outcome::kQuits},
      {"Linux console: F13", "linux", "\x1b[25~", Outcome::kMenuStays},
      {"Linux console: F16, never F5", "linux", "\x1b[28~", Outcome::kMenuStays},
      {"xterm: F16 in the old form, never F5", "xterm-256color", "\x1b[28~", Outcome::kMenuStays},
      {"xterm: Shift+F3", "xterm-256color", "\x1b[1;2R", Outcome::kHighTable},
      {"tmux: Ctrl+F3", "tmux-256color", "\x1b[1;5R", Outcome::kHighTable},
      {"alacritty: Alt+F3", "alacritty", "\x1b[1;3R", Outcome::kHighTable},
      {"st: Delete", "st-256color", "\x1b[P", Outcome::kMenuStays},
      {"Linux console: keypad * in application mode", "linux", "\x1bOR", Outcome::kMenuStays},
      {"xterm: Alt+[ then o, at once", "xterm-256color", "\x1b[o", Outcome::kMenuStays},
      {"xterm: Alt+[ then @, at once", "xterm-256color", "\x1b[@", Outcome::kMenuStays},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Start(FastClock(10).WithEnv("TERM", row.term));
    ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
    Press(row.key);
    switch (row.outcome) {
      case Outcome::kHighTable:
        EXPECT_TRUE(Terminal().WaitFor(
            [&](const PtyTerminal&) { return Menu().Text(4, 1, 12) == "  1 x  6=  6"; },
            kScreenTimeout))
            << Terminal().ScreenText();
        break;
      case Outcome::kQuits:
        EXPECT_EQ(Terminal().WaitForExit(kScreenTimeout), Exited(0));
        break;
      case Outcome::kMenuStays:
        ASSERT_TRUE(WaitForClockChanges(Terminal(), Menu(), 2)) << Terminal().ScreenText();
        EXPECT_EQ(Terminal().WaitForExit(Millis(0)), std::nullopt) << "the program ended";
        EXPECT_TRUE(ShowsMainMenu(Menu(), ExpectedDateLine()));
        break;
    }
  }
}

// The keypad is put in numeric mode (DECKPNM) before the first frame, so a keypad a program
// before left in application mode sends its characters; the bytes keypad * sends then is an
// ordinary key, under TERM=linux as under xterm-256color.
TEST_F(KeysE2eTest, TheKeypadIsPutInNumericModeAtStart) {
  for (const char* term : {"xterm-256color", "linux"}) {
    SCOPED_TRACE(term);
    Start(FastClock(10).WithEnv("TERM", term));
    ASSERT_TRUE(WaitForMenu()) << Terminal().ScreenText();
    const std::string& bytes = Terminal().Received();
    const size_t numeric = bytes.find("\x1b>");
    ASSERT_NE(numeric, std::string::npos) << Printable(bytes.substr(0, 64));
    const size_t first_frame = bytes.find("\x1b[2J");  // its repaint clears the screen first
    ASSERT_NE(first_frame, std::string::npos);
    EXPECT_LT(numeric, first_frame) << "after the first frame began";
    EXPECT_EQ(bytes.find("\x1b="), std::string::npos) << "application mode asked for";
    Press("*");
    ASSERT_TRUE(WaitForClockChanges(Terminal(), Menu(), 2)) << Terminal().ScreenText();
    EXPECT_TRUE(ShowsMainMenu(Menu(), ExpectedDateLine()));
  }
}

}  // namespace
}  // namespace e2e
