// What a terminal shows, kept by feeding it the bytes a program wrote (libvterm does the
// emulation), and the least number of bytes a terminal needs to go from one picture to another:
// the yardstick the renderer's frames are measured against.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace bench {

// One cell as seen: its character, colours (-1 the terminal's default, 0-255 a palette index,
// 0x1000000 | RGB a direct colour) and blink.
struct SeenCell {
  uint32_t ch = ' ';
  int fg = -1;
  int bg = -1;
  bool blink = false;
};
using Picture = std::vector<SeenCell>;  // row-major

// True when a terminal showing `a` must write the cell to show `b`: another character, another
// background, or (for a visible character) another foreground or blink.
bool MustChange(const SeenCell& a, const SeenCell& b);

// The least bytes to make a terminal that shows `before` show `after`, counted as: one cursor
// move per row that has cells to change (CSI row;column H at its real length, to the row's first
// such cell), the UTF-8 bytes of every cell to change, and one SGR for each run of those cells
// (in screen order) that needs a colour the previous run did not have (only the parts that
// differ; the first run sets both colours).
int64_t LeastBytes(const Picture& before, const Picture& after, int columns);

// The same, plus what no byte stream can avoid: between two cells to change on one row, the
// cells in between are crossed, by writing them again (when the pen already fits them) or by a
// cursor move (CSI n C), whichever is shorter. The least a renderer can actually reach.
int64_t ReachableLeastBytes(const Picture& before, const Picture& after, int columns);

// A terminal just cleared to a black background (CSI 40 m, CSI 2 J: 9 bytes, counted by the
// caller for a first frame).
Picture ClearedToBlack(int rows, int columns);
inline constexpr int64_t kClearToBlackBytes = 9;

class ScreenModel {
 public:
  ScreenModel(int rows, int columns);
  ~ScreenModel();
  ScreenModel(const ScreenModel&) = delete;
  ScreenModel& operator=(const ScreenModel&) = delete;

  void Feed(std::string_view bytes);
  Picture Snapshot() const;
  // Columns [column, column + length) of a row, 0-based, as UTF-8.
  std::string Text(int row, int column, int length) const;

 private:
  SeenCell At(int row, int column) const;

  int rows_;
  int columns_;
  VTerm* vt_;
  VTermScreen* screen_;
};

}  // namespace bench
