/*
 * Bytes from the child come through process_ into Take, which logs them in received_ and feeds
 * them to model_. The screen queries read model_ alone, so they show the screen as of the last
 * read, and a caller has to wait or pump to see anything newer. The waiting calls pump in short
 * slices, which keeps the child's output moving while a condition or an exit is awaited. Positions
 * count from 1 here, and Cell and CursorPosition convert to and from the model's zero-based ones.
 */
#include "tests/support/pty_terminal.h"

#include <unistd.h>
#include <vterm.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "tests/support/screen_facts.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;
// The longest single pump: WaitFor tests its condition again, and WaitForExit tries to reap again,
// even when the child stays silent.
constexpr int kPollSliceMs = 50;
// Ends the final drain even if something keeps the output open after the child has gone.
constexpr Millis kDrainLimit{2000};

// One channel of the tests' VGA palette (screen_facts.json): 0 red, 1 green, 2 blue.
int VgaChannel(int pc, int channel) {
  // Palette entries are 0xRRGGBB, so channels 0, 1 and 2 shift right by 16, 8 and 0.
  return static_cast<int>(
      (testing_support::kVgaPalette[static_cast<size_t>(pc)] >> (16 - 8 * channel)) & 0xFF);
}

// ANSI order is red = bit 0, blue = bit 2; PC order the reverse. Green and brightness agree.
int AnsiToPc(int ansi) {
  // The mask keeps green (bit 1) and brightness (bit 3), and the other two bits swap places: ANSI
  // 1 becomes PC 4, and ANSI 12 becomes PC 9.
  return (ansi & 0b1010) | ((ansi & 1) << 2) | ((ansi >> 2) & 1);
}

// Entry 16-255 of xterm's 256-colour palette: the 6 x 6 x 6 cube, then 24 greys.
std::array<int, 3> Palette256(int index) {
  // The greys run from 8 at index 232 to 238 at index 255.
  if (index >= 232) {
    const int grey = 8 + 10 * (index - 232);
    return {grey, grey, grey};
  }
  constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  // The cube offset is three base-6 digits, red first: index 196 gives 180, digits 5, 0, 0, so
  // {255, 0, 0}.
  const int cube = index - 16;
  return {kLevels[cube / 36], kLevels[cube / 6 % 6], kLevels[cube % 6]};
}

// The PC colour whose VGA value is within 12 of `rgb` in every channel (the VGA levels are 85
// apart, so at most one is): how a 256-colour entry chosen for a PC colour reads back.
int NearVga(const std::array<int, 3>& rgb) {
  for (int pc = 0; pc < 16; ++pc) {
    bool near = true;
    for (int channel = 0; channel < 3; ++channel) {
      near = near && std::abs(rgb[channel] - VgaChannel(pc, channel)) <= 12;
    }
    if (near) return pc;
  }
  return kUnmappedColor;
}

// The default test must come first, because a default colour also carries an ordinary colour value
// that would otherwise be returned as a number. Indexes below 16 are ANSI numbers and only need
// reordering.
int PcColor(const VTermColor& color, bool is_foreground) {
  if (is_foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color)) {
    return kDefaultColor;
  }
  if (VTERM_COLOR_IS_INDEXED(&color) && color.indexed.idx < 16) {
    return AnsiToPc(color.indexed.idx);
  }
  if (VTERM_COLOR_IS_INDEXED(&color)) return NearVga(Palette256(color.indexed.idx));
  // A direct RGB value must equal a VGA colour exactly; the tolerance of NearVga is for palette
  // entries only.
  for (int pc = 0; pc < 16; ++pc) {
    if (color.rgb.red == VgaChannel(pc, 0) && color.rgb.green == VgaChannel(pc, 1) &&
        color.rgb.blue == VgaChannel(pc, 2)) {
      return pc;
    }
  }
  return kUnmappedColor;
}

}  // namespace

PtyTerminal::PtyTerminal(std::vector<std::string> argv, PtyOptions options)
    : model_(options.rows, options.columns), process_(argv, options) {}

std::pair<int, int> PtyTerminal::CursorPosition() const {
  const auto [row, column] = model_.CursorPosition();
  return {row + 1, column + 1};
}

ScreenCell PtyTerminal::Cell(int row, int column) const {
  const VTermScreenCell raw = model_.CellAt(row - 1, column - 1);
  ScreenCell cell;
  for (uint32_t c : raw.chars) {
    // Zero ends the cell's characters. libvterm puts 0xFFFFFFFF in the column to the right of a
    // wide character, and that cell keeps an empty text, while the test after the loop turns a
    // truly blank one into a space.
    if (c == 0 || c == 0xFFFFFFFF) break;
    cell.text += static_cast<char32_t>(c);
  }
  if (cell.text.empty() && raw.chars[0] == 0) cell.text = U" ";
  cell.fg = PcColor(raw.fg, true);
  cell.bg = PcColor(raw.bg, false);
  cell.bold = raw.attrs.bold != 0;
  cell.blink = raw.attrs.blink != 0;
  cell.reverse = raw.attrs.reverse != 0;
  return cell;
}

