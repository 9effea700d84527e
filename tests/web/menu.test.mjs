// The menu in the browser: its cells through the page's hook, the same cells on the canvas in
// the VGA font and palette, the text copy for screen readers, the clock's conventions, and the
// page's quiet while it waits.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {after, before, describe, test} from 'node:test';

import {
  Advance,
  Cell,
  CellPixels,
  Focus,
  kPagePath,
  LaunchBrowser,
  OpenPage,
  RowText,
  Settle,
  Shape,
} from './page.mjs';
import {ClockShown, kPalette, kPlaces} from './layout.mjs';

const kLightGreen = kPalette[10];
const kWhite = kPalette[15];
const kBlack = kPalette[0];

let browser;
before(async () => {
  browser = await LaunchBrowser();
});
after(async () => {
  await browser?.close();
});

describe('the menu', () => {
  let page;
  before(async () => {
    page = await OpenPage(browser);
  });
  after(async () => {
    await page.close();
  });

  test('its cells hold the title, the date, the clock and the boxes in their colours', async () => {
    assert.equal((await RowText(page, 2)).slice(31), 'Vek Calvorintex');
    const row3 = await RowText(page, 3);
    assert.equal(row3.slice(2, 20), 'September 02, 2002');
    assert.equal(row3.slice(kPlaces.ClockColumn - 1), '10:00:00 AM');
    assert.equal(
      await RowText(page, 22),
      '  │  Calvorintex  │  F1 │  1 to 5  │  F3 │  6 to 10 │     F5 │  Quit    │',
    );
    assert.deepEqual(await Cell(page, 21, 25), {ch: 0xd5, attr: 0x0a});
    assert.deepEqual(await Cell(page, 21, 26), {ch: 0xcd, attr: 0x0a});
    assert.deepEqual(await Cell(page, 22, 28), {ch: '1'.charCodeAt(0), attr: 0x0f});
    assert.deepEqual(await Cell(page, kPlaces.ClockRow, kPlaces.ClockColumn), {
      ch: '1'.charCodeAt(0),
      attr: kPlaces.ClockColor,
    });
  });

  test('the canvas draws sampled cells as their glyph in the exact VGA colours', async () => {
    const samples = [
      {row: 2, column: 32, fg: kLightGreen, name: 'V of the title'},
      {
        row: kPlaces.ClockRow,
        column: kPlaces.ClockColumn,
        fg: kPalette[kPlaces.ClockColor],
        name: 'first digit of the clock',
      },
      {row: 21, column: 25, fg: kLightGreen, name: 'box corner'},
      {row: 22, column: 22, fg: kWhite, name: 'F of F1'},
      {row: 22, column: 30, fg: kWhite, name: 'the 5 of 1 to 5'},
    ];
    for (const s of samples) {
      const {ch} = await Cell(page, s.row, s.column);
      const place = `${s.name} at row ${s.row} column ${s.column}`;
      assert.notEqual(String.fromCharCode(ch), ' ', `${place}: expected a character, seen a blank`);
      const glyph = await page.evaluate((c) => window.brunomel.glyph(c), ch);
      const pixels = await CellPixels(page, s.row, s.column);
      const expected = glyph.flatMap((bits) =>
        [...Array(8).keys()].map((x) => (bits & (0x80 >> x) ? s.fg : kBlack)),
      );
      assert.deepEqual(pixels, expected, s.name);
      assert.ok(pixels.includes(s.fg), `${s.name} shows something`);
    }
    const blank = await CellPixels(page, 10, 40);
    assert.ok(
      blank.every((p) => p === kBlack),
      'a blank cell is black',
    );
  });

  test('double box lines are two lines that join the cells beside them', async () => {
    const shape = Shape(await CellPixels(page, 21, 30), kLightGreen);
    const lit = shape.filter((row) => row !== '........');
    assert.deepEqual(lit, ['########', '########'], 'two full-width lines');
    const next = Shape(await CellPixels(page, 21, 31), kLightGreen);
    assert.deepEqual(next, shape, 'the next rule cell continues the same rows');
    const side = Shape(await CellPixels(page, 22, 25), kLightGreen);
    const corner = Shape(await CellPixels(page, 21, 25), kLightGreen);
    const sideColumn = side[0].indexOf('#');
    assert.equal(corner[15][sideColumn], '#', 'the corner reaches down to the side below it');
  });

  test('the canvas is scaled by a whole number without smoothing', async () => {
    const {width, height, rendering, ratio} = await page.evaluate(() => {
      const canvas = document.getElementById('screen');
      const box = canvas.getBoundingClientRect();
      return {
        width: box.width,
        height: box.height,
        ratio: devicePixelRatio,
        rendering: getComputedStyle(canvas).imageRendering,
      };
    });
    const scale = (width * ratio) / 640;
    assert.equal(scale, Math.floor(scale));
    assert.equal((height * ratio) / 400, scale);
    assert.ok(scale >= 1);
    assert.ok(
      640 * (scale + 1) > 1280 * ratio || 400 * (scale + 1) > 800 * ratio,
      'the largest scale that fits',
    );
    assert.equal(rendering, 'pixelated');
  });

  test('the text copy follows the clock, which is never announced', async () => {
    const announced = await page.$eval('#screen-news', (e) => e.textContent);
    assert.match(announced, /Vek Calvorintex/);
    assert.match(announced, /1 to 5/);
    await Advance(page, 3000);
    assert.equal(await page.$$eval('#screen-text > [role=listitem]', (rows) => rows.length), 25);
    assert.equal(await page.$eval('#screen-news', (e) => e.textContent), announced);
    assert.equal(await page.$eval('#screen-news', (e) => e.getAttribute('aria-live')), 'polite');
    // What a screen reader is given: the rows that show something as a list, as they read
    // without the box lines, the canvas itself left out.
    const tree = await page.accessibility.snapshot({interestingOnly: false});
    const names = [];
    const Text = (node) =>
      node.role === 'StaticText' ? node.name : (node.children ?? []).map(Text).join('');
    const walk = (node) => {
      if (node.role === 'listitem') names.push(Text(node)); // a row is its text
      (node.children ?? []).forEach(walk);
    };
    walk(tree);
    assert.deepEqual(names, [
      'Vek Calvorintex',
      'September 02, 2002, 10:00:03 AM',
      'Calvorintex, F1, 1 to 5, F3, 6 to 10, F5, Quit',
    ]);
  });

  test('the idle menu wakes once a second and never between', async () => {
    const before = await page.evaluate(() => window.brunomel.stats.wakeups);
    await Advance(page, 10000);
    const woken = (await page.evaluate(() => window.brunomel.stats.wakeups)) - before;
    assert.equal(woken, 10);
    assert.equal(await page.evaluate(() => window.brunomel.activeTimers()), 1);
  });
});

