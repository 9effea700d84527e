// The keyboard and taps in the browser, as real input events: the trapped keys and their
// modifiers, ordinary keys, Shift alone, the pause key, the PC's key repeat, a tap on a box, and
// the end of the program with its invitation to start again.
import assert from 'node:assert/strict';
import {after, afterEach, before, beforeEach, describe, test} from 'node:test';

import {
  Advance,
  Cell,
  CellPixels,
  LaunchBrowser,
  OpenPage,
  Press,
  RowText,
  Settle,
} from './page.mjs';
import {ClockShown} from './layout.mjs';

const kPrompt = 'Touch A Letter To Exit';
let browser;
let page;
before(async () => {
  browser = await LaunchBrowser();
});
after(async () => {
  await browser?.close();
});
beforeEach(async () => {
  page = await OpenPage(browser);
  // Runs after the page's own listener, so it sees what the page did with each key.
  await page.evaluate(() => {
    window.keptFromBrowser = [];
    addEventListener('keydown', (e) => window.keptFromBrowser.push([e.code, e.defaultPrevented]));
  });
});
afterEach(async () => {
  await page.close();
});

const Kept = () => page.evaluate(() => window.keptFromBrowser);
const ScreenColour = async () => (await Cell(page, 2, 32)).attr;
const OnMenu = async () => (await RowText(page, 22)).includes('1 to 5');

describe('trapped keys', () => {
  const rows = [
    {name: 'F1', key: 'F1', modifiers: [], colour: 0x0c, last: '18 x  5= 90'},
    {name: 'Shift+F1', key: 'F1', modifiers: ['Shift'], colour: 0x0c, last: '18 x  5= 90'},
    {name: 'Ctrl+F3', key: 'F3', modifiers: ['Control'], colour: 0x09, last: '18 x 10=180'},
  ];
  for (const row of rows) {
    test(`${row.name} shows its table, kept from the browser; a letter brings the menu back`, async () => {
      await Press(page, row.key, row.modifiers);
      assert.equal(await ScreenColour(), row.colour);
      assert.ok((await RowText(page, 21)).endsWith(row.last));
      assert.ok((await RowText(page, 22)).includes(kPrompt));
      assert.deepEqual(
        (await Kept()).find(([code]) => code === row.key),
        [row.key, true],
      );
      await Press(page, 'x');
      assert.ok(await OnMenu());
    });
  }

  test('F11 shows the credits for ten seconds', async () => {
    await Press(page, 'F11');
    assert.match(await RowText(page, 7), /Program: Brunomel\.Exe {9}Created By/);
    assert.deepEqual((await Kept()).at(-1), ['F11', true]);
    await Advance(page, 9000);
    assert.ok(!(await OnMenu()));
    await Advance(page, 1500);
    assert.ok(await OnMenu());
  });
});

test("an ordinary key is the program's: F2 passes through the idle menu, kept from the browser", async () => {
  await Press(page, 'F2');
  await Press(page, 'q');
  assert.ok(await OnMenu());
  assert.deepEqual(await Kept(), [
    ['F2', true],
    ['KeyQ', true],
  ]);
});

describe('the big-number pause', () => {
  beforeEach(async () => {
    await Advance(page, 31000);
    assert.match(await RowText(page, 11), /^ {26}-{10,17}$/);
    assert.equal(await RowText(page, 12), '');
  });

  test('Shift alone ends it and the product shows at once', async () => {
    await Press(page, 'Shift');
    assert.match(await RowText(page, 12), /^ {30}[ $]\s*[\d,.]+$/);
  });

  test('without a key it lasts 25 seconds', async () => {
    await Advance(page, 23000);
    assert.equal(await RowText(page, 12), '');
    await Advance(page, 3000);
    assert.notEqual(await RowText(page, 12), '');
  });
});

describe('the pause key', () => {
  test('holds the program until a letter, which it takes', async () => {
    await Press(page, 'F1');
    await Press(page, 'Pause');
    await Advance(page, 5000);
    await Press(page, 'y'); // ends the pause and is taken out with it
    assert.ok((await RowText(page, 22)).includes(kPrompt));
    await Press(page, 'y');
    assert.ok(await OnMenu());
  });

  test('stops the clock; Shift does not end the hold; Ctrl+Pause (Ctrl+Break) does', async () => {
    await Press(page, 'Pause');
    await Advance(page, 3000);
    await Press(page, 'Shift');
    await Advance(page, 2000);
    assert.equal(await ClockShown(page), '10:00:00 AM');
    await Press(page, 'F1'); // ends the hold, taken out: no table
    assert.equal(await ClockShown(page), '10:00:05 AM');
    assert.ok(await OnMenu());
    await Press(page, 'Pause');
    await Advance(page, 2000);
    await Press(page, 'Pause', ['Control']);
    assert.equal(await ClockShown(page), '10:00:07 AM');
  });
});

test('a held key repeats after half a second, 10.9 times a second, as the PC keyboard does', async () => {
  const KeyDowns = () => page.evaluate(() => window.brunomel.stats.keyDowns);
  const before = await KeyDowns();
  await page.keyboard.down('KeyA');
  await Advance(page, 1000);
  await page.keyboard.up('KeyA');
  assert.equal((await KeyDowns()) - before, 1 + 6); // at 0, then 500, 592, 683, 775, 867, 959 ms
  await Advance(page, 1000);
  assert.equal((await KeyDowns()) - before, 7);
});

