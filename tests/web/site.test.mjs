// The site a school can host (build/web/site/): served from a plain static server on
// 127.0.0.1 (a secure context, as installing needs), Chromium finds it installable as an app,
// and after one visit it loads and runs again with the server stopped. The server listens on a
// port the system picks, so tests that run at the same time never collide.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';
import {after, before, test} from 'node:test';

import {kPagePath, kStart, LaunchBrowser, RowText, Settle} from './page.mjs';
import {kSiteDir, kStrictPolicy, ServeSite, StopServing} from './site_server.mjs';

const here = dirname(fileURLToPath(import.meta.url));
async function WaitForMenu(page) {
  await page.waitForFunction(() => window.brunomel && window.brunomel.stats.presents > 0);
  await Settle(page);
  assert.equal((await RowText(page, 2)).trim(), 'Vek Calvorintex');
  assert.equal((await RowText(page, 3)).slice(2, 20), 'September 02, 2002');
}

let browser;
before(async () => {
  browser = await LaunchBrowser();
});
after(async () => {
  await browser?.close();
});

test('the manifest names the app, its icons, a full screen and a black background', () => {
  const manifest = JSON.parse(readFileSync(join(kSiteDir, 'brunomel.webmanifest'), 'utf8'));
  assert.equal(manifest.name, 'brunomel');
  assert.ok(['fullscreen', 'standalone'].includes(manifest.display));
  // The screen fits portrait as well as landscape: the installed app is locked to neither.
  assert.ok([undefined, 'any', 'natural'].includes(manifest.orientation), manifest.orientation);
  assert.equal(manifest.background_color, '#000000');
  for (const icon of manifest.icons) {
    assert.ok(readFileSync(join(kSiteDir, icon.src)).length > 0, icon.src);
  }
  assert.ok(manifest.icons.some((icon) => icon.sizes === '512x512' && icon.type === 'image/png'));
});

test(
  'served over http it is installable, and after one visit it runs offline',
  {timeout: 60000},
  async () => {
    const {server, asked} = await ServeSite();
    const origin = `http://127.0.0.1:${server.address().port}`;
    const address = `${origin}/?virtual-time=${encodeURIComponent(kStart)}`;
    const page = await browser.newPage();
    try {
      await page.goto(address);
      await WaitForMenu(page);
      // The worker has stored the site (it takes over once it has) and controls the page.
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null, {
        timeout: 10000,
      });
      const session = await page.createCDPSession();
      const {installabilityErrors} = await session.send('Page.getInstallabilityErrors');
      assert.deepEqual(installabilityErrors, []);
      const {errors} = await session.send('Page.getAppManifest');
      assert.deepEqual(errors, []);
      for (const file of ['/', '/brunomel.webmanifest', '/service-worker.js']) {
        assert.ok(asked.includes(file), `${file} was not asked for: ${asked}`);
      }

      await StopServing(server);
      await assert.rejects(fetch(`${origin}/`), 'the server still answers');
      const reloaded = await page.reload();
      assert.ok(reloaded.fromServiceWorker(), 'the reload did not come from the service worker');
      await WaitForMenu(page);
      // And in a new tab, as a child opening the app again would.
      const again = await browser.newPage();
      const response = await again.goto(address);
      assert.ok(response.fromServiceWorker());
      await WaitForMenu(again);
      await again.keyboard.press('F1');
      await Settle(again);
      assert.ok((await RowText(again, 21)).endsWith('18 x  5= 90'));
      await again.close();
    } finally {
      await page.close();
      if (server.listening) await StopServing(server);
    }
  },
);

test("the site's page also runs opened from disk, without its worker", async () => {
  const page = await browser.newPage();
  try {
    const url = pathToFileURL(join(kSiteDir, 'index.html'));
    await page.goto(`${url}?virtual-time=${encodeURIComponent(kStart)}`);
    await WaitForMenu(page);
    assert.equal(await page.evaluate(() => navigator.serviceWorker?.controller ?? null), null);
  } finally {
    await page.close();
  }
});

// What many school and learning platforms send with every page.
// Records what the page reports against its Content-Security-Policy from before its first
// script: `securitypolicyviolation` events and console messages that name the policy. Returns a
// reader of all reported so far in the current document.
async function RecordViolations(page) {
  const told = [];
  page.on('console', (message) => {
    if (/content.security.policy/i.test(message.text())) told.push(message.text());
  });
  await page.evaluateOnNewDocument(() => {
    window.policyViolations = [];
    document.addEventListener('securitypolicyviolation', (event) =>
      window.policyViolations.push(`${event.effectiveDirective} ${event.blockedURI}`),
    );
  });
  return async () => [...told, ...(await page.evaluate(() => window.policyViolations))];
}

test("the site's page holds no inline script, style or handler, and its worker keeps its files", () => {
  const index = readFileSync(join(kSiteDir, 'index.html'), 'utf8');
  assert.ok(!/<script(?![^>]*\ssrc=)[^>]*>/i.test(index), 'an inline script');
  assert.ok(!/<style|\sstyle=/i.test(index), 'an inline style');
  assert.ok(!/\son[a-z]+\s*=/i.test(index), 'an event handler attribute');
  const worker = readFileSync(join(kSiteDir, 'service-worker.js'), 'utf8');
  const kept = JSON.parse(/const kFiles = (\[[^\]]*\]);/.exec(worker)[1]);
  const named = [...index.matchAll(/<(?:script|link)\s[^>]*(?:src|href)="([^"]+)"/g)].map(
    (m) => m[1],
  );
  assert.ok(named.includes('brunomel.js') && named.includes('brunomel.css'), named.join(' '));
  for (const file of named) assert.ok(kept.includes(file), `${file} is not in the worker's cache`);
});

