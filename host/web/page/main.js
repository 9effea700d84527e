// The page around the program: draws the 80 x 25 cells on a canvas in the VGA font and palette,
// keeps their text for screen readers, holds the keyboard's focus, turns the page's key-downs
// and taps into PC key-downs (the browser keeping its own shortcuts), gives the program its
// clock and its waits, and starts it again after it has ended. The C++ end of each call is
// host/web/web_host.cpp, and roots/web_main.cpp tells the page the facts it draws by.
//
// This module is where the page starts: it sets up the screen when the module has loaded, hands
// the program's calls to the modules that answer them, and gives the tests their hook. The
// build joins it and the modules it imports into the page's one script (assemble_page.mjs);
// docs/ARCHITECTURE.md maps them.
//
// Test hook: with ?virtual-time=YYYY-MM-DDTHH:MM:SS the page's clock stands at that local time
// and moves only through window.brunomel.clock.advance(ms) (timers fire on the way) or
// .jump(ms) (they do not, as in a hidden tab). window.brunomel also reads the cells (character,
// attribute, character, ...) and counts the timer wake-ups and key-downs, and can show cells of
// its own after the program has ended. With
// ?keyboard=without-f11 the program is told that the keyboard has no F11, which it cannot arm.
import {clock, query, settle} from './clock.js';
import {Present, SetUpCells, shown} from './draw.js';
import {
  AttrAt,
  CharAt,
  OffsetOf,
  TakeFacts,
  TakeFont,
  font,
  kAttrOffset,
  kCellHeight,
  kCharOffset,
  kColumns,
  kRows,
  kScreenBytes,
} from './facts.js';
import {Fit, FitOnRatioChange} from './fit.js';
import './focus.js';
import {LoadModule, module} from './load.js';
import {running, Run} from './run.js';
import {ScreenCanvases, SetUpPixels, view} from './scale.js';
import {ClockSettings} from './settings.js';
import {stats} from './stats.js';
import {ScreenBox} from './taps.js';
import {RowText, SetUpText} from './text.js';
import {Wait, kNative} from './wait.js';

// The screen once the module has told its size: black, fitted to the window.
function SetUpScreen() {
  SetUpPixels();
  SetUpCells();
  SetUpText();
  FitOnRatioChange();
  addEventListener('resize', Fit);
  Fit();
}
// The cells as the module keeps them, seen in its memory (which never moves: it does not grow).
let moduleCells = null;
function PresentFromModule(at, size, first, last) {
  if (moduleCells === null || moduleCells.byteOffset !== at) {
    moduleCells = module.HEAPU8.subarray(at, at + size);
  }
  Present(moduleCells, first, last);
}

const page = {
  clock,
  present: PresentFromModule,
  wait: Wait,
  clockSettings: ClockSettings,
  hasF11: query.get('keyboard') !== 'without-f11',
};
window.brunomel = {
  stats,
  clock,
  settle,
  get running() {
    return running;
  },
  // The cells as character, attribute, character, ... whatever the module's layout.
  cells: () =>
    Array.from({length: 2 * kRows * kColumns}, (_, i) => (i % 2 ? AttrAt : CharAt)(shown, i >> 1)),
  get scale() {
    return view.scale;
  },
  screenBox: ScreenBox,
  canvases: ScreenCanvases, // the screen's canvases, by their device rows
  suspension: kNative ? 'native' : 'asyncify', // which module runs
  rowText: (row) => RowText(row - 1),
  activeTimers: () => clock.activeTimers,
  present: (cells) => {
    if (running) throw new Error('the program is drawing');
    const bytes = new Uint8Array(kScreenBytes);
    for (let i = 0; i < kRows * kColumns; ++i) {
      bytes[OffsetOf(i) + kCharOffset] = cells[2 * i];
      bytes[OffsetOf(i) + kAttrOffset] = cells[2 * i + 1];
    }
    Present(bytes);
  },
  glyph: (code) => Array.from(font.subarray(code * kCellHeight, (code + 1) * kCellHeight)),
};
LoadModule(page).then((instance) => {
  instance._brunomel_facts();
  TakeFacts(instance.facts);
  SetUpScreen();
  TakeFont(instance);
  Run();
});
