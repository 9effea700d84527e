// The program's screens drawn by the terminal renderer and replayed through the colour rules of
// two terminal families: the Linux console's (SGR 90-97 switch bold on, 30-37 leave it on, bold
// shows as the bright half) and xterm's (90-97 are the bright colours, bold brightens 30-37).
// Every frame, from the first menu through the table or credits screen and back, must leave
// every cell in the colour the screen gives it, whichever way the renderer asks for brightness.
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "host/cp437.h"
#include "host/terminal/renderer.h"
#include "tests/support/program_fixture.h"

namespace {

using pc::Cells;
using pc::kColumns;
using pc::kRows;
using testing_support::ProgramFixture;
using namespace testing_support::keys;

enum class SgrRules { kLinuxConsole, kXterm };

// A terminal of 80x25 that understands cursor moves, erasing, text and SGR colours by one
// family's rules; colours are kept as ANSI numbers, -1 for the terminal's default.
class SgrTerminal {
 public:
  struct Shown {
    char32_t ch = U' ';
    int fg = -1;  // ANSI 0-15 as the cell shows it (bold folded in)
    int bg = -1;
    bool blink = false;
  };

  explicit SgrTerminal(SgrRules rules) : rules_(rules) {}

  void Feed(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte == 0x1b) {
        i = Escape(bytes, i);
      } else if (byte == '\r') {
        column_ = 0;
        ++i;
      } else if (byte < 0x20) {
        ++i;
      } else {
        i = Text(bytes, i);
      }
    }
  }

  const Shown& At(int row, int column) const { return cells_[row * kColumns + column]; }

 private:
  size_t Escape(std::string_view bytes, size_t i) {
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') return i + 2;
    size_t end = i + 2;
    while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
    const std::string_view params = bytes.substr(i + 2, end - i - 2);
    if (end < bytes.size()) Csi(params, bytes[end]);
    return end + 1;
  }

  static std::vector<int> Numbers(std::string_view params) {
    std::vector<int> numbers(1, 0);
    for (char c : params) {
      if (c == ';') {
        numbers.push_back(0);
      } else if (c >= '0' && c <= '9') {
        numbers.back() = numbers.back() * 10 + (c - '0');
      }
    }
    return numbers;
  }

  void Csi(std::string_view params, char final_byte) {
    if (!params.empty() && params[0] == '?') return;  // modes: nothing that changes colours
    const std::vector<int> n = Numbers(params);
    const int count = n[0] == 0 ? 1 : n[0];
    switch (final_byte) {
      case 'm':
        for (int value : n) Sgr(value);
        break;
      case 'H':
        row_ = std::max(n[0], 1) - 1;
        column_ = n.size() > 1 ? std::max(n[1], 1) - 1 : 0;
        break;
      case 'A':
        row_ -= count;
        break;
      case 'B':
        row_ += count;
        break;
      case 'C':
        column_ += count;
        break;
      case 'D':
        column_ -= count;
        break;
      case 'G':
        column_ = count - 1;
        break;
      case 'J':
        // Both families erase in the current background (bce).
        if (n[0] == 2) cells_.fill(Shown{U' ', -1, bg_, false});
        break;
      default:
        ADD_FAILURE() << "unexpected CSI final byte " << final_byte;
    }
    row_ = std::clamp(row_, 0, kRows - 1);
    column_ = std::clamp(column_, 0, kColumns - 1);
  }

  void Sgr(int value) {
    if (value == 0) {
      fg_ = -1, bg_ = -1, bold_ = false, blink_ = false;
    } else if (value == 1) {
      bold_ = true;
    } else if (value == 22) {
      bold_ = false;
    } else if (value == 5) {
      blink_ = true;
    } else if (value == 25) {
      blink_ = false;
    } else if (value >= 30 && value <= 37) {
      fg_ = value - 30;
    } else if (value >= 40 && value <= 47) {
      bg_ = value - 40;
    } else if (value >= 90 && value <= 97) {
      // The console takes the bright half as bold; xterm has sixteen colours.
      if (rules_ == SgrRules::kLinuxConsole) {
        fg_ = value - 90, bold_ = true;
      } else {
        fg_ = value - 90 + 8;
      }
    } else {
      ADD_FAILURE() << "unexpected SGR " << value;
    }
  }

  size_t Text(std::string_view bytes, size_t i) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t ch = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (size_t k = 1; k < length && i + k < bytes.size(); ++k) {
      ch = (ch << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    }
    int fg = fg_ < 0 ? 7 : fg_;
    if (bold_ && fg < 8) fg += 8;  // console: bold is the bright half; xterm: boldColors
    cells_[row_ * kColumns + column_] = Shown{ch, fg, bg_, blink_};
    if (column_ < kColumns - 1) ++column_;  // autowrap is off: the last column sticks
    return i + length;
  }

  SgrRules rules_;
  std::array<Shown, kRows * kColumns> cells_{};
  int row_ = 0;
  int column_ = 0;
  int fg_ = -1;
  int bg_ = -1;
  bool bold_ = false;
  bool blink_ = false;
};