test(
  'under a strict Content-Security-Policy the site and the one-file page run and break no rule',
  {timeout: 60000},
  async (t) => {
    const serving = await ServeSite({headers: {'Content-Security-Policy': kStrictPolicy}});
    const served = `http://127.0.0.1:${serving.server.address().port}/`;
    const cases = [
      ['the site served with the strict policy', served],
      ['the site served with no policy of the server', null],
      ['the one-file page from disk', pathToFileURL(kPagePath).href],
    ];
    try {
      const plain = await ServeSite();
      cases[1][1] = `http://127.0.0.1:${plain.server.address().port}/`;
      try {
        for (const [name, url] of cases) {
          await t.test(name, async () => {
            const page = await browser.newPage();
            try {
              const Violations = await RecordViolations(page);
              await page.goto(`${url}?virtual-time=${encodeURIComponent(kStart)}`);
              await WaitForMenu(page);
              // Its style is in force (the screen is placed by it) and its table runs.
              assert.equal(
                await page.evaluate(
                  () => getComputedStyle(document.getElementById('screen')).position,
                ),
                'fixed',
              );
              await page.keyboard.press('F1');
              await Settle(page);
              assert.ok((await RowText(page, 21)).endsWith('18 x  5= 90'));
              assert.deepEqual(await Violations(), []);
              // The page's own policy holds without a server's: a script put inside does not run.
              const ran = await page.evaluate(() => {
                const script = document.createElement('script');
                script.textContent = 'window.addedScriptRan = true;';
                document.body.append(script);
                return window.addedScriptRan === true;
              });
              assert.equal(ran, false, 'an inline script added to the page ran');
              await page.waitForFunction(() => window.policyViolations.length > 0);
              assert.match((await Violations()).join('\n'), /script-src/);
            } finally {
              await page.close();
            }
          });
        }
      } finally {
        await StopServing(plain.server);
      }
    } finally {
      await StopServing(serving.server);
    }
  },
);

// Another build of the site in `dir`: the same page under another title, put together by the
// site's own build step (so its worker has a cache of its own name, as a new build's has).
function BuildAnotherSite(dir, title) {
  const source = resolve(here, '../../host/web');
  mkdirSync(join(dir, 'site', 'icons'), {recursive: true});
  for (const png of ['brunomel-192.png', 'brunomel-512.png']) {
    copyFileSync(join(kSiteDir, 'icons', png), join(dir, 'site', 'icons', png));
  }
  const page = join(dir, 'page.html');
  writeFileSync(
    page,
    readFileSync(kPagePath, 'utf8').replace(/<title>[^<]*<\/title>/, `<title>${title}</title>`),
  );
  const icon = resolve(here, '../../data/brunomel.svg');
  execFileSync(process.execPath, [
    join(source, 'assemble_site.mjs'),
    source,
    page,
    icon,
    join(dir, 'site'),
  ]);
  return join(dir, 'site');
}

// The title of the page the tab shows once it has one, across the reloads the page may make.
async function TitleShown(page, title) {
  const deadline = Date.now() + 15000;
  for (;;) {
    const shown = await page.evaluate(() => document.title).catch(() => null);
    if (shown === title || Date.now() > deadline) return shown;
    await new Promise((done) => setTimeout(done, 100));
  }
}

test(
  'a new build served with a year-long max-age reaches the page at its next start',
  {timeout: 90000},
  async (t) => {
    const dir = mkdtempSync(join(tmpdir(), 'brunomel-site-'));
    try {
      const siteB = BuildAnotherSite(dir, 'Build B');
      const titleA = readFileSync(join(kSiteDir, 'index.html'), 'utf8').match(/<title>([^<]*)/)[1];
      // Each way to the next start, in a browser profile of its own that has seen build A once
      // and then build B's worker waiting.
      const ways = [
        ['the page reloaded', (page) => page.reload()],
        [
          'the program started again after F5',
          async (page) => {
            await page.keyboard.press('F5');
            await Settle(page);
            await page.keyboard.press('KeyA');
          },
        ],
      ];
      for (const [name, Start] of ways) {
        await t.test(name, async () => {
          const serving = await ServeSite({headers: {'Cache-Control': 'max-age=31536000'}});
          const context = await browser.createBrowserContext();
          try {
            const page = await context.newPage();
            const address = `http://127.0.0.1:${serving.server.address().port}/`;
            await page.goto(`${address}?virtual-time=${encodeURIComponent(kStart)}`);
            await WaitForMenu(page);
            await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
            // With no new build, the program starts again in the same page.
            await page.keyboard.press('F5');
            await Settle(page);
            await page.keyboard.press('KeyA');
            await Settle(page);
            assert.deepEqual(
              await page.evaluate(() => [window.brunomel.running, window.brunomel.stats.endings]),
              [true, [0]],
            );
            serving.dir = siteB;
            // Build A still shows; the browser finds build B's worker, which waits.
            await page.reload();
            await WaitForMenu(page);
            assert.equal(await page.title(), titleA);
            await page.waitForFunction(
              async () => Boolean((await navigator.serviceWorker.getRegistration())?.waiting),
              {timeout: 15000},
            );
            assert.equal(await page.title(), titleA, 'the new build came in while the program ran');
            await Start(page);
            assert.equal(await TitleShown(page, 'Build B'), 'Build B');
            await WaitForMenu(page);
          } finally {
            await context.close();
            await StopServing(serving.server);
          }
        });
      }
    } finally {
      rmSync(dir, {recursive: true, force: true});
    }
  },
);
