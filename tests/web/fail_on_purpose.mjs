// Page tests that fail on purpose once the browser shows the menu, each ending in another way
// (BRUNOMEL_FAIL_CASE: a failed assertion, a hook that throws, the process exiting mid-test),
// run one at a time by tests/guards/guards_test.sh in a test run of their own, which then checks
// that nothing of them is left. The case "leak" starts a process without its guard, which the
// check must catch. Not one of the suites (its name does not end in .test.mjs).
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {before, test} from 'node:test';
import {SpawnOwned} from './guards.mjs';
import {LaunchBrowser, OpenPage, RowText} from './page.mjs';

const kCase = process.env.BRUNOMEL_FAIL_CASE ?? 'assertion';

// The menu's title row, read from the page: the browser and the program are up.
async function MenuShown() {
  const browser = await LaunchBrowser();
  const page = await OpenPage(browser);
  const title = await RowText(page, 2);
  assert.match(title, /Vek Calvorintex/);
  return title;
}

if (kCase === 'before-hook') {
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
