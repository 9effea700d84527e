// Each key goes to whoever it belongs to, in every state of the page: the browser keeps its
// shortcuts (Ctrl, Alt or Meta with an untrapped key, F6, F12) also in the pause key's hold and
// after the end; the program's keys are kept from the browser at the fatal report's key wait and
// while the page loads, and reach the program then; Meta alone is no key for the buffer; Escape
// and then Tab leave the page.
import assert from 'node:assert/strict';
import {pathToFileURL} from 'node:url';
import {after, afterEach, before, beforeEach, describe, test} from 'node:test';

import {
  Advance,
  Focus,
  Kept,
  kPagePath,
  kStart,
  LaunchBrowser,
  OpenPage,
  Press,
  RecordKept,
  RowText,
  Settle,
} from './page.mjs';
import {ClockShown} from './layout.mjs';

const kPrompt = 'Touch A Letter To Exit';
let browser;
before(async () => {
  browser = await LaunchBrowser();
});
after(async () => {
  await browser?.close();
});

const OnMenu = async (page) => (await RowText(page, 22)).includes('1 to 5');
const OnTable = async (page) => (await RowText(page, 22)).includes(kPrompt);
const Running = (page) => page.evaluate(() => window.brunomel.running);
const KeyDowns = (page) => page.evaluate(() => window.brunomel.stats.keyDowns);
// The browser's shortcuts, none of which the headless browser acts on.
const kShortcuts = [
  {name: 'Ctrl+L', key: 'L', modifiers: ['Control'], code: 'KeyL'},
  {name: 'Alt+D', key: 'D', modifiers: ['Alt'], code: 'KeyD'},
  {name: 'Meta+L', key: 'L', modifiers: ['Meta'], code: 'KeyL'},
  {name: 'F6', key: 'F6', modifiers: [], code: 'F6'},
  {name: 'F12', key: 'F12', modifiers: [], code: 'F12'},
];

describe('a running program', () => {
  let page;
  beforeEach(async () => {
    page = await OpenPage(browser);
    await RecordKept(page);
  });
  afterEach(async () => {
    await page.close();
  });

  test("the pause key's hold lets the browser's shortcuts through and ends on a key of its own", async () => {
    await Press(page, 'Pause');
    await Advance(page, 2000);
    for (const shortcut of kShortcuts) {
      await Press(page, shortcut.key, shortcut.modifiers);
      assert.deepEqual((await Kept(page)).at(-1), [shortcut.code, false], shortcut.name);
    }
    await Advance(page, 1000);
    assert.equal(await ClockShown(page), '10:00:00 AM', 'still held');
    await Press(page, 'y');
    assert.deepEqual((await Kept(page)).at(-1), ['KeyY', true]);
    assert.equal(await ClockShown(page), '10:00:03 AM', 'the hold is over');
  });

  test("a table stays up through Meta alone and the browser's shortcuts, none kept", async () => {
    await Press(page, 'F1');
    const before = await KeyDowns(page);
    await Press(page, 'Meta');
    assert.ok(await OnTable(page), 'Meta alone');
    assert.deepEqual((await Kept(page)).at(-1), ['MetaLeft', false]);
    assert.equal(await KeyDowns(page), before + 1, 'the program saw Meta');
    for (const shortcut of kShortcuts) {
      await Press(page, shortcut.key, shortcut.modifiers);
      assert.ok(await OnTable(page), shortcut.name);
      assert.deepEqual((await Kept(page)).at(-1), [shortcut.code, false], shortcut.name);
    }
    await Press(page, 'x');
    assert.ok(await OnMenu(page));
  });

  test('a function key the program does not trap ends a table, kept from the browser', async () => {
    for (const key of ['F7', 'F10']) {
      // caret browsing, the browser's menu
      await Press(page, 'F1');
      await Press(page, key);
      assert.ok(await OnMenu(page), key);
      assert.deepEqual((await Kept(page)).at(-1), [key, true]);
    }
  });

  test("a trapped key with Ctrl or Alt is the program's", async () => {
    await Press(page, 'F3', ['Alt']);
    assert.ok((await RowText(page, 21)).endsWith('18 x 10=180'));
    assert.deepEqual((await Kept(page)).at(-1), ['F3', true]);
  });

  test("Tab is the program's; Escape and then Tab or Shift+Tab leave the page", async () => {
    const rows = [
      {name: 'Tab', modifiers: []},
      {name: 'Shift+Tab', modifiers: ['Shift']},
    ];
    for (const row of rows) {
      await page.mouse.click(400, 300); // the focus back on the screen
      assert.equal((await Focus(page)).active, 'keyboard');
      let before = await KeyDowns(page);
      await Press(page, 'Tab', row.modifiers);
      assert.deepEqual((await Kept(page)).at(-1), ['Tab', true], `${row.name} alone`);
      assert.equal((await Focus(page)).active, 'keyboard');
      assert.equal(await KeyDowns(page), before + 1 + row.modifiers.length);
      before = await KeyDowns(page);
      await Press(page, 'Escape');
      await Press(page, 'Tab', row.modifiers);
      assert.deepEqual((await Kept(page)).at(-1), ['Tab', false], `Escape, ${row.name}`);
      assert.notEqual((await Focus(page)).active, 'keyboard', 'the focus left the page');
      assert.equal(await KeyDowns(page), before + 1 + row.modifiers.length, 'Tab not delivered');
    }
  });

  test("Escape and a letter before Tab leave Tab the program's", async () => {
    await Press(page, 'Escape');
    await Press(page, 'q');
    await Press(page, 'Tab');
    assert.deepEqual((await Kept(page)).at(-1), ['Tab', true]);
    assert.equal((await Focus(page)).active, 'keyboard');
  });
});

