#include "host/terminal/renderer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <vector>

#include "host/cp437.h"

namespace host {
namespace {

constexpr std::string_view kSyncBegin = "\x1b[?2026h";
constexpr std::string_view kSyncEnd = "\x1b[?2026l";

constexpr std::array<uint32_t, 16> kVga = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

void AppendNumber(int n, std::string& out) {
  char digits[12];
  const auto result = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, result.ptr);
}

// CSI n <final>, leaving out n when it is 1 (the default of every sequence used here).
std::string Csi(int n, char final_byte) {
  std::string s = "\x1b[";
  if (n != 1) AppendNumber(n, s);
  s += final_byte;
  return s;
}

// CSI row;column H, 0-based arguments, defaults left out.
std::string AbsoluteMove(int row, int column) {
  std::string s = "\x1b[";
  if (row != 0 || column != 0) {
    if (row != 0) AppendNumber(row + 1, s);
    if (column != 0) {
      s += ';';
      AppendNumber(column + 1, s);
    }
  }
  s += 'H';
  return s;
}

void KeepShorter(std::string candidate, std::string& best) {
  if (candidate.size() < best.size()) best = std::move(candidate);
}

// Splits `text` at spaces into lines of at most `width` characters (longer words are cut).
std::vector<std::string> WrapWords(std::string_view text, int width) {
  std::vector<std::string> lines(1);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    std::string& line = lines.back();
    if (!line.empty() && line.size() + 1 + word.size() > static_cast<size_t>(width)) {
      lines.emplace_back(word);
    } else {
      if (!line.empty()) line += ' ';
      line += word;
    }
    start = end + 1;
  }
  for (std::string& line : lines) line.resize(std::min(line.size(), static_cast<size_t>(width)));
  return lines;
}

}  // namespace

// Whether the terminal shows `a` and `b` alike: a blank shows only its background, so its
// foreground and blink do not matter.
bool LooksSame(const Cell& a, const Cell& b) {
  if (a == b) return true;
  auto blank = [](const Cell& c) { return c.ch == ' ' || c.ch == 0; };
  return blank(a) && blank(b) && ((a.attr ^ b.attr) & 0x70) == 0;
}

uint8_t PcToAnsiColor(uint8_t pc) {
  return static_cast<uint8_t>((pc & 0x0A) | ((pc & 1) << 2) | ((pc & 4) >> 2));
}

uint32_t VgaRgb(uint8_t pc) {
  return kVga[pc & 15];
}

Renderer::Renderer(ColorMode colors, Charset charset) : colors_(colors) {
  for (int code = 0; code < 256; ++code) {
    std::string bytes;
    const auto pc_code = static_cast<uint8_t>(code);
    if (charset == Charset::kUtf8) {
      AppendUtf8(Cp437ToUnicode(pc_code), bytes);
    } else {
      bytes += Cp437ToAscii(pc_code);
    }
    Glyph& glyph = glyphs_[code];
    bytes.copy(glyph.bytes, sizeof glyph.bytes);
    glyph.length = static_cast<uint8_t>(bytes.size());
  }
}

void Renderer::SetTerminalSize(int rows, int columns) {
  if (rows == rows_ && columns == columns_) return;
  rows_ = rows;
  columns_ = columns;
  row_offset_ = std::max(0, (rows - kRows) / 2);
  column_offset_ = std::max(0, (columns - kColumns) / 2);
  ForgetTerminal();
}

void Renderer::ForgetTerminal() {
  repaint_ = true;
  notice_shown_ = false;
  cursor_known_ = false;
  pen_known_ = false;
}

void Renderer::Render(const Cells& cells, std::string& out) {
  if (too_small()) {
    if (!notice_shown_) WriteNotice(out);
    return;
  }
  if (repaint_) {
    Repaint(cells, out);
    return;
  }
  int changed = 0;
  for (size_t i = 0; i < cells.size(); ++i) changed += !LooksSame(cells[i], shown_[i]);
  if (changed == 0) {
    shown_ = cells;  // at most the invisible colours of blanks differed
    return;
  }
  const bool sync = changed > kSyncThreshold;
  if (sync) out += kSyncBegin;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (LooksSame(cells[i], shown_[i])) {
      shown_[i] = cells[i];
      continue;
    }
    DrawCell(static_cast<int>(i), cells[i], out);
  }
  if (sync) out += kSyncEnd;
}

void Renderer::Repaint(const Cells& cells, std::string& out) {
  out += kSyncBegin;
  // The margins around the screen are cleared to black, whatever the terminal's own background.
  pen_known_ = false;
  SetAttribute(0x07, out);
  out += "\x1b[2J";
  cursor_known_ = false;
  // The clear has drawn every blank on black already.
  const Cell cleared{' ', 0x00};
  for (size_t i = 0; i < cells.size(); ++i) {
    if (LooksSame(cells[i], cleared)) {
      shown_[i] = cells[i];
      continue;
    }
    DrawCell(static_cast<int>(i), cells[i], out);
  }
  out += kSyncEnd;
  repaint_ = false;
}

