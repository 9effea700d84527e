// Opens the browser edition's page in Debian's headless Chromium through the DevTools protocol,
// and reads it the way the tests speak of the screen: cells by row and column, the canvas's
// pixels, the page's virtual clock.
import {existsSync, mkdirSync, readFileSync} from 'node:fs';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';
import puppeteer from 'puppeteer-core';
import {EndGroup, Own, OwnedTempDir} from './guards.mjs';

import {kPalette} from './layout.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const kPagePath = resolve(
  process.env.BRUNOMEL_PAGE ?? `${here}/../../build/web/brunomel.html`,
);
export const kStart = '2002-09-02T10:00:00';

// With BRUNOMEL_SUSPEND=asyncify, each page opened is a browser without JavaScript Promise
// Integration, which runs the page's Asyncify module (as Safari does), or `withoutJspi` asks it.
// The browser is owned (guards.mjs): closed, its process group ended and its profile folder
// removed whatever the tests' ending; closing it again is harmless.
// `firefox` launches Debian's Firefox ESR instead, over WebDriver BiDi (the bench measures it).
export async function LaunchBrowser({
  withoutJspi = process.env.BRUNOMEL_SUSPEND === 'asyncify',
  firefox = false,
} = {}) {
  if (!existsSync(kPagePath)) throw new Error(`no page at ${kPagePath}: run make web`);
  const args = ['--headless=new', '--disable-gpu', '--hide-scrollbars', '--mute-audio'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  // Its profile, and the temporary files it would leave in TMPDIR when killed, in one folder
  // with a short name: the browser makes a socket in its TMPDIR, whose path has 107 bytes.
  const profile = OwnedTempDir(firefox ? 'firefox-' : 'chromium-');
  mkdirSync(join(profile, 't'));
  const browser = await puppeteer.launch({
    ...(firefox
      ? {
          browser: 'firefox',
          executablePath: process.env.FIREFOX ?? '/usr/bin/firefox-esr',
          headless: true,
        }
      : {executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', args}),
    userDataDir: join(profile, 'profile'),
    env: {...process.env, TMPDIR: join(profile, 't')},
    defaultViewport: {width: 1280, height: 800},
  });
  const pgid = browser.process()?.pid;
  const close = browser.close.bind(browser);
  let closed;
  browser.close = () => (closed ??= close().catch(() => {}));
  Own(
    `${firefox ? 'firefox' : 'chromium'} (process group ${pgid})`,
    async () => {
      await Promise.race([browser.close(), new Promise((done) => setTimeout(done, 5000))]);
      if (pgid) await EndGroup(pgid);
    },
    () => {
      try {
        if (pgid) process.kill(-pgid, 'SIGKILL');
      } catch {
        // Already gone.
      }
    },
  );
  if (withoutJspi) {
    const newPage = browser.newPage.bind(browser);
    browser.newPage = async (...rest) => {
      const page = await newPage(...rest);
      await page.evaluateOnNewDocument(() => {
        delete WebAssembly.Suspending;
        delete WebAssembly.promising;
      });
      return page;
    };
  }
  return browser;
}

// The page with its clock standing at `start` (local time, or an instant ending in Z), run until
// the menu is drawn.
export async function OpenPage(browser, {start = kStart, locale, timezone, query = ''} = {}) {
  const page = await browser.newPage();
  if (locale) {
    const session = await page.createCDPSession();
    await session.send('Emulation.setLocaleOverride', {locale});
  }
  if (timezone) await page.emulateTimezone(timezone);
  const url = `${pathToFileURL(kPagePath)}?virtual-time=${encodeURIComponent(start)}${query}`;
  await page.goto(url);
  await page.waitForFunction(() => window.brunomel && window.brunomel.stats.presents > 0);
  await Settle(page);
  return page;
}

export const Settle = (page) => page.evaluate(() => window.brunomel.settle());
export const Advance = (page, ms) => page.evaluate((t) => window.brunomel.clock.advance(t), ms);

// Presses a key as real input events and lets the program run.
export async function Press(page, key, modifiers = []) {
  for (const m of modifiers) await page.keyboard.down(m);
  await page.keyboard.press(key);
  for (const m of [...modifiers].reverse()) await page.keyboard.up(m);
  await Settle(page);
}

export const RowText = (page, row) => page.evaluate((r) => window.brunomel.rowText(r), row);
export async function Cell(page, row, column) {
  const [ch, attr] = await page.evaluate(
    (i) => {
      const cells = window.brunomel.cells();
      return [cells[2 * i], cells[2 * i + 1]];
    },
    (row - 1) * 80 + column - 1,
  );
  return {ch, attr};
}

// The 8 x 16 font pixels of a cell on the screen's canvases, as 0xRRGGBB numbers, row after row.
// They hold them enlarged, each a square of device pixels that must be all one colour.
export async function CellPixels(page, row, column) {
  return page.evaluate(
    (r, c) => {
      const canvas = document.getElementById('screen');
      const scale = window.brunomel.scale;
      const side = 8 * scale;
      // Where the screen starts on the canvas, which may be larger.
      const screen = window.brunomel.screenBox();
      const box = canvas.getBoundingClientRect();
      const left = Math.round((screen.left - box.left) * devicePixelRatio);
      const top = Math.round((screen.top - box.top) * devicePixelRatio);
      // The screen's canvases, the band over the whole area, read as one canvas.
      const area = new OffscreenCanvas(side, 2 * side).getContext('2d');
      area.imageSmoothingEnabled = false;
      const places = window.brunomel.canvases();
      [...canvas.querySelectorAll('canvas')].forEach((layer, i) => {
        if (!places[i].shown) return;
        area.drawImage(layer, -(left + (c - 1) * side), places[i].top - (top + (r - 1) * 2 * side));
      });
      const data = area.getImageData(0, 0, side, 2 * side).data;
      const At = (x, y) => {
        const i = 4 * (y * side + x);
        return (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
      };
      const out = [];
      for (let y = 0; y < 16; ++y) {
        for (let x = 0; x < 8; ++x) {
          const p = At(x * scale, y * scale);
          for (let dy = 0; dy < scale; ++dy) {
            for (let dx = 0; dx < scale; ++dx) {
              if (At(x * scale + dx, y * scale + dy) !== p) throw new Error('a font pixel uneven');
            }
          }
          out.push(p);
        }
      }
      return out;
    },
    row,
    column,
  );
}

// The lit rows of a cell's pixels: for each pixel row, a string of '#' (foreground) and '.'.
export function Shape(pixels, foreground) {
  const rows = [];
  for (let y = 0; y < 16; ++y) {
    rows.push(
      pixels
        .slice(8 * y, 8 * y + 8)
        .map((p) => (p === foreground ? '#' : '.'))
        .join(''),
    );
  }
  return rows;
}

// The page opened in a window of `viewport` (puppeteer's: width, height, deviceScaleFactor,
// isMobile, hasTouch) from its first layout, as a device opens it, run until the menu is drawn.
export async function OpenPageAt(browser, viewport, {start = kStart, query = ''} = {}) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  await page.goto(`${pathToFileURL(kPagePath)}?virtual-time=${encodeURIComponent(start)}${query}`);
  await page.waitForFunction(() => window.brunomel && window.brunomel.stats.presents > 0);
  await Settle(page);
  return page;
}

// The font the build put in the module, read from the source it generated (not from the page):
// 256 glyphs of 16 rows, one number a row, bit 7 leftmost.
export function BuildFont() {
  const path = resolve(
    process.env.BRUNOMEL_FONT_SOURCE ?? `${here}/../../build/web-cmake/host/web/cp437_font.cpp`,
  );
  const rows = [...readFileSync(path, 'utf8').matchAll(/\{\{(0x[^{}]*)\}\}/g)].map((m) =>
    m[1].split(',').map((n) => Number(n.trim())),
  );
  if (rows.length !== 256 || rows.some((r) => r.length !== 16)) {
    throw new Error(`${path} does not hold 256 glyphs of 16 rows`);
  }
  return rows.flat();
}

// Where the screen stands in the window, in CSS pixels: the window (the layout viewport), the
// canvas, the part of it the screen is drawn on, the invitation when shown, and the document's
// scroll size.
export function ScreenPlace(page) {
  return page.evaluate(() => {
    const box = document.getElementById('screen').getBoundingClientRect();
    const drawn = window.brunomel.screenBox();
    const ended = document.getElementById('ended');
    const invitation = ended.hidden ? null : ended.getBoundingClientRect();
    const root = document.documentElement;
    return {
      ratio: devicePixelRatio,
      scale: window.brunomel.scale,
      window: {width: root.clientWidth, height: root.clientHeight, inner: innerWidth},
      canvas: {left: box.left, top: box.top, right: box.right, bottom: box.bottom},
      drawn: {left: drawn.left, top: drawn.top, width: drawn.width, height: drawn.height},
      invitation: invitation && {top: invitation.top, bottom: invitation.bottom},
      scroll: {width: root.scrollWidth, height: root.scrollHeight},
    };
  });
}

// The centre of a cell on the screen, in CSS pixels of the window.
export async function CellCentre(page, row, column) {
  const {drawn} = await ScreenPlace(page);
  return {
    x: drawn.left + ((column - 0.5) * drawn.width) / 80,
    y: drawn.top + ((row - 0.5) * drawn.height) / 25,
  };
}

// Touches through the DevTools protocol, each point {x, y} in CSS pixels (an array of points is
// several fingers), `ms` after the last; the page sees these moments as the events' timeStamp, so
// a long press takes no real time.
export async function TouchPath(page, steps) {
  const session = await page.createCDPSession();
  let at = Date.now() / 1000;
  for (const {type, points = [], ms = 0} of steps) {
    at += ms / 1000;
    const touchPoints = [points].flat().map(({x, y}, id) => ({x, y, id}));
    await session.send('Input.dispatchTouchEvent', {type, touchPoints, timestamp: at});
  }
  await session.detach();
  await Settle(page);
}
export const Tap = (page, {x, y}, ms = 60) =>
  TouchPath(page, [
    {type: 'touchStart', points: {x, y}},
    {type: 'touchEnd', ms},
  ]);

// Records each key-down the page saw, after its own listener ran: its code and whether the page
// kept its default from the browser. Read with Kept.
export const RecordKept = (target) =>
  target.evaluate(() => {
    window.keptFromBrowser = [];
    addEventListener('keydown', (e) => window.keptFromBrowser.push([e.code, e.defaultPrevented]));
  });
export const Kept = (target) => target.evaluate(() => window.keptFromBrowser);

// Records every text the live region is given, in order. Read with News.
// Records what the page's live regions say: each new screen's news, and the invitation after
// the end as it shows.
export const RecordNews = (target) =>
  target.evaluate(() => {
    window.newsTold = [];
    for (const id of ['screen-news', 'ended-news']) {
      const region = document.getElementById(id);
      new MutationObserver(() => {
        const text = id === 'screen-news' ? region.textContent : region.innerText.trim();
        if (text !== '') window.newsTold.push(text);
      }).observe(region, {childList: true, characterData: true, subtree: true, attributes: true});
    }
  });
export const News = (target) => target.evaluate(() => window.newsTold);

// Where the page's keys go: the id of the focused element (or its tag), and whether the page
// itself has the focus; `unfocused` whether the sign that says the keys go elsewhere shows. The
// browser reports a focus change before it dispatches its focus events, so the reading waits (a
// little) for the page to have handled them: until the sign agrees with where the focus is.
export async function Focus(target) {
  await target
    .waitForFunction(
      () =>
        document.getElementById('unfocused').hidden ===
        (document.hasFocus() && document.activeElement?.id === 'keyboard'),
      {timeout: 2000, polling: 20},
    )
    .catch(() => {});
  return target.evaluate(() => ({
    active: document.activeElement?.id || document.activeElement?.tagName,
    page: document.hasFocus(),
    unfocused: !document.getElementById('unfocused').hidden,
  }));
}

// What the device shows, from a screenshot, against the font of the build and the cells: a
// device pixel inside one font pixel is that pixel's colour exactly; one that an edge between
// font pixels crosses is between their colours. So no edge blurs over more than one device pixel,
// and every font pixel is as many device pixels wide as the fit makes it, give or take one.
// The keys are made to go to the page first, so that no "Click to type" sign stands over the
// screen's top row, and the frame that shows is produced: two animation frames later. A page
// brought to the front on a busy machine can come to have the focus without the event that
// hides the sign, and focusing the holder it already has sends none: so it is let go and
// focused again, which sends its own.
export async function ScreenAgainstFont(page) {
  await page.bringToFront();
  await page.evaluate(() => {
    const keyboard = document.getElementById('keyboard');
    keyboard.blur();
    keyboard.focus({preventScroll: true});
  });
  await page
    .waitForFunction(() => document.getElementById('unfocused').hidden, {timeout: 5000})
    .catch(() => {}); // a sign left standing is counted below
  await page.evaluate(
    () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))),
  );
  const png = await page.screenshot({encoding: 'base64'});
  return ShotAgainstFont((fn, ...args) => page.evaluate(fn, ...args), png);
}

