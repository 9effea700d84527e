#include "host/terminal/renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdio>
#include <random>
#include <regex>
#include <string>

#include "host/cp437.h"
#include "host/terminal/input_charset.h"
#include "tests/support/screen_facts.h"
#include "tests/support/screen_model.h"

namespace host {
namespace {

using namespace pc;  // the PC's vocabulary: key-downs, scan codes, cells

// The renderer's bytes are fed to the tests' terminal emulator and read back cell by cell.
using testing_support::ScreenModel;

// A colour as a failure prints it: 0xRRGGBB.
std::string Hex(uint32_t rgb) {
  char text[12];
  std::snprintf(text, sizeof text, "0x%06X", static_cast<unsigned>(rgb));
  return text;
}

bool SameColor(const VTermColor& color, uint8_t pc, ColorMode mode) {
  if (mode == ColorMode::kSixteen) {
    return VTERM_COLOR_IS_INDEXED(&color) && color.indexed.idx == PcToAnsiColor(pc);
  }
  if (mode == ColorMode::kPalette256) {
    return VTERM_COLOR_IS_INDEXED(&color) && color.indexed.idx == PcToPalette256(pc);
  }
  const uint32_t rgb = testing_support::kVgaPalette[pc & 15];
  return VTERM_COLOR_IS_RGB(&color) && color.rgb.red == (rgb >> 16) &&
         color.rgb.green == ((rgb >> 8) & 0xFF) && color.rgb.blue == (rgb & 0xFF);
}

// Every screen cell shows on the emulated terminal at the renderer's offset with its character,
// colours and blink; a blank (a space or code 0) shows only its background, so its foreground
// and blink are not looked at. A row that falls outside the terminal (the row a 24-row terminal
// leaves out) is not looked at. Reports the first cell that does not show.
::testing::AssertionResult ShowsCells(const ScreenModel& terminal, const Renderer& renderer,
                                      const Cells& cells, ColorMode mode) {
  for (int i = 0; i < kRows * kColumns; ++i) {
    const int row = renderer.row_offset() + i / kColumns;
    const int column = renderer.column_offset() + i % kColumns;
    if (row < 0 || row >= terminal.rows()) continue;
    const VTermScreenCell shown = terminal.CellAt(row, column);
    const Cell& want = cells[i];
    const char32_t ch = terminal.CharAt(row, column);
    const bool blank = want.ch == ' ' || want.ch == 0;
    const bool ink_differs = !SameColor(shown.fg, want.attr & 0x0F, mode) ||
                             (shown.attrs.blink != 0) != ((want.attr & 0x80) != 0);
    if (ch != Cp437ToUnicode(want.ch) || (!blank && ink_differs) ||
        !SameColor(shown.bg, (want.attr >> 4) & 0x07, mode)) {
      return ::testing::AssertionFailure()
             << "screen row " << i / kColumns + 1 << " column " << i % kColumns + 1 << ": want ch "
             << int{want.ch} << " attr 0x" << std::hex << int{want.attr} << ", shown U+"
             << static_cast<uint32_t>(ch) << " blink " << shown.attrs.blink;
    }
  }
  return ::testing::AssertionSuccess();
}

Cells RandomCells(std::mt19937& random) {
  Cells cells;
  for (Cell& cell : cells) {
    cell.ch = static_cast<uint8_t>(random() % 256);
    cell.attr = static_cast<uint8_t>(random() % 256);
  }
  return cells;
}

// Changes a few cells, from a small set of characters and attributes so that runs of equal
// cells (and the short cuts they allow) are common.
void ChangeSomeCells(Cells& cells, std::mt19937& random) {
  const int count = 1 + static_cast<int>(random() % 40);
  constexpr uint8_t kChars[] = {' ', '0', '7', 205, 179, 1, 255};
  constexpr uint8_t kAttrs[] = {0x07, 0x0A, 0x60, 0x8F, 0x1E};
  // The first and last columns often: leaving the last column is where cursor tracking breaks.
  constexpr int kEdgeColumns[] = {0, 1, kColumns - 2, kColumns - 1};
  for (int k = 0; k < count; ++k) {
    const int row = static_cast<int>(random() % kRows);
    const int column =
        random() % 3 == 0 ? kEdgeColumns[random() % 4] : static_cast<int>(random() % kColumns);
    Cell& cell = cells[row * kColumns + column];
    cell.ch = kChars[random() % std::size(kChars)];
    if (random() % 3 == 0) cell.attr = kAttrs[random() % std::size(kAttrs)];
  }
}

int CountOf(const std::string& haystack, const std::string& needle) {
  int count = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

Cells Uniform(uint8_t ch, uint8_t attr) {
  Cells cells;
  cells.fill(Cell{ch, attr});
  return cells;
}

const std::string kSyncBegin = "\x1b[?2026h";
const std::string kSyncEnd = "\x1b[?2026l";

struct TerminalCase {
  const char* name;
  int rows;
  int columns;
  ColorMode mode;
  RenderTraits traits = {};
};

void PrintTo(const TerminalCase& terminal_case, std::ostream* os) {
  *os << terminal_case.name;
}

class RendererPropertyTest : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(RendererPropertyTest, EveryDiffLeavesTheTerminalShowingTheCells) {
  const TerminalCase& param = GetParam();
  ScreenModel terminal(param.rows, param.columns);
  RenderTraits traits = param.traits;
  traits.colors = param.mode;
  Renderer renderer(traits, Charset::kUtf8);
  renderer.SetTerminalSize(param.rows, param.columns);
  std::mt19937 random(2002);
  Cells cells = RandomCells(random);
  for (int frame = 0; frame < 300; ++frame) {
    if (frame % 50 == 0) cells = RandomCells(random);
    ChangeSomeCells(cells, random);
    // A 24-row terminal needs a blank row: row 1 most of the time, row 25 for a while.
    const int blank_row = frame % 100 < 70 ? 0 : kRows - 1;
    if (param.rows == kRows - 1) {
      for (int c = 0; c < kColumns; ++c) cells[blank_row * kColumns + c] = Cell{' ', 0x07};
    }
    std::string out;
    renderer.Render(cells, out);
    terminal.Feed(out);
    ASSERT_TRUE(ShowsCells(terminal, renderer, cells, param.mode)) << "frame " << frame;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, RendererPropertyTest,
    ::testing::Values(TerminalCase{"exact80x25", 25, 80, ColorMode::kSixteen},
                      TerminalCase{"centred100x30", 30, 100, ColorMode::kSixteen},
                      TerminalCase{"oneWider81x26", 26, 81, ColorMode::kSixteen},
                      TerminalCase{"truecolor80x25", 25, 80, ColorMode::kTrueColor},
                      TerminalCase{"palette256x100x30", 30, 100, ColorMode::kPalette256},
                      TerminalCase{"rows24", 24, 80, ColorMode::kSixteen},
                      TerminalCase{"rows24Wider", 24, 101, ColorMode::kSixteen},
                      TerminalCase{"boldBlanksNoSync100x30", 30, 100, ColorMode::kSixteen,
                                   RenderTraits{.bright = BrightInk::kBold,
                                                .erase = Erase::kWriteBlanks,
                                                .sync = SyncUpdate::kOff}}),
    [](const ::testing::TestParamInfo<TerminalCase>& param_info) {
      return std::string(param_info.param.name);
    });

class RendererTest : public ::testing::Test {
 protected:
  // Renders `cells` and feeds the bytes to the terminal; returns them.
  std::string Show(const Cells& cells) {
    std::string out;
    renderer_.Render(cells, out);
    terminal_.Feed(out);
    return out;
  }

  ScreenModel terminal_{kRows, kColumns};
  Renderer renderer_{ColorMode::kSixteen, Charset::kUtf8};
};

TEST_F(RendererTest, SameFrameAgainWritesNothing) {
  const Cells cells = Uniform('x', 0x1F);
  EXPECT_FALSE(Show(cells).empty());
  EXPECT_EQ(Show(cells), "");
}

TEST_F(RendererTest, OneDigitOfTheClockIsAHandfulOfBytesWithoutSyncMarkers) {
  Cells cells = Uniform(' ', 0x0A);
  Show(cells);
  cells[2 * kColumns + 60].ch = '7';  // row 3, column 61
  const std::string first = Show(cells);
  EXPECT_LE(first.size(), 16u) << first;  // one cursor move, one colour change, the digit
  cells[2 * kColumns + 61].ch = '8';      // the next digit: the cursor already stands there
  EXPECT_EQ(Show(cells), "8");
  cells[2 * kColumns + 63].ch = '9';  // one unchanged cell between: written over, not moved
  EXPECT_EQ(Show(cells), " 9");
  EXPECT_EQ(CountOf(first, kSyncBegin), 0);
  EXPECT_TRUE(ShowsCells(terminal_, renderer_, cells, ColorMode::kSixteen));
}

TEST_F(RendererTest, ClockTickingInPlaceMovesBackOverTheDigit) {
  // The seconds digit changes where the cursor was just before: the renderer must step back to
  // it rather than write at the cursor.
  Cells cells = Uniform(' ', 0x0F);
  Show(cells);
  size_t limit = 24;  // the whole text with a move and a colour first, then a step back and digits
  for (const char* text : {"5:12:32", "5:12:33", "5:12:34", "5:12:40"}) {
    for (int i = 0; text[i] != 0; ++i)
      cells[2 * kColumns + 54 + i].ch = static_cast<uint8_t>(text[i]);
    const std::string out = Show(cells);
    SCOPED_TRACE(text);
    EXPECT_LE(out.size(), limit) << out;
    limit = 8;
    ASSERT_TRUE(ShowsCells(terminal_, renderer_, cells, ColorMode::kSixteen));
  }
}

TEST_F(RendererTest, BlanksDifferingOnlyInTheirInvisibleColourAreNotRewritten) {
  // A screen cleared in light red after one cleared in green changes no visible cell.
  Show(Uniform(' ', 0x0A));
  EXPECT_EQ(Show(Uniform(' ', 0x0C)), "");
  Cells cells = Uniform(' ', 0x0C);
  cells[5].ch = 'x';
  EXPECT_LE(Show(cells).size(), 16u);
  EXPECT_TRUE(ShowsCells(terminal_, renderer_, cells, ColorMode::kSixteen));
  // A change of background is seen, and drawn.
  EXPECT_GT(Show(Uniform(' ', 0x60)).size(), 2000u);
}

TEST_F(RendererTest, ManyChangedCellsAreOneSynchronizedUpdate) {
  Show(Uniform(' ', 0x07));
  Cells cells = Uniform(' ', 0x07);
  for (int c = 0; c <= Renderer::kSyncThreshold; ++c) cells[c].ch = 'a';
  const std::string out = Show(cells);
  EXPECT_EQ(out.substr(0, kSyncBegin.size()), kSyncBegin);
  EXPECT_EQ(out.substr(out.size() - kSyncEnd.size()), kSyncEnd);
  EXPECT_EQ(CountOf(Show(Uniform('#', 0x4E)), kSyncBegin), 1);
}

TEST_F(RendererTest, ColourIsSetOnlyWhenTheAttributeChanges) {
  Cells cells = Uniform('=', 0x1E);
  const std::string full = Show(cells);
  EXPECT_EQ(CountOf(full, "m"), 2) << "one clear, one colour for the whole screen";
  for (int c = 10; c < 20; ++c) cells[c] = Cell{'x', 0x0C};
  const std::string diff = Show(cells);
  EXPECT_EQ(CountOf(diff, "m"), 1) << diff;
}

// The program's palette (pc.h, which the renderer's RGB and 256-colour choices read) against the
// tests' own (tests/support/screen_facts.json), exactly and in hex.
TEST(RendererColorTest, PcColoursToAnsiAndVga) {
  struct Row {
    const char* name;
    uint8_t pc;
    uint8_t ansi;
  };
  const Row rows[] = {
      {"black", 0, 0},         {"blue", 1, 4},
      {"green", 2, 2},         {"cyan", 3, 6},
      {"red", 4, 1},           {"magenta", 5, 5},
      {"brown", 6, 3},         {"light grey", 7, 7},
      {"dark grey", 8, 8},     {"light blue", 9, 12},
      {"light green", 10, 10}, {"light cyan", 11, 14},
      {"light red", 12, 9},    {"light magenta", 13, 13},
      {"yellow", 14, 11},      {"white", 15, 15},
  };
  for (const ColorMode mode :
       {ColorMode::kSixteen, ColorMode::kPalette256, ColorMode::kTrueColor}) {
    ScreenModel terminal(kRows, kColumns);
    Renderer renderer(mode, Charset::kUtf8);
    Cells cells = Uniform(' ', 0x07);
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      EXPECT_EQ(PcToAnsiColor(row.pc), row.ansi);
      EXPECT_EQ(Hex(VgaRgb(row.pc)), Hex(testing_support::kVgaPalette[row.pc]));
      cells[row.pc] = Cell{'F', static_cast<uint8_t>(row.pc | ((row.pc & 7) << 4))};
    }
    std::string out;
    renderer.Render(cells, out);
    terminal.Feed(out);
    EXPECT_TRUE(ShowsCells(terminal, renderer, cells, mode));
  }
}

TEST_F(RendererTest, BrownBackgroundIsAnsi3AndBlinkIsSgr5) {
  Cells cells = Uniform(' ', 0x07);
  cells[0] = Cell{'P', 0x60};  // black on brown
  cells[1] = Cell{'B', 0x8F};  // blinking white on black
  const std::string out = Show(cells);
  EXPECT_NE(out.find("43"), std::string::npos);
  EXPECT_EQ(terminal_.CellAt(0, 0).bg.indexed.idx, 3);
  EXPECT_TRUE(terminal_.CellAt(0, 1).attrs.blink);
  EXPECT_FALSE(terminal_.CellAt(0, 2).attrs.blink);
}

TEST(RendererLayoutTest, CentredOnALargerTerminalWithBlackAround) {
  ScreenModel terminal(30, 100);
  Renderer renderer(ColorMode::kSixteen, Charset::kUtf8);
  renderer.SetTerminalSize(30, 100);
  EXPECT_EQ(renderer.row_offset(), 2);
  EXPECT_EQ(renderer.column_offset(), 10);
  const Cells cells = Uniform(219, 0x1E);
  std::string out;
  renderer.Render(cells, out);
  terminal.Feed(out);
  EXPECT_TRUE(ShowsCells(terminal, renderer, cells, ColorMode::kSixteen));
  for (const VTermPos pos : {VTermPos{0, 0}, VTermPos{1, 50}, VTermPos{2, 9}, VTermPos{26, 90},
                             VTermPos{27, 50}, VTermPos{29, 99}}) {
    SCOPED_TRACE(testing::Message() << "terminal row " << pos.row << " column " << pos.col);
    const VTermScreenCell margin = terminal.CellAt(pos.row, pos.col);
    EXPECT_EQ(terminal.CharAt(pos.row, pos.col), U' ');
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&margin.bg));
    EXPECT_EQ(margin.bg.indexed.idx, 0);
  }
}

// The notice as read off the terminal: its rows' words, joined by single spaces.
std::string NoticeText(const ScreenModel& terminal, int rows, int columns) {
  std::string text;
  for (int row = 0; row < rows; ++row) {
    std::string line = terminal.Text(row + 1, 1, columns);
    line.erase(0, line.find_first_not_of(' '));
    line.erase(line.find_last_not_of(' ') + 1);
    if (line.empty()) continue;
    if (!text.empty()) text += ' ';
    text += line;
  }
  return text;
}

TEST(RendererLayoutTest, TooSmallShowsANoticeThenRepaintsWhenLargeEnough) {
  ScreenModel terminal(25, 80);
  Renderer renderer(ColorMode::kSixteen, Charset::kUtf8);
  renderer.SetTerminalSize(20, 70);
  const Cells cells = Uniform('m', 0x2F);
  std::string out;
  renderer.Render(cells, out);
  terminal.Feed(out);
  EXPECT_EQ(NoticeText(terminal, 20, 70),
            "brunomel needs a terminal of at least 80 x 24 (now 70 x 20)");
  out.clear();
  renderer.Render(cells, out);
  EXPECT_EQ(out, "") << "the notice is written once";

  renderer.SetTerminalSize(25, 80);
  out.clear();
  renderer.Render(cells, out);
  terminal.Feed(out);
  EXPECT_TRUE(ShowsCells(terminal, renderer, cells, ColorMode::kSixteen));
}

TEST(RendererLayoutTest, NoticeIsCentredAndShortenedRatherThanCut) {
  struct Row {
    const char* name;
    int rows;
    int columns;
    const char* text;
  };
  const Row rows[] = {
      {"wide enough for one line", 10, 70,
       "brunomel needs a terminal of at least 80 x 24 (now 70 x 10)"},
      {"wrapped at spaces", 10, 30, "brunomel needs a terminal of at least 80 x 24 (now 30 x 10)"},
      {"the smallest readable 20x4", 4, 20,
       "brunomel needs a terminal of at least 80 x 24 (now 20 x 4)"},
      {"two rows", 2, 20, "brunomel needs 80 x 24 (now 20 x 2)"},
      {"one row", 1, 20, "needs 80 x 24"},
      {"a sliver", 1, 6, "80x24"},
      {"narrower than the shortest wording: nothing rather than part of a number", 1, 4, ""},
      {"one cell", 1, 1, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScreenModel terminal(row.rows, row.columns);
    Renderer renderer(ColorMode::kSixteen, Charset::kUtf8);
    renderer.SetTerminalSize(row.rows, row.columns);
    std::string out;
    renderer.Render(Uniform(' ', 0x07), out);
    terminal.Feed(out);
    EXPECT_EQ(NoticeText(terminal, row.rows, row.columns), row.text);
  }
  // Centred: 30 columns, 10 rows, two lines of 28 and 30 characters from row 4.
  ScreenModel terminal(10, 30);
  Renderer renderer(ColorMode::kSixteen, Charset::kUtf8);
  renderer.SetTerminalSize(10, 30);
  std::string out;
  renderer.Render(Uniform(' ', 0x07), out);
  terminal.Feed(out);
  EXPECT_EQ(terminal.Text(5, 1, 30), " brunomel needs a terminal of ");
  EXPECT_EQ(terminal.Text(6, 1, 30), "at least 80 x 24 (now 30 x 10)");
}

// A size is never broken across lines, where breaking at every space would leave "80 x" at the
// end of one line and "24" on the next.
TEST(RendererLayoutTest, NoticeKeepsEachSizeOnOneLine) {
  for (const auto& [rows, columns] : {std::pair{10, 40}, std::pair{3, 11}, std::pair{6, 9}}) {
    SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows));
    ScreenModel terminal(rows, columns);
    Renderer renderer(ColorMode::kSixteen, Charset::kUtf8);
    renderer.SetTerminalSize(rows, columns);
    std::string out;
    renderer.Render(Uniform(' ', 0x07), out);
    terminal.Feed(out);
    // The rows, trimmed, joined by '|': a size broken across rows shows as a digit or the "x"
    // on both sides of a '|'.
    std::string joined;
    for (int row = 0; row < rows; ++row) {
      std::string line = terminal.Text(row + 1, 1, columns);
      line.erase(0, line.find_first_not_of(' '));
      line.erase(line.find_last_not_of(' ') + 1);
      if (!line.empty()) joined += (joined.empty() ? "" : "|") + line;
    }
    EXPECT_FALSE(std::regex_search(joined, std::regex("[0-9x] ?[|] ?[0-9x]"))) << joined;
    EXPECT_NE(joined.find("80 x 24"), std::string::npos) << joined;
  }
}