void Renderer::WriteNotice(std::string& out) {
  std::string text = "brunomel needs a terminal of at least 80 x 25 (now ";
  AppendNumber(columns_, text);
  text += " x ";
  AppendNumber(rows_, text);
  text += ')';
  out += "\x1b[0m\x1b[2J";
  const std::vector<std::string> lines = WrapWords(text, std::max(columns_, 1));
  for (size_t k = 0; k < lines.size() && static_cast<int>(k) < rows_; ++k) {
    out += AbsoluteMove(static_cast<int>(k), 0);
    out += lines[k];
  }
  notice_shown_ = true;
  repaint_ = true;
  cursor_known_ = false;
  pen_known_ = false;
}

void Renderer::DrawCell(int index, Cell cell, std::string& out) {
  const int row = row_offset_ + index / kColumns;
  const int column = column_offset_ + index % kColumns;
  MoveTo(row, column, out);
  SetAttribute(cell.attr, out);
  const Glyph& glyph = glyphs_[cell.ch];
  out.append(glyph.bytes, glyph.length);
  shown_[index] = cell;
  // With autowrap off the cursor sticks in the last column; some terminals wrap anyway, so
  // after the last column the position is not trusted.
  cursor_row_ = row;
  cursor_column_ = column + 1;
  cursor_known_ = cursor_column_ < columns_;
}

void Renderer::MoveTo(int row, int column, std::string& out) {
  if (cursor_known_ && row == cursor_row_ && column == cursor_column_) return;
  std::string best = AbsoluteMove(row, column);
  if (cursor_known_) {
    std::string vertical;
    if (row < cursor_row_) vertical = Csi(cursor_row_ - row, 'A');
    if (row > cursor_row_) vertical = Csi(row - cursor_row_, 'B');
    if (column > cursor_column_) KeepShorter(vertical + Csi(column - cursor_column_, 'C'), best);
    if (column < cursor_column_) KeepShorter(vertical + Csi(cursor_column_ - column, 'D'), best);
    if (column == cursor_column_) KeepShorter(vertical, best);
    KeepShorter(vertical + '\r' + (column > 0 ? Csi(column, 'C') : ""), best);
    KeepShorter(vertical + Csi(column + 1, 'G'), best);
    const int overwrite = row == cursor_row_ ? OverwriteCost(row, column) : -1;
    if (overwrite >= 0 && static_cast<size_t>(overwrite) < best.size()) {
      const int screen_row = row - row_offset_;
      for (int c = cursor_column_; c < column; ++c) {
        const Glyph& glyph = glyphs_[shown_[screen_row * kColumns + c - column_offset_].ch];
        out.append(glyph.bytes, glyph.length);
      }
      cursor_column_ = column;
      return;
    }
  }
  out += best;
  cursor_row_ = row;
  cursor_column_ = column;
  cursor_known_ = true;
}

// Bytes needed to reach `column`, right of the cursor, by writing again the cells the terminal
// already shows between the cursor and it; -1 when that would change a colour, leave the screen
// area, or `column` is not right of the cursor.
int Renderer::OverwriteCost(int row, int column) const {
  const int screen_row = row - row_offset_;
  const int first = cursor_column_ - column_offset_;
  const int last = column - column_offset_;
  if (!pen_known_ || last <= first || screen_row < 0 || screen_row >= kRows || first < 0 ||
      last > kColumns) {
    return -1;
  }
  int cost = 0;
  for (int c = first; c < last; ++c) {
    const Cell& cell = shown_[screen_row * kColumns + c];
    if (cell.attr != pen_) return -1;
    cost += glyphs_[cell.ch].length;
  }
  return cost;
}

void Renderer::SetAttribute(uint8_t attr, std::string& out) {
  if (pen_known_ && pen_ == attr) return;
  const uint8_t fg = attr & 0x0F;
  const uint8_t bg = (attr >> 4) & 0x07;
  const bool blink = (attr & 0x80) != 0;
  out += "\x1b[";
  if (!pen_known_) {
    out += "0;";
    AppendColor(fg, 30, out);
    out += ';';
    AppendColor(bg, 40, out);
    if (blink) out += ";5";
  } else {
    const size_t start = out.size();
    auto separate = [&] {
      if (out.size() != start) out += ';';
    };
    if (fg != (pen_ & 0x0F)) AppendColor(fg, 30, out);
    if (bg != ((pen_ >> 4) & 0x07)) {
      separate();
      AppendColor(bg, 40, out);
    }
    if (blink != ((pen_ & 0x80) != 0)) {
      separate();
      out += blink ? "5" : "25";
    }
  }
  out += 'm';
  pen_ = attr;
  pen_known_ = true;
}

// `base` 30 for the foreground, 40 for the background.
void Renderer::AppendColor(uint8_t pc, int base, std::string& out) const {
  if (colors_ == ColorMode::kTrueColor) {
    const uint32_t rgb = VgaRgb(pc);
    out += base == 30 ? "38;2;" : "48;2;";
    AppendNumber(static_cast<int>(rgb >> 16), out);
    out += ';';
    AppendNumber(static_cast<int>((rgb >> 8) & 0xFF), out);
    out += ';';
    AppendNumber(static_cast<int>(rgb & 0xFF), out);
    return;
  }
  const int ansi = PcToAnsiColor(pc);
  AppendNumber(ansi < 8 ? base + ansi : base + 60 + ansi - 8, out);
}

}  // namespace host
