// What a terminal shows, kept by feeding it the bytes a program wrote: libvterm does the
// emulation (UTF-8, the alternate screen, bold showing the bright half of the eight colours, as
// xterm and the Linux console do by default). The one terminal emulator of the tests, the bench
// and the screenshot tool. CellAt and CharAt count rows and columns from 0, as libvterm does;
// Text counts from 1, as every harness's Text does. Nothing is ever answered back to the
// program's queries.
#pragma once

#include <vterm.h>

#include <string>
#include <string_view>
#include <utility>

namespace testing_support {

class ScreenModel {
 public:
  ScreenModel(int rows, int columns);
  ~ScreenModel();
  ScreenModel(const ScreenModel&) = delete;
  ScreenModel& operator=(const ScreenModel&) = delete;

  void Feed(std::string_view bytes);
  void Resize(int rows, int columns);
  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // The cell as libvterm keeps it: characters, colours (default, palette index or RGB), attributes.
  VTermScreenCell CellAt(int row, int column) const;
  // The cell's first character; U' ' for a cell nothing was written to.
  char32_t CharAt(int row, int column) const;
  // The characters of `length` cells of `row` from `column`, both from 1 (fewer at the row's
  // end), as UTF-8: " " for a cell nothing was written to, nothing for the right half of a wide
  // character.
  std::string Text(int row, int column, int length) const;

  bool CursorVisible() const { return cursor_visible_; }
  std::pair<int, int> CursorPosition() const;  // row and column
  bool AltScreen() const { return alt_screen_; }

 private:
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user);
  static const VTermScreenCallbacks kCallbacks;

  int rows_;
  int columns_;
  VTerm* vterm_;
  VTermScreen* screen_;
  bool cursor_visible_ = true;
  bool alt_screen_ = false;
};

}  // namespace testing_support
