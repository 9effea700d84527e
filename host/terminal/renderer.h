// Turns 80x25 PC text cells into the bytes that make a terminal show them. Keeps what the
// terminal shows (cells, cursor position, current colours) so a new frame costs only the cells
// that differ. Pure: appends to a string, does no I/O and reads no environment.
#pragma once

#include <cstdint>
#include <string>

#include "host/host.h"

namespace host {

enum class ColorMode { kSixteen, kTrueColor };  // ANSI 16 colours, or the exact VGA values
enum class Charset { kUtf8, kAscii };           // what the terminal can show

// The ANSI colour number (0-15) that shows PC colour `pc` (0-15): bits 0 and 2 swap.
uint8_t PcToAnsiColor(uint8_t pc);
// The VGA colour of PC colour `pc` (0-15) as 0xRRGGBB.
uint32_t VgaRgb(uint8_t pc);

class Renderer {
 public:
  // Frames that change more cells than this are wrapped in synchronized-update markers.
  static constexpr int kSyncThreshold = 8;

  // Starts as an 80x25 terminal whose contents are unknown.
  Renderer(ColorMode colors, Charset charset);

  // The terminal is now `rows` x `columns`. A different size makes the next Render repaint
  // everything (or show the too-small notice).
  void SetTerminalSize(int rows, int columns);
  // Forgets what the terminal shows (it was reset or taken over by another program): the next
  // Render clears it and draws every cell.
  void ForgetTerminal();

  // Appends to `out` the bytes that make the terminal show `cells`. A terminal of at least
  // 80x25 shows them centred on black; a smaller one shows a notice of the size needed,
  // written once per size. Appends nothing when the terminal already shows what is asked.
  void Render(const Cells& cells, std::string& out);

  // Where row 1, column 1 of the screen falls on the terminal (0-based offsets).
  int row_offset() const { return row_offset_; }
  int column_offset() const { return column_offset_; }
  bool too_small() const { return rows_ < kRows || columns_ < kColumns; }

 private:
  struct Glyph {
    char bytes[4];
    uint8_t length;
  };

  void Repaint(const Cells& cells, std::string& out);
  void WriteNotice(std::string& out);
  void DrawCell(int index, Cell cell, std::string& out);
  void MoveTo(int row, int column, std::string& out);
  int OverwriteCost(int row, int column) const;
  void SetAttribute(uint8_t attr, std::string& out);
  void AppendColor(uint8_t pc, int base, std::string& out) const;

  ColorMode colors_;
  std::array<Glyph, 256> glyphs_{};
  int rows_ = kRows;
  int columns_ = kColumns;
  int row_offset_ = 0;
  int column_offset_ = 0;
  bool repaint_ = true;        // the terminal's contents are unknown
  bool notice_shown_ = false;  // the too-small notice is on the terminal
  Cells shown_{};              // valid while !repaint_
  bool cursor_known_ = false;
  int cursor_row_ = 0;  // terminal position, 0-based
  int cursor_column_ = 0;
  bool pen_known_ = false;
  uint8_t pen_ = 0;  // the PC attribute the terminal's SGR state shows
};

}  // namespace host