TEST(RendererLayoutTest, NoticeKeepsEveryWordWholeAtEverySizeFrom20x4) {
  for (int rows = 4; rows < 24; ++rows) {
    for (int columns = 20; columns < 80; ++columns) {
      ScreenModel terminal(rows, columns);
      Renderer renderer(ColorMode::kSixteen, Charset::kUtf8);
      renderer.SetTerminalSize(rows, columns);
      std::string out;
      renderer.Render(Uniform(' ', 0x07), out);
      terminal.Feed(out);
      const std::string size = std::to_string(columns) + " x " + std::to_string(rows);
      ASSERT_EQ(NoticeText(terminal, rows, columns),
                "brunomel needs a terminal of at least 80 x 24 (now " + size + ")")
          << size;
    }
  }
}

// A 24-row terminal shows the 80x25 screen less a blank row: row 1, else row 25.
TEST(RendererLayoutTest, TwentyFourRowsLeaveOutABlankRow) {
  ScreenModel terminal(24, 80);
  Renderer renderer(ColorMode::kSixteen, Charset::kUtf8);
  renderer.SetTerminalSize(24, 80);
  auto show = [&](const Cells& cells) {
    std::string out;
    renderer.Render(cells, out);
    terminal.Feed(out);
  };
  Cells cells = Uniform('x', 0x1E);
  for (int c = 0; c < kColumns; ++c) cells[c] = Cell{' ', 0x0A};  // row 1: blank on black
  show(cells);
  EXPECT_EQ(renderer.row_offset(), -1);
  EXPECT_TRUE(ShowsCells(terminal, renderer, cells, ColorMode::kSixteen));

  cells[3] = Cell{'T', 0x0F};  // row 1 no longer blank; row 25 is
  for (int c = 0; c < kColumns; ++c) cells[24 * kColumns + c] = Cell{0, 0x07};
  show(cells);
  EXPECT_EQ(renderer.row_offset(), 0);
  EXPECT_FALSE(renderer.notice_shown());
  EXPECT_TRUE(ShowsCells(terminal, renderer, cells, ColorMode::kSixteen));

  cells[24 * kColumns + 79] = Cell{' ', 0x40};  // a red blank: row 25 shows something now
  show(cells);
  EXPECT_TRUE(renderer.notice_shown());
  EXPECT_EQ(NoticeText(terminal, 24, 80),
            "brunomel needs a terminal of at least 80 x 25 (now 80 x 24)");

  cells[3] = Cell{' ', 0x00};  // row 1 blank again: the screen comes back, whole
  show(cells);
  EXPECT_FALSE(renderer.notice_shown());
  EXPECT_EQ(renderer.row_offset(), -1);
  EXPECT_TRUE(ShowsCells(terminal, renderer, cells, ColorMode::kSixteen));
}

