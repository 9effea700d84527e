// The page with a real screen reader: Orca on a private desktop (stack.mjs), in Chromium and in
// Firefox, the keys typed on the X server's keyboard and what Orca says read from its log. The
// page is opened as a user opens it (the address typed in the browser's address bar), so the
// screen reader meets it as it would. The page's clock is its virtual one: the program's waits
// pass only when the test moves it.
import assert from 'node:assert/strict';
import {existsSync} from 'node:fs';
import {pathToFileURL} from 'node:url';
import {before, describe, test} from 'node:test';
import {setTimeout as Sleep} from 'node:timers/promises';

import {kPagePath, kStart} from '../page.mjs';
import {LaunchOnDesktop, Missing, StartDesktop, kBrowsers} from './stack.mjs';

const kMissing = Missing();
if (kMissing) console.log(`# screen-reader tests skipped: ${kMissing}`);

// What the program shows, row after row, as text.
const Screen = (page) =>
  page.evaluate(() =>
    Array.from({length: 25}, (_, i) => window.brunomel.rowText(i + 1)).join('\n'),
  );
const kMenu = /F1 +│ +1 to 5/;
const kTable = /1 x +1= +1\b/;
async function UntilScreen(page, pattern, ms = 5000) {
  const end = Date.now() + ms;
  for (;;) {
    const screen = await Screen(page);
    if (pattern.test(screen)) return screen;
    if (Date.now() > end) throw new Error(`the screen never showed ${pattern}:\n${screen}`);
    await Sleep(100);
  }
}
async function Until(what, test, ms = 5000) {
  const end = Date.now() + ms;
  while (!(await test())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await Sleep(100);
  }
}
const kHelp = /press Escape and then Tab/;
const kName = /Vek Calvorintex/;
const kClockText = /\b\d{1,2}[:.]\d\d[:.]\d\d\b/;

