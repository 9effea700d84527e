// The page in the browser engines besides Chromium, each behind the same few verbs so that one
// table of the page's core paths runs in all of them:
//   Firefox: Debian's firefox-esr, driven by puppeteer-core over WebDriver BiDi;
//   WebKit: Debian's WebKitGTK MiniBrowser, driven by its WebKitWebDriver over plain WebDriver
//   HTTP, on a virtual X display (Xvfb) of its own.
// A client: Open(url) loads a page in its one tab, Evaluate(fn, ...args) runs fn there (a
// promise it returns is awaited), Screenshot() is the window's pixels (a PNG, base64), Press(key) is a real key press ('F1', 'F5', 'a'),
// Resize(width, height) makes the page's window that size in CSS pixels where the engine can (and
// says whether it could), EnterFrame() (WebKit) runs what follows in the open page's frame, and
// Close(). Every process they start is owned by a guard (tests/web/guards.mjs) that ends it on
// every path.
//
// Known limits of the automated browsers, met here rather than in the page: Firefox's first tab
// never has the focus under automation, so the client opens a second one and works there; a
// MiniBrowser window is never narrower than its toolbar (447 CSS pixels) and loses the focus
// below 600, so a phone's window is a frame of the phone's size in a wider window (Framed).
import {existsSync, mkdirSync, rmSync} from 'node:fs';
import {createServer} from 'node:net';
import {join} from 'node:path';
import puppeteer from 'puppeteer-core';

import {Own, OwnGroup, OwnedTempDir, SpawnOwned} from '../guards.mjs';
import {ClearStaleDisplay, DisplayHeld} from '../x_display.mjs';

const Sleep = (ms) => new Promise((done) => setTimeout(done, ms));

export async function LaunchFirefox() {
  const executablePath = process.env.FIREFOX ?? '/usr/bin/firefox-esr';
  if (!existsSync(executablePath)) throw new Error(`no ${executablePath}`);
  // Its profile and its temporary files in one owned folder, removed on every path.
  const folder = OwnedTempDir('firefox-');
  mkdirSync(join(folder, 't'));
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath,
    headless: true,
    userDataDir: join(folder, 'profile'),
    env: {...process.env, TMPDIR: join(folder, 't')},
    defaultViewport: {width: 1280, height: 800},
  });
  // puppeteer starts it in a process group of its own: the group is ended after the browser
  // is closed (releases run last first), and killed should Node exit with it still up. (Its crash
  // helper leaves the group, and ends when the browser does, killed or not.)
  const pid = browser.process()?.pid;
  const releaseGroup = pid ? OwnGroup('firefox', pid) : async () => {};
  const releaseBrowser = Own('firefox session', () => browser.close().catch(() => {}));
  const first = (await browser.pages())[0];
  const page = await browser.newPage();
  await first?.close();
  return {
    name: `Firefox ${(await browser.version()).replace(/^firefox\//, '')}`,
    async Open(url) {
      await page.goto(url);
    },
    Evaluate: (fn, ...args) => page.evaluate(fn, ...args),
    Screenshot: () => page.screenshot({encoding: 'base64'}),
    async Press(key) {
      await page.keyboard.press(key);
    },
    async Resize(width, height) {
      await page.setViewport({width, height});
      return true;
    },
    async Close() {
      await releaseBrowser();
      await releaseGroup();
    },
  };
}

// A port the system gives out now, for a server that must be told one.
function FreePort() {
  return new Promise((done, fail) => {
    const probe = createServer();
    probe.once('error', fail);
    probe.listen(0, '127.0.0.1', () => {
      const {port} = probe.address();
      probe.close(() => done(port));
    });
  });
}

// The engines tier's X displays; the bench takes a range of its own, so that a bench and a test
// run never meet on one.
export const kTierDisplays = {first: 120, last: 129};

// An X display of the range `displays` that no other server holds, with Xvfb on it.
async function StartXvfb({first, last}) {
  for (let display = first; display <= last; ++display) {
    if (DisplayHeld(display)) continue;
    ClearStaleDisplay(display);
    const xvfb = SpawnOwned(
      'Xvfb',
      [`:${display}`, '-screen', '0', '1600x1200x24', '-nolisten', 'tcp', '-noreset'],
      {stdio: 'ignore'},
    );
    const exited = new Promise((done) => xvfb.once('exit', () => done(true)));
    for (let waited = 0; waited < 5000; waited += 50) {
      if (existsSync(`/tmp/.X11-unix/X${display}`)) return {display: `:${display}`, xvfb};
      if (await Promise.race([exited, Sleep(50).then(() => false)])) break; // taken meanwhile
    }
    await xvfb.release();
  }
  throw new Error(`no free X display in :${first} to :${last} for Xvfb`);
}

const kWebDriverKeys = {F1: '\uE031', F3: '\uE033', F5: '\uE035', F11: '\uE03B', Enter: '\uE007'};

