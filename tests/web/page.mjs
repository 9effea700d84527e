// Opens the browser edition's page in Debian's headless Chromium through the DevTools protocol,
// and reads it the way the tests speak of the screen: cells by row and column, the canvas's
// pixels, the page's virtual clock.
import {existsSync} from 'node:fs';
import {dirname, resolve} from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';
import puppeteer from 'puppeteer-core';

const here = dirname(fileURLToPath(import.meta.url));
export const kPagePath = resolve(process.env.BRUNOMEL_PAGE ?? `${here}/../../build/web/brunomel.html`);
export const kStart = '2002-09-02T10:00:00';

export async function LaunchBrowser() {
  if (!existsSync(kPagePath)) throw new Error(`no page at ${kPagePath}: run make web`);
  const args = ['--headless=new', '--disable-gpu', '--hide-scrollbars', '--mute-audio'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', args,
                           defaultViewport: {width: 1280, height: 800}});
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
  const [ch, attr] = await page.evaluate((i) => {
    const cells = window.brunomel.cells();
    return [cells[2 * i], cells[2 * i + 1]];
  }, (row - 1) * 80 + column - 1);
  return {ch, attr};
}

// The 8 x 16 font pixels of a cell on the canvas, as 0xRRGGBB numbers, row after row. The canvas
// holds them enlarged, each a square of device pixels that must be all one colour.
export async function CellPixels(page, row, column) {
  return page.evaluate((r, c) => {
    const canvas = document.getElementById('screen');
    const scale = window.brunomel.scale;
    const side = 8 * scale;
    const data = canvas.getContext('2d')
                     .getImageData((c - 1) * side, (r - 1) * 2 * side, side, 2 * side).data;
    const At = (x, y) => {
      const i = 4 * (y * side + x);
      return data[i] << 16 | data[i + 1] << 8 | data[i + 2];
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
  }, row, column);
}

// The lit rows of a cell's pixels: for each pixel row, a string of '#' (foreground) and '.'.
export function Shape(pixels, foreground) {
  const rows = [];
  for (let y = 0; y < 16; ++y) {
    rows.push(pixels.slice(8 * y, 8 * y + 8).map((p) => (p === foreground ? '#' : '.')).join(''));
  }
  return rows;
}

// Records each key-down the page saw, after its own listener ran: its code and whether the page
// kept its default from the browser. Read with Kept.
export const RecordKept = (target) => target.evaluate(() => {
  window.keptFromBrowser = [];
  addEventListener('keydown', (e) => window.keptFromBrowser.push([e.code, e.defaultPrevented]));
});
export const Kept = (target) => target.evaluate(() => window.keptFromBrowser);

// Records every text the live region is given, in order. Read with News.
export const RecordNews = (target) => target.evaluate(() => {
  window.newsTold = [];
  const news = document.getElementById('screen-news');
  new MutationObserver(() => window.newsTold.push(news.textContent))
      .observe(news, {childList: true, characterData: true, subtree: true});
});
export const News = (target) => target.evaluate(() => window.newsTold);

// Where the page's keys go: the id of the focused element (or its tag), and whether the page
// itself has the focus; `unfocused` whether the sign that says the keys go elsewhere shows.
export const Focus = (target) => target.evaluate(() => ({
  active: document.activeElement?.id || document.activeElement?.tagName,
  page: document.hasFocus(),
  unfocused: !document.getElementById('unfocused').hidden,
}));