// A screenshot (`png`, base64) of the page against the build's font and the cells shown, judged
// in the page through `evaluate` (a puppeteer page's, or another engine's client's): what
// ScreenAgainstFont returns.
export function ShotAgainstFont(evaluate, png) {
  return evaluate(
    async (png, font, palette) => {
      const shot = new Image();
      shot.src = `data:image/png;base64,${png}`;
      await shot.decode();
      const copy = new OffscreenCanvas(shot.width, shot.height).getContext('2d');
      copy.drawImage(shot, 0, 0);
      const data = copy.getImageData(0, 0, shot.width, shot.height).data;
      const ratio = devicePixelRatio;
      const screen = window.brunomel.screenBox();
      const left = Math.round(screen.left * ratio);
      const top = Math.round(screen.top * ratio);
      const scale = window.brunomel.scale;
      const width = Math.floor(640 * scale + 1e-6);
      const height = Math.floor(400 * scale + 1e-6);
      const cells = window.brunomel.cells();
      const FontPixel = (fx, fy) => {
        const cell = Math.floor(fy / 16) * 80 + Math.floor(fx / 8);
        const attr = cells[2 * cell + 1];
        const lit = font[cells[2 * cell] * 16 + (fy % 16)] & (0x80 >> (fx % 8));
        return palette[lit ? attr & 15 : (attr >> 4) & 7];
      };
      // The font pixels a device pixel covers: the first and the last.
      const Covered = (d, count) => [
        Math.floor(d / scale + 1e-9),
        Math.min(count - 1, Math.ceil((d + 1) / scale - 1e-9) - 1),
      ];
      const columns = [...Array(width).keys()].map((x) => Covered(x, 640));
      const widths = new Array(640).fill(0); // device columns inside each font column
      columns.forEach(([a, b]) => {
        if (a === b) ++widths[a];
      });
      let wrong = 0;
      let blurred = 0;
      let blended = 0;
      for (let y = 0; y < height; ++y) {
        const [fy0, fy1] = Covered(y, 400);
        for (let x = 0; x < width; ++x) {
          const [fx0, fx1] = columns[x];
          const at = 4 * ((top + y) * shot.width + left + x);
          const got = [data[at], data[at + 1], data[at + 2]];
          const near = [];
          for (let fy = fy0; fy <= fy1; ++fy) {
            for (let fx = fx0; fx <= fx1; ++fx) near.push(FontPixel(fx, fy));
          }
          const rgb = (got[0] << 16) | (got[1] << 8) | got[2];
          if (near.length === 1) {
            if (rgb !== near[0]) ++wrong;
            continue;
          }
          if (!near.includes(rgb)) ++blended;
          const between = [16, 8, 0].every((shift, i) => {
            const channel = near.map((c) => (c >> shift) & 0xff);
            return got[i] >= Math.min(...channel) - 1 && got[i] <= Math.max(...channel) + 1;
          });
          if (!between) ++blurred;
        }
      }
      // The rest of the window is black, but for the hint to turn the phone where it shows.
      const hint = document.getElementById('turn').getBoundingClientRect();
      const InHint = (x, y) =>
        x >= hint.left * ratio &&
        x < hint.right * ratio &&
        y >= hint.top * ratio &&
        y < hint.bottom * ratio;
      let strip = 0;
      for (let y = 0; y < shot.height; ++y) {
        for (let x = 0; x < shot.width; ++x) {
          if (y >= top && y < top + height && x >= left && x < left + width) continue;
          if (InHint(x, y)) continue;
          const at = 4 * (y * shot.width + x);
          if (data[at] | data[at + 1] | data[at + 2]) ++strip;
        }
      }
      return {
        scale,
        wrong,
        blurred,
        blended,
        strip,
        narrowest: Math.min(...widths),
        widest: Math.max(...widths),
      };
    },
    png,
    BuildFont(),
    kPalette,
  );
}