// What the device shows, from a screenshot: each font pixel a square of scale x scale device
// pixels in its cell's colour, none resampled, also where CSS pixels are not whole device pixels.
// Each window is one where a whole scale fits (fit.test.mjs checks the others).
describe("every device pixel of the screen is its cell's", () => {
  const rows = [
    {name: 'ratio 1', ratio: 1, width: 660, height: 410, scale: 1},
    {name: 'ratio 1.5', ratio: 1.5, width: 854, height: 534, scale: 2},
    {name: 'ratio 2.625 (a phone)', ratio: 2.625, width: 736, height: 464, scale: 3},
    {name: 'ratio 3', ratio: 3, width: 854, height: 534, scale: 4},
  ];
  for (const row of rows) {
    test(row.name, async () => {
      const page = await OpenPage(browser);
      try {
        await page.setViewport({
          width: row.width,
          height: row.height,
          deviceScaleFactor: row.ratio,
        });
        await page.waitForFunction((r) => devicePixelRatio === r, {}, row.ratio);
        // The keys go to this page, so no sign over the screen's top row says they go elsewhere.
        // The holder is focused afresh, as Tab would: a page opened on a busy machine can come to
        // have the focus without a focus event to hide its sign. The page has fitted itself
        // to the new window (a resize is handled in a later task than the one that sets the
        // ratio), and the frame drawn at that fit has been produced: two animation frames after
        // it. Then the frame the screenshot shows is the one whose cells, box, scale and sign
        // are read here, and read again after the screenshot to prove it.
        await page.bringToFront();
        await page.evaluate(() => document.activeElement?.blur());
        await page.focus('#keyboard');
        assert.deepEqual(await Focus(page), {active: 'keyboard', page: true, unfocused: false});
        await page
          .waitForFunction((s) => window.brunomel.scale === s, {timeout: 5000}, row.scale)
          .catch(() => {}); // a wrong scale is reported below
        const Frame = () =>
          page.evaluate(async () => {
            await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
            const {cells, scale} = window.brunomel;
            const sign = !document.getElementById('unfocused').hidden;
            return {cells: cells(), scale, box: window.brunomel.screenBox(), sign};
          });
        const frame = await Frame();
        const png = await page.screenshot({encoding: 'base64'});
        assert.deepEqual(await Frame(), frame, 'the page drew again during the screenshot');
        const result = await page.evaluate(
          async (png, palette, {cells, scale, box}) => {
            const shot = new Image();
            shot.src = `data:image/png;base64,${png}`;
            await shot.decode();
            const copy = new OffscreenCanvas(shot.width, shot.height).getContext('2d');
            copy.drawImage(shot, 0, 0);
            const data = copy.getImageData(0, 0, shot.width, shot.height).data;
            const left = Math.round(box.left * devicePixelRatio);
            const top = Math.round(box.top * devicePixelRatio);
            const Hex = (rgb) => `#${rgb.toString(16).padStart(6, '0')}`;
            let wrong = 0;
            let first = '';
            for (let y = 0; y < 400 * scale; ++y) {
              for (let x = 0; x < 640 * scale; ++x) {
                const fx = Math.floor(x / scale);
                const fy = Math.floor(y / scale);
                const cell = Math.floor(fy / 16) * 80 + Math.floor(fx / 8);
                const attr = cells[2 * cell + 1];
                const lit = window.brunomel.glyph(cells[2 * cell])[fy % 16] & (0x80 >> (fx % 8));
                const want = palette[lit ? attr & 15 : (attr >> 4) & 7];
                const at = 4 * ((top + y) * shot.width + left + x);
                const seen = (data[at] << 16) | (data[at + 1] << 8) | data[at + 2];
                if (seen === want) continue;
                if (++wrong === 1) {
                  const place = `row ${Math.floor(fy / 16) + 1} column ${(fx >> 3) + 1}`;
                  first = ` (the first at device pixel ${x}, ${y}, ${place}: expected ${Hex(want)}, seen ${Hex(seen)})`;
                }
              }
            }
            return {scale, wrong: `${wrong} wrong pixels${first}`};
          },
          png,
          kPalette,
          frame,
        );
        assert.equal(result.scale, row.scale);
        assert.equal(result.wrong, '0 wrong pixels');
      } finally {
        await page.close();
      }
    });
  }
});

