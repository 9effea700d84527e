#include "host/terminal/renderer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "host/cp437.h"

namespace host {
namespace {

constexpr std::string_view kSyncBegin = "\x1b[?2026h";
constexpr std::string_view kSyncEnd = "\x1b[?2026l";

using pc::Cell;
using pc::Cells;
using pc::kColumns;
using pc::kRows;

// Nearest256 of each VGA colour, worked out once (a unit test holds the two together): the start
// computes no colour differences.
constexpr std::array<uint8_t, 16> kPalette256 = {16,  19, 34, 37, 124, 127, 130, 248,
                                                 240, 63, 83, 87, 203, 207, 227, 231};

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

// Whether the terminal shows `a` and `b` alike: a blank shows only its background, so its
// foreground and blink do not matter.
bool LooksSame(const Cell& a, const Cell& b) {
  if (a == b) return true;
  auto blank = [](const Cell& c) { return c.ch == ' ' || c.ch == 0; };
  return blank(a) && blank(b) && ((a.attr ^ b.attr) & 0x70) == 0;
}

void KeepShorter(std::string candidate, std::string& best) {
  if (candidate.size() < best.size()) best = std::move(candidate);
}

// Splits `text` at spaces into lines of at most `width` characters; nullopt when a word is
// longer than that.
std::optional<std::vector<std::string>> WrapWords(std::string_view text, int width) {
  std::vector<std::string> lines(1);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    if (word.size() > static_cast<size_t>(width)) return std::nullopt;
    std::string& line = lines.back();
    if (!line.empty() && line.size() + 1 + word.size() > static_cast<size_t>(width)) {
      lines.emplace_back(word);
    } else {
      if (!line.empty()) line += ' ';
      line += word;
    }
    start = end + 1;
  }
  return lines;
}

// Stands for a space inside a size while the notice is worded: no line breaks there.
constexpr char kUnbreakableSpace = '\x01';

std::string SizeText(int columns, int rows) {
  std::string text;
  AppendNumber(columns, text);
  text += kUnbreakableSpace;
  text += 'x';
  text += kUnbreakableSpace;
  AppendNumber(rows, text);
  return text;
}

// The byte 0x80-0xFF of a single-byte character set that is `c`, if it has one.
std::optional<char> InSet(const std::optional<std::array<char32_t, 128>>& set, char32_t c) {
  if (!set || c < 0x80) return std::nullopt;
  const auto* found = std::ranges::find(*set, c);
  if (found == set->end()) return std::nullopt;
  return static_cast<char>(0x80 + (found - set->begin()));
}

// A row that shows nothing on the black around the screen: it can be left out.
bool BlankRow(const Cells& cells, int row) {
  const Cell blank{' ', 0x00};
  for (int c = 0; c < kColumns; ++c) {
    if (!LooksSame(cells[row * kColumns + c], blank)) return false;
  }
  return true;
}

}  // namespace

uint8_t PcToAnsiColor(uint8_t pc) {
  return static_cast<uint8_t>((pc & 0x0A) | ((pc & 1) << 2) | ((pc & 4) >> 2));
}

uint32_t VgaRgb(uint8_t pc) {
  return pc::kVgaPalette[pc & 15];
}

uint8_t PcToPalette256(uint8_t pc) {
  return kPalette256[pc & 15];
}

Renderer::Renderer(RenderTraits traits, Charset charset,
                   const std::optional<std::array<char32_t, 128>>& single_byte_set)
    : traits_(traits) {
  for (int code = 0; code < 256; ++code) {
    std::string bytes;
    const auto pc_code = static_cast<uint8_t>(code);
    if (charset == Charset::kUtf8) {
      AppendUtf8(Cp437ToUnicode(pc_code), bytes);
    } else if (const std::optional<char> byte = InSet(single_byte_set, Cp437ToUnicode(pc_code))) {
      bytes += *byte;
    } else {
      bytes += Cp437ToAscii(pc_code);
    }
    CodeBytes& glyph = glyphs_[code];
    bytes.copy(glyph.bytes, sizeof glyph.bytes);
    glyph.length = static_cast<uint8_t>(bytes.size());
  }
}

void Renderer::SetTerminalSize(int rows, int columns) {
  if (rows == rows_ && columns == columns_) return;
  rows_ = rows;
  columns_ = columns;
  window_ = Window::kWhole;
  hidden_begin_ = hidden_end_ = kRows * kColumns;
  row_offset_ = std::max(0, (rows - kRows) / 2);
  column_offset_ = std::max(0, (columns - kColumns) / 2);
  ForgetTerminal();
}

