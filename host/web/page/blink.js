// Blink: while any cell has its blink bit, the blinking cells' characters show and hide in
// turn, each phase as long as 16 frames of the PC's 70 Hz.
import {clock} from './clock.js';
import {DrawCell, shown} from './draw.js';
import {AttrAt, kCellHeight, kColumns, kRows, kWidth} from './facts.js';
import {Show} from './scale.js';

const kBlinkPhaseMs = (16 * 1000) / 70; // blinking cells change every 16 frames of 70 Hz
export let blinkVisible = true;
let blinkTimer = null;
// Starts or stops the blinking as cells with the blink bit are shown or not.
export function UpdateBlink(blinking) {
  if (blinking && blinkTimer === null) {
    blinkTimer = clock.setTimer(Blink, kBlinkPhaseMs);
  } else if (!blinking && blinkTimer !== null) {
    clock.clearTimer(blinkTimer);
    blinkTimer = null;
    blinkVisible = true;
  }
}

function Blink() {
  blinkVisible = !blinkVisible;
  let first = -1;
  let last = -1;
  for (let i = 0; i < kRows * kColumns; ++i) {
    if (!(AttrAt(shown, i) & 0x80)) continue;
    DrawCell(i);
    if (first < 0) first = i;
    last = i;
  }
  const top = Math.floor(first / kColumns); // the rows that hold blinking cells
  Show(0, top * kCellHeight, kWidth, (Math.floor(last / kColumns) - top + 1) * kCellHeight);
  blinkTimer = clock.setTimer(Blink, kBlinkPhaseMs);
}