std::string PtyTerminal::Text(int row, int column, int length) const {
  return model_.Text(row, column, length);
}

std::string PtyTerminal::RowText(int row) const {
  return Text(row, 1, Columns());
}

std::string PtyTerminal::RowTextTrimmed(int row) const {
  std::string text = RowText(row);
  // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::optional<std::pair<int, int>> PtyTerminal::Find(std::string_view utf8) const {
  const int columns = Columns();
  for (int row = 1; row <= Rows(); ++row) {
    std::vector<std::string> cells;
    for (int column = 1; column <= columns; ++column) cells.push_back(Text(row, column, 1));
    for (int column = 1; column <= columns; ++column) {
      std::string_view rest = utf8;
      // Each cell must match as a whole, so a match cannot begin or end inside a multi-byte
      // character. It also cannot run on into the next row.
      for (int c = column; c <= columns && !rest.empty() && rest.starts_with(cells[c - 1]); ++c) {
        rest.remove_prefix(cells[c - 1].size());
      }
      if (rest.empty()) return std::make_pair(row, column);
    }
  }
  return std::nullopt;
}

std::string PtyTerminal::ScreenText() const {
  std::ostringstream out;
  for (int row = 1; row <= Rows(); ++row) {
    out << (row < 10 ? " " : "") << row << "|" << RowTextTrimmed(row) << "\n";
  }
  return out.str();
}

// Returns quietly with the rest unsent when the master is closed or a write fails for good; an
// interrupted write is retried.
void PtyTerminal::Send(std::string_view bytes) {
  while (!bytes.empty() && process_.master() >= 0) {
    ssize_t n = write(process_.master(), bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      PumpOnce(kPollSliceMs);  // the child is not reading: keep its output flowing meanwhile
    } else if (n < 0 && errno != EINTR) {
      return;
    }
  }
}

void PtyTerminal::Take(const std::string& bytes) {
  received_ += bytes;
  model_.Feed(bytes);
}

void PtyTerminal::ReadMaster() {
  std::string got;
  process_.ReadNow(got);
  Take(got);
}

void PtyTerminal::PumpOnce(int timeout_ms) {
  std::string got;
  process_.Pump(timeout_ms, got);
  Take(got);
}

// Output already waiting is read before the first test, and the condition is tested before the
// deadline, so even a zero timeout gets one check of a current screen.
bool PtyTerminal::WaitFor(const std::function<bool(const PtyTerminal&)>& condition,
                          Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  ReadMaster();
  while (!condition(*this)) {
    // Rounding up keeps the last fraction of a millisecond from counting as zero and ending the
    // wait early.
    const auto left = std::chrono::ceil<Millis>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    PumpOnce(static_cast<int>(std::min<int64_t>(left, kPollSliceMs)));
  }
  return true;
}

void PtyTerminal::DrainAfterExit() {
  const auto deadline = Clock::now() + kDrainLimit;
  while (process_.OutputOpen() && Clock::now() < deadline) PumpOnce(kPollSliceMs);
}

std::optional<ExitStatus> PtyTerminal::WaitForExit(Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!process_.TryReap()) {
    const auto left = std::chrono::ceil<Millis>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    // Reading while waiting matters: a child blocked on a full pty buffer would never get to exit.
    PumpOnce(static_cast<int>(std::min<int64_t>(left, kPollSliceMs)));
  }
  // The child's last output can still be in the pty after it has been reaped.
  DrainAfterExit();
  return process_.status();
}

std::optional<ExitStatus> PtyTerminal::WaitForExitWithoutReading(Millis timeout) {
  return process_.WaitWithoutReading(timeout);
}

// Bypasses Take, so received_ stays a record of the child's own bytes.
void PtyTerminal::Probe(std::string_view bytes) {
  model_.Feed(bytes);
}

void PtyTerminal::Resize(int rows, int columns) {
  process_.Resize(rows, columns);
  model_.Resize(rows, columns);
}

termios PtyTerminal::TerminalModes() const {
  return process_.TerminalModes();
}

void PtyTerminal::Close() {
  // Output still unread would be lost once the master is closed.
  ReadMaster();
  process_.CloseMaster();
}

double PtyTerminal::CpuSeconds() const {
  return process_.CpuSeconds();
}

}  // namespace e2e
