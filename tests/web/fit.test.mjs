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
  BuildFont,
  kPagePath,
  kStart,
  LaunchBrowser,
  OpenPageAt,
  Press,
  ScreenPlace,
} from './page.mjs';
import {kPalette} from './layout.mjs';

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

// What the device shows, from a screenshot, against the font of the build and the cells: a
// device pixel inside one font pixel is that pixel's colour exactly; one that an edge between
// font pixels crosses is between their colours. So no edge blurs over more than one device pixel,
// and every font pixel is as many device pixels wide as the fit makes it, give or take one.
async function ScreenAgainstFont(page) {
  const png = await page.screenshot({encoding: 'base64'});
  return page.evaluate(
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
