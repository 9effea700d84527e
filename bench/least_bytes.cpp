#include "bench/least_bytes.h"

#include <vterm.h>

#include <algorithm>

namespace bench {
namespace {

int ColorOf(const VTermColor& color) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&color) || VTERM_COLOR_IS_DEFAULT_BG(&color)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&color)) return color.indexed.idx;
  return 0x1000000 | color.rgb.red << 16 | color.rgb.green << 8 | color.rgb.blue;
}

int Utf8Length(uint32_t ch) {
  return ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
}

int Digits(int n) {
  return n >= 100 ? 3 : n >= 10 ? 2 : 1;
}

// The length of an SGR parameter that selects `color` (`base` 30 foreground, 40 background).
int ColorParameterLength(int color, int base) {
  if (color < 0) return 2;                    // 39 / 49
  if (color < 8) return 2;                    // 30-37 / 40-47
  if (color < 16) return base == 30 ? 2 : 3;  // 90-97 / 100-107
  if (color < 256) return 5 + Digits(color);  // 38;5;n
  return 5 + Digits(color >> 16 & 0xFF) + Digits(color >> 8 & 0xFF) + Digits(color & 0xFF) + 2;
}

// The pen a run of cells is written with; -2 is a colour not yet set.
struct Pen {
  int fg = -2;
  int bg = -2;
  bool blink = false;
};

// Bytes of the SGR that makes `pen` fit `cell`, or 0 when it already does; updates `pen`.
int64_t SgrCost(const SeenCell& cell, Pen& pen) {
  const bool visible = cell.ch != ' ';
  int parameters = 0;
  int64_t length = 0;
  const auto add = [&](int bytes) { length += bytes + (parameters++ > 0 ? 1 : 0); };
  if (cell.bg != pen.bg) add(ColorParameterLength(cell.bg, 40));
  if (visible && cell.fg != pen.fg) add(ColorParameterLength(cell.fg, 30));
  if (visible && cell.blink != pen.blink) add(cell.blink ? 1 : 2);
  pen.bg = cell.bg;
  if (visible) {
    pen.fg = cell.fg;
    pen.blink = cell.blink;
  }
  return parameters == 0 ? 0 : length + 3;  // ESC [ ... m
}

}  // namespace

bool MustChange(const SeenCell& a, const SeenCell& b) {
  if (a.ch != b.ch || a.bg != b.bg) return true;
  return b.ch != ' ' && (a.fg != b.fg || a.blink != b.blink);
}

namespace {

// Bytes to cross the cells [from, to) of one row from the cursor: written over with `pen` when
// it fits every one of them, or a cursor move.
int64_t CrossingCost(const Picture& after, size_t from, size_t to, const Pen& pen) {
  const int gap = static_cast<int>(to - from);
  const int64_t move = gap == 1 ? 3 : 3 + Digits(gap);
  int64_t over = 0;
  for (size_t i = from; i < to; ++i) {
    const SeenCell& cell = after[i];
    if (cell.bg != pen.bg || (cell.ch != ' ' && (cell.fg != pen.fg || cell.blink != pen.blink))) {
      return move;
    }
    over += Utf8Length(cell.ch);
  }
  return std::min(over, move);
}

enum class Crossing { kFree, kCounted };

int64_t CountLeastBytes(const Picture& before, const Picture& after, int columns,
                        Crossing crossing) {
  int64_t bytes = 0;
  Pen pen;
  int last_row = -1;
  size_t last_changed = 0;
  for (size_t i = 0; i < after.size() && i < before.size(); ++i) {
    if (!MustChange(before[i], after[i])) continue;
    const int row = static_cast<int>(i) / columns;
    const int column = static_cast<int>(i) % columns;
    if (row != last_row) {
      bytes += 4 + Digits(row + 1) + Digits(column + 1);  // ESC [ row ; column H
      last_row = row;
    } else if (crossing == Crossing::kCounted && i > last_changed + 1) {
      bytes += CrossingCost(after, last_changed + 1, i, pen);
    }
    bytes += SgrCost(after[i], pen);
    bytes += Utf8Length(after[i].ch);
    last_changed = i;
  }
  return bytes;
}

}  // namespace

int64_t LeastBytes(const Picture& before, const Picture& after, int columns) {
  return CountLeastBytes(before, after, columns, Crossing::kFree);
}

int64_t ReachableLeastBytes(const Picture& before, const Picture& after, int columns) {
  return CountLeastBytes(before, after, columns, Crossing::kCounted);
}

Picture ClearedToBlack(int rows, int columns) {
  SeenCell blank;
  blank.bg = 0;
  return Picture(static_cast<size_t>(rows * columns), blank);
}

Picture Snapshot(const testing_support::ScreenModel& model) {
  Picture picture;
  picture.reserve(static_cast<size_t>(model.rows() * model.columns()));
  for (int row = 0; row < model.rows(); ++row) {
    for (int column = 0; column < model.columns(); ++column) {
      const VTermScreenCell cell = model.CellAt(row, column);
      SeenCell seen;
      seen.ch = cell.chars[0] == 0 ? ' ' : cell.chars[0];
      seen.fg = ColorOf(cell.fg);
      seen.bg = ColorOf(cell.bg);
      seen.blink = cell.attrs.blink != 0;
      picture.push_back(seen);
    }
  }
  return picture;
}

}  // namespace bench
