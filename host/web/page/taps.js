// Taps: a press and release that moves at most kTapSlopPx CSS pixels and lasts at most kTapMs,
// with no other pointer down meanwhile. Swipes, pinches and long presses press nothing. A tap on
// a box of the menu is its key (the program says which, from its own layout), any other, the
// margin too, an ordinary key; after the end a tap starts the program again.
import {kColumns, kRows} from './facts.js';
import {OnPress} from './focus.js';
import {module} from './load.js';
import {Deliver, RunAgain, running} from './run.js';
import {screen, view} from './scale.js';

const kTapLetter = {scan: 0x1e, ch: 0x61, mods: 0}; // 'a'
const kTapSlopPx = 8;
const kTapMs = 500;
const presses = new Map(); // pointerId: where and when it went down, and whether still a tap
const Moved = (press, event) =>
  Math.hypot(event.clientX - press.x, event.clientY - press.y) > kTapSlopPx;
OnPress('pointerdown', (event) => {
  if (event.button !== 0) return;
  presses.delete(event.pointerId); // a release the page never saw (outside the window)
  const alone = presses.size === 0;
  for (const press of presses.values()) press.tap = false;
  presses.set(event.pointerId, {
    x: event.clientX,
    y: event.clientY,
    at: event.timeStamp,
    tap: alone,
  });
});
OnPress('pointermove', (event) => {
  const press = presses.get(event.pointerId);
  if (press !== undefined && Moved(press, event)) press.tap = false;
});
OnPress('pointercancel', (event) => presses.delete(event.pointerId));
addEventListener('blur', () => presses.clear());
OnPress('pointerup', (event) => {
  const press = presses.get(event.pointerId);
  presses.delete(event.pointerId);
  if (
    press === undefined ||
    !press.tap ||
    Moved(press, event) ||
    event.timeStamp - press.at > kTapMs ||
    !module
  ) {
    return;
  }
  if (running) Deliver(TapKey(press.x, press.y));
  else RunAgain();
});
// Where the screen is drawn, in CSS pixels of the window.
export function ScreenBox() {
  const ratio = window.devicePixelRatio || 1;
  const box = screen.getBoundingClientRect();
  return {
    left: box.left + view.x / ratio,
    top: box.top + view.y / ratio,
    width: view.width / ratio,
    height: view.height / ratio,
  };
}
function TapKey(x, y) {
  if (view === null) return kTapLetter; // a window too small to show anything
  const box = ScreenBox();
  const column = Math.floor(((x - box.left) / box.width) * kColumns) + 1;
  const row = Math.floor(((y - box.top) / box.height) * kRows) + 1;
  if (row >= 1 && row <= kRows && column >= 1 && column <= kColumns) {
    const scan = module._brunomel_menu_key_at(row, column);
    if (scan !== 0) return {scan, ch: 0, mods: 0};
  }
  return kTapLetter;
}
