/*
 * Runs brunomel on a pseudo-terminal and judges what the emulator shows and which bytes arrived. A
 * test starts the program first, then waits for the menu; that wait finds the title and stores the
 * menu's origin, which later MenuView reads add to their coordinates. ShowsMainMenu builds a table
 * of expected cells from the shared layout and compares it with the view cell by cell, leaving the
 * moving clock to a pattern check of its own. The checks for after the program's exit work on
 * terminal modes and on the raw output instead of the menu. Most checks return an AssertionResult
 * or a reason text in which empty means a match, so polling code can retry them and report the
 * last reason.
 */
#include "tests/e2e/brunomel_fixture.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <iomanip>
#include <regex>
#include <sstream>
#include <vector>

#include "tests/e2e/terminal_bytes.h"
#include "tests/support/screen_layouts.h"

namespace e2e {
namespace {

constexpr int kMenuRows = 25;
constexpr int kMenuColumns = 80;
using testing_support::kChoiceRow;
using testing_support::kClockColor;
using testing_support::kClockColumn;
using testing_support::kClockRow;
using testing_support::kDateColumn;
using testing_support::kDateRow;
using testing_support::kTitle;
using testing_support::kTitleColumn;
using testing_support::kTitleRow;
// Where the Quit label of the menu's last box stands.
constexpr int kQuitColumn = 65;
constexpr int kMaxReported = 20;

enum class Piece { kText, kBox };  // a box piece may be drawn with an ASCII stand-in

struct ExpectedCell {
  char32_t ch = U' ';
  int fg = kLightGreen;
  Piece piece = Piece::kText;
};

using MenuTable = std::array<std::array<ExpectedCell, kMenuColumns + 1>, kMenuRows + 1>;

// How the terminal shows a code page 437 byte of the menu: its box pieces as Unicode box
// drawing, everything else is ASCII.
ExpectedCell Shown(char byte, int fg) {
  // The cast matters where char is signed: 0xCD would otherwise be a negative value and match none
  // of the cases.
  switch (static_cast<unsigned char>(byte)) {
    case 0xCD:
      return {U'═', fg, Piece::kBox};
    case 0xD5:
      return {U'╒', fg, Piece::kBox};
    case 0xB8:
      return {U'╕', fg, Piece::kBox};
    case 0xD4:
      return {U'╘', fg, Piece::kBox};
    case 0xBE:
      return {U'╛', fg, Piece::kBox};
    case 0xB3:
      return {U'│', fg, Piece::kBox};
    default:
      return {static_cast<char32_t>(byte), fg, Piece::kText};
  }
}

// The menu table: row, columns, text and colour of everything the menu draws, from the menu's
// layout.
MenuTable BuildMenuTable(const std::string& date_line) {
  MenuTable table{};
  for (const testing_support::PlacedText& placed : testing_support::MenuLayout(date_line)) {
    int column = placed.column;
    // Rows and columns count from 1, which is why MenuTable has one spare row and column and index
    // 0 stays at its default. Indexing is unchecked, so a placed text must end by column 80. Cells
    // no text touches remain blanks, and a later text overwrites an earlier one in the same cell.
    for (const char byte : placed.text) table[placed.row][column++] = Shown(byte, placed.fg);
  }
  return table;
}

std::string Show(const ScreenCell& cell) {
  std::string text;
  for (char32_t c : cell.text) {
    // ASCII is copied as is and other code points are spelled out, so a failure message stays
    // readable in any log: '═' becomes U+2550.
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else {
      std::ostringstream hex;
      hex << "U+" << std::hex << std::uppercase << static_cast<uint32_t>(c);
      text += hex.str();
    }
  }
  std::ostringstream out;
  out << "'" << text << "' fg " << cell.fg << " bg " << cell.bg << (cell.blink ? " blink" : "")
      << (cell.reverse ? " reverse" : "");
  return out.str();
}

// Why the shown cell is not the expected one; empty when it is.
std::string CellMismatch(const ScreenCell& got, const ExpectedCell& want, BoxGlyphs glyphs) {
  // The order of these tests decides which reason is reported, and reverse video and background
  // are judged for blanks too. A wanted blank returns before the foreground and blink tests, since
  // neither can be seen on an empty cell.
  if (got.reverse) return "reverse video";
  if (got.bg != kBlack) return "background is not black";
  if (want.ch == U' ') return got.IsBlank() ? "" : "should be blank";
  if (got.fg != want.fg) {
    return "foreground should be " + std::to_string(want.fg) +
           (want.ch < 0x80 ? " for '" + std::string(1, static_cast<char>(want.ch)) + "'" : "");
  }
  if (got.blink) return "should not blink";
  if (want.piece == Piece::kBox && glyphs == BoxGlyphs::kAsciiStandIns) {
    const bool ascii_mark = got.text.size() == 1 && got.Ch() > U' ' && got.Ch() < 0x7F;
    return ascii_mark ? "" : "should be a visible ASCII stand-in";
  }
  if (got.text != std::u32string(1, want.ch)) {
    return want.ch < 0x80 ? "should be '" + std::string(1, static_cast<char>(want.ch)) + "'"
                          : "wrong character";
  }
  return "";
}

// The clock: a time text such as 9:05:07, 21:05:07 or 9:05:07 PM in white, then blanks. One
// stale character may follow right after a text got shorter (12:59:59 PM to 1:00:00 PM).
std::string ClockMismatch(const MenuView& menu) {
  const std::string text = menu.ClockShown();
  // Separators may be one or two characters that are neither digit nor space. The optional last
  // class takes the stale character: 12:59:59 PM followed by 1:00:00 PM reads "1:00:00 PMM", and
  // 23:59:59 followed by 0:00:00 reads "0:00:009". Being static, the pattern is compiled only once
  // although polling calls this often.
  static const std::regex kClockText(
      "[0-9]{1,2}[^0-9 ]{1,2}[0-9]{2}[^0-9 ]{1,2}[0-9]{2}( [AP]M)?[0-9M]?");
  if (!std::regex_match(text, kClockText)) {
    return "row " + std::to_string(kClockRow) + " from column " + std::to_string(kClockColumn) +
           ": expected a time text, seen '" + text + "'";
  }
  for (int column = kClockColumn; column <= kMenuColumns; ++column) {
    const ScreenCell cell = menu.Cell(kClockRow, column);
    // Blanks after the time need only a black background; their foreground is not looked at.
    const bool colours_ok = cell.bg == kBlack && (cell.IsBlank() || cell.fg == kClockColor);
    if (!colours_ok) return "clock cell column " + std::to_string(column) + " is " + Show(cell);
  }
  return "";
}

}  // namespace

::testing::AssertionResult TerminalGivenBack(const PtyTerminal& terminal, size_t from) {
  const std::string modes =
      DescribeModeDifferences(terminal.ModesAtStart(), terminal.TerminalModes());
  if (!modes.empty()) return ::testing::AssertionFailure() << "modes differ: " << modes;
  if (!terminal.CursorVisible()) return ::testing::AssertionFailure() << "cursor hidden";
  if (terminal.AltScreen()) return ::testing::AssertionFailure() << "still on the alternate screen";
  // Only output from `from` on is searched, so an earlier run in the same terminal does not count.
  // `from` must not exceed the size of the output, or substr throws.
  const std::string_view tail =
      AfterLastAltScreenExit(std::string_view(terminal.Received()).substr(from));
  if (const std::string text = NonEscapeBytes(tail); !text.empty()) {
    return ::testing::AssertionFailure()
           << "after leaving the alternate screen: " << Printable(tail);
  }
  // This takes the whole output and not the tail, because a title saved at the start has its
  // restore near the end and the two are counted against each other.
  return WindowGivenBack(terminal.Received());
}

::testing::AssertionResult WindowGivenBack(std::string_view bytes, ScrollFound scroll) {
  const auto count = [&](std::string_view marker) {
    size_t n = 0;
    for (size_t at = bytes.find(marker); at != std::string_view::npos;
         at = bytes.find(marker, at + 1)) {
      ++n;
    }
    return n;
  };
  constexpr std::string_view kSaveTitle = "\x1b[22;2t";
  constexpr std::string_view kRestoreTitle = "\x1b[23;2t";
  if (count(kSaveTitle) != count(kRestoreTitle)) {
    return ::testing::AssertionFailure() << "titles saved " << count(kSaveTitle) << " times, "
                                         << "restored " << count(kRestoreTitle) << " times";
  }
  // Equal counts say nothing about order, so the positions of the last title set and the last
  // restore are compared as well.
  const size_t last_title = bytes.rfind("\x1b]2;");
  if (last_title != std::string_view::npos && bytes.rfind(kRestoreTitle) < last_title) {
    return ::testing::AssertionFailure() << "a title set after the last restore";
  }
  // Alternate scroll (DEC private mode 1007): the last word on it is the one it was found with.
  const size_t on = bytes.rfind("\x1b[?1007h");
  const size_t off = bytes.rfind("\x1b[?1007l");
  if (off == std::string_view::npos) return ::testing::AssertionSuccess();
  // The later of the two switches wins: on at byte 900 and off at byte 400 leaves scrolling on,
  // the reverse leaves it off. Off with no on at all also counts as left off.
  const bool left_on = on != std::string_view::npos && on > off;
  if (left_on != (scroll == ScrollFound::kOn)) {
    return ::testing::AssertionFailure() << "alternate scroll left " << (left_on ? "on" : "off");
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult EscapeStateGivenBack(PtyTerminal& terminal) {
  if (LeavesSynchronizedUpdateOn(terminal.Received())) {
    return ::testing::AssertionFailure() << "synchronized update left on";
  }
  // Clears the screen, then writes X in the last column of row 1 and Y after it. With autowrap on,
  // Y lands at row 2, column 1; with it off, Y stays in row 1. The old screen contents are lost,
  // so checks on them must come before this one.
  terminal.Probe("\x1b[H\x1b[2J\x1b[1;" + std::to_string(terminal.Columns()) + "HXY");
  const ScreenCell wrapped = terminal.Cell(2, 1);
  if (wrapped.Ch() != U'Y') return ::testing::AssertionFailure() << "autowrap left off";
  // Y was written without setting colours, so its cell carries whatever pen the program left
  // behind.
  if (wrapped.fg != kDefaultColor || wrapped.bg != kDefaultColor) {
    return ::testing::AssertionFailure()
           << "colours left set: fg " << wrapped.fg << ", bg " << wrapped.bg;
  }
  return ::testing::AssertionSuccess();
}

PtyOptions FastClock(int speed, PtyOptions options) {
  // Settings already in the environment are kept and the new one is joined on with a colon. With
  // none set, the prefix is empty and no stray colon appears.
  const char* asan_options = std::getenv("ASAN_OPTIONS");
  std::string asan = asan_options ? std::string(asan_options) + ":" : std::string();
  return options.WithEnv("LD_PRELOAD", LIBFAKETIME)
      .WithEnv("FAKETIME", "+0 x" + std::to_string(speed))
      .WithEnv("ASAN_OPTIONS", asan + "verify_asan_link_order=0");
}

// The returned views point into `bytes`, so the caller must keep that buffer alive and unchanged
// while using them.
std::vector<std::string_view> SyncFrames(std::string_view bytes) {
  constexpr std::string_view kBegin = "\x1b[?2026h";
  constexpr std::string_view kEnd = "\x1b[?2026l";
  std::vector<std::string_view> frames;
  for (size_t begin = bytes.find(kBegin); begin != std::string_view::npos;
       begin = bytes.find(kBegin, begin)) {
    const size_t end = bytes.find(kEnd, begin);
    if (end == std::string_view::npos) break;
    // Both markers belong to the frame. With a begin at 10 and the 8-byte end marker at 50, the
    // frame is 58 - 10 = 48 bytes long and the next search starts at 58.
    frames.push_back(bytes.substr(begin, end + kEnd.size() - begin));
    begin = end + kEnd.size();
  }
  return frames;
}

std::string DateLineFor(std::time_t when) {
  std::tm local{};
  // The date is taken in the local time zone. tm counts years from 1900 and months from 0, hence
  // the two corrections below: tm_year 100 and tm_mon 0 give January 2000.
  localtime_r(&when, &local);
  pc::WallTime date;
  date.year = local.tm_year + 1900;
  date.month = local.tm_mon + 1;
  date.day = local.tm_mday;
  return testing_support::DateLineOf(date);
}

ScreenCell MenuView::Cell(int row, int column) const {
  // The origin is an offset, not a position: with an origin of (2, 10), menu cell (1, 1) is
  // terminal cell (3, 11). The bounds test lets callers ask for menu cells that a small terminal
  // lacks.
  const int terminal_row = row + origin_.first;
  const int terminal_column = column + origin_.second;
  if (terminal_row < 1 || terminal_row > terminal_.Rows() || terminal_column < 1 ||
      terminal_column > terminal_.Columns()) {
    return ScreenCell{.text = U"?"};
  }
  return terminal_.Cell(terminal_row, terminal_column);
}

std::string MenuView::ClockShown() const {
  std::string text = Text(kClockRow, kClockColumn, kMenuColumns - kClockColumn + 1);
  // On an all-blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole text
  // is erased and the result is empty.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool MenuView::RowOnTerminal(int row) const {
  const int terminal_row = row + origin_.first;
  return terminal_row >= 1 && terminal_row <= terminal_.Rows();
}

std::string MenuView::Text(int row, int column, int length) const {
  std::string text;
  for (int c = column; c < column + length; ++c) {
    for (char32_t ch : Cell(row, c).text) {
      // Each code point gives one character, so a cell holding several makes the result longer
      // than `length`. Box pieces all turn into '#' and cannot be told apart here.
      text += ch < 0x80 ? static_cast<char>(ch) : '#';  // callers look for ASCII texts
    }
  }
  return text;
}

::testing::AssertionResult ShowsMainMenu(const MenuView& menu, const std::string& date_line,
                                         BoxGlyphs glyphs, RowRange left_out) {
  const MenuTable table = BuildMenuTable(date_line);
  std::vector<std::string> faults;
  for (int row = 1; row <= kMenuRows; ++row) {
    if ((row >= left_out.first && row <= left_out.last) || !menu.RowOnTerminal(row)) continue;
    for (int column = 1; column <= kMenuColumns; ++column) {
      // Clock cells change every second and have no fixed expected value; ClockMismatch judges
      // them after the loop.
      if (row == kClockRow && column >= kClockColumn) continue;
      const ScreenCell got = menu.Cell(row, column);
      const std::string why = CellMismatch(got, table[row][column], glyphs);
      if (!why.empty()) {
        faults.push_back("row " + std::to_string(row) + " column " + std::to_string(column) + ": " +
                         why + "; shows " + Show(got));
      }
    }
  }
  // The default range, 0 to -1, contains no row, so by default the clock is checked. Its mismatch
  // adds a single fault, however many of its cells are wrong.
  const bool clock_left_out = kClockRow >= left_out.first && kClockRow <= left_out.last;
  if (std::string why = clock_left_out ? "" : ClockMismatch(menu); !why.empty()) {
    faults.push_back(why);
  }
  if (faults.empty()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  failure << faults.size() << " cells differ from the main menu with date '" << date_line << "':";
  // The message gives the full number of faults but lists only the first 20, so a wholly wrong
  // screen does not flood the log.
  for (size_t i = 0; i < faults.size() && i < kMaxReported; ++i) failure << "\n  " << faults[i];
  return failure;
}

void BrunomelTest::SetUp() {
  // A fatal failure in SetUp keeps the test body from running, so a missing binary gives this one
  // message and not a timeout.
  ASSERT_EQ(access(BRUNOMEL_BINARY, X_OK), 0) << "brunomel is not built at " BRUNOMEL_BINARY;
}

PtyTerminal& BrunomelTest::Start(PtyOptions options, const std::string& binary) {
  return StartCommand({binary}, std::move(options));
}

PtyTerminal& BrunomelTest::StartCommand(std::vector<std::string> argv, PtyOptions options) {
  // The date must be read before the launch: should midnight fall in between, the menu shows the
  // following day, which ExpectedDateLine can recognise.
  date_at_start_ = DateLineFor(std::time(nullptr));
  // A second start replaces the terminal, so references from an earlier Start or StartCommand
  // become invalid. menu_origin_ keeps its old value until WaitForMenu finds the title again.
  terminal_ = std::make_unique<PtyTerminal>(std::move(argv), std::move(options));
  return *terminal_;
}

::testing::AssertionResult BrunomelTest::WaitForMenu(Millis timeout) {
  std::string missing;  // what the last look did not find, and what stood there instead
  const bool shown = terminal_->WaitFor(
      [this, &missing](const PtyTerminal& t) {
        const auto title = t.Find(kTitle);
        if (!title) {
          missing = "the title '" + std::string(kTitle) + "' is nowhere on the terminal";
          return false;
        }
        // Where the title was found minus where the layout puts it gives the offset. It has to be
        // stored before Menu() is called, which reads it, and it stays stored even if the checks
        // below fail and the wait goes on.
        menu_origin_ = {title->first - kTitleRow, title->second - kTitleColumn};
        const MenuView menu = Menu();
        if (const std::string quit = menu.Text(kChoiceRow, kQuitColumn, 4); quit != "Quit") {
          missing = "row " + std::to_string(kChoiceRow) + " column " + std::to_string(kQuitColumn) +
                    ": expected 'Quit', seen '" + quit + "'";
          return false;
        }
        // Only the first digit is required here; the form of the whole time text is left to
        // ClockMismatch.
        const char32_t clock_digit = menu.Cell(kClockRow, kClockColumn).Ch();
        if (clock_digit < U'0' || clock_digit > U'9') {
          missing = "row " + std::to_string(kClockRow) + " column " + std::to_string(kClockColumn) +
                    ": expected the clock's first digit, seen '" +
                    menu.Text(kClockRow, kClockColumn, kMenuColumns - kClockColumn + 1) + "'";
          return false;
        }
        return true;
      },
      timeout);
  if (shown) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "no main menu after " << timeout.count() << " ms: " << missing << "\n";
}

::testing::AssertionResult BrunomelTest::WaitForFullMenu(Millis timeout) {
  ::testing::AssertionResult last = ::testing::AssertionFailure() << "no screen yet";
  // The wait's own result is not needed: `last` holds the outcome of the latest comparison,
  // success or the list of faults. Its starting failure covers the case where no comparison was
  // made.
  terminal_->WaitFor(
      [this, &last](const PtyTerminal&) {
        last = ShowsMainMenu(Menu(), ExpectedDateLine());
        return static_cast<bool>(last);
      },
      timeout);
  if (last) return last;
  return ::testing::AssertionFailure()
         << "no full main menu after " << timeout.count() << " ms: " << last.message() << "\n";
}

std::string BrunomelTest::ExpectedDateLine() const {
  const std::string shown =
      Menu().Text(kDateRow, kDateColumn, static_cast<int>(date_at_start_.size()) + 1);
  const std::string now = DateLineFor(std::time(nullptr));
  // Today's date is chosen only once the menu shows it; otherwise the start date stands. A menu
  // drawn just before midnight is thus still compared with the day it was drawn, and a menu
  // showing neither date fails against the start date.
  return shown.starts_with(now) ? now : date_at_start_;
}

}  // namespace e2e