describe('the clock follows the browser', () => {
  const rows = [
    {name: '24-hour locale', locale: 'de-DE', start: '2002-09-02T21:05:07', clock: '21:05:07'},
    {name: '12-hour locale', locale: 'en-US', start: '2002-09-02T21:05:07', clock: '9:05:07 PM'},
    {
      name: 'time zone',
      locale: 'en-GB',
      timezone: 'Asia/Tokyo',
      start: '2002-09-02T00:05:07Z',
      clock: '9:05:07',
    },
  ];
  for (const row of rows) {
    test(row.name, async () => {
      const page = await OpenPage(browser, row);
      assert.equal(await ClockShown(page), row.clock);
      await page.close();
    });
  }
});

// The bench counts the page's wake-ups by what they were for: the clock's next second, or a
// deadline of the program's own, which need not fall on a second. Started half a second past
// one, the menu's first problem is due half a second past the 30th.
test("a wake-up is counted as the clock's second or as the program's deadline", async () => {
  const page = await OpenPage(browser, {start: '2002-09-02T10:00:00.500'});
  const Counts = () =>
    page.evaluate(() => {
      const {wakeups, secondWakeups, deadlineWakeups} = window.brunomel.stats;
      return {wakeups, secondWakeups, deadlineWakeups};
    });
  const start = await Counts();
  const Since = async () => {
    const now = await Counts();
    return Object.fromEntries(Object.keys(now).map((key) => [key, now[key] - start[key]]));
  };
  await Advance(page, 29_000); // to 10:00:29.5
  assert.deepEqual(await Since(), {wakeups: 29, secondWakeups: 29, deadlineWakeups: 0});
  await Advance(page, 1_200); // past 10:00:30 and the problem's deadline at 10:00:30.5
  assert.deepEqual(await Since(), {wakeups: 31, secondWakeups: 30, deadlineWakeups: 1});
  await page.close();
});