void Renderer::UseAsciiStandIns() {
  for (int code = 0; code < 256; ++code) {
    CodeBytes& shown = glyphs_[code];
    shown.bytes[0] = Cp437ToAscii(static_cast<uint8_t>(code));
    shown.length = 1;
  }
  ForgetTerminal();
}

void Renderer::ForgetTerminal() {
  repaint_ = true;
  notice_shown_ = false;
  cursor_known_ = false;
  pen_known_ = false;
}

Renderer::Window Renderer::WindowFor(const Cells& cells) const {
  if (rows_ >= kRows) return Window::kWhole;
  if (BlankRow(cells, 0)) return Window::kWithoutTop;
  if (BlankRow(cells, kRows - 1)) return Window::kWithoutBottom;
  return Window::kNone;
}

bool Renderer::Visible(int index) const {
  return index < hidden_begin_ || index >= hidden_end_;
}

void Renderer::Render(const Cells& cells, std::string& out) {
  const Window window = too_small() ? Window::kNone : WindowFor(cells);
  if (window == Window::kNone) {
    const int rows_needed = too_small() ? kRows - 1 : kRows;
    if (!notice_shown_ || notice_rows_needed_ != rows_needed) WriteNotice(rows_needed, out);
    return;
  }
  if (window != window_) {
    window_ = window;
    row_offset_ = window == Window::kWithoutTop ? -1 : std::max(0, (rows_ - kRows) / 2);
    const int hidden_row = window == Window::kWithoutTop      ? 0
                           : window == Window::kWithoutBottom ? kRows - 1
                                                              : kRows;
    hidden_begin_ = hidden_row * kColumns;
    hidden_end_ = std::min(hidden_begin_ + kColumns, kRows * kColumns);
    repaint_ = true;
  }
  if (repaint_) {
    Repaint(cells, out);
    return;
  }
  int changed = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    changed += Visible(static_cast<int>(i)) && !LooksSame(cells[i], shown_[i]);
  }
  if (changed == 0) {
    shown_ = cells;  // at most the invisible colours of blanks, or a row left out, differed
    return;
  }
  const bool sync = traits_.sync == SyncUpdate::kOn && changed > kSyncThreshold;
  if (sync) out += kSyncBegin;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (!Visible(static_cast<int>(i)) || LooksSame(cells[i], shown_[i])) {
      shown_[i] = cells[i];
      continue;
    }
    DrawCell(static_cast<int>(i), cells[i], out);
  }
  if (sync) out += kSyncEnd;
}

void Renderer::Repaint(const Cells& cells, std::string& out) {
  const bool sync = traits_.sync == SyncUpdate::kOn;
  if (sync) out += kSyncBegin;
  // The margins around the screen are black, whatever the terminal's own background: erased in
  // black where erasing takes the colour, written as black blanks where it does not.
  pen_known_ = false;
  cursor_known_ = false;
  const bool erased = traits_.erase == Erase::kInColor;
  if (erased) {
    SetAttribute(0x07, out);
    out += "\x1b[2J";
  } else {
    WriteBlankMargins(out);
  }
  const Cell cleared{' ', 0x00};
  for (size_t i = 0; i < cells.size(); ++i) {
    if (!Visible(static_cast<int>(i)) || (erased && LooksSame(cells[i], cleared))) {
      shown_[i] = cells[i];
      continue;
    }
    DrawCell(static_cast<int>(i), cells[i], out);
  }
  if (sync) out += kSyncEnd;
  repaint_ = false;
  notice_shown_ = false;
}

// Every terminal cell outside the screen, as blanks on black.
void Renderer::WriteBlankMargins(std::string& out) {
  SetAttribute(0x07, out);
  const auto blanks = [&](int row, int first, int end) {
    if (end <= first) return;
    MoveTo(row, first, out);
    out.append(static_cast<size_t>(end - first), ' ');
    cursor_column_ = end;
    cursor_known_ = end < columns_;
  };
  for (int row = 0; row < rows_; ++row) {
    const int screen_row = row - row_offset_;
    if (screen_row < 0 || screen_row >= kRows || !Visible(screen_row * kColumns)) {
      blanks(row, 0, columns_);
      continue;
    }
    blanks(row, 0, column_offset_);
    blanks(row, column_offset_ + kColumns, columns_);
  }
}

