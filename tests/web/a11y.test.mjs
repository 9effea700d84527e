// What a screen reader is given: every change of screen announced whatever came just before it,
// without box lines, the date the menu showed or the ticking clock alone, "x" read as "times";
// the rows as plain text; the ended state read once; the way back into focus mode said on coming
// back by keyboard; and axe-core's WCAG 2.2 A and AA rules passed on each screen.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {after, before, describe, test} from 'node:test';

import {Advance, LaunchBrowser, News, OpenPage, Press, RecordNews, RowText} from './page.mjs';

const kAxe = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const kMenu = 'Calvorintex, F1, 1 to 5, F3, 6 to 10, F5, Quit';
const kEnded = 'The program has ended. Press a key or tap to start it again.';
const kBoxLines = /[\u2500-\u259F]/;

// A field of the project's identity, as the credits show it ("placeholder: " taken off; empty
// where it has no value).
function IdentityValue(name) {
  const text = readFileSync(new URL('../../identity.conf', import.meta.url), 'utf8');
  const line = text.split('\n').find((l) => new RegExp(`^\\s*${name}\\s*=`).test(l));
  return (line ?? '')
    .replace(/^[^=]*=/, '')
    .trim()
    .replace(/^placeholder:\s*/, '');
}
// A credit line as read out: its own text, then the identity's value where there is one.
const CreditLine = (text, value) => (value ? `${text} ${value}` : text);

let browser;
before(async () => {
  browser = await LaunchBrowser();
});
after(async () => {
  await browser?.close();
});

// The texts of the accessibility tree, and the texts of its list items.
async function Tree(page) {
  const names = [];
  const items = [];
  const Text = (node) =>
    node.role === 'StaticText' ? node.name : (node.children ?? []).map(Text).join('');
  const walk = (node) => {
    if (node.role === 'StaticText') names.push(node.name);
    if (node.role === 'listitem') items.push(Text(node));
    (node.children ?? []).forEach(walk);
  };
  walk(await page.accessibility.snapshot({interestingOnly: false}));
  return {names, items};
}

test('F1, a letter a second later and F3 half a second after: both tables and the menu told', async () => {
  const page = await OpenPage(browser);
  await RecordNews(page);
  await Press(page, 'F1');
  await Advance(page, 1000);
  await Press(page, 'x');
  await Advance(page, 500);
  await Press(page, 'F3');
  await Advance(page, 5000); // the clock ticks on the F3 table's menu... never told
  const told = await News(page);
  assert.equal(told.length, 3, told.join('\n---\n'));
  // The table alone: the title and the date are the menu's still.
  assert.match(told[0], /^1 times 1= 1, 1 times 2= 2, 1 times 3= 3, 1 times 4= 4, 1 times 5= 5\n/);
  assert.match(told[0], /^18 times 1= 18, .*18 times 5= 90\nTouch A Letter To Exit$/m);
  assert.match(told[1], new RegExp(`^${kMenu}$`, 'm'));
  assert.match(told[2], /^1 times 6= 6, /);
  assert.match(told[2], /^18 times 6=108, .*18 times 10=180\nTouch A Letter To Exit$/m);
  for (const text of told) assert.doesNotMatch(text, kBoxLines);
  await page.close();
});

test("the menu's clock ticks in the copy and is never told", async () => {
  const page = await OpenPage(browser);
  await RecordNews(page);
  await Advance(page, 5000);
  assert.deepEqual(await News(page), []);
  assert.ok((await Tree(page)).items.includes('September 02, 2002, 10:00:05 AM'));
  await page.close();
});

