// Touch on a phone (and the mouse on a desktop): a tap on each box of the menu presses its key, a
// tap anywhere else (the margin too) is an ordinary key, and swipes, long presses, pinches and
// drags press nothing; no double-tap zoom or pull-to-refresh; the screen is kept on while the
// program runs.
import assert from 'node:assert/strict';
import {after, afterEach, before, beforeEach, describe, test} from 'node:test';

import {
  Cell,
  CellCentre,
  LaunchBrowser,
  OpenPageAt,
  Press,
  RowText,
  ScreenPlace,
  Settle,
  Tap,
  TouchPath,
} from './page.mjs';

const kPhone = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true};
let browser;
let page;
before(async () => {
  browser = await LaunchBrowser();
});
after(async () => {
  await browser?.close();
});
beforeEach(async () => {
  page = await OpenPageAt(browser, kPhone);
});
afterEach(async () => {
  await page.close();
});

const KeyDowns = () => page.evaluate(() => window.brunomel.stats.keyDowns);
const ScreenColour = async () => (await Cell(page, 2, 32)).attr;
const OnMenu = async () => (await RowText(page, 22)).includes('1 to 5');
const Running = () => page.evaluate(() => window.brunomel.running);

// The menu's boxes as the screen shows them: each top left corner on row 21 to the top right
// corner after it, and the label inside.
async function ShownBoxes() {
  const boxes = [];
  for (let column = 1; column <= 80; ++column) {
    if ((await Cell(page, 21, column)).ch !== 0xd5) continue;
    let right = column + 1;
    while ((await Cell(page, 21, right)).ch !== 0xb8) ++right;
    const label = (await RowText(page, 22)).slice(column, right - 1).trim();
    boxes.push({left: column, right, label});
  }
  return boxes;
}

describe('a tap on each box presses its key', () => {
  const effects = {
    Calvorintex: async () => {
      assert.match(await RowText(page, 7), /Program: Brunomel\.Exe/, 'the credits');
    },
    '1 to 5': async () => assert.equal(await ScreenColour(), 0x0c, 'the F1 table'),
    '6 to 10': async () => assert.equal(await ScreenColour(), 0x09, 'the F3 table'),
    Quit: async () => {
      assert.equal(await Running(), false, 'F5 ended the program');
      await Tap(page, await CellCentre(page, 12, 40)); // and a tap starts it again
      assert.equal(await Running(), true);
      assert.ok(await OnMenu());
    },
  };

  test('the menu shows four boxes', async () => {
    assert.deepEqual(
      (await ShownBoxes()).map((b) => b.label),
      Object.keys(effects),
    );
  });
  for (const [label, effect] of Object.entries(effects)) {
    for (const where of ['middle', 'corner']) {
      test(`${label}, a tap on its ${where}`, async () => {
        const box = (await ShownBoxes()).find((b) => b.label === label);
        const column = where === 'middle' ? Math.round((box.left + box.right) / 2) : box.right;
        await Tap(page, await CellCentre(page, where === 'middle' ? 22 : 23, column));
        await effect();
      });
    }
  }

  test("a tap on a key label left of a box presses that box's key", async () => {
    await Tap(page, await CellCentre(page, 22, 39)); // the F of F3
    assert.equal(await ScreenColour(), 0x09);
  });
});

test('a tap off the boxes is an ordinary key, in the black margin too', async () => {
  const {drawn} = await ScreenPlace(page);
  const margin = {x: 200, y: (drawn.top + drawn.height + 844) / 2}; // below the screen
  assert.ok(margin.y > drawn.top + drawn.height);
  const before = await KeyDowns();
  await Tap(page, margin);
  assert.equal(await KeyDowns(), before + 1, 'a key, which the menu ignores');
  assert.ok(await OnMenu());
  await Tap(page, await CellCentre(page, 22, 30));
  assert.equal(await ScreenColour(), 0x0c);
  await Tap(page, margin); // a letter: the table gives way to the menu
  assert.ok(await OnMenu());
});

