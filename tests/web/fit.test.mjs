// The screen in every window: phones in portrait and landscape (and turned mid-run), a school
// laptop, a projector, a 4K display, browser zoom, a class page's iframe. Each time the screen is
// inside the window, centred, fills at least 90 % of its limiting side, and the page does not
// scroll; the ended screen leaves its invitation in view; and what the device shows is the
// build's font, sharp at a scale that is not a whole number.
import assert from 'node:assert/strict';
import {writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {pathToFileURL} from 'node:url';
import {after, before, describe, test} from 'node:test';
import {OwnedTempDir} from './guards.mjs';

import {
  Advance,
  BuildFont,
  kPagePath,
  kStart,
  LaunchBrowser,
  OpenPageAt,
  Press,
  ScreenAgainstFont,
  ScreenPlace,
} from './page.mjs';

const Phone = (width, height, ratio) => ({
  width,
  height,
  deviceScaleFactor: ratio,
  isMobile: true,
  hasTouch: true,
});
// Browser zoom multiplies the device pixel ratio and divides the window's CSS size by the same
// factor, which is how Chromium lays a zoomed page out: 150 % of a 1280 x 800 window.
const kZoom150 = {width: 853, height: 533, deviceScaleFactor: 1.5};
const kWindows = [
  {name: 'phone portrait 390 x 844 at 3', viewport: Phone(390, 844, 3)},
  {name: 'phone landscape 844 x 390 at 3', viewport: Phone(844, 390, 3)},
  {name: 'phone portrait 360 x 800 at 2.625', viewport: Phone(360, 800, 2.625)},
  {name: 'phone landscape 800 x 360 at 2.625', viewport: Phone(800, 360, 2.625)},
  {name: 'small phone 320 x 568 at 2', viewport: Phone(320, 568, 2)},
  {name: 'laptop 1366 x 768', viewport: {width: 1366, height: 768}},
  {name: 'projector 1024 x 768', viewport: {width: 1024, height: 768}},
  {name: 'window 1280 x 800', viewport: {width: 1280, height: 800}},
  {
    name: '4K display 3840 x 2160 at 1.5',
    viewport: {width: 2560, height: 1440, deviceScaleFactor: 1.5},
  },
  {name: 'browser zoom 150 %', viewport: kZoom150},
];

let browser;
before(async () => {
  browser = await LaunchBrowser();
});
after(async () => {
  await browser?.close();
});

// The screen's place checked against its window; returns the fill of the limiting side.
function CheckPlace(place, viewport, {ended = false} = {}) {
  const {window: win, canvas, drawn, scroll, ratio} = place;
  const slack = 1e-6;
  assert.equal(win.width, viewport.width, "the layout viewport is the window's");
  assert.equal(win.inner, viewport.width, 'nothing widened the layout viewport');
  assert.equal(ratio, viewport.deviceScaleFactor ?? 1);
  assert.ok(canvas.left >= -slack && canvas.top >= -slack, 'not cut at the top left');
  assert.ok(
    canvas.right <= win.width + slack && canvas.bottom <= win.height + slack,
    `not cut at the bottom right: ${JSON.stringify(canvas)} in ${JSON.stringify(win)}`,
  );
  assert.ok(
    drawn.left >= canvas.left - slack &&
      drawn.top >= canvas.top - slack &&
      drawn.left + drawn.width <= canvas.right + slack &&
      drawn.top + drawn.height <= canvas.bottom + slack,
    'the screen on the canvas',
  );
  assert.ok(scroll.width <= win.width && scroll.height <= win.height, 'the page does not scroll');
  // Centred to a device pixel, but for the few device pixels at the window's right and bottom
  // that the canvas cannot reach where CSS lengths cannot end on every one.
  const across = drawn.left - (win.width - drawn.left - drawn.width);
  assert.ok(Math.abs(across) <= win.width - canvas.right + 1 / ratio + slack, `across ${across}`);
  if (!ended) {
    const down = drawn.top - (win.height - drawn.top - drawn.height);
    assert.ok(Math.abs(down) <= win.height - canvas.bottom + 1 / ratio + slack, `down ${down}`);
  }
  return Math.max(drawn.width / win.width, drawn.height / win.height);
}

describe('the screen fits the window', () => {
  for (const row of kWindows) {
    test(row.name, async (t) => {
      const page = await OpenPageAt(browser, row.viewport);
      const place = await ScreenPlace(page);
      const fill = CheckPlace(place, row.viewport);
      t.diagnostic(`scale ${place.scale.toFixed(3)}, fill ${(100 * fill).toFixed(1)} %`);
      assert.ok(fill >= 0.9, `fill ${fill}`);
      assert.equal(
        await page.evaluate(() => {
          scrollTo(0, 100);
          return scrollY;
        }),
        0,
        'a scroll moves nothing',
      );

      // The ended screen keeps its invitation in the window, below the screen.
      await Press(page, 'F5');
      const ended = await ScreenPlace(page);
      const endedFill = CheckPlace(ended, row.viewport, {ended: true});
      // (as near as layout lengths, in steps of 1/64 CSS pixel, come)
      assert.ok(
        ended.invitation.top >= ended.drawn.top + ended.drawn.height - 1 / 64,
        'the invitation below the screen',
      );
      assert.ok(ended.invitation.bottom <= ended.window.height + 1e-6, 'and in the window');
      assert.ok(endedFill >= 0.85, `ended fill ${endedFill}`);
      const shown = await page.evaluate(
        (y) => document.elementFromPoint(innerWidth / 2, y)?.id,
        (ended.invitation.top + ended.invitation.bottom) / 2,
      );
      assert.equal(shown, 'ended', 'nothing covers the invitation');
      await page.close();
    });
  }

  test('a phone turned mid-run refits at once, and back', async () => {
    const portrait = Phone(390, 844, 3);
    const landscape = Phone(844, 390, 3);
    const page = await OpenPageAt(browser, portrait);
    const before = await ScreenPlace(page);
    for (const viewport of [landscape, portrait]) {
      await page.setViewport(viewport);
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
      const place = await ScreenPlace(page);
      assert.ok(CheckPlace(place, viewport) >= 0.9);
      if (viewport === landscape) assert.ok(place.scale > 1.5 * before.scale, 'larger across');
    }
    assert.deepEqual(await ScreenPlace(page), before);
    await page.close();
  });

  test("in a class page's iframe the screen fits the frame", async () => {
    const dir = OwnedTempDir('brunomel-class-');
    const classPage = join(dir, 'class.html');
    const src = `${pathToFileURL(kPagePath)}?virtual-time=${encodeURIComponent(kStart)}`;
    writeFileSync(
      classPage,
      `<!DOCTYPE html><html><body><h1>Our class</h1><p>Practise:</p>
      <iframe src="${src}" width="700" height="500" style="border:2px solid"></iframe>
      <p>Have fun.</p></body></html>`,
    );
    const page = await browser.newPage();
    await page.setViewport({width: 1280, height: 800});
    await page.goto(pathToFileURL(classPage).href);
    const frame = page.frames().find((f) => f !== page.mainFrame());
    await frame.waitForFunction(() => window.brunomel && window.brunomel.stats.presents > 0);
    const place = await ScreenPlace(frame);
    const fill = CheckPlace(place, {width: 700, height: 500});
    assert.ok(fill >= 0.9, `fill ${fill}`);
    await page.close();
  });
});

// The hint to turn the phone: where it shows (null when it does not), and how often the
// accessibility tree holds its text, and whether a live region would read it again.
const kTurnHint = 'Turn the phone sideways for a bigger screen';
async function TurnHint(page) {
  const shown = await page.evaluate(() => {
    const hint = document.getElementById('turn');
    const box = hint.getBoundingClientRect();
    if (getComputedStyle(hint).display === 'none' || box.height === 0) return null;
    return {
      top: box.top,
      bottom: box.bottom,
      text: hint.textContent,
      live: hint.closest('[aria-live]') !== null,
    };
  });
  const tree = await page.accessibility.snapshot({interestingOnly: false});
  let read = 0;
  const Walk = (node) => {
    if (node.role === 'StaticText' && node.name?.includes('sideways')) ++read;
    for (const child of node.children ?? []) Walk(child);
  };
  Walk(tree);
  return {shown, read};
}

describe('a phone held upright suggests turning it', () => {
  // Each window, and whether held sideways it would show the screen at least twice as large.
  const kCases = [
    {viewport: Phone(390, 844, 3), hint: true},
    {viewport: Phone(320, 568, 2), hint: true},
    {viewport: Phone(844, 390, 3), hint: false},
    // Upright, but sideways the screen would be only 1.78 times as large.
    {viewport: Phone(600, 800, 2), hint: false},
    {viewport: {width: 1366, height: 768}, hint: false},
  ];
  for (const {viewport, hint} of kCases) {
    test(`${viewport.width} x ${viewport.height}: ${hint ? 'a hint' : 'none'}`, async () => {
      const page = await OpenPageAt(browser, viewport);
      try {
        const {shown, read} = await TurnHint(page);
        assert.equal(read, hint ? 1 : 0, 'times a screen reader finds it');
        if (!hint) {
          assert.equal(shown, null);
          return;
        }
        assert.equal(shown.text, kTurnHint);
        assert.equal(shown.live, false, 'in a live region');
        const place = await ScreenPlace(page);
        assert.ok(shown.top >= place.drawn.top + place.drawn.height - 1 / 64, 'below the screen');
        assert.ok(shown.bottom <= place.window.height, 'in the window');
        // Below the invitation once the program has ended, both in the window.
        await Press(page, 'F5');
        const ended = await ScreenPlace(page);
        const after = (await TurnHint(page)).shown;
        assert.ok(after.top >= ended.invitation.bottom - 1 / 64, 'below the invitation');
        assert.ok(after.bottom <= ended.window.height, 'still in the window');
      } finally {
        await page.close();
      }
    });
  }

  test('turned sideways mid-run the hint goes, and comes back upright', async () => {
    const page = await OpenPageAt(browser, Phone(390, 844, 3));
    try {
      for (const [viewport, hint] of [
        [Phone(844, 390, 3), false],
        [Phone(390, 844, 3), true],
      ]) {
        await page.setViewport(viewport);
        await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
        const {shown, read} = await TurnHint(page);
        assert.equal(shown !== null, hint);
        assert.equal(read, hint ? 1 : 0);
      }
    } finally {
      await page.close();
    }
  });
});

describe('glyph pixels are even at a scale that is not whole', () => {
  const rows = [
    {name: 'laptop 1366 x 768', viewport: {width: 1366, height: 768}},
    {name: 'phone portrait 390 x 844 at 3', viewport: Phone(390, 844, 3)},
    {name: 'phone landscape 800 x 360 at 2.625', viewport: Phone(800, 360, 2.625)},
    {name: 'browser zoom 150 %', viewport: kZoom150},
    {
      name: '4K display 3840 x 2160 at 1.5',
      viewport: {width: 2560, height: 1440, deviceScaleFactor: 1.5},
    },
  ];
  for (const row of rows) {
    test(row.name, async (t) => {
      const page = await OpenPageAt(browser, row.viewport);
      await Press(page, 'F1'); // a screen full of glyphs in five colours
      const result = await ScreenAgainstFont(page);
      t.diagnostic(JSON.stringify(result));
      assert.notEqual(result.scale, Math.round(result.scale), 'a scale between whole numbers');
      assert.equal(result.wrong, 0, 'device pixels inside a font pixel');
      assert.equal(result.blurred, 0, 'device pixels on an edge');
      assert.ok(result.blended > 0, 'edges are blended, not left jagged');
      assert.equal(result.strip, 0);
      assert.ok(
        result.widest - result.narrowest <= 1,
        `font pixels ${result.narrowest} to ${result.widest} device pixels wide`,
      );
      await page.close();
    });
  }

  test("the page draws with the build's font", async () => {
    const page = await OpenPageAt(browser, {width: 1280, height: 800});
    const glyphs = await page.evaluate(() =>
      [...Array(256).keys()].flatMap((code) => window.brunomel.glyph(code)),
    );
    assert.deepEqual(glyphs, BuildFont());
    await page.close();
  });
});

// The screen is two canvases, the whole area and a band over the rows that tick, so that a tick
// hands the compositor the band alone. Where the band meets the canvas under it there must be
// nothing to see: no gap, no overlap, no resampled row, at whole and sharp-bilinear scales
// alike, wherever the band is.
const kBandWindows = [
  {name: 'window 1280 x 800 (whole scale)', viewport: {width: 1280, height: 800}},
  {name: 'laptop 1366 x 768', viewport: {width: 1366, height: 768}},
  {name: 'browser zoom 150 %', viewport: kZoom150},
  {name: 'phone portrait 390 x 844 at 3', viewport: Phone(390, 844, 3)},
];
// Each canvas: its device rows as the page laid it out, whether it shows, where the browser put
// its box (in device pixels), and a digest of its pixels.
const Canvases = (page) =>
  page.evaluate(() => {
    const canvases = [...document.querySelectorAll('#screen > canvas')];
    return window.brunomel.canvases().map(({top, bottom, shown}, i) => {
      const canvas = canvases[i];
      const box = canvas.getBoundingClientRect();
      const words = new Uint32Array(
        canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data.buffer,
      );
      let digest = 0x811c9dc5;
      for (const word of words) digest = Math.imul(digest ^ word, 0x01000193) >>> 0;
      return {
        top,
        bottom,
        shown,
        visible: getComputedStyle(canvas).display !== 'none',
        boxTop: box.top * devicePixelRatio,
        boxBottom: box.bottom * devicePixelRatio,
        height: canvas.height,
        digest,
      };
    });
  });
// The device rows of the screen's area that text rows `first` to `last` (0-based) may reach,
// blended edges included.
const DeviceRowsOf = (page, first, last) =>
  page.evaluate(
    (a, b) => {
      const top = Math.round(window.brunomel.screenBox().top * devicePixelRatio);
      const scale = window.brunomel.scale;
      return {
        top: top + Math.floor(a * 16 * scale) - 1,
        bottom: top + Math.ceil((b + 1) * 16 * scale) + 1,
      };
    },
    first,
    last,
  );
// The text rows (0-based) whose cells differ between two readings of the cells.
const ChangedRows = (before, after) =>
  [...Array(25).keys()].filter((r) =>
    before.slice(160 * r, 160 * (r + 1)).some((v, i) => v !== after[160 * r + i]),
  );
// The whole canvas covers the area; the band, shown, lies on exactly its device rows inside it,
// a text row or two high, over text row `row` (0-based).
async function CheckLayout(page, canvases, row) {
  const [whole, band] = canvases;
  const area = await page.evaluate(
    () => document.getElementById('screen').getBoundingClientRect().height * devicePixelRatio,
  );
  assert.equal(whole.top, 0);
  assert.ok(Math.abs(whole.bottom - area) < 1e-3, 'the whole canvas fills the area');
  assert.ok(Math.abs(whole.boxTop) < 1e-3 && Math.abs(whole.boxBottom - area) < 1e-3);
  assert.ok(band.shown && band.visible, `the band shows: ${JSON.stringify(band)}`);
  assert.equal(band.height, band.bottom - band.top, 'the band has a pixel a row');
  assert.ok(
    Math.abs(band.boxTop - band.top) < 1e-3 && Math.abs(band.boxBottom - band.bottom) < 1e-3,
    `the band is laid out on its device rows: ${JSON.stringify(band)}`,
  );
  const reach = await DeviceRowsOf(page, row, row);
  const scale = await page.evaluate(() => window.brunomel.scale);
  assert.ok(
    band.top <= reach.top + 1 && band.bottom >= reach.bottom - 1,
    `the band covers its row: ${JSON.stringify({band, reach})}`,
  );
  assert.ok(band.bottom - band.top <= 3 * 16 * scale, 'the band is a row or two high');
}
// The digests of screenshots' device rows: which rows of the device differ between two.
const RowsDiffering = (page, a, b) =>
  page.evaluate(
    async (x, y) => {
      const Data = async (png) => {
        const shot = new Image();
        shot.src = `data:image/png;base64,${png}`;
        await shot.decode();
        const copy = new OffscreenCanvas(shot.width, shot.height).getContext('2d');
        copy.drawImage(shot, 0, 0);
        return copy.getImageData(0, 0, shot.width, shot.height);
      };
      const [p, q] = [await Data(x), await Data(y)];
      const rows = [];
      for (let row = 0; row < p.height; ++row) {
        for (let i = 4 * row * p.width; i < 4 * (row + 1) * p.width; ++i) {
          if (p.data[i] !== q.data[i]) {
            rows.push(row);
            break;
          }
        }
      }
      return rows;
    },
    a,
    b,
  );
// Which of the screen's canvases are drawn on from now: each present hands the compositor those.
const SpyOnDrawing = (page) =>
  page.evaluate(() => {
    const canvases = [...document.querySelectorAll('#screen > canvas')];
    const put = CanvasRenderingContext2D.prototype.putImageData;
    window.canvasesDrawn = new Set();
    CanvasRenderingContext2D.prototype.putImageData = function (...rest) {
      window.canvasesDrawn.add(canvases.indexOf(this.canvas));
      return put.apply(this, rest);
    };
  });
const CanvasesDrawn = (page) => page.evaluate(() => [...window.canvasesDrawn].sort());
// `margin`: whether the window outside the screen must be black (not once the invitation shows).
async function CheckExact(page, t, what, {margin = true} = {}) {
  const result = await ScreenAgainstFont(page);
  t.diagnostic(`${what}: ${JSON.stringify(result)}`);
  assert.equal(result.wrong, 0, `${what}: device pixels inside a font pixel`);
  assert.equal(result.blurred, 0, `${what}: device pixels on an edge`);
  if (margin) assert.equal(result.strip, 0, `${what}: the margin is black`);
}

describe("the screen's canvases", () => {
  for (const row of kBandWindows) {
    test(`the band meets the canvas under it without a seam: ${row.name}`, async (t) => {
      const page = await OpenPageAt(browser, row.viewport);
      const cells = await page.evaluate(() => window.brunomel.cells());
      await Advance(page, 1000); // the clock ticks: the band goes over its row
      const [clockRow] = ChangedRows(cells, await page.evaluate(() => window.brunomel.cells()));
      await CheckLayout(page, await Canvases(page), clockRow);
      await CheckExact(page, t, 'the menu');
      await Press(page, 'F1'); // a screen full of glyphs in five colours, under the band too
      await CheckLayout(page, await Canvases(page), clockRow);
      await CheckExact(page, t, 'a times table');
      await page.close();
    });
  }

  for (const row of kBandWindows) {
    test(`a tick draws the band alone: ${row.name}`, async (t) => {
      const page = await OpenPageAt(browser, row.viewport);
      await Advance(page, 1000); // the band goes over the clock's row
      const cellsBefore = await page.evaluate(() => window.brunomel.cells());
      const before = await Canvases(page);
      const shotBefore = await page.screenshot({encoding: 'base64'});
      await SpyOnDrawing(page);
      await Advance(page, 1000);
      const drawn = await CanvasesDrawn(page);
      const after = await Canvases(page);
      const shotAfter = await page.screenshot({encoding: 'base64'});
      const changedRows = ChangedRows(
        cellsBefore,
        await page.evaluate(() => window.brunomel.cells()),
      );
      assert.equal(changedRows.length, 1, 'one text row changed in a second');
      assert.deepEqual(drawn, [1], 'only the band is drawn on');
      assert.equal(after[0].digest, before[0].digest, 'the whole canvas is as it was');
      assert.notEqual(after[1].digest, before[1].digest, 'the band shows the tick');
      assert.deepEqual([after[1].top, after[1].bottom], [before[1].top, before[1].bottom]);
      // On the device: every pixel outside the band is as it was.
      const rows = await RowsDiffering(page, shotBefore, shotAfter);
      assert.ok(rows.length > 0, 'the tick shows on the device');
      const outside = rows.filter((r) => r < after[1].top || r >= after[1].bottom);
      assert.deepEqual(outside, [], 'device rows changed outside the band');
      await CheckExact(page, t, 'after the tick');
      await page.close();
    });
  }

  // Whatever changes elsewhere is drawn on the whole canvas and takes the band: the rows it leaves
  // must then show what they hold now, not what they held when the band came. Screens made up
  // here, once the program has ended (the invitation below is no screen's margin).
  for (const row of [kBandWindows[0], kBandWindows[2]]) {
    test(`a change elsewhere takes the band; the rows it leaves stay true: ${row.name}`, async (t) => {
      const page = await OpenPageAt(browser, row.viewport);
      await Press(page, 'F5');
      const Show = (changes) =>
        page.evaluate((list) => {
          const cells = new Array(2 * 80 * 25).fill(0);
          for (let i = 0; i < 80 * 25; ++i) [cells[2 * i], cells[2 * i + 1]] = [0xdb, 0x1e];
          for (const [r, text] of list) {
            for (let c = 0; c < text.length; ++c) cells[2 * (r * 80 + 30 + c)] = text.charCodeAt(c);
          }
          window.brunomel.present(cells);
        }, changes);
      const Exact = (what) => CheckExact(page, t, what, {margin: false});
      await Show([]);
      await Show([[3, '10:00:01']]); // a row changes: the band goes over it
      await CheckLayout(page, await Canvases(page), 3);
      await Show([[3, '10:00:02']]);
      await Exact('the band over row 4');
      await Show([
        [3, '10:00:02'],
        [15, 'news'],
      ]); // another row takes it
      await CheckLayout(page, await Canvases(page), 15);
      await Exact('the band over row 16, row 4 as it is now');
      await Show([
        [3, '10:00:03'],
        [15, 'news'],
      ]);
      await CheckLayout(page, await Canvases(page), 3);
      await Exact('the band back over row 4');
      await page.close();
    });
  }
});