test('after the end only a key the program would take starts it again', async () => {
  const page = await OpenPage(browser);
  await RecordKept(page);
  await Press(page, 'F5');
  assert.equal(await Running(page), false);
  const others = [
    ...kShortcuts,
    {name: 'Shift', key: 'Shift', modifiers: [], code: 'ShiftLeft'},
    {name: 'Alt', key: 'Alt', modifiers: [], code: 'AltLeft'},
    {name: 'Meta', key: 'Meta', modifiers: [], code: 'MetaLeft'},
    {name: 'Control', key: 'Control', modifiers: [], code: 'ControlLeft'},
  ];
  for (const other of others) {
    await Press(page, other.key, other.modifiers);
    assert.equal(await Running(page), false, other.name);
    assert.deepEqual((await Kept(page)).at(-1), [other.code, false], other.name);
  }
  await Press(page, 'F2');
  assert.equal(await Running(page), true);
  assert.deepEqual((await Kept(page)).at(-1), ['F2', true]);
  assert.ok(await OnMenu(page));
  await page.close();
});

describe("at the fatal report's key wait", () => {
  for (const key of ['F5', 'F1']) {
    test(`${key} is kept from the browser and ends the run`, async () => {
      const page = await OpenPage(browser, {query: '&keyboard=without-f11'});
      await RecordKept(page);
      await page.evaluate(() => {
        window.sameDocument = true;
      });
      await Press(page, key); // within the report's first half second: thrown away
      assert.equal(await Running(page), true);
      await Advance(page, 1000);
      await Press(page, key);
      assert.deepEqual(await Kept(page), [
        [key, true],
        [key, true],
      ]);
      assert.deepEqual(await page.evaluate(() => window.brunomel.stats.endings), [255]);
      assert.equal(await page.evaluate(() => window.sameDocument), true, 'no reload');
      await page.close();
    });
  }
});

// The module held back as on a slow tablet: its compilation waits until the test lets it go.
async function OpenLoading() {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => {
    const instantiate = WebAssembly.instantiate;
    WebAssembly.instantiate = (...args) =>
      new Promise((resolve) => {
        window.releaseModule = () => resolve(instantiate.apply(WebAssembly, args));
      });
  });
  await page.goto(`${pathToFileURL(kPagePath)}?virtual-time=${encodeURIComponent(kStart)}`);
  await page.waitForFunction(() => typeof window.releaseModule === 'function');
  await RecordKept(page);
  await page.evaluate(() => {
    window.sameDocument = true;
  });
  return page;
}
async function Release(page) {
  await page.evaluate(() => window.releaseModule());
  await page.waitForFunction(() => window.brunomel.stats.presents > 0);
  await Settle(page);
}

describe('keys pressed while the page loads', () => {
  test('are kept from the browser and reach the program once it runs', async () => {
    const page = await OpenLoading();
    assert.equal(await page.evaluate(() => window.brunomel.stats.presents), 0, 'still loading');
    await Press(page, 'F1');
    await Press(page, 'Shift');
    await Press(page, 'L', ['Control']);
    assert.deepEqual(await Kept(page), [
      ['F1', true],
      ['ShiftLeft', false],
      ['ControlLeft', false],
      ['KeyL', false],
    ]);
    await Release(page);
    assert.ok(await OnTable(page), 'F1 opened its table');
    assert.ok((await RowText(page, 21)).endsWith('18 x  5= 90'));
    assert.equal(await page.evaluate(() => window.brunomel.stats.keyDowns), 3, 'F1, Shift, Ctrl');
    await page.close();
  });

  test('F5 reloads nothing and ends the first run', async () => {
    const page = await OpenLoading();
    await Press(page, 'F5');
    assert.deepEqual(await Kept(page), [['F5', true]]);
    await Release(page);
    assert.deepEqual(await page.evaluate(() => window.brunomel.stats.endings), [0]);
    assert.equal(await page.evaluate(() => window.sameDocument), true, 'no reload');
    await page.close();
  });
});