test('a hidden tab shown again gets a fresh clock at once, its timers late', async () => {
  const page = await OpenPage(browser);
  await page.evaluate(() => window.brunomel.clock.jump(61000));
  assert.equal(await ClockShown(page), '10:00:00 AM', 'nothing fired yet');
  await page.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
  await Settle(page);
  assert.equal(await ClockShown(page), '10:01:01 AM');
  await page.close();
});

test('a hidden tab shown again ends a wait that ran out while its timers were held back', async () => {
  const page = await OpenPage(browser);
  await Advance(page, 31000); // the big-number display, waiting 25 s for its product
  assert.equal(await RowText(page, 12), '');
  await page.evaluate(() => window.brunomel.clock.jump(26000));
  await page.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
  await Settle(page);
  assert.notEqual(await RowText(page, 12), '', 'the product, at once');
  await page.close();
});

test('a plain static server serves the same page, and it asks for nothing more', async () => {
  const html = readFileSync(kPagePath);
  const asked = [];
  const server = createServer((request, response) => {
    asked.push(request.url);
    if (request.url === '/brunomel.html') {
      response.writeHead(200, {'Content-Type': 'text/html'}).end(html);
    } else {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const page = await browser.newPage();
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  await page.goto(`http://127.0.0.1:${server.address().port}/brunomel.html`);
  await page.waitForFunction(() => window.brunomel && window.brunomel.stats.presents > 0);
  assert.equal((await RowText(page, 2)).trim(), 'Vek Calvorintex');
  assert.deepEqual(asked, ['/brunomel.html']);
  // The modules' WebAssembly comes out of the page itself.
  assert.deepEqual(
    requests.filter((url) => !url.startsWith('data:')),
    [`http://127.0.0.1:${server.address().port}/brunomel.html`],
  );
  await page.close();
  server.close();
});

// The page carries two modules: where the browser can suspend WebAssembly on a promise, the
// native one runs; elsewhere (Safari, older browsers) the Asyncify one. Either keeps the clock
// and takes the keys.
for (const withoutJspi of [false, true]) {
  const expected = withoutJspi ? 'asyncify' : 'native';
  test(`a browser ${withoutJspi ? 'without' : 'with'} JSPI runs the ${expected} module`, async () => {
    const own = await LaunchBrowser({withoutJspi});
    try {
      const page = await OpenPage(own);
      assert.equal(await page.evaluate(() => window.brunomel.suspension), expected);
      await Advance(page, 2000);
      assert.equal(await ClockShown(page), '10:00:02 AM');
      await page.keyboard.press('F1');
      await Settle(page);
      assert.doesNotMatch(await RowText(page, 3), /AM$/, 'F1 left the menu');
      await page.keyboard.press('KeyA');
      await Advance(page, 100);
      assert.equal(await ClockShown(page), '10:00:02 AM', 'a letter brought the menu back');
    } finally {
      await own.close();
    }
  });
}
