// The screen-reader desktop failing on purpose once Orca speaks and Chromium shows the page
// (BRUNOMEL_FAIL_CASE: a failed assertion, or the process exiting mid-test), run by
// tests/guards/guards_test.sh in a test run of its own, which then checks that nothing of it
// (Xvfb, the buses, speech-dispatcher, Orca, the browser, their folders) is left. Not one of the
// suites (its name does not end in .test.mjs).
import assert from 'node:assert/strict';
import {pathToFileURL} from 'node:url';
import {test} from 'node:test';

import {kPagePath, kStart} from '../page.mjs';
import {LaunchOnDesktop, Missing, StartDesktop, kBrowsers} from './stack.mjs';

const kCase = process.env.BRUNOMEL_FAIL_CASE ?? 'assertion';
const kMissing = Missing();
if (kMissing) console.log(`SKIPPED: ${kMissing}`);

test(`fails on purpose (${kCase})`, {skip: kMissing ?? false}, async () => {
  const desktop = await StartDesktop();
  const browser = await LaunchOnDesktop(kBrowsers[0], desktop);
  const page = (await browser.pages())[0] ?? (await browser.newPage());
  await page.goto(`${pathToFileURL(kPagePath)}?virtual-time=${kStart}`);
  await page.waitForFunction(() => window.brunomel?.stats.presents > 0);
  assert.ok(desktop.log.spoken().length > 0, 'Orca speaks');
  if (kCase === 'exit') {
    console.log('failing on purpose: the process exits with Orca and the page up');
    process.exit(3);
  }
  assert.equal(desktop.log.spoken()[0], 'failing on purpose: an assertion that cannot hold');
});
