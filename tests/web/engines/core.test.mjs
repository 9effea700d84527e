// The page's core paths in the browser engines besides Chromium (Firefox and WebKit, see
// clients.mjs), the site served under a strict Content-Security-Policy: it loads with a ticking
// clock and no error (nor policy violation), F1 then a letter, F5 then a key
// starts it again, a phone's and a laptop's window fit (with the hint to turn the phone where it
// belongs), and the site runs offline after one visit; both pages run from disk. An engine that
// cannot start here is skipped with a message saying why.
import assert from 'node:assert/strict';
import {join} from 'node:path';
import {pathToFileURL} from 'node:url';
import {test} from 'node:test';

import {kPlaces} from '../layout.mjs';
import {kPagePath, kStart, ShotAgainstFont} from '../page.mjs';
import {kSiteDir, kStrictPolicy, ServeSite, StopServing} from '../site_server.mjs';
import {LaunchFirefox, LaunchWebKit} from './clients.mjs';

const kTitle = 'Vek Calvorintex';
const {TitleRow, ClockRow, ClockColumn} = kPlaces;

// Set up before the page's own scripts (right after its policy), the harness's record of what
// went wrong in the page: errors, rejections nobody handled, and policy violations.
const kRecorder = `window.harnessErrors = [];
addEventListener('error', (e) => harnessErrors.push('error: ' + e.message));
addEventListener('unhandledrejection', (e) => harnessErrors.push('rejection: ' + e.reason));
document.addEventListener('securitypolicyviolation', (e) =>
  harnessErrors.push('policy: ' + e.effectiveDirective + ' ' + e.blockedURI));
`;

// The site as a static server with a strict policy serves it, with the harness's recorder named
// in its page, and a page that holds it in a frame of a given size
// (framed.html?width=&height=).
function ServeSiteForEngines() {
  const route = (url, response, Headers) => {
    if (url.pathname === '/harness-errors.js') {
      response.writeHead(200, Headers('text/javascript')).end(kRecorder);
      return true;
    }
    if (url.pathname === '/framed.html') {
      const [width, height] = ['width', 'height'].map((k) => Number(url.searchParams.get(k)));
      const src = `/?virtual-time=${encodeURIComponent(kStart)}`;
      response
        .writeHead(200, Headers('text/html'))
        .end(
          `<!DOCTYPE html><html><body>` +
            `<iframe src="${src}" width="${width}" height="${height}"></iframe>` +
            `</body></html>`,
        );
      return true;
    }
    return false;
  };
  const edit = (file, body) =>
    file.endsWith('index.html')
      ? body
          .toString()
          .replace(
            /(<meta http-equiv="Content-Security-Policy"[^>]*>\n)/,
            '$1<script src="harness-errors.js"></script>\n',
          )
      : body;
  return ServeSite({headers: {'Content-Security-Policy': kStrictPolicy}, route, edit});
}

// Asks the page until `fn` gives something true (a navigation in between is waited out).
async function WaitFor(client, fn, what, ms = 15000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const got = await client.Evaluate(fn).catch(() => null);
    if (got) return got;
    if (Date.now() > deadline) throw new Error(`waited ${ms} ms for ${what}`);
    await new Promise((done) => setTimeout(done, 100));
  }
}
const Settle = (client) => client.Evaluate(() => window.brunomel.settle());
const Row = (client, row) => client.Evaluate((r) => window.brunomel.rowText(r), row);
async function Press(client, key) {
  await client.Press(key);
  await Settle(client);
}
async function Menu(client) {
  await WaitFor(client, () => window.brunomel && window.brunomel.stats.presents > 0, 'the menu');
  await Settle(client);
  assert.equal((await Row(client, TitleRow)).trim(), kTitle);
}
// The clock's seconds as the menu shows them.
async function ClockSeconds(client) {
  const text = (await Row(client, ClockRow)).slice(ClockColumn - 1);
  const found = /(\d\d):(\d\d):(\d\d)/.exec(text);
  assert.ok(found, `no clock in "${text}"`);
  return Number(found[1]) * 3600 + Number(found[2]) * 60 + Number(found[3]);
}