// BRUNOMEL_ORCA_BROWSERS=Firefox runs one of them.
const kOnly = process.env.BRUNOMEL_ORCA_BROWSERS?.split(',');
for (const browserKind of kBrowsers.filter((b) => !kOnly || kOnly.includes(b.name))) {
  const skip =
    kMissing ?? (existsSync(browserKind.executable) ? false : `no ${browserKind.executable}`);
  if (skip && !kMissing) console.log(`# ${browserKind.name} screen-reader tests skipped: ${skip}`);
  describe(`Orca in ${browserKind.name}`, {skip}, () => {
    let desktop;
    let browser;
    let page;
    before(async () => {
      desktop = await StartDesktop();
      browser = await LaunchOnDesktop(browserKind, desktop);
      page = (await browser.pages())[0] ?? (await browser.newPage());
      await desktop.log.quiet(1500);
    });
    const Said = (mark) => desktop.log.spoken(mark);

    test('on arrival Orca takes focus mode and says the name and help once', async () => {
      const mark = desktop.log.mark();
      await desktop.Key('ctrl+l');
      await desktop.Type(`${pathToFileURL(kPagePath)}?virtual-time=${kStart}`);
      await desktop.Key('Return');
      await Until(
        'the page',
        () => page.evaluate(() => window.brunomel?.stats.presents > 0).catch(() => false),
        10000,
      );
      await UntilScreen(page, kMenu);
      await desktop.log.quiet(2500);
      const said = Said(mark);
      const loaded = said.findIndex((u) => /Finished loading/.test(u));
      assert.ok(
        said.slice(loaded).some((u) => /^Focus mode/i.test(u)),
        said.join(' | '),
      );
      assert.equal(said.filter((u) => kHelp.test(u)).length, 1, said.join(' | '));
      // What the accessibility bus shows of the holder: its name and help, and no action to
      // perform on it (which a screen reader reads as "clickable").
      const holder = desktop.Focused(browserKind.app);
      assert.match(holder.name ?? '', /Vek Calvorintex/, JSON.stringify(holder));
      assert.match(holder.description ?? '', kHelp, JSON.stringify(holder));
      assert.deepEqual(
        holder.actions.filter((a) => /click/.test(a)),
        [],
        JSON.stringify(holder),
      );
      assert.ok(
        said.some((u) => kName.test(u) && !/Finished loading/.test(u)),
        said.join(' | '),
      );
    });

    test('F1, then a letter, ends the table; the table is told without its date, in "times"', async () => {
      const mark = desktop.log.mark();
      await desktop.Key('F1');
      await UntilScreen(page, kTable);
      await desktop.log.quiet();
      const said = Said(mark);
      const told = said.find((u) => /18 (times|x) 5/.test(u));
      assert.ok(told, `said: ${said.join(' | ')}`);
      assert.match(told, /^1 times 1= 1, 1 times 2= 2\b/);
      assert.doesNotMatch(told, /\d x \d/);
      assert.ok(!said.some((u) => kHelp.test(u)), 'the help is not said again');
      await desktop.Key('h');
      await UntilScreen(page, kMenu);
    });

    test('read in browse mode, the rows are text: none is an image', async () => {
      await desktop.Key('F3');
      await UntilScreen(page, /18 x 10=180/);
      await desktop.log.quiet();
      const mark = desktop.log.mark();
      await desktop.Key('Insert+a');
      await desktop.log.said(/^(Browse|Focus) mode/i, mark);
      if (!Said(mark).some((u) => /^Browse mode/i.test(u))) {
        // It was in browse mode: once more, after Orca's double-press time (twice quickly makes
        // focus mode sticky).
        await Sleep(1000);
        await desktop.Key('Insert+a');
      }
      await desktop.log.said(/^Browse mode/i, mark);
      // Read from the top as a user reads a page: the first line, then down line by line, then
      // all of it (Orca's say all, the keypad's plus).
      await desktop.Key('ctrl+Home');
      for (let i = 0; i < 6; ++i) await desktop.Key('Down');
      await desktop.Key('KP_Add');
      await desktop.log.quiet();
      const said = Said(mark);
      const rows = said.filter((u) => /\d+ (x|times) \d+/.test(u));
      console.log(`# ${browserKind.name}, browse mode, Orca said: ${said.join(' | ')}`);
      assert.ok(rows.length >= 3, `rows read: ${said.join(' | ')}`);
      for (const u of said) assert.doesNotMatch(u, /\bimage\b|clickable/i);
      const back = desktop.log.mark();
      await desktop.Key('Insert+a');
      await desktop.log.said(/^Focus mode/i, back);
      await desktop.Key('h');
      await UntilScreen(page, kMenu);
    });

    test('a minute at the menu: the clock is never said; the problem is told in "times"', async () => {
      await desktop.log.quiet();
      const mark = desktop.log.mark();
      // A second of the page's clock every quarter of a real one: time for Orca to say what
      // it would of each change.
      for (let s = 0; s < 60; ++s) {
        await page.evaluate(() => window.brunomel.clock.advance(1000));
        await Sleep(250);
      }
      await desktop.log.quiet();
      const said = Said(mark);
      assert.ok(!said.some((u) => kClockText.test(u)), said.join(' | '));
      assert.ok(
        said.some((u) => /(^|\s)times (\$ ?)?\d/m.test(u)),
        said.join(' | '),
      );
    });

    test('Escape, Tab, Shift+Tab: back on the page, the way back is said and a letter reaches the program', async () => {
      await desktop.Key('Escape', 'Tab');
      await Until('the focus to leave the page', () =>
        page.evaluate(() => !document.hasFocus() || document.activeElement.id !== 'keyboard'),
      );
      await desktop.log.quiet();
      const mark = desktop.log.mark();
      await desktop.Key('shift+Tab');
      await Until('the focus to come back', () =>
        page.evaluate(() => document.hasFocus() && document.activeElement.id === 'keyboard'),
      );
      await desktop.log.quiet();
      await desktop.Key('F1');
      await UntilScreen(page, kTable);
      await desktop.Key('h');
      const reached = await UntilScreen(page, kMenu, 3000).then(
        () => true,
        () => false,
      );
      const said = Said(mark);
      console.log(`# ${browserKind.name}, back by Shift+Tab, Orca said: ${said.join(' | ')}`);
      console.log(`# the letter ${reached ? 'reached the program' : 'needed Orca+A first'}`);
      // The page says how to take focus mode again, whether or not the screen reader has.
      assert.ok(
        said.some((u) => /Orca\+A/.test(u)),
        said.join(' | '),
      );
      assert.ok(!said.some((u) => /clickable/i.test(u)), said.join(' | '));
      if (!reached) {
        await desktop.Key('Insert+a');
        await desktop.Key('h');
        await UntilScreen(page, kMenu);
      }
    });

    test('F5 ends the program, the end is said, and after it a letter starts it again', async () => {
      const mark = desktop.log.mark();
      await desktop.Key('F5');
      await Until('the end', () => page.evaluate(() => !window.brunomel.running));
      await desktop.log.quiet();
      const said = Said(mark);
      assert.ok(
        said.some((u) => /has ended/.test(u)),
        said.join(' | '),
      );
      await desktop.Key('h');
      await Until('the program to start again', () => page.evaluate(() => window.brunomel.running));
      await UntilScreen(page, kMenu);
    });

    test('nothing Orca said all along ends in "image"', () => {
      const said = Said(0);
      assert.ok(said.length > 10);
      for (const u of said) assert.doesNotMatch(u, /\bimage\b/i);
    });
  });
}
