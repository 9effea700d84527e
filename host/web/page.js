// The page around the program: draws the 80 x 25 cells on a canvas in the VGA font and palette,
// keeps their text for screen readers, holds the keyboard's focus, turns the page's key-downs
// and taps into PC key-downs (the browser keeping its own shortcuts), gives the program its
// clock and its waits, and starts it again after it has ended. The C++ end of each call is
// host/web/web_host.cpp, and roots/web_main.cpp tells the page the facts it draws by.
//
// Test hook: with ?virtual-time=YYYY-MM-DDTHH:MM:SS the page's clock stands at that local time
// and moves only through window.brunomel.clock.advance(ms) (timers fire on the way) or
// .jump(ms) (they do not, as in a hidden tab). window.brunomel also reads the cells (character,
// attribute, character, ...) and counts the timer wake-ups and key-downs, and can show cells of
// its own after the program has ended. With
// ?keyboard=without-f11 the program is told that the keyboard has no F11, which it cannot arm.
'use strict';
(() => {
  /*INFLATE*/
  // The module's facts (brunomel_facts): the screen's size, the layout of the cells it hands
  // over, the glyphs' size, the sixteen colours and the scan codes the program traps. Set once
  // when it has loaded, and fixed from then on.
  let kColumns = 0;
  let kRows = 0;
  let kCellBytes = 0;
  let kRowBytes = 0;
  let kScreenBytes = 0;
  let kCharOffset = 0;
  let kAttrOffset = 0;
  let kCellWidth = 0;
  let kCellHeight = 0;
  let kWidth = 0;
  let kHeight = 0;
  let kPalette = [];
  let kTrappedScans = new Set();
  function TakeFacts(facts) {
    ({
      rows: kRows,
      columns: kColumns,
      cellBytes: kCellBytes,
      rowBytes: kRowBytes,
      screenBytes: kScreenBytes,
      charOffset: kCharOffset,
      attrOffset: kAttrOffset,
      glyphWidth: kCellWidth,
      glyphHeight: kCellHeight,
    } = facts);
    kWidth = kColumns * kCellWidth;
    kHeight = kRows * kCellHeight;
    kPalette = facts.palette;
    kTrappedScans = new Set(facts.trappedScans);
  }
  const kBlinkPhaseMs = (16 * 1000) / 70; // blinking cells change every 16 frames of 70 Hz
  const kTypematicDelayMs = 500; // the PC keyboard's default delay and rate
  const kTypematicRepeatMs = 1000 / 10.9;
  // A present that changes a clock's worth of cells or fewer, in a row that changed less than
  // this ago, is the clock ticking, not news.
  const kNewsQuietMs = 2000;
  const kClockCells = 12;
  const kShift = 1;
  const kCtrl = 2;
  const kAlt = 4;
  const kScanNumLock = 0x45;
  const kScanScrollLock = 0x46;
  const kTapLetter = {scan: 0x1e, ch: 0x61, mods: 0}; // 'a'

  // KeyboardEvent.code of each PC scan code (set 1 make codes); the E0-prefixed keys share the
  // make code of the key they double.
  const kScanOfCode = new Map();
  [
    'Escape',
    'Digit1',
    'Digit2',
    'Digit3',
    'Digit4',
    'Digit5',
    'Digit6',
    'Digit7',
    'Digit8',
    'Digit9',
    'Digit0',
    'Minus',
    'Equal',
    'Backspace',
    'Tab',
    'KeyQ',
    'KeyW',
    'KeyE',
    'KeyR',
    'KeyT',
    'KeyY',
    'KeyU',
    'KeyI',
    'KeyO',
    'KeyP',
    'BracketLeft',
    'BracketRight',
    'Enter',
    'ControlLeft',
    'KeyA',
    'KeyS',
    'KeyD',
    'KeyF',
    'KeyG',
    'KeyH',
    'KeyJ',
    'KeyK',
    'KeyL',
    'Semicolon',
    'Quote',
    'Backquote',
    'ShiftLeft',
    'Backslash',
    'KeyZ',
    'KeyX',
    'KeyC',
    'KeyV',
    'KeyB',
    'KeyN',
    'KeyM',
    'Comma',
    'Period',
    'Slash',
    'ShiftRight',
    'NumpadMultiply',
    'AltLeft',
    'Space',
    'CapsLock',
    'F1',
    'F2',
    'F3',
    'F4',
    'F5',
    'F6',
    'F7',
    'F8',
    'F9',
    'F10',
    'NumLock',
    'ScrollLock',
    'Numpad7',
    'Numpad8',
    'Numpad9',
    'NumpadSubtract',
    'Numpad4',
    'Numpad5',
    'Numpad6',
    'NumpadAdd',
    'Numpad1',
    'Numpad2',
    'Numpad3',
    'Numpad0',
    'NumpadDecimal',
  ].forEach((code, i) => kScanOfCode.set(code, i + 1));
  Object.entries({
    IntlBackslash: 0x56,
    F11: 0x57,
    F12: 0x58,
    NumpadEnter: 0x1c,
    ControlRight: 0x1d,
    NumpadDivide: 0x35,
    PrintScreen: 0x37,
    AltRight: 0x38,
    Home: 0x47,
    ArrowUp: 0x48,
    PageUp: 0x49,
    ArrowLeft: 0x4b,
    ArrowRight: 0x4d,
    End: 0x4f,
    ArrowDown: 0x50,
    PageDown: 0x51,
    Insert: 0x52,
    Delete: 0x53,
    MetaLeft: 0x5b,
    MetaRight: 0x5c,
    ContextMenu: 0x5d,
    IntlRo: 0x73,
    IntlYen: 0x7d,
  }).forEach(([code, scan]) => kScanOfCode.set(code, scan));
  const kCharOfKeyName = {Enter: 13, Escape: 27, Backspace: 8, Tab: 9};

  const stats = {
    wakeups: 0,
    presents: 0,
    keyDowns: 0,
    firstFrameMs: null,
    endings: [],
    screenLock: null,
  };

  class RealClock {
    constructor() {
      this.active = new Set();
    }
    now() {
      return performance.now();
    }
    wallNow() {
      return Date.now();
    }
    setTimer(fn, ms) {
      const id = setTimeout(() => {
        this.active.delete(id);
        ++stats.wakeups;
        fn();
      }, ms);
      this.active.add(id);
      return id;
    }
    clearTimer(id) {
      clearTimeout(id);
      this.active.delete(id);
    }
    get activeTimers() {
      return this.active.size;
    }
  }

  // Lets the program run to its next wait after something woke it.
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

  class VirtualClock {
    constructor(wallStartMs) {
      this.t = 0;
      this.wallStartMs = wallStartMs;
      this.timers = [];
      this.nextId = 1;
    }
    now() {
      return this.t;
    }
    wallNow() {
      return Math.floor(this.wallStartMs + this.t);
    }
    setTimer(fn, ms) {
      const id = this.nextId++;
      this.timers.push({id, at: this.t + Math.max(0, ms), fn});
      return id;
    }
    clearTimer(id) {
      this.timers = this.timers.filter((timer) => timer.id !== id);
    }
    get activeTimers() {
      return this.timers.length;
    }
    // Moves time on by `ms`, firing each timer at its moment and letting the program run after.
    async advance(ms) {
      const end = this.t + ms;
      for (;;) {
        await settle();
        this.timers.sort((a, b) => a.at - b.at || a.id - b.id);
        const next = this.timers[0];
        if (!next || next.at > end) break;
        this.timers.shift();
        this.t = Math.max(this.t, next.at);
        ++stats.wakeups;
        next.fn();
      }
      this.t = end;
      await settle();
    }
    // Moves time on without firing the timers, as a hidden tab's throttled timers do.
    jump(ms) {
      this.t += ms;
    }
  }

  const query = new URLSearchParams(location.search);
  const virtualStart = query.get('virtual-time');
  const clock = virtualStart ? new VirtualClock(new Date(virtualStart).getTime()) : new RealClock();

  // The screen.
  const canvas = document.getElementById('screen');
  // The cells are drawn one pixel to a font pixel in `pixels`, and put enlarged on the screen's
  // canvas, whose pixels are the device's own, by the page itself: the browser never resamples
  // them. A whole number of device pixels to a font pixel copies each; any other enlargement is
  // "sharp bilinear": each font pixel taken as a square of the whole number of device pixels at
  // or above it, then that image scaled down once smoothly, so font pixels are a whole number of
  // device pixels wide but for at most one blended device pixel at each edge.
  // Desynchronized: the canvas hands its changes to the compositor itself, so a clock tick costs
  // no frame of the whole page (style, paint, commit). The pixels shown are the same.
  const context = canvas.getContext('2d', {alpha: false, desynchronized: true});
  let pixels = null; // set up once the module has told the screen's size
  let colours = null;
  // `a` weighed 256 - w against `b` weighed w, each channel rounded.
  function Mix(a, b, w) {
    if (a === b) return a;
    const v = 256 - w;
    return (
      (0xff000000 |
        ((((a & 0xff00ff) * v + (b & 0xff00ff) * w + 0x800080) >>> 8) & 0xff00ff) |
        ((((a & 0xff00) * v + (b & 0xff00) * w + 0x8000) >>> 8) & 0xff00)) >>>
      0
    );
  }
  // For each of `count` device pixels along one side, the font pixels its sample falls between
  // (a and b) and b's weight out of 256, at `scale` device pixels a font pixel.
  function Samples(count, scale, fontPixels) {
    const whole = Math.max(1, Math.ceil(scale - 1e-9)); // the sharp image's enlargement
    const a = new Int32Array(count);
    const b = new Int32Array(count);
    const w = new Int32Array(count);
    for (let d = 0; d < count; ++d) {
      const at = ((d + 0.5) * whole) / scale - 0.5; // the sample, in the sharp image's pixels
      const i = Math.floor(at + 1e-6);
      const weight = Math.round(Math.max(0, at - i) * 256);
      a[d] = Math.min(fontPixels - 1, Math.floor((weight === 256 ? i + 1 : i) / whole));
      b[d] = Math.min(fontPixels - 1, Math.floor((i + 1) / whole));
      w[d] = a[d] === b[d] ? 0 : weight;
    }
    return {a, b, w};
  }
  // What Fit chose: device pixels a font pixel, the drawn size and place on the canvas in device
  // pixels, and the samples of each column and row.
  let view = null;
  function SetView(scale, width, height, x, y) {
    view = {
      scale,
      width,
      height,
      x,
      y,
      columns: Samples(width, scale, kWidth),
      rows: Samples(height, scale, kHeight),
    };
  }
  // The image data Show computes a rectangle in, a band of rows at a time: no larger than the
  // rectangle, so a clock tick puts a few kilobytes, not a band of the screen's width. The few
  // sizes a screen's changes come in are kept, so a ticking clock allocates nothing.
  const bands = new Map();
  function Band(width, rows) {
    const size = width * 0x10000 + rows;
    let band = bands.get(size);
    if (band === undefined) {
      if (bands.size >= 8) bands.clear();
      const image = context.createImageData(width, rows);
      band = {image, words: new Uint32Array(image.data.buffer)};
      bands.set(size, band);
    }
    return band;
  }
  // Device pixels `left` to `right` of one row into `words` from `at`: samples of font pixel rows
  // `rowA` and `rowB` (offsets in `pixels`), the second weighed `wy`.
  function ScaleRow(words, at, left, right, rowA, rowB, wy, columns) {
    for (let dx = left; dx < right; ++dx) {
      const ca = columns.a[dx];
      const cb = columns.b[dx];
      const wx = columns.w[dx];
      let c = wx === 0 ? pixels[rowA + ca] : Mix(pixels[rowA + ca], pixels[rowA + cb], wx);
      if (wy !== 0) {
        c = Mix(
          c,
          wx === 0 ? pixels[rowB + ca] : Mix(pixels[rowB + ca], pixels[rowB + cb], wx),
          wy,
        );
      }
      words[at + dx] = c;
    }
  }
  // Device rows `top` to `top + count` of columns `left` to `right` into a band's `words`.
  function ScaleBand(words, top, count, left, right) {
    const {columns, rows} = view;
    const stride = right - left;
    for (let r = 0; r < count; ++r) {
      const d = top + r;
      const at = r * stride - left;
      const wy = rows.w[d];
      if (r > 0 && wy === 0 && rows.w[d - 1] === 0 && rows.a[d - 1] === rows.a[d]) {
        words.copyWithin(at + left, at - stride + left, at - stride + right); // the same row
        continue;
      }
      ScaleRow(words, at, left, right, rows.a[d] * kWidth, rows.b[d] * kWidth, wy, columns);
    }
  }
  // Puts the rectangle of font pixels on the screen: the device pixels whose samples reach it,
  // computed a band of rows at a time. Each loop is a function of its own with no loop around
  // it there: the browser compiles a hot loop alone while it runs, and code compiled for an
  // inner loop is thrown away each time that loop ends, which would cost every clock tick more
  // than the drawing.
  function Show(x, y, width, height) {
    if (view === null) return;
    const left = Math.max(0, Math.floor(x * view.scale) - 1);
    const right = Math.min(view.width, Math.ceil((x + width) * view.scale) + 1);
    let top = Math.max(0, Math.floor(y * view.scale) - 1);
    const bottom = Math.min(view.height, Math.ceil((y + height) * view.scale) + 1);
    const stride = right - left;
    const {image, words} = Band(stride, Math.min(bottom - top, Math.ceil((1 << 18) / stride)));
    while (top < bottom) {
      const count = Math.min(image.height, bottom - top);
      ScaleBand(words, top, count, left, right);
      context.putImageData(image, view.x + left, view.y + top, 0, 0, stride, count);
      top += count;
    }
  }
  let shown = null; // the cells on the canvas, laid out as the module hands them over
  // Where cell `index` (row after row) starts in the bytes.
  const OffsetOf = (index) =>
    Math.floor(index / kColumns) * kRowBytes + (index % kColumns) * kCellBytes;
  const CharAt = (cells, index) => cells[OffsetOf(index) + kCharOffset];
  const AttrAt = (cells, index) => cells[OffsetOf(index) + kAttrOffset];
  let blinkingCells = 0;
  let font = null; // 256 glyphs of 16 rows, bit 7 leftmost
  let unicodeUnits = null; // the character (its one UTF-16 unit) each code page 437 code shows
  let cp437Of = null; // and back
  let blinkVisible = true;
  let blinkTimer = null;

  function DrawCell(index) {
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

  // The text copy: a list of the rows that show something, read by screen readers, each as it
  // reads (SpokenText). Each row's text is its accessible name, which costs the page no layout
  // when it changes. What a new screen shows is also announced: every row it changes, except a
  // ticking clock (a change of a clock's few cells in a row that changed a moment ago), rows
  // that only moved (a scroll) and rows left blank.
  // Where the browser lets an element name itself through its ElementInternals, each row does:
  // a name set there is no attribute of the document, so a clock tick changes no attribute, which
  // costs the browser several times what the rest of the copy's update does. Elsewhere the name
  // is the row's aria-label.
  const kNamedByInternals =
    typeof ElementInternals !== 'undefined' &&
    'ariaLabel' in ElementInternals.prototype &&
    typeof HTMLElement.prototype.attachInternals === 'function' &&
    typeof customElements !== 'undefined';
  if (kNamedByInternals && customElements.get('brunomel-row') === undefined) {
    customElements.define(
      'brunomel-row',
      class extends HTMLElement {
        constructor() {
          super();
          this.internals = this.attachInternals();
        }
      },
    );
  }
  const textRows = [];
  const spoken = []; // each row's text in the copy
  const screenText = document.getElementById('screen-text');
  const news = document.getElementById('screen-news');
  let rowChangedAt = [];
  function SetUpText() {
    for (let row = 0; row < kRows; ++row) {
      const item = screenText.appendChild(
        document.createElement(kNamedByInternals ? 'brunomel-row' : 'div'),
      );
      item.setAttribute('role', 'listitem');
      if (!kNamedByInternals) item.setAttribute('aria-label', '');
      item.hidden = true;
      textRows.push(item);
      spoken.push('');
    }
    rowChangedAt = new Array(kRows).fill(-Infinity);
    rowUnits = new Uint16Array(kColumns);
  }
  function NameRow(row, text) {
    const item = textRows[row];
    if (kNamedByInternals) {
      item.internals.ariaLabel = text;
    } else {
      item.setAttribute('aria-label', text);
    }
  }

  // Box and block characters, and runs of three or more dashes, equals signs or underscores:
  // the lines drawn on the screen, which the copy leaves out. The things a row shows apart (by
  // lines or wide gaps) read apart: "│  F1 │  1 to 5  │" reads "F1, 1 to 5"; a lone sign stays
  // with what follows it ("x       87" reads "x 87").
  const kDrawnLine = /[\u2500-\u259F]|([-=_])\1{2,}/g;
  const kWideGap = / {3,}/;
  const kGap = / {2,}/g;
  function SpokenText(text) {
    const pieces = text.replace(kDrawnLine, '   ').split(kWideGap);
    let result = '';
    let lone = false; // the part before was a single character
    for (let i = 0; i < pieces.length; ++i) {
      const part = pieces[i].trim().replace(kGap, ' ');
      if (part === '') continue;
      if (result !== '') result += lone ? ' ' : ', ';
      result += part;
      lone = part.length === 1;
    }
    return result;
  }

  // A row's characters as text, trailing spaces left off. Code page 437 shows only characters
  // of one UTF-16 unit each, so a row is 80 units made into a string at once.
  let rowUnits = null;
  function RowText(row) {
    for (let column = 0; column < kColumns; ++column) {
      rowUnits[column] = unicodeUnits[CharAt(shown, row * kColumns + column)];
    }
    return String.fromCharCode.apply(null, rowUnits).trimEnd();
  }

  // Rows `top` to `bottom` hold the changes of a present, those flagged in `changedRows`;
  // `changedCells` is how many cells changed in all.
  function UpdateText(top, bottom, changedRows, changedCells) {
    const now = clock.now();
    const before = spoken.slice();
    let told = '';
    let copyChanged = false;
    for (let row = top; row <= bottom; ++row) {
      if (!changedRows[row]) continue;
      const text = SpokenText(RowText(row));
      const ticking = changedCells <= kClockCells && now - rowChangedAt[row] < kNewsQuietMs;
      rowChangedAt[row] = now;
      if (text === spoken[row]) continue;
      // News is a text the copy did not hold before this present: not one that only moved.
      const news = !ticking && text !== '' && !before.includes(text);
      const shownBefore = spoken[row] !== '';
      spoken[row] = text;
      NameRow(row, text);
      if (shownBefore !== (text !== '')) {
        textRows[row].hidden = text === '';
        copyChanged = true;
      }
      if (news) told += (told === '' ? '' : '\n') + text;
    }
    if (copyChanged) screenText.hidden = spoken.every((text) => text === '');
    if (told !== '') news.textContent = told;
  }

  function UpdateBlink() {
    const blinking = blinkingCells > 0;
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

  // Draws the cells handed over whose character or attribute differs from the canvas's, looking
  // at cells `first` to `last` only (row after row): the module says which may have changed, so a
  // clock tick looks at a few cells, not all 2000.
  let changedRows = null; // a flag a row
  function Present(cells, first = 0, last = kRows * kColumns - 1) {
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
    UpdateBlink();
    if (stats.firstFrameMs === null) stats.firstFrameMs = performance.now();
  }

  // The canvas must start and end on whole device pixels, or the browser resamples it: some font
  // pixels a device pixel wider or taller than others. Layout lengths go in steps of 1/64 CSS
  // pixel, so at a ratio such as 1.5 or 3 not every whole number of device pixels is one.
  function CssOf(device, ratio) {
    const css = Math.round((device / ratio) * 64) / 64;
    return Math.abs(css * ratio - device) < 1e-3 ? css : null;
  }
  // The most whole device pixels up to `device` that a layout length can span.
  function SpanBelow(device, ratio) {
    const most = Math.max(0, Math.floor(device));
    for (let d = most; d >= 0 && d > most - 64; --d) {
      const css = CssOf(d, ratio);
      if (css !== null) return {device: d, css};
    }
    return {device: most, css: most / ratio};
  }

  // The canvas covers the window (the layout viewport, which it never widens: it is fixed, and
  // has no size until now) from its top left corner, as far as a layout length can reach on
  // whole device pixels. The screen is drawn on it centred, as large as it fits: a whole number
  // of device pixels to a font pixel when that comes within kWholeScaleSlack of the fit, else the
  // fit itself. After the end the invitation below the screen must fit in the window too.
  const ended = document.getElementById('ended');
  const kWholeScaleSlack = 0.04;
  function Fit() {
    const ratio = window.devicePixelRatio || 1;
    const windowBox = document.documentElement.getBoundingClientRect();
    const width = SpanBelow(windowBox.width * ratio + 0.01, ratio);
    const height = SpanBelow(windowBox.height * ratio + 0.01, ratio);
    const below = ended.hidden ? 0 : Math.ceil(ended.getBoundingClientRect().height * ratio);
    const fit = Math.min(width.device / kWidth, (height.device - below) / kHeight);
    if (!(fit > 0)) return;
    const whole = Math.floor(fit);
    const fitted = whole >= 1 && whole >= fit * (1 - kWholeScaleSlack) ? whole : fit;
    const drawnWidth = Math.min(width.device, Math.floor(kWidth * fitted + 1e-6));
    const drawnHeight = Math.min(height.device - below, Math.floor(kHeight * fitted + 1e-6));
    const x = Math.floor((width.device - drawnWidth) / 2);
    const y = Math.floor((height.device - below - drawnHeight) / 2);
    canvas.style.width = `${width.css}px`;
    canvas.style.height = `${height.css}px`;
    ended.style.top = `${(y + drawnHeight) / ratio}px`;
    if (
      canvas.width === width.device &&
      canvas.height === height.device &&
      view !== null &&
      view.scale === fitted &&
      view.x === x &&
      view.y === y &&
      view.width === drawnWidth &&
      view.height === drawnHeight
    ) {
      return;
    }
    canvas.width = width.device; // which clears the canvas
    canvas.height = height.device;
    SetView(fitted, drawnWidth, drawnHeight, x, y);
    Show(0, 0, kWidth, kHeight);
  }
  // Resizing and rotation fire resize; a new device pixel ratio alone (the window moved to
  // another display) only changes what this media query matches.
  function FitOnRatioChange() {
    matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`).addEventListener(
      'change',
      () => {
        Fit();
        FitOnRatioChange();
      },
      {once: true},
    );
  }
  // The screen once the module has told its size: black, fitted to the window.
  function SetUpScreen() {
    pixels = new Uint32Array(kWidth * kHeight);
    // ImageData is RGBA in memory; a little-endian Uint32 sees it as ABGR.
    colours = kPalette.map(
      (rgb) => (0xff000000 | ((rgb & 0xff) << 16) | (rgb & 0xff00) | ((rgb >> 16) & 0xff)) >>> 0,
    );
    pixels.fill(colours[0]);
    shown = new Uint8Array(kScreenBytes);
    changedRows = new Uint8Array(kRows);
    SetUpText();
    FitOnRatioChange();
    addEventListener('resize', Fit);
    Fit();
  }

  // Waiting. A run is one call of brunomel_run, which is suspended at each of the program's waits
  // and resumed when the wait is over. Where the browser has JavaScript Promise Integration, the
  // module is the native one: its wait returns a promise, and the browser suspends the
  // WebAssembly until it settles. Elsewhere it is the Asyncify one: its wait unwinds the
  // program's call stack into the module's memory and the call returns; to resume, the page
  // rewinds the stack and calls again, and the program goes on from its wait. Neither costs a
  // second's wake-up an allocation. A key-down, a tap or the tab showing again ends a wait
  // early, so a throttled timer never leaves a stale clock or a wrong wait.
  const kNative =
    typeof WebAssembly.Suspending === 'function' && typeof WebAssembly.promising === 'function';
  const suspension = {saved: 0, suspending: false, rewinding: false, timer: null, waiting: false};
  let resumeNative = null; // settles the native module's wait
  let runEnded = null; // settles the Asyncify module's run in progress with its exit status
  function Wait(timeoutMs, wakeOnSecond, saved, size) {
    if (suspension.rewinding) {
      suspension.rewinding = false; // the Asyncify module's wait is over: it goes on from here
      module._asyncify_stop_rewind();
      return undefined;
    }
    let ms = timeoutMs;
    if (wakeOnSecond) {
      const toNextSecond = 1000 - (clock.wallNow() % 1000);
      ms = ms < 0 ? toNextSecond : Math.min(ms, toNextSecond);
    }
    suspension.waiting = true;
    if (ms >= 0) suspension.timer = clock.setTimer(TimeUp, Math.ceil(ms));
    if (kNative) {
      return new Promise((resolve) => {
        resumeNative = resolve;
      });
    }
    const words = module.HEAP32;
    words[saved >> 2] = saved + 8; // where the unwound stack goes, and where it must end
    words[(saved >> 2) + 1] = saved + size;
    module._asyncify_start_unwind(saved);
    suspension.saved = saved;
    suspension.suspending = true;
    return undefined;
  }
  // Calls the Asyncify module's run, or goes on with it, until the program next waits or ends.
  function Enter() {
    let status;
    try {
      status = module._brunomel_run();
    } catch (error) {
      runEnded.reject(error);
      return;
    }
    if (suspension.suspending) {
      suspension.suspending = false;
      module._asyncify_stop_unwind();
      return;
    }
    runEnded.resolve(status);
  }
  // The wait's own timer has fired: there is nothing left to cancel.
  function TimeUp() {
    suspension.timer = null;
    Resume();
  }
  function Resume() {
    if (!suspension.waiting) return;
    suspension.waiting = false;
    if (suspension.timer !== null) clock.clearTimer(suspension.timer);
    suspension.timer = null;
    if (kNative) {
      resumeNative();
      return;
    }
    module._asyncify_start_rewind(suspension.saved);
    suspension.rewinding = true;
    Enter();
  }
  // Ends the wait once the event being handled is done with (the keys it delivered all in).
  let wakeQueued = false;
  function Wake() {
    if (!suspension.waiting || wakeQueued) return;
    wakeQueued = true;
    queueMicrotask(() => {
      wakeQueued = false;
      Resume();
    });
  }
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') Wake();
    else StopTypematic();
  });
  addEventListener('pageshow', Wake);
  addEventListener('blur', StopTypematic);

  // The country settings: the 12- or 24-hour clock and the separator after the hour.
  function ClockSettings() {
    const settings = {hours: 0, separator: ':'};
    try {
      const format = new Intl.DateTimeFormat(undefined, {
        hour: 'numeric',
        minute: '2-digit',
        second: '2-digit',
      });
      const options = format.resolvedOptions();
      if (options.hourCycle) {
        settings.hours = options.hourCycle === 'h11' || options.hourCycle === 'h12' ? 12 : 24;
      } else if (options.hour12 !== undefined) {
        settings.hours = options.hour12 ? 12 : 24;
      }
      const parts = format.formatToParts(new Date(2000, 0, 1, 13, 5, 7));
      const after = parts[parts.findIndex((part) => part.type === 'hour') + 1];
      if (after && after.type === 'literal' && /^[!-~]{1,2}$/.test(after.value)) {
        settings.separator = after.value;
      }
    } catch (error) {
      console.warn('brunomel: no country settings:', error);
    }
    return settings;
  }

  // Keys.
  let module = null;
  let running = false;
  const early = []; // the program's key-downs made while the page loaded, for its first run

  function Deliver(key) {
    ++stats.keyDowns;
    module._brunomel_key_down(key.scan, key.ch, key.mods);
    Wake();
  }

  function CharOf(event) {
    const altGraph = event.getModifierState && event.getModifierState('AltGraph');
    if (event.altKey && !altGraph) return 0;
    if (event.key in kCharOfKeyName) return kCharOfKeyName[event.key];
    if ([...event.key].length !== 1) return 0;
    if (event.ctrlKey && !altGraph) {
      const upper = event.key.toUpperCase().charCodeAt(0);
      return upper >= 0x40 && upper <= 0x5f ? upper - 0x40 : 0; // Ctrl+C gives 3
    }
    return cp437Of.get(event.key) ?? 0;
  }

  // The Pause key, and with Ctrl the Break key (the browser reports Ctrl+Pause as "Cancel").
  const IsPause = (event) =>
    event.code === 'Pause' || event.key === 'Pause' || event.key === 'Cancel';
  // The pause key and Ctrl+Break, also as the PC has them besides: Ctrl+NumLock, Ctrl+ScrollLock.
  const IsPauseOrBreak = (event) =>
    IsPause(event) || (event.ctrlKey && (event.code === 'NumLock' || event.code === 'ScrollLock'));
  // Keys that change the keyboard's state alone: the program sees them, and they put nothing in
  // its key buffer; the browser keeps what it does with them too (Alt+Tab, Cmd+Tab).
  const kStateKeys = new Set([
    'Shift',
    'Control',
    'Alt',
    'AltGraph',
    'Meta',
    'OS',
    'CapsLock',
    'NumLock',
    'ScrollLock',
  ]);
  const IsStateKey = (event) => kStateKeys.has(event.key) && !IsPauseOrBreak(event);

  function KeyOf(event) {
    const mods =
      (event.shiftKey ? kShift : 0) | (event.ctrlKey ? kCtrl : 0) | (event.altKey ? kAlt : 0);
    if (IsPause(event)) {
      // The PC keyboard sends Pause as Ctrl and NumLock, Ctrl+Pause as Ctrl and Break.
      const scan = event.ctrlKey || event.key === 'Cancel' ? kScanScrollLock : kScanNumLock;
      return {scan, ch: 0, mods: mods | kCtrl, repeats: false};
    }
    const scan = kScanOfCode.get(event.code);
    if (scan === undefined) return null;
    return {scan, ch: CharOf(event), mods, repeats: true};
  }

  // Whose a key-down is. The browser's: F6 and F12 (the address bar, the developer tools) and
  // the keys pressed with Ctrl, Alt or Meta that the program does not trap (its shortcuts; AltGr
  // typing a character is typing). The program never sees those, so no shortcut ends the pause
  // key's hold or a table. Every other key is the program's: the keys it traps with any
  // modifiers, the pause key and Ctrl+Break, the keys that type, the state keys alone. Before the
  // module has loaded no key is known to be trapped.
  function IsBrowsers(event) {
    if (event.code === 'F6' || event.code === 'F12') return true;
    if (IsStateKey(event) || IsPauseOrBreak(event)) return false;
    if (kTrappedScans.has(kScanOfCode.get(event.code))) return false;
    const altGraph = event.getModifierState && event.getModifierState('AltGraph');
    return event.metaKey || ((event.ctrlKey || event.altKey) && !altGraph);
  }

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
  function StopTypematic() {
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
    if (LeavesPage(event)) return;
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
        Run();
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

  // The keyboard's holder, an application to screen readers (which then hand every key on):
  // focused from the start and by any press on the page. The browser's own focusing on a mouse
  // press (which would put the focus on the page's body, away from the holder) is kept from it.
  // While the keys go elsewhere a sign says so. It is no text field: a focused one blinks its
  // caret, a repaint twice a second, and opens a phone's keyboard.
  const keyboard = document.getElementById('keyboard');
  const unfocused = document.getElementById('unfocused');
  function FocusKeyboard() {
    if (document.hasFocus() && document.activeElement === keyboard) return;
    window.focus();
    keyboard.focus({preventScroll: true});
  }
  function ShowFocus() {
    unfocused.hidden = document.hasFocus() && document.activeElement === keyboard;
  }
  keyboard.addEventListener('focus', ShowFocus);
  keyboard.addEventListener('blur', ShowFocus);
  addEventListener('focus', ShowFocus);
  addEventListener('blur', ShowFocus);
  addEventListener('pointerdown', FocusKeyboard);
  addEventListener('mousedown', (event) => {
    event.preventDefault();
    FocusKeyboard();
  });
  FocusKeyboard();
  ShowFocus();

  // Taps: a press and release that moves at most kTapSlopPx CSS pixels and lasts at most kTapMs,
  // with no other pointer down meanwhile. Swipes, pinches and long presses press nothing. A tap on
  // a box of the menu is its key (the program says which, from its own layout), any other, the
  // margin too, an ordinary key; after the end a tap starts the program again.
  const kTapSlopPx = 8;
  const kTapMs = 500;
  const presses = new Map(); // pointerId: where and when it went down, and whether still a tap
  const Moved = (press, event) =>
    Math.hypot(event.clientX - press.x, event.clientY - press.y) > kTapSlopPx;
  addEventListener('pointerdown', (event) => {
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
  addEventListener('pointermove', (event) => {
    const press = presses.get(event.pointerId);
    if (press !== undefined && Moved(press, event)) press.tap = false;
  });
  addEventListener('pointercancel', (event) => presses.delete(event.pointerId));
  addEventListener('blur', () => presses.clear());
  addEventListener('pointerup', (event) => {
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
    else Run();
  });
  // Where the screen is drawn, in CSS pixels of the window.
  function ScreenBox() {
    const ratio = window.devicePixelRatio || 1;
    const box = canvas.getBoundingClientRect();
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

  // A screen wake lock while the program runs, where the browser grants one, so a tablet on a
  // classroom wall does not dim. The browser lets go of it while the page is hidden; it is asked
  // for again when the page shows.
  let screenLock = null; // a promise of the lock (or of null, refused) while it is wanted
  function KeepScreenOn() {
    if (
      screenLock !== null ||
      !running ||
      document.visibilityState !== 'visible' ||
      !navigator.wakeLock
    ) {
      return;
    }
    const asked = navigator.wakeLock.request('screen').then(
      (sentinel) => {
        stats.screenLock = 'held';
        sentinel.addEventListener('release', () => {
          stats.screenLock = 'released';
          if (screenLock === asked) screenLock = null;
        });
        if (screenLock !== asked) sentinel.release(); // the program ended meanwhile
        return sentinel;
      },
      (error) => {
        stats.screenLock = `refused: ${error.name}`;
        return null;
      },
    );
    screenLock = asked;
  }
  function LetScreenDim() {
    const asked = screenLock;
    screenLock = null;
    if (asked !== null) asked.then((sentinel) => sentinel?.release());
  }
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState !== 'visible') return;
    if (stats.screenLock?.startsWith('refused')) screenLock = null; // asked again once shown
    KeepScreenOn();
  });

  // Runs: one at a time; when one ends, the final screen stays with an invitation to start again.
  async function Run() {
    running = true;
    ended.hidden = true;
    Fit();
    KeepScreenOn();
    let run;
    if (kNative) {
      run = nativeRun();
    } else {
      run = new Promise((resolve, reject) => {
        runEnded = {resolve, reject};
      });
      Enter();
    }
    // The program is at its first wait: the keys pressed while the page loaded are its now.
    for (const event of early.splice(0)) Deliver(KeyOf(event));
    const status = await run;
    running = false;
    StopTypematic();
    LetScreenDim();
    stats.endings.push(status);
    ended.hidden = false;
    Fit();
    news.textContent = ended.textContent.replace(/\s+/g, ' ').trim();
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
      Array.from({length: 2 * kRows * kColumns}, (_, i) =>
        (i % 2 ? AttrAt : CharAt)(shown, i >> 1),
      ),
    get scale() {
      return view.scale;
    },
    screenBox: ScreenBox,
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
  // The module this browser runs, from the bytes the page carries: the native one's wait is the
  // import the browser suspends at, and its run the export that returns a promise.
  let nativeRun = null;
  function LoadModule() {
    const {size, deflated, runExport} = brunomelModules[kNative ? 'native' : 'asyncify'];
    const bytes = Inflate(
      Uint8Array.from(atob(deflated), (c) => c.charCodeAt(0)),
      size,
    );
    const factory = kNative ? createBrunomelNative : createBrunomel;
    return factory({
      page,
      instantiateWasm(imports, receive) {
        if (kNative) {
          const env = Object.values(imports).find((functions) =>
            Object.values(functions).some((f) => f.name === 'PageWait'),
          );
          const name = Object.keys(env).find((key) => env[key].name === 'PageWait');
          env[name] = new WebAssembly.Suspending(env[name]);
        }
        WebAssembly.instantiate(bytes, imports).then(({instance, module: compiled}) => {
          if (kNative) nativeRun = WebAssembly.promising(instance.exports[runExport]);
          receive(instance, compiled);
        });
        return {};
      },
    });
  }
  LoadModule().then((instance) => {
    module = instance;
    module._brunomel_facts();
    TakeFacts(module.facts);
    SetUpScreen();
    const at = module._brunomel_font();
    font = module.HEAPU8.slice(at, at + 256 * kCellHeight);
    unicodeUnits = new Uint16Array(256);
    cp437Of = new Map();
    for (let code = 0; code < 256; ++code) {
      const c = String.fromCodePoint(module._brunomel_cp437_unicode(code));
      unicodeUnits[code] = c.charCodeAt(0);
      if (code >= 32 && !cp437Of.has(c)) cp437Of.set(c, code);
    }
    Run();
  });
})();
