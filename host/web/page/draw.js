// The cells on the canvas: which are shown (`shown`, laid out as the module hands them over),
// each drawn in the font pixels' image in its colours (DrawCell), and a present that draws only
// the cells that changed, puts them on the screen and tells the screen-reader copy.
import {UpdateBlink, blinkVisible} from './blink.js';
import {
  AttrAt,
  CharAt,
  OffsetOf,
  font,
  kAttrOffset,
  kCellHeight,
  kCellWidth,
  kCharOffset,
  kColumns,
  kRows,
  kScreenBytes,
  kWidth,
} from './facts.js';
import {Show, colours, pixels} from './scale.js';
import {stats} from './stats.js';
import {UpdateText} from './text.js';

export let shown = null; // the cells on the canvas, laid out as the module hands them over
let blinkingCells = 0;
export function DrawCell(index) {
  const ch = CharAt(shown, index);
  const attr = AttrAt(shown, index);
  const fg = colours[attr & 0x0f];
  const bg = colours[(attr >> 4) & 0x07];
  const hidden = (attr & 0x80) !== 0 && !blinkVisible;
  const x = (index % kColumns) * kCellWidth;
  const y = Math.floor(index / kColumns) * kCellHeight;
  for (let row = 0; row < kCellHeight; ++row) {
    const bits = hidden ? 0 : font[ch * kCellHeight + row];
    const at = (y + row) * kWidth + x;
    for (let bit = 0; bit < kCellWidth; ++bit) pixels[at + bit] = bits & (0x80 >> bit) ? fg : bg;
  }
}
// Draws the cells handed over whose character or attribute differs from the canvas's, looking
// at cells `first` to `last` only (row after row): the module says which may have changed, so a
// clock tick looks at a few cells, not all 2000.
let changedRows = null; // a flag a row
// No cell shown yet.
export function SetUpCells() {
  shown = new Uint8Array(kScreenBytes);
  changedRows = new Uint8Array(kRows);
}
export function Present(cells, first = 0, last = kRows * kColumns - 1) {
  ++stats.presents;
  let top = kRows;
  let bottom = -1;
  let left = kColumns;
  let right = -1;
  let changedCells = 0;
  changedRows.fill(0);
  for (let i = first; i <= last; ++i) {
    const ch = CharAt(cells, i);
    const attr = AttrAt(cells, i);
    if (ch === CharAt(shown, i) && attr === AttrAt(shown, i)) continue;
    blinkingCells += (attr >> 7) - (AttrAt(shown, i) >> 7);
    shown[OffsetOf(i) + kCharOffset] = ch;
    shown[OffsetOf(i) + kAttrOffset] = attr;
    DrawCell(i);
    ++changedCells;
    const row = Math.floor(i / kColumns);
    const column = i % kColumns;
    changedRows[row] = 1;
    top = Math.min(top, row);
    bottom = Math.max(bottom, row);
    left = Math.min(left, column);
    right = Math.max(right, column);
  }
  if (bottom >= 0) {
    Show(
      left * kCellWidth,
      top * kCellHeight,
      (right - left + 1) * kCellWidth,
      (bottom - top + 1) * kCellHeight,
    );
    UpdateText(top, bottom, changedRows, changedCells);
  }
  UpdateBlink(blinkingCells > 0);
  if (stats.firstFrameMs === null) stats.firstFrameMs = performance.now();
}