describe('each screen is told as it reads', () => {
  let page;
  before(async () => {
    page = await OpenPage(browser);
    await RecordNews(page);
  });
  after(async () => {
    await page.close();
  });
  const Last = async () => (await News(page)).at(-1);

  test('a big-number problem, then its product alone', async () => {
    await Advance(page, 31000);
    assert.match(await Last(), /^\$?[\d,.]+\ntimes \$?[\d,.]+$/);
    const problem = (await News(page)).length;
    await Advance(page, 26000);
    assert.equal((await News(page)).length, problem + 1);
    assert.match(await Last(), /^\$?[\d,.]+$/);
  });

  test('the credits, then the menu again', async () => {
    await Press(page, 'F11');
    assert.equal(
      await Last(),
      CreditLine('Program: Brunomel.Exe, Created By', IdentityValue('author')) +
        '\n' +
        CreditLine('September 2, 2002, E-mail:', IdentityValue('contact')),
    );
    await Advance(page, 11000);
    assert.equal(await Last(), kMenu);
  });

  test('the end: told once, the copy empty', async () => {
    await Press(page, 'F5');
    assert.equal(await Last(), kEnded);
    const {names, items} = await Tree(page);
    assert.deepEqual(items, []);
    assert.equal(names.filter((name) => name.includes('has ended')).length, 1, names.join('|'));
  });
});

test('the fatal report is told, and after its key the end once beside it', async () => {
  const page = await OpenPage(browser, {query: '&keyboard=without-f11'});
  await RecordNews(page);
  const shown = await page.$eval('#screen-news', (e) => e.textContent);
  assert.match(shown, /\nIllegal function call in module BRUNOMEL at address 0005:001E\n/);
  assert.match(shown, /\nPress any key to return to system$/);
  await Advance(page, 1000);
  await Press(page, 'x');
  assert.deepEqual(await News(page), [kEnded]);
  const {names, items} = await Tree(page);
  assert.ok(items.includes('Illegal function call in module BRUNOMEL at address 0005:001E'));
  assert.equal(names.filter((name) => name.includes('has ended')).length, 1, names.join('|'));
  await page.close();
});