// `displays` is the range its Xvfb's display is taken from. The client also gives the processes
// a measurement needs: `pids.driver` (WebKitWebDriver, under which the browser's every process
// runs) and `pids.xvfb` (the display server, which does the presenting).
// Browsers launched at once (the bench's) start one after another, each once the one before has
// its session: two Xvfb started on one number at once would each take the other's socket for its
// own, and the driver picks the port its browser listens on as this client picks the driver's,
// by asking for a free one and letting it go, so a launch beside another's could be given the
// other driver's port and wait on it for ever.
let launching = Promise.resolve();
export function LaunchWebKit(options) {
  const launched = launching.then(() => LaunchWebKitNow(options));
  launching = launched.catch(() => {});
  return launched;
}
async function LaunchWebKitNow({displays = kTierDisplays} = {}) {
  const driver = process.env.WEBKIT_WEBDRIVER ?? '/usr/bin/WebKitWebDriver';
  const binary = process.env.MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
  for (const path of [driver, binary]) if (!existsSync(path)) throw new Error(`no ${path}`);
  const {display, xvfb} = await StartXvfb(displays);
  // The browser's files (caches, website data, temporary files) in an owned folder, and a D-Bus
  // session of its own, which ends with its guard (GTK would otherwise start one that outlives
  // it); no accessibility bus (nothing here reads it).
  const folder = OwnedTempDir('webkit-');
  const releaseFolder = () =>
    rmSync(folder, {recursive: true, force: true, maxRetries: 40, retryDelay: 50});
  for (const sub of ['t', 'cache', 'data', 'config']) mkdirSync(join(folder, sub));
  const bus = SpawnOwned('dbus-daemon', ['--session', '--nofork', '--print-address'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const address = await new Promise((done, fail) => {
    let out = '';
    bus.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) done(out.split('\n')[0]);
    });
    bus.once('exit', () => fail(new Error('dbus-daemon ended at once')));
  });
  const port = await FreePort();
  const server = SpawnOwned(driver, [`--port=${port}`], {
    env: {
      ...process.env,
      DISPLAY: display,
      DBUS_SESSION_BUS_ADDRESS: address,
      NO_AT_BRIDGE: '1',
      TMPDIR: join(folder, 't'),
      XDG_CACHE_HOME: join(folder, 'cache'),
      XDG_DATA_HOME: join(folder, 'data'),
      XDG_CONFIG_HOME: join(folder, 'config'),
    },
    stdio: 'ignore',
  });
  const base = `http://127.0.0.1:${port}`;
  const Call = async (method, path, body) => {
    const response = await fetch(`${base}${path}`, {
      method,
      headers: {'Content-Type': 'application/json'},
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const {value} = await response.json();
    if (!response.ok) throw new Error(`WebDriver ${method} ${path}: ${value?.message ?? value}`);
    return value;
  };
  for (let waited = 0; ; waited += 100) {
    const ready = await Call('GET', '/status').catch(() => null);
    if (ready?.ready) break;
    if (waited > 10000 || server.exitCode !== null)
      throw new Error('WebKitWebDriver did not start');
    await Sleep(100);
  }
  const {sessionId, capabilities} = await Call('POST', '/session', {
    capabilities: {
      alwaysMatch: {
        browserName: 'MiniBrowser',
        'webkitgtk:browserOptions': {binary, args: ['--automation']},
      },
    },
  });
  const session = `/session/${sessionId}`;
  const release = Own('webkit session', async () => {
    await Call('DELETE', session).catch(() => {});
  });
  const Evaluate = (fn, ...args) =>
    Call('POST', `${session}/execute/sync`, {
      script: `return (${fn}).apply(null, arguments);`,
      args,
    });
  return {
    name: `WebKitGTK ${capabilities.browserVersion}`,
    display,
    pids: {driver: server.pid, xvfb: xvfb.pid},
    async Open(url) {
      await Call('POST', `${session}/frame`, {id: null});
      await Call('POST', `${session}/url`, {url});
    },
    Evaluate,
    Screenshot: () => Call('GET', `${session}/screenshot`),
    async Press(key) {
      const value = kWebDriverKeys[key] ?? key;
      await Call('POST', `${session}/actions`, {
        actions: [
          {
            type: 'key',
            id: 'keyboard',
            actions: [
              {type: 'keyDown', value},
              {type: 'keyUp', value},
            ],
          },
        ],
      });
      await Call('DELETE', `${session}/actions`);
    },
    // The window's inner size is the page's; the toolbar above it is measured once.
    async Resize(width, height) {
      if (width < 600) return false;
      await Call('POST', `${session}/frame`, {id: null});
      const rect = await Call('POST', `${session}/window/rect`, {width, height});
      const inner = await Evaluate(() => [innerWidth, innerHeight]);
      const wanted = {
        width: width + (rect.width - inner[0]),
        height: height + (rect.height - inner[1]),
      };
      await Call('POST', `${session}/window/rect`, wanted);
      const now = await Evaluate(() => [innerWidth, innerHeight]);
      return now[0] === width && now[1] === height;
    },
    // Enters the frame of the page open now, so that what follows runs in the framed page.
    async EnterFrame() {
      const frame = await Call('POST', `${session}/element`, {
        using: 'css selector',
        value: 'iframe',
      });
      await Call('POST', `${session}/frame`, {id: frame});
    },
    async Close() {
      await release();
      await server.release();
      await bus.release();
      await xvfb.release();
      await releaseFolder();
    },
  };
}