// The first cell the terminal shows in another colour (or character) than the screen gives
// it; a blank shows only its background.
::testing::AssertionResult ShowsColours(const SgrTerminal& terminal, const Cells& cells) {
  for (int i = 0; i < kRows * kColumns; ++i) {
    const pc::Cell& want = cells[i];
    const SgrTerminal::Shown& got = terminal.At(i / kColumns, i % kColumns);
    const bool blank = want.ch == ' ' || want.ch == 0;
    const int fg = host::PcToAnsiColor(want.attr & 0x0F);
    const int bg = host::PcToAnsiColor((want.attr >> 4) & 0x07);
    const bool blink = (want.attr & 0x80) != 0;
    if (got.ch != host::Cp437ToUnicode(want.ch) || got.bg != bg ||
        (!blank && (got.fg != fg || got.blink != blink))) {
      return ::testing::AssertionFailure()
             << "row " << i / kColumns + 1 << " column " << i % kColumns + 1 << ": wants ANSI fg "
             << fg << " bg " << bg << (blink ? " blinking" : "") << ", shows fg " << got.fg
             << " bg " << got.bg << (got.blink ? " blinking" : "");
    }
  }
  return ::testing::AssertionSuccess();
}

class SgrRulesTest : public ProgramFixture {
 protected:
  void ExpectScreenRight(pc::KeyDown key);

  // Every frame the program presented, rendered in turn and replayed; each checked once drawn.
  void ExpectEveryFrameRight(host::RenderTraits traits, SgrRules rules) {
    host::Renderer renderer(traits, host::Charset::kUtf8);
    SgrTerminal terminal(rules);
    for (const auto& frame : sim().frames()) {
      std::string out;
      renderer.Render(frame.cells, out);
      terminal.Feed(out);
      ASSERT_TRUE(ShowsColours(terminal, frame.cells))
          << "frame at " << static_cast<double>(frame.at_ns) / 1e9 << " s";
    }
  }
};

// The menu, a big-number problem from 30 s, the screen of `key` at 40 s, then the menu again,
// rendered with each way of asking for brightness and replayed by both families' rules.
void SgrRulesTest::ExpectScreenRight(pc::KeyDown key) {
  Press(40, key);
  Press(43, Letter('x'));
  RunUntil(55);
  struct Ink {
    const char* name;
    host::RenderTraits traits;
  };
  const Ink inks[] = {
      {"SGR 90-97", {.bright = host::BrightInk::kAixterm}},
      {"bold with 30-37", {.bright = host::BrightInk::kBold}},
      {"bold, blanks written",
       {.bright = host::BrightInk::kBold,
        .erase = host::Erase::kWriteBlanks,
        .sync = host::SyncUpdate::kOff}},
  };
  for (const Ink& ink : inks) {
    for (const SgrRules rules : {SgrRules::kLinuxConsole, SgrRules::kXterm}) {
      SCOPED_TRACE(std::string(ink.name) + ", " +
                   (rules == SgrRules::kLinuxConsole ? "Linux console rules" : "xterm rules"));
      ExpectEveryFrameRight(ink.traits, rules);
    }
  }
}

TEST_F(SgrRulesTest, LowTableAndMenuUnderBothFamiliesRules) {
  ExpectScreenRight(F(1));
}

TEST_F(SgrRulesTest, HighTableAndMenuUnderBothFamiliesRules) {
  ExpectScreenRight(F(3));
}

TEST_F(SgrRulesTest, CreditsAndMenuUnderBothFamiliesRules) {
  ExpectScreenRight(F(11));
}

}  // namespace