// Without background-colour erase a clear would leave the terminal's own background: every
// cell, the margins included, is written as a blank on black instead.
TEST(RendererLayoutTest, WithoutEraseInColourBlanksAreWrittenOnBlack) {
  ScreenModel terminal(27, 90);
  terminal.Feed("\x1b[0m\x1b[2Jleft over");
  Renderer renderer(RenderTraits{.erase = Erase::kWriteBlanks, .sync = SyncUpdate::kOff},
                    Charset::kUtf8);
  renderer.SetTerminalSize(27, 90);
  Cells cells = Uniform(' ', 0x0A);
  cells[100] = Cell{'*', 0x0F};
  std::string out;
  renderer.Render(cells, out);
  terminal.Feed(out);
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[?2026"), std::string::npos) << "synchronized update is off";
  EXPECT_TRUE(ShowsCells(terminal, renderer, cells, ColorMode::kSixteen));
  for (int row = 0; row < 27; ++row) {
    for (int column = 0; column < 90; ++column) {
      const VTermScreenCell cell = terminal.CellAt(row, column);
      ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.bg) && cell.bg.indexed.idx == 0)
          << "terminal row " << row << " column " << column;
    }
  }
}

TEST_F(RendererTest, ForgottenTerminalIsRepaintedWhole) {
  const Cells cells = Uniform(205, 0x0E);
  Show(cells);
  terminal_.Feed("\x1b[0m\x1b[2Jgarbage");
  renderer_.ForgetTerminal();
  Show(cells);
  EXPECT_TRUE(ShowsCells(terminal_, renderer_, cells, ColorMode::kSixteen));
}