test("the help for leaving the page by keyboard is the keyboard's description", async () => {
  const page = await OpenPage(browser);
  const help = await page.evaluate(() => {
    const keyboard = document.activeElement;
    return document
      .getElementById(keyboard.getAttribute('aria-describedby'))
      .textContent.replace(/\s+/g, ' ');
  });
  assert.match(help.replace(/\s+/g, ' '), /press Escape and then Tab or Shift\+Tab/);
  // Focused, it is an application, where screen readers hand every key on.
  const focused = [];
  const walk = (node) => {
    if (node.focused) focused.push(node);
    (node.children ?? []).forEach(walk);
  };
  walk(await page.accessibility.snapshot());
  assert.equal(focused.length, 1);
  assert.equal(focused[0].role, 'application');
  assert.match(focused[0].name, /the program's keys/);
  assert.match(focused[0].description, /to leave the program by keyboard, press Escape/i);
  // The help is inside it, and says the screen reader's key for handing keys on again.
  assert.equal(
    await page.$eval('#keyboard', (e) => e.contains(document.getElementById('help'))),
    true,
  );
  assert.match(help, /Orca\+A, or Insert\+Space in NVDA/);
  // The copy and the news are the main content's.
  assert.equal(await page.$$eval('main #screen-text, main #screen-news', (e) => e.length), 2);
  await page.close();
});

test('the rows are plain text, named by what they hold', async () => {
  const page = await OpenPage(browser);
  await Press(page, 'F1');
  const rows = await page.$$eval('#screen-text > *', (items) =>
    items.filter((e) => !e.hidden).map((e) => ({tag: e.localName, text: e.textContent})),
  );
  assert.ok(rows.length >= 20, JSON.stringify(rows));
  for (const row of rows) assert.equal(row.tag, 'div');
  const {items} = await Tree(page);
  assert.deepEqual(
    items,
    rows.map((row) => row.text),
  );
  await page.close();
});

// What a row reads as: the multiplication sign as "times", signs alone kept with what follows.
const kReadings = [
  {row: '   1 x  1=  1      1 x  2=  2', reads: '1 times 1= 1, 1 times 2= 2'},
  {row: '               x       87', reads: 'times 87'},
  {row: '      $     629.32', reads: '$ 629.32'},
  {row: '    x  $   580.15', reads: 'times $ 580.15'},
  {row: '  Touch A Letter To Exit', reads: 'Touch A Letter To Exit'},
  {row: 'Program: Brunomel.Exe, x-ray 7 x', reads: 'Program: Brunomel.Exe, x-ray 7 x'},
];
test('rows read with "times" for the multiplication sign, the screen keeping its "x"', async () => {
  const page = await OpenPage(browser);
  await Press(page, 'F5');
  await page.evaluate(
    (rows) => {
      const cells = new Array(2 * 80 * 25).fill(0);
      for (let i = 0; i < 80 * 25; ++i) [cells[2 * i], cells[2 * i + 1]] = [32, 7];
      rows.forEach((text, r) => {
        for (let c = 0; c < text.length; ++c) cells[2 * (r * 80 + c)] = text.charCodeAt(c);
      });
      window.brunomel.present(cells);
    },
    kReadings.map((reading) => reading.row),
  );
  const read = await page.$$eval('#screen-text > *', (items) =>
    items.filter((e) => !e.hidden).map((e) => e.textContent),
  );
  assert.deepEqual(
    read,
    kReadings.map((reading) => reading.reads),
  );
  assert.equal(await RowText(page, 2), kReadings[1].row); // the screen's own text
  await page.close();
});

// Back on the holder by keyboard after Escape and Tab, a screen reader may be in browse mode:
// the page says its key. A focus coming back any other way says nothing.
const kBack = /^Back in Vek Calvorintex\. .*Orca\+A, or Insert\+Space in NVDA\.$/;
const kReturns = [
  {
    name: 'after Escape and Tab',
    leave: (page) => Press(page, 'Escape').then(() => Press(page, 'Tab')),
    said: true,
  },
  {
    name: 'after a blur',
    leave: (page) => page.evaluate(() => document.activeElement.blur()),
    said: false,
  },
];
for (const ret of kReturns) {
  test(`the way back into focus mode is said on coming back ${ret.name}: ${ret.said}`, async () => {
    const page = await OpenPage(browser);
    await RecordNews(page);
    await ret.leave(page);
    assert.notEqual(await page.evaluate(() => document.activeElement.id), 'keyboard');
    await page.focus('#keyboard');
    const told = await News(page);
    assert.equal(told.length, ret.said ? 1 : 0, told.join('\n'));
    if (ret.said) assert.match(told[0], kBack);
    await page.close();
  });
}

test('a key pressed with the focus elsewhere in the page puts it back on the holder', async () => {
  const page = await OpenPage(browser);
  await page.evaluate(() => document.activeElement.blur());
  await Press(page, 'F1');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'keyboard');
  await page.close();
});

describe('axe-core finds no WCAG 2.2 A or AA violation', () => {
  let page;
  before(async () => {
    page = await OpenPage(browser);
  });
  after(async () => {
    await page.close();
  });
  async function Violations() {
    // Run as the test's own script, which the page's Content-Security-Policy (inline scripts
    // only by their hashes) does not govern, as it would an added script element.
    await page.evaluate(kAxe);
    const found = await page.evaluate(async () => {
      const result = await window.axe.run(document, {
        runOnly: {
          type: 'tag',
          values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22a', 'wcag22aa'],
        },
      });
      return {
        violations: result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target)}`),
        passes: result.passes.length,
      };
    });
    assert.ok(found.passes > 5, 'the rules ran');
    return found.violations;
  }
  const screens = [
    {name: 'the menu', go: async () => {}},
    {name: 'a table', go: () => Press(page, 'F1')},
    {
      name: 'a problem',
      go: async () => {
        await Press(page, 'x');
        await Advance(page, 31000);
      },
    },
    {name: 'the credits', go: () => Press(page, 'F11')},
    {name: 'the ended screen', go: () => Press(page, 'F5')},
  ];
  for (const screen of screens) {
    test(screen.name, async () => {
      await screen.go();
      assert.deepEqual(await Violations(), []);
    });
  }
});