// Where the screen is, against the window it is in, and the hint to turn the phone.
const Place = (client) =>
  client.Evaluate(() => {
    const root = document.documentElement;
    const box = window.brunomel.screenBox();
    const hint = document.getElementById('turn');
    const hintBox = hint.getBoundingClientRect();
    return {
      window: {width: root.clientWidth, height: root.clientHeight},
      scroll: {width: root.scrollWidth, height: root.scrollHeight},
      drawn: {left: box.left, top: box.top, width: box.width, height: box.height},
      hint:
        getComputedStyle(hint).display === 'none' || hintBox.height === 0
          ? null
          : {top: hintBox.top, bottom: hintBox.bottom},
    };
  });

const kWindows = [
  {name: 'a laptop', width: 1366, height: 768, hint: false},
  {name: 'a phone held upright', width: 390, height: 844, hint: true},
  {name: 'a phone held sideways', width: 844, height: 390, hint: false},
];

// Each path starts from the page of a site served for it alone.
const kPaths = [
  [
    'loads with a ticking clock and no error',
    async (client, {origin}, t) => {
      await client.Open(`${origin}/?virtual-time=${encodeURIComponent(kStart)}`);
      await Menu(client);
      t.diagnostic(`the ${await client.Evaluate(() => window.brunomel.suspension)} module runs`);
      const before = await ClockSeconds(client);
      await client.Evaluate(() => window.brunomel.clock.advance(1000));
      await Settle(client);
      assert.equal(await ClockSeconds(client), before + 1, 'the clock after a second');
      assert.deepEqual(await client.Evaluate(() => window.harnessErrors), []);
    },
  ],
  [
    'F1 shows a table, and a letter the menu again',
    async (client, {origin}) => {
      await client.Open(`${origin}/?virtual-time=${encodeURIComponent(kStart)}`);
      await Menu(client);
      await Press(client, 'F1');
      assert.ok((await Row(client, 21)).endsWith('18 x  5= 90'), await Row(client, 21));
      await Press(client, 'a');
      assert.equal((await Row(client, TitleRow)).trim(), kTitle);
      assert.deepEqual(await client.Evaluate(() => window.harnessErrors), []);
    },
  ],
  [
    'F5 ends the program, and a key starts it again',
    async (client, {origin}) => {
      await client.Open(`${origin}/?virtual-time=${encodeURIComponent(kStart)}`);
      await Menu(client);
      await Press(client, 'F5');
      assert.deepEqual(
        await client.Evaluate(() => [
          window.brunomel.running,
          document.getElementById('ended').hidden,
        ]),
        [false, false],
        'ended, with the invitation shown',
      );
      await Press(client, 'a');
      assert.deepEqual(
        await client.Evaluate(() => [window.brunomel.running, window.brunomel.stats.endings]),
        [true, [0]],
      );
      assert.equal((await Row(client, TitleRow)).trim(), kTitle);
    },
  ],
  ...kWindows.map(({name, width, height, hint}) => [
    `the screen fits ${name}'s window, ${width} x ${height}${hint ? ', with the hint' : ''}`,
    async (client, {origin}) => {
      if (await client.Resize(width, height)) {
        await client.Open(`${origin}/?virtual-time=${encodeURIComponent(kStart)}`);
      } else {
        await client.Resize(1200, 1000);
        await client.Open(`${origin}/framed.html?width=${width}&height=${height}`);
        await client.EnterFrame();
      }
      await Menu(client);
      const place = await Place(client);
      assert.deepEqual(place.window, {width, height}, 'the window the page has');
      const {drawn} = place;
      const slack = 1e-6;
      assert.ok(drawn.left >= -slack && drawn.top >= -slack, JSON.stringify(place));
      assert.ok(drawn.left + drawn.width <= width + slack, JSON.stringify(place));
      assert.ok(drawn.top + drawn.height <= height + slack, JSON.stringify(place));
      const fill = Math.max(drawn.width / width, drawn.height / height);
      assert.ok(fill >= 0.9, `fills ${fill} of its limiting side`);
      assert.ok(place.scroll.width <= width && place.scroll.height <= height, 'no scrolling');
      assert.equal(place.hint !== null, hint, 'the hint to turn the phone');
      if (hint) {
        assert.ok(place.hint.top >= drawn.top + drawn.height - 1 / 64, 'the hint below it');
        assert.ok(place.hint.bottom <= height, 'the hint in the window');
      }
    },
  ]),
  // What the engine shows: each device pixel inside a font pixel is its colour, and one an edge
  // crosses is between the colours either side, at a whole scale and at a blended one, with the
  // band the clock ticks on over the canvas under it.
  ...[
    {width: 1280, height: 800},
    {width: 1366, height: 768},
  ].map(({width, height}) => [
    `the screen is the font's pixels after a tick, ${width} x ${height}`,
    async (client, {origin}, t) => {
      assert.ok(await client.Resize(width, height), 'the window takes the size');
      await client.Open(`${origin}/?virtual-time=${encodeURIComponent(kStart)}`);
      await Menu(client);
      await client.Evaluate(() => window.brunomel.clock.advance(1000));
      await Settle(client);
      assert.ok(await client.Evaluate(() => window.brunomel.canvases()[1].shown), 'the band shows');
      await WaitFor(
        client,
        () => document.getElementById('unfocused').hidden,
        'the keys to go to the page (no sign over the screen)',
      );
      await client.Evaluate(
        () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))),
      );
      const result = await ShotAgainstFont(client.Evaluate, await client.Screenshot());
      t.diagnostic(JSON.stringify(result));
      assert.equal(result.wrong, 0, 'device pixels inside a font pixel');
      assert.equal(result.blurred, 0, 'device pixels on an edge');
      assert.equal(result.strip, 0, 'the margin is black');
    },
  ]),
  [
    'after one visit the site runs offline',
    async (client, {origin, server}) => {
      const address = `${origin}/?virtual-time=${encodeURIComponent(kStart)}`;
      await client.Open(address);
      await Menu(client);
      await WaitFor(
        client,
        () => Boolean(navigator.serviceWorker?.controller),
        'the service worker to control the page',
      );
      await StopServing(server);
      await assert.rejects(fetch(`${origin}/`), 'the server still answers');
      await client.Open(address);
      await Menu(client);
      await Press(client, 'F1');
      assert.ok((await Row(client, 21)).endsWith('18 x  5= 90'));
    },
  ],
  // Each page from disk, under its own policy: the one-file page's hashes, the site's 'self'.
  ...[
    ['the one-file page', kPagePath],
    ["the site's page", join(kSiteDir, 'index.html')],
  ].map(([name, path]) => [
    `${name} runs from disk`,
    async (client) => {
      await client.Open(`${pathToFileURL(path)}?virtual-time=${encodeURIComponent(kStart)}`);
      await Menu(client);
      await Press(client, 'F1');
      assert.ok((await Row(client, 21)).endsWith('18 x  5= 90'));
    },
  ]),
];

for (const [engine, Launch] of [
  ['Firefox', LaunchFirefox],
  ['WebKit', LaunchWebKit],
]) {
  test(`the page's core paths in ${engine}`, {timeout: 240000}, async (t) => {
    let client;
    try {
      client = await Launch();
    } catch (error) {
      t.skip(`${engine} could not start here: ${error.message}`);
      return;
    }
    try {
      t.diagnostic(client.name);
      for (const [name, Path] of kPaths) {
        await t.test(name, async (path) => {
          const site = await ServeSiteForEngines();
          try {
            await client.Resize(1280, 800);
            await Path(client, site, path);
          } finally {
            if (site.server.listening) await StopServing(site.server);
          }
        });
      }
    } finally {
      await client.Close();
    }
  });
}