describe('gestures that start on a box press nothing', () => {
  const rows = [
    {
      name: 'a swipe',
      steps: (p) => [
        {type: 'touchStart', points: p},
        {type: 'touchMove', points: {x: p.x + 20, y: p.y}, ms: 40},
        {type: 'touchMove', points: {x: p.x + 60, y: p.y}, ms: 40},
        {type: 'touchEnd', ms: 40},
      ],
    },
    {
      name: 'a short drag up, as to pull the page',
      steps: (p) => [
        {type: 'touchStart', points: p},
        {type: 'touchMove', points: {x: p.x, y: p.y - 12}, ms: 50},
        {type: 'touchEnd', ms: 50},
      ],
    },
    {
      name: 'a long press',
      steps: (p) => [
        {type: 'touchStart', points: p},
        {type: 'touchEnd', ms: 800},
      ],
    },
    {
      name: 'a pinch',
      steps: (p) => [
        {type: 'touchStart', points: p},
        {type: 'touchStart', points: [p, {x: p.x + 30, y: p.y}], ms: 20},
        {
          type: 'touchMove',
          points: [
            {x: p.x - 20, y: p.y},
            {x: p.x + 50, y: p.y},
          ],
          ms: 40,
        },
        {type: 'touchEnd', points: [{x: p.x - 20, y: p.y}], ms: 40},
        {type: 'touchEnd', ms: 20},
      ],
    },
    {
      name: 'two fingers tapping at once',
      steps: (p) => [
        {type: 'touchStart', points: p},
        {type: 'touchStart', points: [p, {x: p.x + 30, y: p.y}], ms: 10},
        {type: 'touchEnd', points: [p], ms: 50},
        {type: 'touchEnd', ms: 10},
      ],
    },
  ];
  for (const row of rows) {
    test(row.name, async () => {
      const before = await KeyDowns();
      await TouchPath(page, row.steps(await CellCentre(page, 22, 30)));
      assert.equal(await KeyDowns(), before, 'no key');
      assert.ok(await OnMenu());
    });
  }

  test('while a tap that trembles a little is still a tap', async () => {
    const p = await CellCentre(page, 22, 30);
    await TouchPath(page, [
      {type: 'touchStart', points: p},
      {type: 'touchMove', points: {x: p.x + 3, y: p.y + 2}, ms: 60},
      {type: 'touchEnd', ms: 60},
    ]);
    assert.equal(await ScreenColour(), 0x0c);
  });
});

test('two quick taps are two keys and zoom nothing; the page neither zooms nor pulls', async () => {
  const style = await page.evaluate(() => {
    const s = getComputedStyle(document.documentElement);
    return {touch: s.touchAction, overscroll: s.overscrollBehaviorY};
  });
  assert.deepEqual(style, {touch: 'manipulation', overscroll: 'none'});
  const before = await KeyDowns();
  const p = await CellCentre(page, 10, 40);
  await Tap(page, p, 40);
  await Tap(page, p, 40);
  assert.equal(await KeyDowns(), before + 2);
  assert.equal(await page.evaluate(() => visualViewport.scale), 1);
});

test('a mouse click is a tap, a mouse drag from a box is not', async () => {
  const desktop = await OpenPageAt(browser, {width: 1280, height: 800});
  const box = await CellCentre(desktop, 22, 30);
  await desktop.mouse.move(box.x, box.y);
  await desktop.mouse.down();
  await desktop.mouse.move(box.x + 40, box.y, {steps: 4});
  await desktop.mouse.up();
  await Settle(desktop);
  assert.ok((await RowText(desktop, 22)).includes('1 to 5'), 'still the menu');
  await desktop.mouse.click(box.x, box.y);
  await Settle(desktop);
  assert.equal((await Cell(desktop, 2, 32)).attr, 0x0c);
  await desktop.close();
});

test('the screen is kept on while the program runs, and let go when it ends', async () => {
  const Lock = () => page.evaluate(() => window.brunomel.stats.screenLock);
  await page.waitForFunction(() => window.brunomel.stats.screenLock !== null);
  assert.equal(await Lock(), 'held');
  await Press(page, 'F5');
  await page.waitForFunction(() => window.brunomel.stats.screenLock !== 'held');
  assert.equal(await Lock(), 'released');
  await Tap(page, await CellCentre(page, 12, 40));
  await page.waitForFunction(() => window.brunomel.stats.screenLock === 'held');
  assert.equal(await Running(), true);
});
