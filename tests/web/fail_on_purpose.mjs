// Page tests that fail on purpose once the browser shows the menu, each ending in another way
// (BRUNOMEL_FAIL_CASE: a failed assertion, a hook that throws, the process exiting mid-test),
// run one at a time by tests/guards/guards_test.sh in a test run of their own, which then checks
// that nothing of them is left. The case "leak" starts a process without its guard, which the
// check must catch. The cases "engines" and "engines-exit" fail (by an assertion, by exiting) with
// the page open in Firefox and in WebKit (tests/web/engines/), their X display and driver up. Not one of the suites (its name does not end in .test.mjs).
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {before, test} from 'node:test';
import {pathToFileURL} from 'node:url';
import {SpawnOwned} from './guards.mjs';
import {kPagePath, kStart, LaunchBrowser, OpenPage, RowText} from './page.mjs';

const kCase = process.env.BRUNOMEL_FAIL_CASE ?? 'assertion';

// The menu's title row, read from the page: the browser and the program are up.
async function MenuShown() {
  const browser = await LaunchBrowser();
  const page = await OpenPage(browser);
  const title = await RowText(page, 2);
  assert.match(title, /Vek Calvorintex/);
  return title;
}

// The menu shown in Firefox and in WebKit at once.
async function MenuShownInEngines() {
  const {LaunchFirefox, LaunchWebKit} = await import('./engines/clients.mjs');
  const url = `${pathToFileURL(kPagePath)}?virtual-time=${encodeURIComponent(kStart)}`;
  const titles = [];
  for (const Launch of [LaunchFirefox, LaunchWebKit]) {
    const client = await Launch();
    await client.Open(url);
    for (let waited = 0; !(await client.Evaluate(() => window.brunomel?.stats.presents > 0));) {
      if ((waited += 100) > 15000) throw new Error(`no menu in ${client.name}`);
      await new Promise((done) => setTimeout(done, 100));
    }
    titles.push(await client.Evaluate(() => window.brunomel.rowText(2)));
  }
  for (const title of titles) assert.match(title, /Vek Calvorintex/);
  return titles;
}

if (kCase === 'engines' || kCase === 'engines-exit') {
  test(`fails on purpose (${kCase})`, async () => {
    const titles = await MenuShownInEngines();
    if (kCase === 'engines-exit') {
      console.log('failing on purpose: the process exits with Firefox and WebKit up');
      process.exit(3);
    }
    assert.deepEqual(titles, ['failing on purpose: an assertion that cannot hold']);
  });
} else if (kCase === 'before-hook') {
  before(async () => {
    await MenuShown();
    throw new Error('failing on purpose: a before hook throws with the menu shown');
  });
  test('never runs', () => {});
} else {
  test(`fails on purpose (${kCase})`, async () => {
    const title = await MenuShown();
    const helper =
      kCase === 'leak'
        ? spawn('sleep', ['601'], {detached: true, stdio: 'ignore'})
        : SpawnOwned('sleep', ['600']);
    assert.ok(helper.pid > 0);
    if (kCase === 'leak') helper.unref();
    if (kCase === 'exit') {
      console.log('failing on purpose: the process exits with the menu shown');
      process.exit(3);
    }
    assert.equal(title, 'failing on purpose: an assertion that cannot hold');
  });
}
