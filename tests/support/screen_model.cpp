/*
 * Keeps the picture a terminal would show by passing a program's output to libvterm and reading
 * the cells back. Feed moves the emulation on; the cell, text and cursor readers ask libvterm at
 * the time of the call. Cursor visibility and the alternate screen are different: libvterm reports
 * their changes through SetTermProp, which stores them in the model.
 */
#include "tests/support/screen_model.h"

#include <cstdint>

namespace testing_support {
namespace {

// Takes libvterm's replies to queries in the fed bytes and drops them.
void DiscardOutput(const char*, size_t, void*) {}

// The harness's own UTF-8 encoder, apart from the program's, so that a fault there shows.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+2500 takes this branch: 0xE0 | 2, then 0x80 | 0x14, then 0x80 | 0, which is E2 94 80.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

const VTermScreenCallbacks ScreenModel::kCallbacks = {
    .damage = nullptr,
    .moverect = nullptr,
    .movecursor = nullptr,
    .settermprop = &ScreenModel::SetTermProp,
    .bell = nullptr,
    .resize = nullptr,
    .sb_pushline = nullptr,
    .sb_popline = nullptr,
};

ScreenModel::ScreenModel(int rows, int columns)
    : rows_(rows), columns_(columns), vterm_(vterm_new(rows, columns)) {
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, &DiscardOutput, nullptr);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_enable_altscreen(screen_, 1);
  // libvterm keeps both pointers, so the table is static and the model cannot be copied. Set
  // before the reset, they also catch the properties it reports.
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  vterm_screen_reset(screen_, 1);
  // Bold with one of the eight colours shows its bright half, as on the Linux console and in
  // xterm by default (boldColors).
  vterm_state_set_bold_highbright(vterm_obtain_state(vterm_), 1);
}

ScreenModel::~ScreenModel() {
  // This frees the screen and state layers too, so screen_ needs no release of its own.
  vterm_free(vterm_);
}

int ScreenModel::SetTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* model = static_cast<ScreenModel*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) model->cursor_visible_ = value->boolean != 0;
  if (prop == VTERM_PROP_ALTSCREEN) model->alt_screen_ = value->boolean != 0;
  return 1;
}

void ScreenModel::Feed(std::string_view bytes) {
  // The parser keeps its state between calls, so a sequence or character may be split over two
  // feeds.
  vterm_input_write(vterm_, bytes.data(), bytes.size());
}

void ScreenModel::Resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vterm_, rows, columns);
}

VTermScreenCell ScreenModel::CellAt(int row, int column) const {
  VTermScreenCell cell{};
  // A position off the screen leaves the zeroed cell as it is, which reads as a blank.
  vterm_screen_get_cell(screen_, VTermPos{.row = row, .col = column}, &cell);
  return cell;
}

char32_t ScreenModel::CharAt(int row, int column) const {
  const uint32_t ch = CellAt(row, column).chars[0];
  return ch == 0 ? U' ' : static_cast<char32_t>(ch);
}

std::string ScreenModel::Text(int row, int column, int length) const {
  std::string out;
  // On 80 columns, Text(1, 79, 5) reads cells 78 and 79 and stops.
  for (int c = column - 1; c < column - 1 + length && c < columns_; ++c) {
    const VTermScreenCell cell = CellAt(row - 1, c);
    if (cell.chars[0] == 0) {
      out += ' ';
      continue;
    }
    for (const uint32_t ch : cell.chars) {
      // Zero ends a cell's characters, combining marks included; 0xFFFFFFFF marks the right half
      // of a wide character.
      if (ch == 0 || ch == 0xFFFFFFFF) break;
      AppendUtf8(out, static_cast<char32_t>(ch));
    }
  }
  return out;
}

std::pair<int, int> ScreenModel::CursorPosition() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return {pos.row, pos.col};
}

}  // namespace testing_support
