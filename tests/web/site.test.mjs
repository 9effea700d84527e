// The site a school can host (build/web/site/): served from a plain static server on
// 127.0.0.1 (a secure context, as installing needs), Chromium finds it installable as an app,
// and after one visit it loads and runs again with the server stopped. The server listens on a
// port the system picks, so tests that run at the same time never collide.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {dirname, extname, join, normalize, resolve} from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';
import {after, before, test} from 'node:test';

import {kStart, LaunchBrowser, RowText, Settle} from './page.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const kSiteDir = resolve(process.env.BRUNOMEL_SITE ?? `${here}/../../build/web/site`);
const kTypes = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

// A static server of the site's folder, as any web server would serve it: the folder's
// index.html for "/", 404 for what is not there. Remembers what was asked.
function ServeSite() {
  const asked = [];
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://x').pathname;
    asked.push(path);
    const file = join(kSiteDir, normalize(path.endsWith('/') ? `${path}index.html` : path));
    let body;
    try {
      body = readFileSync(file);
    } catch {
      response.writeHead(404).end();
      return;
    }
    response
      .writeHead(200, {'Content-Type': kTypes[extname(file)] ?? 'application/octet-stream'})
      .end(body);
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done({server, asked})));
}

const StopServing = (server) =>
  new Promise((done) => {
    server.close(done);
    server.closeAllConnections();
  });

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