TEST(RendererCharsetTest, AsciiTerminalGetsStandInsAndNoHighBytes) {
  ScreenModel terminal(kRows, kColumns);
  Renderer renderer(ColorMode::kSixteen, Charset::kAscii);
  Cells cells = Uniform(' ', 0x07);
  const uint8_t row_codes[] = {213, 205, 184, 179, 'A', 179, 212, 205, 190, 1, 200, 255};
  for (size_t i = 0; i < std::size(row_codes); ++i) cells[i].ch = row_codes[i];
  std::string out;
  renderer.Render(cells, out);
  for (const char byte : out) ASSERT_LT(static_cast<unsigned char>(byte), 0x80);
  terminal.Feed(out);
  EXPECT_EQ(terminal.Text(1, 1, 12), "+=+|A|+=+?+ ");
}

// A single-byte locale whose character set has the box pieces (KOI8-R, by iconv's table) gets
// them in that set's bytes; what it lacks (the smiling face) stays an ASCII stand-in.
TEST(RendererCharsetTest, SingleByteSetGivesTheBoxPiecesItHas) {
  const std::optional<std::array<char32_t, 128>> koi8r = SingleByteCharset("KOI8-R");
  ASSERT_TRUE(koi8r.has_value());
  Renderer renderer(RenderTraits{}, Charset::kAscii, koi8r);
  Cells cells = Uniform(' ', 0x07);
  // ╒ ═ ╕ │ A ╔ ║ ☺
  const uint8_t row_codes[] = {213, 205, 184, 179, 'A', 201, 186, 1};
  for (size_t i = 0; i < std::size(row_codes); ++i) cells[i].ch = row_codes[i];
  std::string out;
  renderer.Render(cells, out);
  std::string shown;  // the text bytes of the frame, its sequences left out
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\x1b') {
      for (++i; i < out.size() && !(out[i] >= 0x40 && out[i] <= 0x7E && out[i] != '['); ++i) {
      }
      continue;
    }
    shown += out[i];
  }
  EXPECT_NE(shown.find("\xA2\xA0\xA6\x81"
                       "A\xA5\xA1?"),
            std::string::npos)
      << testing::PrintToString(shown);
}

// A UTF-8 terminal found to draw box pieces wide: the screen is drawn again, whole, with the
// stand-ins, and no byte beyond ASCII follows.
TEST(RendererCharsetTest, StandInsTakenOnLaterRedrawEverything) {
  ScreenModel terminal(kRows, kColumns);
  Renderer renderer(ColorMode::kSixteen, Charset::kUtf8);
  Cells cells = Uniform(' ', 0x07);
  const uint8_t row_codes[] = {213, 205, 184, 179, 'A', 179, 130};
  for (size_t i = 0; i < std::size(row_codes); ++i) cells[i].ch = row_codes[i];
  std::string out;
  renderer.Render(cells, out);
  terminal.Feed(out);
  EXPECT_EQ(terminal.Text(1, 1, 7), "╒═╕│A│é");
  renderer.UseAsciiStandIns();
  out.clear();
  renderer.Render(cells, out);
  for (const char byte : out) ASSERT_LT(static_cast<unsigned char>(byte), 0x80);
  terminal.Feed(out);
  EXPECT_EQ(terminal.Text(1, 1, 7), "+=+|A|e");
}

}  // namespace
}  // namespace host
