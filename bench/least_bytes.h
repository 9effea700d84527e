// The least number of bytes a terminal needs to go from one picture of its screen to another:
// the yardstick the renderer's frames are measured against. The pictures are taken from the
// tests' screen model (tests/support/screen_model.h).
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/screen_model.h"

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

// The screen `model` shows, as the pictures above compare it.
Picture Snapshot(const testing_support::ScreenModel& model);

}  // namespace bench