// The notice is centred and worded to fit: the longest wording whose words all fit the width
// and whose lines fit the height, so no word is ever cut.
void Renderer::WriteNotice(int rows_needed, std::string& out) {
  const std::string need = SizeText(kColumns, rows_needed);
  const std::string now = SizeText(columns_, rows_);
  const std::string wordings[] = {
      "brunomel needs a terminal of at least " + need + " (now " + now + ")",
      "brunomel needs " + need + " (now " + now + ")",
      "needs " + need + " (now " + now + ")",
      "needs " + need,
      std::to_string(kColumns) + "x" + std::to_string(rows_needed),
  };
  // None fits a terminal narrower than the shortest: it shows nothing rather than part of it.
  std::vector<std::string> lines;
  for (const std::string& wording : wordings) {
    const auto wrapped = WrapWords(wording, std::max(columns_, 1));
    if (wrapped && static_cast<int>(wrapped->size()) <= rows_) {
      lines = *wrapped;
      break;
    }
  }
  for (std::string& line : lines) std::ranges::replace(line, kUnbreakableSpace, ' ');
  out += "\x1b[0m\x1b[2J";
  const int top = std::max(0, (rows_ - static_cast<int>(lines.size())) / 2);
  for (size_t k = 0; k < lines.size() && top + static_cast<int>(k) < rows_; ++k) {
    const int width = static_cast<int>(lines[k].size());
    out += AbsoluteMove(top + static_cast<int>(k), std::max(0, (columns_ - width) / 2));
    out.append(lines[k], 0, static_cast<size_t>(std::min(width, columns_)));
  }
  notice_shown_ = true;
  notice_rows_needed_ = rows_needed;
  repaint_ = true;
  cursor_known_ = false;
  pen_known_ = false;
}

void Renderer::DrawCell(int index, Cell cell, std::string& out) {
  const int row = row_offset_ + index / kColumns;
  const int column = column_offset_ + index % kColumns;
  MoveTo(row, column, out);
  SetAttribute(cell.attr, out);
  const CodeBytes& glyph = glyphs_[cell.ch];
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
        const CodeBytes& glyph = glyphs_[shown_[screen_row * kColumns + c - column_offset_].ch];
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

// Each change names every attribute that differs under both the Linux console's rules and
// xterm's: SGR 90-97 switch bold on in the console, and 30-37 leave it on, so leaving a bright
// foreground also sends 22; with bold for bright, 1 and 22 go with the change of brightness.
void Renderer::SetAttribute(uint8_t attr, std::string& out) {
  if (pen_known_ && pen_ == attr) return;
  const uint8_t fg = attr & 0x0F;
  const uint8_t bg = (attr >> 4) & 0x07;
  const bool blink = (attr & 0x80) != 0;
  const bool sixteen = traits_.colors == ColorMode::kSixteen;
  const bool bold = sixteen && traits_.bright == BrightInk::kBold && fg >= 8;
  out += "\x1b[";
  const size_t start = out.size();
  auto separate = [&] {
    if (out.size() != start) out += ';';
  };
  if (!pen_known_) {
    out += '0';
    if (bold) out += ";1";
    separate();
    AppendColor(fg, 30, out);
    out += ';';
    AppendColor(bg, 40, out);
    if (blink) out += ";5";
  } else {
    const uint8_t old_fg = pen_ & 0x0F;
    if (fg != old_fg) {
      if (sixteen && old_fg >= 8 && fg < 8) out += "22";
      if (bold && old_fg < 8) out += '1';
      separate();
      AppendColor(fg, 30, out);
    }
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
  if (traits_.colors == ColorMode::kTrueColor) {
    const uint32_t rgb = VgaRgb(pc);
    out += base == 30 ? "38;2;" : "48;2;";
    AppendNumber(static_cast<int>(rgb >> 16), out);
    out += ';';
    AppendNumber(static_cast<int>((rgb >> 8) & 0xFF), out);
    out += ';';
    AppendNumber(static_cast<int>(rgb & 0xFF), out);
    return;
  }
  if (traits_.colors == ColorMode::kPalette256) {
    out += base == 30 ? "38;5;" : "48;5;";
    AppendNumber(PcToPalette256(pc), out);
    return;
  }
  const int ansi = PcToAnsiColor(pc);
  if (ansi < 8 || traits_.bright == BrightInk::kBold) {
    AppendNumber(base + (ansi & 7), out);
    return;
  }
  AppendNumber(base + 60 + ansi - 8, out);
}

}  // namespace host
