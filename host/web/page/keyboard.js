// The keyboard: the page's key-downs to the program (or to the browser, or starting a run), the
// page's own typematic repeats, Escape then Tab to leave the page, and the keys whose default is
// kept from the browser while they are held.
import {clock} from './clock.js';
import {FocusKeyboard, LeftByKeyboard} from './focus.js';
import {IsBrowsers, IsPauseOrBreak, IsStateKey, KeyOf, kScanOfCode} from './keymap.js';
import {module} from './load.js';
import {Deliver, RunAgain, early, running} from './run.js';

const kTypematicDelayMs = 500; // the PC keyboard's default delay and rate
const kTypematicRepeatMs = 1000 / 10.9;
// Escape and then Tab or Shift+Tab leave the page, as in the code editors of the web: that Tab
// is the browser's, and moves the focus on. Escape is still the program's, and so is Tab at any
// other time.
let escaped = false;
function LeavesPage(event) {
  const leaves =
    escaped && event.code === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey;
  if (!IsStateKey(event)) escaped = event.code === 'Escape';
  return leaves;
}

// The last key pressed repeats while it is held, as the PC keyboard's typematic does.
let typematic = null;
function StartTypematic(code, key) {
  StopTypematic();
  if (!key.repeats) return;
  const repeat = () => {
    typematic.timer = clock.setTimer(repeat, kTypematicRepeatMs);
    Deliver(key);
  };
  typematic = {code, timer: clock.setTimer(repeat, kTypematicDelayMs)};
}
export function StopTypematic() {
  if (typematic === null) return;
  clock.clearTimer(typematic.timer);
  typematic = null;
}

const kept = new Set(); // codes of held keys whose default was kept from the browser
function Keep(event) {
  event.preventDefault();
  kept.add(event.code);
}
addEventListener('keydown', (event) => {
  // The page makes its own repeats. A held key stays kept from the browser across the end of
  // the program and the start of the next run, so F5 held a little too long reloads nothing.
  if (event.repeat) {
    if (kept.has(event.code)) event.preventDefault();
    return;
  }
  // A key pressed in the page is the program's, wherever in the page the focus was left (a
  // screen reader's browse mode moves it with its reading cursor): the holder takes it back, so
  // Escape and then Tab leave the page from there too.
  FocusKeyboard();
  if (LeavesPage(event)) {
    LeftByKeyboard();
    return;
  }
  if (!kScanOfCode.has(event.code) && !IsPauseOrBreak(event)) return; // no PC key
  if (IsBrowsers(event)) {
    StopTypematic();
    return;
  }
  if (!module) {
    // loading: the first run gets it (an event keeps what KeyOf reads of it)
    early.push(event);
    if (!IsStateKey(event)) Keep(event);
    return;
  }
  if (!running) {
    // ended: a key the program would take starts it again
    if (!IsStateKey(event)) {
      Keep(event);
      RunAgain();
    }
    return;
  }
  // A key of the program's is kept from the browser, a state key alone aside: every key the
  // program sees ends some wait of its (a table's, the fatal report's, the pause key's hold),
  // and at the menu its poll takes it.
  const key = KeyOf(event);
  Deliver(key);
  if (IsStateKey(event)) {
    kept.delete(event.code);
  } else {
    Keep(event);
  }
  StartTypematic(event.code, key);
});
addEventListener('keyup', (event) => {
  kept.delete(event.code);
  if (typematic !== null && typematic.code === event.code) StopTypematic();
});
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState !== 'visible') StopTypematic();
});
addEventListener('blur', StopTypematic);
