// The page around the program: draws the 80 x 25 cells on a canvas in the VGA font and palette,
// keeps their text for screen readers, turns the page's key-downs and taps into PC key-downs,
// gives the program its clock and its waits, and starts it again after it has ended. The C++
// end of each call is host/web/web_host.cpp.
//
// Test hook: with ?virtual-time=YYYY-MM-DDTHH:MM:SS the page's clock stands at that local time
// and moves only through window.brunomel.clock.advance(ms) (timers fire on the way) or
// .jump(ms) (they do not, as in a hidden tab). window.brunomel also reads the cells and counts
// the timer wake-ups, and can show cells of its own after the program has ended. With
// ?keyboard=without-f11 the program is told that the keyboard has no F11, which it cannot arm.
'use strict';
(() => {
  const kColumns = 80;
  const kRows = 25;
  const kCellWidth = 8;
  const kCellHeight = 16;
  const kWidth = kColumns * kCellWidth;
  const kHeight = kRows * kCellHeight;
  // The VGA's 16 text colours, PC order.
  const kPalette = [
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
  ];
  const kBlinkPhaseMs = 16 * 1000 / 70;  // blinking cells change every 16 frames of 70 Hz
  const kTypematicDelayMs = 500;         // the PC keyboard's default delay and rate
  const kTypematicRepeatMs = 1000 / 10.9;
  const kNewsQuietMs = 2000;  // a row that changed less than this ago is ticking, not news
  const kShift = 1;
  const kCtrl = 2;
  const kAlt = 4;
  const kKeyTaken = 1;
  const kKeyQueued = 2;
  const kScanNumLock = 0x45;
  const kScanScrollLock = 0x46;
  const kTrappableScans = new Set([0x3B, 0x3D, 0x3F, 0x57]);  // F1, F3, F5, F11
  const kTapLetter = {scan: 0x1E, ch: 0x61, mods: 0};          // 'a'

  // KeyboardEvent.code of each PC scan code (set 1 make codes); the E0-prefixed keys share the
  // make code of the key they double.
  const kScanOfCode = new Map();
  [
    'Escape', 'Digit1', 'Digit2', 'Digit3', 'Digit4', 'Digit5', 'Digit6', 'Digit7', 'Digit8',
    'Digit9', 'Digit0', 'Minus', 'Equal', 'Backspace', 'Tab', 'KeyQ', 'KeyW', 'KeyE', 'KeyR',
    'KeyT', 'KeyY', 'KeyU', 'KeyI', 'KeyO', 'KeyP', 'BracketLeft', 'BracketRight', 'Enter',
    'ControlLeft', 'KeyA', 'KeyS', 'KeyD', 'KeyF', 'KeyG', 'KeyH', 'KeyJ', 'KeyK', 'KeyL',
    'Semicolon', 'Quote', 'Backquote', 'ShiftLeft', 'Backslash', 'KeyZ', 'KeyX', 'KeyC', 'KeyV',
    'KeyB', 'KeyN', 'KeyM', 'Comma', 'Period', 'Slash', 'ShiftRight', 'NumpadMultiply', 'AltLeft',
    'Space', 'CapsLock', 'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10', 'NumLock',
    'ScrollLock', 'Numpad7', 'Numpad8', 'Numpad9', 'NumpadSubtract', 'Numpad4', 'Numpad5',
    'Numpad6', 'NumpadAdd', 'Numpad1', 'Numpad2', 'Numpad3', 'Numpad0', 'NumpadDecimal',
  ].forEach((code, i) => kScanOfCode.set(code, i + 1));
  Object.entries({
    IntlBackslash: 0x56, F11: 0x57, F12: 0x58, NumpadEnter: 0x1C, ControlRight: 0x1D,
    NumpadDivide: 0x35, PrintScreen: 0x37, AltRight: 0x38, Home: 0x47, ArrowUp: 0x48,
    PageUp: 0x49, ArrowLeft: 0x4B, ArrowRight: 0x4D, End: 0x4F, ArrowDown: 0x50, PageDown: 0x51,
    Insert: 0x52, Delete: 0x53, MetaLeft: 0x5B, MetaRight: 0x5C, ContextMenu: 0x5D, IntlRo: 0x73,
    IntlYen: 0x7D,
  }).forEach(([code, scan]) => kScanOfCode.set(code, scan));
  const kCharOfKeyName = {Enter: 13, Escape: 27, Backspace: 8, Tab: 9};

  const stats = {wakeups: 0, presents: 0, keyDowns: 0, firstFrameMs: null, endings: [],
                 screenLock: null};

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
  const pixels = new Uint32Array(kWidth * kHeight);
  // ImageData is RGBA in memory; a little-endian Uint32 sees it as ABGR.
  const colours = kPalette.map((rgb) =>
    (0xFF000000 | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF)) >>> 0);
  pixels.fill(colours[0]);
  // `a` weighed 256 - w against `b` weighed w, each channel rounded.
  function Mix(a, b, w) {
    if (a === b) return a;
    const v = 256 - w;
    return (0xFF000000 | ((a & 0xFF00FF) * v + (b & 0xFF00FF) * w + 0x800080) >>> 8 & 0xFF00FF |
            ((a & 0xFF00) * v + (b & 0xFF00) * w + 0x8000) >>> 8 & 0xFF00) >>> 0;
  }
  // For each of `count` device pixels along one side, the font pixels its sample falls between
  // (a and b) and b's weight out of 256, at `scale` device pixels a font pixel.
  function Samples(count, scale, fontPixels) {
    const whole = Math.max(1, Math.ceil(scale - 1e-9));  // the sharp image's enlargement
    const a = new Int32Array(count);
    const b = new Int32Array(count);
    const w = new Int32Array(count);
    for (let d = 0; d < count; ++d) {
      const at = (d + 0.5) * whole / scale - 0.5;  // the sample, in the sharp image's pixels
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
    view = {scale, width, height, x, y, columns: Samples(width, scale, kWidth),
            rows: Samples(height, scale, kHeight)};
  }
  // The image data Show computes a rectangle in, a band of rows at a time: no larger than the
  // rectangle, so a clock tick keeps a few kilobytes, not a band of the screen's width.
  let band = null;
  function Band(width, rows) {
    if (band === null || band.image.width !== width || band.image.height !== rows) {
      const image = context.createImageData(width, rows);
      band = {image, words: new Uint32Array(image.data.buffer)};
    }
    return band;
  }
  // Puts the rectangle of font pixels on the screen: the device pixels whose samples reach it,
  // computed a band of rows at a time.
  function Show(x, y, width, height) {
    if (view === null) return;
    const {columns, rows} = view;
    const left = Math.max(0, Math.floor(x * view.scale) - 1);
    const right = Math.min(view.width, Math.ceil((x + width) * view.scale) + 1);
    let top = Math.max(0, Math.floor(y * view.scale) - 1);
    const bottom = Math.min(view.height, Math.ceil((y + height) * view.scale) + 1);
    const stride = right - left;
    const {image, words} = Band(stride, Math.min(bottom - top, Math.ceil((1 << 18) / stride)));
    while (top < bottom) {
      const count = Math.min(image.height, bottom - top);
      for (let r = 0; r < count; ++r) {
        const d = top + r;
        const at = r * stride - left;
        const wy = rows.w[d];
        if (r > 0 && wy === 0 && rows.w[d - 1] === 0 && rows.a[d - 1] === rows.a[d]) {
          words.copyWithin(at + left, at - stride + left, at - stride + right);  // the same row
          continue;
        }
        const rowA = rows.a[d] * kWidth;
        const rowB = rows.b[d] * kWidth;
        for (let dx = left; dx < right; ++dx) {
          const ca = columns.a[dx];
          const cb = columns.b[dx];
          const wx = columns.w[dx];
          let c = wx === 0 ? pixels[rowA + ca] : Mix(pixels[rowA + ca], pixels[rowA + cb], wx);
          if (wy !== 0) {
            c = Mix(c, wx === 0 ? pixels[rowB + ca] : Mix(pixels[rowB + ca], pixels[rowB + cb], wx),
                    wy);
          }
          words[at + dx] = c;
        }
      }
      context.putImageData(image, view.x + left, view.y + top, 0, 0, stride, count);
      top += count;
    }
  }
  const shown = new Uint8Array(kRows * kColumns * 2);  // the cells on the canvas: char, attribute
  // The cells handed in, copied where they can be compared two cells to a word: a clock tick
  // changes a few cells of 2000, and this loop runs each second in the interpreter.
  const incoming = new Uint8Array(shown.length);
  const incomingWords = new Uint32Array(incoming.buffer);
  const shownWords = new Uint32Array(shown.buffer);
  let blinkingCells = 0;
  let font = null;     // 256 glyphs of 16 rows, bit 7 leftmost
  let unicode = null;  // the character each code page 437 code shows
  let cp437Of = null;  // and back
  let blinkVisible = true;
  let blinkTimer = null;

  function DrawCell(index) {
    const ch = shown[2 * index];
    const attr = shown[2 * index + 1];
    const fg = colours[attr & 0x0F];
    const bg = colours[attr >> 4 & 0x07];
    const hidden = (attr & 0x80) !== 0 && !blinkVisible;
    const x = index % kColumns * kCellWidth;
    const y = Math.floor(index / kColumns) * kCellHeight;
    for (let row = 0; row < kCellHeight; ++row) {
      const bits = hidden ? 0 : font[ch * kCellHeight + row];
      const at = (y + row) * kWidth + x;
      for (let bit = 0; bit < kCellWidth; ++bit) pixels[at + bit] = bits & (0x80 >> bit) ? fg : bg;
    }
  }

  // The text copy: one list item a row, read by screen readers; rows that change after a quiet
  // while are also announced, so a ticking clock is kept in the copy but never read out. Each
  // row's text is its accessible name, which costs the page no layout when it changes.
  const textRows = [];
  const screenText = document.getElementById('screen-text');
  for (let row = 0; row < kRows; ++row) {
    const item = screenText.appendChild(document.createElement('div'));
    item.setAttribute('role', 'listitem');
    item.setAttribute('aria-label', '');
    textRows.push(item);
  }
  const news = document.getElementById('screen-news');
  const rowChangedAt = new Array(kRows).fill(-Infinity);

  function RowText(row) {
    let text = '';
    for (let column = 0; column < kColumns; ++column) {
      text += unicode[shown[2 * (row * kColumns + column)]];
    }
    return text.trimEnd();
  }

  function UpdateText(changedRows) {
    const now = clock.now();
    const told = [];
    for (const row of changedRows) {
      const text = RowText(row);
      textRows[row].setAttribute('aria-label', text);
      // RowText trims the end, so a blank row is the empty text.
      if (now - rowChangedAt[row] >= kNewsQuietMs && text !== '') told.push(text);
      rowChangedAt[row] = now;
    }
    if (told.length > 0) news.textContent = told.join('\n');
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
      if (!(shown[2 * i + 1] & 0x80)) continue;
      DrawCell(i);
      if (first < 0) first = i;
      last = i;
    }
    const top = Math.floor(first / kColumns);  // the rows that hold blinking cells
    Show(0, top * kCellHeight, kWidth, (Math.floor(last / kColumns) - top + 1) * kCellHeight);
    blinkTimer = clock.setTimer(Blink, kBlinkPhaseMs);
  }

  function Present(cells) {
    ++stats.presents;
    let top = kRows;
    let bottom = -1;
    let left = kColumns;
    let right = -1;
    const changedRows = new Set();
    incoming.set(cells);
    for (let word = 0; word < incomingWords.length; ++word) {
      if (incomingWords[word] === shownWords[word]) continue;
      for (let i = 2 * word; i < 2 * word + 2; ++i) {
        const ch = incoming[2 * i];
        const attr = incoming[2 * i + 1];
        if (ch === shown[2 * i] && attr === shown[2 * i + 1]) continue;
        blinkingCells += (attr >> 7) - (shown[2 * i + 1] >> 7);
        shown[2 * i] = ch;
        shown[2 * i + 1] = attr;
        DrawCell(i);
        const row = Math.floor(i / kColumns);
        const column = i % kColumns;
        changedRows.add(row);
        top = Math.min(top, row);
        bottom = Math.max(bottom, row);
        left = Math.min(left, column);
        right = Math.max(right, column);
      }
    }
    if (bottom >= 0) {
      Show(left * kCellWidth, top * kCellHeight, (right - left + 1) * kCellWidth,
           (bottom - top + 1) * kCellHeight);
      UpdateText(changedRows);
    }
    UpdateBlink();
    if (stats.firstFrameMs === null) stats.firstFrameMs = performance.now();
  }

  // The canvas must start and end on whole device pixels, or the browser resamples it: some font
  // pixels a device pixel wider or taller than others. Layout lengths go in steps of 1/64 CSS
  // pixel, so at a ratio such as 1.5 or 3 not every whole number of device pixels is one.
  function CssOf(device, ratio) {
    const css = Math.round(device / ratio * 64) / 64;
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
    if (canvas.width === width.device && canvas.height === height.device && view !== null &&
        view.scale === fitted && view.x === x && view.y === y && view.width === drawnWidth &&
        view.height === drawnHeight) {
      return;
    }
    canvas.width = width.device;  // which clears the canvas
    canvas.height = height.device;
    SetView(fitted, drawnWidth, drawnHeight, x, y);
    Show(0, 0, kWidth, kHeight);
  }
  // Resizing and rotation fire resize; a new device pixel ratio alone (the window moved to
  // another display) only changes what this media query matches.
  function FitOnRatioChange() {
    matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`).addEventListener('change', () => {
      Fit();
      FitOnRatioChange();
    }, {once: true});
  }
  FitOnRatioChange();
  addEventListener('resize', Fit);
  Fit();

  // Waiting: the program's waits await one of these; a key-down, a tap or the tab showing again
  // wakes it early, so a throttled timer never leaves a stale clock or a wrong wait.
  let wakeProgram = null;
  function Wait(timeoutMs, wakeOnSecond) {
    return new Promise((resolve) => {
      let timer = null;
      wakeProgram = () => {
        if (timer !== null) clock.clearTimer(timer);
        wakeProgram = null;
        resolve();
      };
      let ms = timeoutMs;
      if (wakeOnSecond) {
        const toNextSecond = 1000 - clock.wallNow() % 1000;
        ms = ms < 0 ? toNextSecond : Math.min(ms, toNextSecond);
      }
      if (ms >= 0) timer = clock.setTimer(wakeProgram, Math.ceil(ms));
    });
  }
  function Wake() {
    if (wakeProgram) wakeProgram();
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
      const format = new Intl.DateTimeFormat(undefined,
                                             {hour: 'numeric', minute: '2-digit', second: '2-digit'});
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

  function Deliver(key) {
    ++stats.keyDowns;
    const fate = module._brunomel_key_down(key.scan, key.ch, key.mods);
    Wake();
    return fate;
  }

  function CharOf(event) {
    const altGraph = event.getModifierState && event.getModifierState('AltGraph');
    if (event.altKey && !altGraph) return 0;
    if (event.key in kCharOfKeyName) return kCharOfKeyName[event.key];
    if ([...event.key].length !== 1) return 0;
    if (event.ctrlKey && !altGraph) {
      const upper = event.key.toUpperCase().charCodeAt(0);
      return upper >= 0x40 && upper <= 0x5F ? upper - 0x40 : 0;  // Ctrl+C gives 3
    }
    return cp437Of.get(event.key) ?? 0;
  }

  function KeyOf(event) {
    let mods = (event.shiftKey ? kShift : 0) | (event.ctrlKey ? kCtrl : 0) |
               (event.altKey ? kAlt : 0);
    if (event.code === 'Pause' || event.key === 'Pause' || event.key === 'Cancel') {
      // The PC keyboard sends Pause as Ctrl and NumLock, Ctrl+Pause as Ctrl and Break.
      const scan = event.ctrlKey || event.key === 'Cancel' ? kScanScrollLock : kScanNumLock;
      return {scan, ch: 0, mods: mods | kCtrl, repeats: false};
    }
    const scan = kScanOfCode.get(event.code);
    if (scan === undefined) return null;
    return {scan, ch: CharOf(event), mods, repeats: true};
  }

  // A key the browser has a use for stays the browser's unless the program took it.
  function KeepFromBrowser(event, key, fate) {
    if (fate === kKeyTaken) return true;
    if (fate === kKeyQueued && kTrappableScans.has(key.scan)) return true;
    return !(event.ctrlKey || event.altKey || event.metaKey || /^F\d+$/.test(event.code));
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

  const kept = new Set();  // codes of held keys whose default was kept from the browser
  addEventListener('keydown', (event) => {
    // The page makes its own repeats. A held key stays kept from the browser across the end of
    // the program and the start of the next run, so F5 held a little too long reloads nothing.
    if (event.repeat) {
      if (kept.has(event.code)) event.preventDefault();
      return;
    }
    if (!running) {
      if (module && !event.ctrlKey && !event.metaKey) {
        event.preventDefault();
        kept.add(event.code);
        Run();
      }
      return;
    }
    const key = KeyOf(event);
    if (key === null) return;
    const fate = Deliver(key);
    if (KeepFromBrowser(event, key, fate)) {
      event.preventDefault();
      kept.add(event.code);
    } else {
      kept.delete(event.code);
    }
    StartTypematic(event.code, key);
  });
  addEventListener('keyup', (event) => {
    kept.delete(event.code);
    if (typematic !== null && typematic.code === event.code) StopTypematic();
  });

  // Taps: a press and release that moves at most kTapSlopPx CSS pixels and lasts at most kTapMs,
  // with no other pointer down meanwhile. Swipes, pinches and long presses press nothing. A tap on
  // a box of the menu is its key (the program says which, from its own layout), any other, the
  // margin too, an ordinary key; after the end a tap starts the program again.
  const kTapSlopPx = 8;
  const kTapMs = 500;
  const presses = new Map();  // pointerId: where and when it went down, and whether still a tap
  const Moved = (press, event) =>
    Math.hypot(event.clientX - press.x, event.clientY - press.y) > kTapSlopPx;
  addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    presses.delete(event.pointerId);  // a release the page never saw (outside the window)
    const alone = presses.size === 0;
    for (const press of presses.values()) press.tap = false;
    presses.set(event.pointerId,
                {x: event.clientX, y: event.clientY, at: event.timeStamp, tap: alone});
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
    if (press === undefined || !press.tap || Moved(press, event) ||
        event.timeStamp - press.at > kTapMs || !module) {
      return;
    }
    if (running) Deliver(TapKey(press.x, press.y));
    else Run();
  });
  // Where the screen is drawn, in CSS pixels of the window.
  function ScreenBox() {
    const ratio = window.devicePixelRatio || 1;
    const box = canvas.getBoundingClientRect();
    return {left: box.left + view.x / ratio, top: box.top + view.y / ratio,
            width: view.width / ratio, height: view.height / ratio};
  }
  function TapKey(x, y) {
    if (view === null) return kTapLetter;  // a window too small to show anything
    const box = ScreenBox();
    const column = Math.floor((x - box.left) / box.width * kColumns) + 1;
    const row = Math.floor((y - box.top) / box.height * kRows) + 1;
    if (row >= 1 && row <= kRows && column >= 1 && column <= kColumns) {
      const scan = module._brunomel_menu_key_at(row, column);
      if (scan !== 0) return {scan, ch: 0, mods: 0};
    }
    return kTapLetter;
  }

  // A screen wake lock while the program runs, where the browser grants one, so a tablet on a
  // classroom wall does not dim. The browser lets go of it while the page is hidden; it is asked
  // for again when the page shows.
  let screenLock = null;  // a promise of the lock (or of null, refused) while it is wanted
  function KeepScreenOn() {
    if (screenLock !== null || !running || document.visibilityState !== 'visible' ||
        !navigator.wakeLock) {
      return;
    }
    const asked = navigator.wakeLock.request('screen').then((sentinel) => {
      stats.screenLock = 'held';
      sentinel.addEventListener('release', () => {
        stats.screenLock = 'released';
        if (screenLock === asked) screenLock = null;
      });
      if (screenLock !== asked) sentinel.release();  // the program ended meanwhile
      return sentinel;
    }, (error) => {
      stats.screenLock = `refused: ${error.name}`;
      return null;
    });
    screenLock = asked;
  }
  function LetScreenDim() {
    const asked = screenLock;
    screenLock = null;
    if (asked !== null) asked.then((sentinel) => sentinel?.release());
  }
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState !== 'visible') return;
    if (stats.screenLock?.startsWith('refused')) screenLock = null;  // asked again once shown
    KeepScreenOn();
  });

  // Runs: one at a time; when one ends, the final screen stays with an invitation to start again.
  async function Run() {
    running = true;
    ended.hidden = true;
    Fit();
    KeepScreenOn();
    const status = await module.ccall('brunomel_run', 'number', [], [], {async: true});
    running = false;
    StopTypematic();
    LetScreenDim();
    stats.endings.push(status);
    ended.hidden = false;
    Fit();
    news.textContent = ended.textContent;
  }

  const page = {
    clock,
    present: Present,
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
    cells: () => Array.from(shown),
    get scale() {
      return view.scale;
    },
    screenBox: ScreenBox,
    rowText: (row) => RowText(row - 1),
    activeTimers: () => clock.activeTimers,
    present: (cells) => {
      if (running) throw new Error('the program is drawing');
      Present(Uint8Array.from(cells));
    },
    glyph: (code) => Array.from(font.subarray(code * kCellHeight, (code + 1) * kCellHeight)),
  };
  createBrunomel({page}).then((instance) => {
    module = instance;
    const at = module._brunomel_font();
    font = module.HEAPU8.slice(at, at + 256 * kCellHeight);
    unicode = [];
    cp437Of = new Map();
    for (let code = 0; code < 256; ++code) {
      const c = String.fromCodePoint(module._brunomel_cp437_unicode(code));
      unicode.push(c);
      if (code >= 32 && !cp437Of.has(c)) cp437Of.set(c, code);
    }
    Run();
  });
})();
