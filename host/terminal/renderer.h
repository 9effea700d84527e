// Turns 80x25 PC text cells into the bytes that make a terminal show them. Keeps what the
// terminal shows (cells, cursor position, current colours) so a new frame costs only the cells
// that differ. Pure: appends to a string, does no I/O and reads no environment.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "host/host.h"

namespace host {

// ANSI 16 colours (the terminal's theme); the entries of the 256-colour cube and grey ramp
// nearest to the VGA colours; or the exact VGA values.
enum class ColorMode { kSixteen, kPalette256, kTrueColor };
enum class Charset { kUtf8, kAscii };  // what the terminal can show
// How a bright foreground (PC 8-15) is asked for: SGR 90-97, or bold with SGR 30-37.
enum class BrightInk { kAixterm, kBold };
// Whether erasing fills with the current background (bce), or blanks must be written instead.
enum class Erase { kInColor, kWriteBlanks };
enum class SyncUpdate { kOff, kOn };  // whether frames may be wrapped in synchronized update

// What the renderer may use of the terminal.
struct RenderTraits {
  ColorMode colors = ColorMode::kSixteen;
  BrightInk bright = BrightInk::kAixterm;
  Erase erase = Erase::kInColor;
  SyncUpdate sync = SyncUpdate::kOn;
};

// The ANSI colour number (0-15) that shows PC colour `pc` (0-15): bits 0 and 2 swap.
uint8_t PcToAnsiColor(uint8_t pc);
// The VGA colour of PC colour `pc` (0-15) as 0xRRGGBB.
uint32_t VgaRgb(uint8_t pc);
// The entry of the 256-colour palette (16-255) that shows PC colour `pc` (0-15): of the cube and
// grey ramp, the one with the least CIEDE2000 difference to its VGA colour (Nearest256).
uint8_t PcToPalette256(uint8_t pc);

class Renderer {
 public:
  // Frames that change more cells than this are wrapped in synchronized-update markers.
  static constexpr int kSyncThreshold = 8;

  // Starts as an 80x25 terminal whose contents are unknown. With kAscii, `single_byte_set` (the
  // Unicode character of each byte 0x80 + i of the locale's character set, as SingleByteCharset
  // gives it) supplies the characters that set has, such as KOI8-R's box pieces; the rest are
  // ASCII stand-ins.
  Renderer(RenderTraits traits, Charset charset,
           const std::optional<std::array<char32_t, 128>>& single_byte_set = std::nullopt);
  Renderer(ColorMode colors, Charset charset) : Renderer(RenderTraits{.colors = colors}, charset) {}

  // The terminal is now `rows` x `columns`. A different size makes the next Render repaint
  // everything (or show the too-small notice).
  void SetTerminalSize(int rows, int columns);
  // Forgets what the terminal shows (it was reset or taken over by another program): the next
  // Render clears it and draws every cell.
  void ForgetTerminal();
  // The terminal draws characters beyond ASCII wider than one column (East Asian ambiguous
  // width): from now on every code is shown by its ASCII stand-in, as for a terminal without
  // UTF-8, and the next Render draws every cell again.
  void UseAsciiStandIns();

  // Appends to `out` the bytes that make the terminal show `cells`. A terminal of at least
  // 80x25 shows them centred on black. One of exactly 24 rows (and at least 80 columns) shows
  // the 24 rows left when a blank row (spaces on black) is dropped: row 1 when it is blank,
  // otherwise row 25; when neither is blank, the notice. A smaller terminal shows a notice of
  // the size needed, written once per size and need, in the terminal's own colours, worded to
  // fit without cutting a word from 20x4 up, never breaking a size ("80 x 24") across lines,
  // and left out where even "80x24" does not fit. Appends nothing when the terminal already shows
  // what is asked. Every colour change is complete under the Linux console's SGR rules and
  // xterm's alike: no bold or blink is left over from an earlier colour.
  void Render(const pc::Cells& cells, std::string& out);

  // Where row 1, column 1 of the screen falls on the terminal (0-based offsets); the row offset
  // is -1 while a 24-row terminal leaves out row 1.
  int row_offset() const { return row_offset_; }
  int column_offset() const { return column_offset_; }
  bool too_small() const { return rows_ < pc::kRows - 1 || columns_ < pc::kColumns; }
  // Whether the last Render showed the notice instead of the screen.
  bool notice_shown() const { return notice_shown_; }

 private:
  // The bytes that show one code page 437 code on this terminal.
  struct CodeBytes {
    char bytes[4];
    uint8_t length;
  };

  enum class Window { kWhole, kWithoutTop, kWithoutBottom, kNone };
  Window WindowFor(const pc::Cells& cells) const;
  bool Visible(int index) const;
  void Repaint(const pc::Cells& cells, std::string& out);
  void WriteBlankMargins(std::string& out);
  void WriteNotice(int rows_needed, std::string& out);
  void DrawCell(int index, pc::Cell cell, std::string& out);
  void MoveTo(int row, int column, std::string& out);
  int OverwriteCost(int row, int column) const;
  void SetAttribute(uint8_t attr, std::string& out);
  void AppendColor(uint8_t pc, int base, std::string& out) const;

  RenderTraits traits_;
  std::array<CodeBytes, 256> glyphs_{};
  int rows_ = pc::kRows;
  int columns_ = pc::kColumns;
  Window window_ = Window::kWhole;               // which screen rows the terminal shows
  int hidden_begin_ = pc::kRows * pc::kColumns;  // the cells of the row left out: [begin, end)
  int hidden_end_ = pc::kRows * pc::kColumns;
  int row_offset_ = 0;
  int column_offset_ = 0;
  bool repaint_ = true;         // the terminal's contents are unknown
  bool notice_shown_ = false;   // the too-small notice is on the terminal
  int notice_rows_needed_ = 0;  // the need the notice on the terminal names
  pc::Cells shown_{};           // valid while !repaint_
  bool cursor_known_ = false;
  int cursor_row_ = 0;  // terminal position, 0-based
  int cursor_column_ = 0;
  bool pen_known_ = false;
  uint8_t pen_ = 0;  // the PC attribute the terminal's SGR state shows
};

}  // namespace host