describe('taps', () => {
  async function Tap(row, column) {
    const box = await page.$eval('#screen', (c) => {
      const r = c.getBoundingClientRect();
      return {x: r.left, y: r.top, w: r.width, h: r.height};
    });
    await page.mouse.click(
      box.x + ((column - 0.5) * box.w) / 80,
      box.y + ((row - 0.5) * box.h) / 25,
    );
    await Settle(page);
  }

  test('a tap on the F1 box presses F1; a tap on the table is a letter', async () => {
    await Tap(22, 30);
    assert.equal(await ScreenColour(), 0x0c);
    await Tap(22, 30);
    assert.ok(await OnMenu());
  });

  test('a tap on the name box shows the credits; one elsewhere on the menu does nothing', async () => {
    await Tap(10, 40);
    assert.ok(await OnMenu());
    await Tap(22, 10);
    assert.match(await RowText(page, 7), /Program: Brunomel\.Exe/);
  });
});

test('F5 ends the program without reloading; the page invites and starts again', async () => {
  await page.evaluate(() => {
    window.sameDocument = true;
  });
  await Press(page, 'F5');
  assert.deepEqual((await Kept()).at(-1), ['F5', true]);
  assert.equal(await page.evaluate(() => window.sameDocument), true, 'no reload');
  assert.equal(await page.evaluate(() => window.brunomel.running), false);
  assert.deepEqual(await page.evaluate(() => window.brunomel.stats.endings), [0]);
  for (let row = 1; row <= 25; ++row) assert.equal(await RowText(page, row), '');
  assert.equal(await page.$eval('#ended', (e) => e.hidden), false);
  assert.equal(
    await page.evaluate(() => window.brunomel.activeTimers()),
    0,
    'nothing left running',
  );
  const wakeups = await page.evaluate(() => window.brunomel.stats.wakeups);
  await Advance(page, 10000);
  assert.equal(await page.evaluate(() => window.brunomel.stats.wakeups), wakeups);

  await Press(page, 'F5'); // the key that starts it again reloads nothing either
  assert.equal(await page.evaluate(() => window.sameDocument), true);
  assert.ok(await OnMenu());
  assert.equal(await page.$eval('#ended', (e) => e.hidden), true);
});

test('F5 held past the end, and the key held that starts again, stay kept from the browser', async () => {
  const Hold = async (key) => {
    await page.keyboard.down(key);
    await Settle(page);
    await page.keyboard.down(key); // the browser's own repeat of a held key
    await page.keyboard.up(key);
    await Settle(page);
  };
  await Hold('F5');
  assert.equal(await page.evaluate(() => window.brunomel.running), false);
  await Hold('F5');
  assert.ok(await OnMenu());
  assert.deepEqual(await Kept(), [
    ['F5', true],
    ['F5', true],
    ['F5', true],
    ['F5', true],
  ]);
});

test('a fatal report waits for its key, then the page invites to start again', async () => {
  const broken = await OpenPage(browser, {query: '&keyboard=without-f11'});
  // Written below the menu, which scrolls up two rows to make room.
  assert.equal(
    await RowText(broken, 22),
    'Illegal function call in module BRUNOMEL at address 0005:001E',
  );
  assert.equal(await RowText(broken, 24), 'Press any key to return to system');
  assert.match(await RowText(broken, 20), /F1 │ {2}1 to 5/);
  assert.equal(await broken.evaluate(() => window.brunomel.running), true);
  await Advance(broken, 1000);
  await Press(broken, 'x');
  assert.deepEqual(await broken.evaluate(() => window.brunomel.stats.endings), [255]);
  assert.equal(await broken.$eval('#ended', (e) => e.hidden), false);
  assert.equal(await broken.evaluate(() => window.brunomel.activeTimers()), 0);
  await broken.close();
});

test('blinking cells blink, with a timer only while one is shown', async () => {
  // A window with room for the invitation below a screen at scale 2, whose pixels CellPixels reads.
  await page.setViewport({width: 1280, height: 900});
  await Press(page, 'F5');
  const cells = Array(4000).fill(0);
  cells[0] = 'A'.charCodeAt(0);
  cells[1] = 0x80 | 0x1e; // blinking yellow on blue
  await page.evaluate((c) => window.brunomel.present(c), cells);
  const Lit = async () => (await CellPixels(page, 1, 1)).filter((p) => p === 0xffff55).length;
  const lit = await Lit();
  assert.ok(lit > 0);
  assert.equal(await page.evaluate(() => window.brunomel.activeTimers()), 1);
  await Advance(page, 240);
  assert.equal(await Lit(), 0, 'hidden for a phase of 16 frames at 70 Hz');
  assert.ok(
    (await CellPixels(page, 1, 1)).every((p) => p === 0x0000aa),
    'its background stays',
  );
  await Advance(page, 230);
  assert.equal(await Lit(), lit);
  cells[1] = 0x1e;
  await page.evaluate((c) => window.brunomel.present(c), cells);
  assert.equal(await page.evaluate(() => window.brunomel.activeTimers()), 0);
});
