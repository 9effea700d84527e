// make bench, the browser edition: the page's size and gzip size, navigation to the first whole
// frame in headless Chromium, how much of each kind of window the screen fills, and what the
// device pays for the idle menu: each page's main-thread time and its whole browser's processor
// time (every process), beside pages that set the floors under them and the same screen in
// xterm.js, in Chromium, in Firefox and in WebKit (WebKitGTK's MiniBrowser on a virtual X display
// of its own, whose server's time is shown beside); where the page's time goes (from a trace in
// Chromium, by process and thread in WebKit), and its timer wake-ups by what they were for. Real
// time throughout (no virtual clock). Figures are judged against their goals in the output; the
// run fails only when a page cannot be measured.
//   node bench/web/web_bench.mjs [--rounds N] [--only FAMILY,...] [--also NAME=PAGE.html ...]
// --rounds: idle windows per family (5); --only: the browser families whose idle pages are
// measured, of chromium, firefox and webkit (all three; the page size, first frame and fill,
// measured in Chromium, are always); --also measures another build of the page beside this one,
// in the same rounds (in WebKit as many as its X displays :140 to :149 leave room for, one a page).
import {existsSync, readdirSync, readFileSync, statSync, writeFileSync} from 'node:fs';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';
import {gzipSync} from 'node:zlib';

import {LaunchWebKit} from '../../tests/web/engines/clients.mjs';
import {OwnedTempDir} from '../../tests/web/guards.mjs';
import {kPagePath, LaunchBrowser} from '../../tests/web/page.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const kLoads = 10;
const kWarmMs = 12_000; // each browser is left to settle after its start before the page opens
const kSettleMs = 400; // the idle window starts once the menu is drawn...
const kWindowMs = 29_000; // ...and ends before the big-number display 30 s after it
const kPageGoalBytes = 256 * 1024;

// Stopped by a signal (Ctrl+C), the bench exits, so that the guards end what it started.
for (const [signal, code] of [
  ['SIGINT', 130],
  ['SIGTERM', 143],
  ['SIGHUP', 129],
]) {
  process.on(signal, () => process.exit(code));
}
const args = process.argv.slice(2);
const Option = (name) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : undefined;
};
// The idle figures swing by a third from one window to the next on a shared machine, alike for
// every page in the same window: each figure is the median of this many windows, and each page
// against a floor the median of the windows' own ratios, with their range.
const kIdleRounds = Number(Option('--rounds') ?? 5);
const also = args
  .map((arg, i) => (args[i - 1] === '--also' ? arg.split('=') : null))
  .filter((pair) => pair !== null);
const kFamilies = ['chromium', 'firefox', 'webkit'];
const families = (Option('--only') ?? kFamilies.join(',')).split(',');
for (const family of families) {
  if (!kFamilies.includes(family)) {
    throw new Error(`--only: no family '${family}' (${kFamilies.join(', ')})`);
  }
}
// The bench's X displays for WebKit, a range of its own so that a bench never meets a test run
// (the engines tier takes :120 to :129); each page's browser holds one.
const kWebKitDisplays = {first: 140, last: 149};
const url = pathToFileURL(kPagePath).href;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function FirstFrameMs(browser) {
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.brunomel && window.brunomel.stats.firstFrameMs !== null);
  const ms = await page.evaluate(() => window.brunomel.stats.firstFrameMs);
  await page.close();
  return ms;
}

// Pages measured beside the page, each with the same test hooks. Each is woken once a wall-clock
// second, as the page's clock is.
// The least any page woken once a second can cost: an empty timer, nothing drawn.
const kTimerFloorPage = `<!DOCTYPE html><html><body style="margin:0;background:#000"><script>
window.brunomel = {stats: {presents: 1, wakeups: 0}};
function Tick() {
  ++window.brunomel.stats.wakeups;
  setTimeout(Tick, 1000 - Date.now() % 1000);
}
Tick();
</script></body></html>`;
// A clock's worth of pixels (176 x 32) changed once a second on canvas `c` at (x, y), and
// `alsoEachTick` (script) done with it.
const ClockTickScript = (x, y, alsoEachTick = '') => `
const ctx = c.getContext('2d', {alpha: false, desynchronized: true});
const image = ctx.createImageData(176, 32);
window.brunomel = {stats: {presents: 1, wakeups: 0}};
function Tick() {
  ++window.brunomel.stats.wakeups;
  image.data[(Date.now() / 1000 % 176 | 0) * 4] ^= 255;
  ctx.putImageData(image, ${x}, ${y});${alsoEachTick}
  setTimeout(Tick, 1000 - Date.now() % 1000);
}
Tick();
`;
// The least a screen that changes a clock's few characters could cost: a canvas the size of
// the changed text at the page's scale (eleven cells of 8 x 16 at 2), changed once a second.
const kSmallCanvasPage = `<!DOCTYPE html><html><body style="margin:0;background:#000">
<canvas id="c" width="176" height="32" style="position:fixed;left:1080px;top:40px"></canvas>
<script>${ClockTickScript(0, 0)}</script></body></html>`;
// Canvas `c` made to cover the window in device pixels.
const kWindowCanvasScript = `
c.width = Math.floor(innerWidth * devicePixelRatio);
c.height = Math.floor(innerHeight * devicePixelRatio);
c.style.width = c.width / devicePixelRatio + 'px';`;
// A canvas over the window in device pixels, as the page's one canvas was, drawn the same
// desynchronized way, with a clock's worth of pixels put on it at each second: what a page that
// draws on one window-sized canvas pays.
const kCanvasFloorPage = `<!DOCTYPE html><html><body style="margin:0;background:#000">
<canvas id="c" style="position:fixed;left:0;top:0"></canvas>
<script>${kWindowCanvasScript}${ClockTickScript(1080, 40)}</script></body></html>`;
// The bare canvas with what any page that keeps a screen-reader copy of what it shows pays
// besides: the menu's 25 rows as text in a visually hidden list, as the page keeps them, the
// clock's row changed once a second. A row's text is read by screen readers only as text (a
// name alone reads as an image), and text that changes costs the page a frame of its own.
const kCanvasWithCopyPage = `<!DOCTYPE html><html><body style="margin:0;background:#000">
<style>.copy { position: absolute; width: 1px; height: 1px; margin: -1px; padding: 0; border: 0;
  overflow: hidden; clip: rect(0 0 0 0); clip-path: inset(50%); white-space: pre;
  contain: strict; }</style>
<canvas id="c" style="position:fixed;left:0;top:0"></canvas>
<div class="copy" role="list" aria-label="Screen"></div><script>
const copy = document.querySelector('.copy');
const rows = [];
for (let i = 0; i < 25; ++i) {
  const item = copy.appendChild(document.createElement('div'));
  item.setAttribute('role', 'listitem');
  rows.push(item.appendChild(document.createTextNode(i === 2 ? '' : 'F1, 1 to 5')));
}
${kWindowCanvasScript}
${ClockTickScript(1080, 40, "\n  rows[2].data = 'September 02, 2002, ' + new Date().toLocaleTimeString('en-US');")}</script></body></html>`;
// The peer a user would pick: the same 80 x 25 screen in xterm.js (npm @xterm/xterm, its DOM
// renderer, the one it has without add-ons), the menu written once and its clock written through
// term.write once a second at the place the page's clock ticks.
const kXterm = resolve(here, 'node_modules/@xterm/xterm');
// VGA colour index to the ANSI one (red and blue swap places).
const kAnsiOf = [0, 4, 2, 6, 1, 5, 3, 7];
function XtermPage({rows, attrs, clock}) {
  let screen = '\x1b[?25l\x1b[H';
  rows.forEach((text, r) => {
    let line = '';
    for (let c = 0; c < 80; ++c) {
      const attr = attrs[r * 80 + c];
      const fg = attr & 15;
      line += `\x1b[0;${fg >= 8 ? 90 + kAnsiOf[fg - 8] : 30 + kAnsiOf[fg]};${40 + kAnsiOf[(attr >> 4) & 7]}m`;
      line += text[c] ?? ' ';
    }
    screen += line + (r < 24 ? '\r\n' : '');
  });
  return `<!DOCTYPE html><html><head>
<link rel="stylesheet" href="${pathToFileURL(join(kXterm, 'css/xterm.css')).href}">
<script src="${pathToFileURL(join(kXterm, 'lib/xterm.js')).href}"></script></head>
<body style="margin:0;background:#000"><div id="t"></div><script>
const term = new Terminal({cols: 80, rows: 25, fontSize: 26, lineHeight: 1, cursorBlink: false});
term.open(document.getElementById('t'));
term.write(${JSON.stringify(screen)});
window.brunomel = {stats: {presents: 1, wakeups: 0}};
const at = '\\x1b[${clock.row};${clock.column}H\\x1b[0;97;40m';
function Tick() {
  ++window.brunomel.stats.wakeups;
  const text = new Date().toLocaleTimeString('en-US').padStart(${clock.width});
  term.write(at + text.slice(-${clock.width}));
  setTimeout(Tick, 1000 - Date.now() % 1000);
}
Tick();
</script></body></html>`;
}
// The menu as the page shows it, for the peer: each row's text and each cell's attribute, and
// where the clock ticks (the cells that change between two seconds).
async function MenuOfPage(browser) {
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.brunomel && window.brunomel.stats.presents > 0);
  await sleep(300);
  const Read = () =>
    page.evaluate(() => ({
      rows: [...Array(25).keys()].map((r) => window.brunomel.rowText(r + 1)),
      attrs: window.brunomel.cells().filter((_, i) => i % 2 === 1),
      cells: window.brunomel.cells(),
    }));
  const before = await Read();
  await sleep(1100);
  const after = await Read();
  await page.close();
  const changed = [...Array(2000).keys()].filter(
    (i) =>
      before.cells[2 * i] !== after.cells[2 * i] ||
      before.cells[2 * i + 1] !== after.cells[2 * i + 1],
  );
  if (changed.length === 0) throw new Error('the menu shows no clock ticking');
  const row = Math.floor(changed[0] / 80);
  // The clock's text reaches from its first changed cell to the row's end, trailing blanks off.
  const first = changed[0] % 80;
  const width = Math.max(after.rows[row].length - first, changed.at(-1) - changed[0] + 1);
  return {rows: after.rows, attrs: after.attrs, clock: {row: row + 1, column: first + 1, width}};
}

// Processor time from /proc, in seconds: every thread of every process of a browser (the
// scheduler's own count of each thread's time, in nanoseconds), and the main thread of its page's
// renderer (the renderer or content process whose main thread ran most in the window).
function ProcessTree(root) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // gone meanwhile
    }
  }
  const tree = new Set([root]);
  for (let grown = true; grown;) {
    grown = false;
    for (const [pid, parent] of parents) {
      if (!tree.has(pid) && tree.has(parent)) {
        tree.add(pid);
        grown = true;
      }
    }
  }
  return [...tree];
}
const RunSeconds = (path) => {
  try {
    return Number(readFileSync(path, 'utf8').split(' ')[0]) / 1e9;
  } catch {
    return 0; // the thread ended meanwhile
  }
};
const Comm = (path) => {
  try {
    return readFileSync(path, 'utf8').trim();
  } catch {
    return '?';
  }
};
// With `threads`, also each thread's time by its tid, named by its process's and its own name
// (numbers in a name made N, so that a pool's threads sum to one name).
function ProcSample(root, {threads = false} = {}) {
  const sample = {all: 0, mains: new Map(), threads: new Map()};
  for (const pid of ProcessTree(root)) {
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${pid}/task`);
    } catch {
      continue;
    }
    const processName = threads ? Comm(`/proc/${pid}/comm`) : '';
    for (const tid of tasks) {
      const seconds = RunSeconds(`/proc/${pid}/task/${tid}/schedstat`);
      sample.all += seconds;
      if (threads) {
        const name = Comm(`/proc/${pid}/task/${tid}/comm`).replace(/\d+/g, 'N');
        sample.threads.set(tid, {name: `${processName}: ${name}`, seconds});
      }
    }
    let args = '';
    try {
      args = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
    } catch {
      continue;
    }
    if (/--type=renderer|-contentproc|WebKitWebProcess/.test(args) && !/forkserver/.test(args)) {
      sample.mains.set(pid, RunSeconds(`/proc/${pid}/task/${pid}/schedstat`));
    }
  }
  return sample;
}
const ProcDelta = (first, last) => ({
  all: last.all - first.all,
  main: Math.max(0, ...[...last.mains].map(([pid, s]) => s - (first.mains.get(pid) ?? s))),
});
// Each thread name's time between two samples (a thread started meanwhile from nothing).
function ThreadDelta(first, last) {
  const byName = new Map();
  for (const [tid, {name, seconds}] of last.threads) {
    const since = seconds - (first.threads.get(tid)?.seconds ?? 0);
    byName.set(name, (byName.get(name) ?? 0) + since);
  }
  return byName;
}
// What the page counts, read in it: its wake-ups by what they were for, its presents, and which
// of its modules runs.
const ReadStats = () => {
  const {wakeups, secondWakeups = 0, deadlineWakeups = 0, presents} = window.brunomel.stats;
  const suspension = window.brunomel.suspension ?? null;
  return {wakeups, secondWakeups, deadlineWakeups, presents, suspension};
};
const StatsDelta = (first, last) => ({
  wakeups: last.wakeups - first.wakeups,
  secondWakeups: last.secondWakeups - first.secondWakeups,
  deadlineWakeups: last.deadlineWakeups - first.deadlineWakeups,
  presents: last.presents - first.presents,
  suspension: last.suspension,
});

async function Idle(browser, pageUrl, {trace, chromium}) {
  const page = await browser.newPage();
  const session = chromium ? await page.createCDPSession() : null;
  if (session) await session.send('Performance.enable');
  // A browser works for some seconds after it starts (its profile, its caches): the page is
  // opened once that is over, so the whole browser's figure is the page's.
  await sleep(kWarmMs);
  await page.goto(pageUrl);
  await page.waitForFunction(() => window.brunomel && window.brunomel.stats.presents > 0);
  await sleep(kSettleMs);
  const root = browser.process().pid;
  const metrics = async () => {
    const m = {proc: ProcSample(root), at: performance.now() / 1000};
    if (session) {
      const {metrics: list} = await session.send('Performance.getMetrics');
      Object.assign(m, Object.fromEntries(list.map(({name, value}) => [name, value])));
    }
    Object.assign(m, await page.evaluate(ReadStats));
    return m;
  };
  const first = await metrics();
  await sleep(kWindowMs);
  const last = await metrics();
  const seconds = last.at - first.at;
  const per30 = (name) => (session ? ((last[name] - first[name]) * 30) / seconds : NaN);
  const proc = ProcDelta(first.proc, last.proc);
  const result = {
    threadS: per30('ThreadTime'),
    taskS: per30('TaskDuration'),
    scriptS: per30('ScriptDuration'),
    procMainS: (proc.main * 30) / seconds,
    procAllS: (proc.all * 30) / seconds,
    ...StatsDelta(first, last),
    seconds,
  };
  // Then a shorter window traced, which costs time of its own, for where the time goes.
  if (trace && session) {
    await page.tracing.start({categories: kTraceCategories});
    await sleep(kTraceMs);
    result.breakdown = Breakdown(JSON.parse(new TextDecoder().decode(await page.tracing.stop())));
  }
  await page.close();
  return result;
}

// The same window in WebKit, whose client (tests/web/engines/clients.mjs) speaks plain WebDriver:
// the whole browser is every process under its WebKitWebDriver (the MiniBrowser, its web and
// network processes, the driver, idle between commands), the main thread the web process's, and
// the display server's time (Xvfb, which composes and shows the browser's window) beside it; each
// thread's time by name, for where the time goes.
async function IdleWebKit(client, pageUrl) {
  await sleep(kWarmMs);
  await client.Open(pageUrl);
  const Drawn = () => Boolean(window.brunomel && window.brunomel.stats.presents > 0);
  for (let waited = 0; !(await client.Evaluate(Drawn)); waited += 100) {
    if (waited > 30_000) throw new Error(`WebKit: ${pageUrl} drew nothing in 30 s`);
    await sleep(100);
  }
  await sleep(kSettleMs);
  const metrics = async () => ({
    proc: ProcSample(client.pids.driver, {threads: true}),
    xvfb: ProcSample(client.pids.xvfb, {threads: true}),
    at: performance.now() / 1000,
    ...(await client.Evaluate(ReadStats)),
  });
  const first = await metrics();
  await sleep(kWindowMs);
  const last = await metrics();
  const seconds = last.at - first.at;
  const proc = ProcDelta(first.proc, last.proc);
  const threads = ThreadDelta(first.proc, last.proc);
  for (const [name, s] of ThreadDelta(first.xvfb, last.xvfb)) threads.set(name, s);
  for (const [name, s] of threads) threads.set(name, (s * 30) / seconds);
  return {
    procMainS: (proc.main * 30) / seconds,
    procAllS: (proc.all * 30) / seconds,
    xvfbS: ((last.xvfb.all - first.xvfb.all) * 30) / seconds,
    threads,
    ...StatsDelta(first, last),
    seconds,
  };
}

// The page's renderer main thread in a trace: each
// event's own thread time (less its children's), summed by the kind of work its name says, as
// shares of the whole. Tracing costs time of its own, so the shares, not the traced times, are
// what the table shows (of the untraced total).
const kTraceMs = 10_000;
const kTraceCategories = [
  'toplevel',
  'devtools.timeline',
  'disabled-by-default-devtools.timeline',
  'blink',
  'cc',
  'accessibility',
];
const kKinds = [
  // AsyncTask Run and RunMicrotasks: where the program's WebAssembly and the page's script run
  // once a wait's promise settles, which ScriptDuration does not count.
  ['script', /^(FunctionCall|EvaluateScript|v8\.|V8\.|RunMicrotasks|AsyncTask Run|FireAnim)/],
  ['style', /^(UpdateLayoutTree|RecalculateStyles|ScheduleStyleRecalculation|ParseAuthorStyle)/],
  ['layout', /^(Layout|UpdateLayout|LocalFrameView::(UpdateLayout|RunPostLayout))/],
  ['paint', /^(Paint|PrePaint|PaintImage|Layerize|UpdateLayer\b|LocalFrameView::RunPaint)/],
  ['compositing', /(BeginMainFrame|Commit|CompositeLayers|UpdateLayerTree|LayerTreeHost|cc::)/],
  ['canvas', /Canvas/],
  ['accessibility', /(Accessibility|^AX|AXObject)/],
];
function Breakdown(trace) {
  const events = trace.traceEvents;
  const names = new Map();
  for (const e of events) {
    if (e.ph === 'M' && e.name === 'thread_name') names.set(`${e.pid}:${e.tid}`, e.args.name);
  }
  // The traced page's renderer, as the trace names it.
  const started = events.find((e) => e.name === 'TracingStartedInBrowser');
  const pid = started?.args?.data?.frames?.find((f) => f.isOutermostMainFrame)?.processId;
  const main = events
    .filter(
      (e) => e.ph === 'X' && e.pid === pid && names.get(`${e.pid}:${e.tid}`) === 'CrRendererMain',
    )
    .sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const own = Object.fromEntries([...kKinds.map(([kind]) => kind), 'other'].map((k) => [k, 0]));
  const open = [];
  const children = new Map();
  for (const e of main) {
    while (open.length > 0 && open.at(-1).ts + open.at(-1).dur <= e.ts) open.pop();
    const parent = open.at(-1);
    if (parent) children.set(parent, (children.get(parent) ?? 0) + (e.tdur ?? e.dur));
    open.push(e);
  }
  for (const e of main) {
    const self = Math.max(0, (e.tdur ?? e.dur) - (children.get(e) ?? 0)) / 1e6;
    const kind = kKinds.find(([, pattern]) => pattern.test(e.name));
    own[kind ? kind[0] : 'other'] += self;
  }
  const total = Object.values(own).reduce((a, b) => a + b, 0);
  for (const kind of Object.keys(own)) own[kind] = total > 0 ? own[kind] / total : 0;
  return own;
}

// How much of each window the screen fills: its scale, and the share of the window's limiting
// side and of its area.
const kWindows = [
  [
    'phone portrait 390 x 844 at 3',
    {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true},
  ],
  [
    'phone landscape 844 x 390 at 3',
    {width: 844, height: 390, deviceScaleFactor: 3, isMobile: true},
  ],
  [
    'phone portrait 360 x 800 at 2.625',
    {width: 360, height: 800, deviceScaleFactor: 2.625, isMobile: true},
  ],
  [
    'phone landscape 800 x 360 at 2.625',
    {width: 800, height: 360, deviceScaleFactor: 2.625, isMobile: true},
  ],
  ['laptop 1366 x 768', {width: 1366, height: 768}],
  ['projector 1024 x 768', {width: 1024, height: 768}],
  ['window 1280 x 800', {width: 1280, height: 800}],
  ['full HD 1920 x 1080', {width: 1920, height: 1080}],
  ['4K 3840 x 2160 at 1.5', {width: 2560, height: 1440, deviceScaleFactor: 1.5}],
  ['browser zoom 150 % of 1280 x 800', {width: 853, height: 533, deviceScaleFactor: 1.5}],
];
async function Fill(browser, viewport) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  await page.goto(url);
  await page.waitForFunction(() => window.brunomel && window.brunomel.stats.presents > 0);
  const fill = await page.evaluate(() => {
    const box = window.brunomel.screenBox();
    const root = document.documentElement;
    const across = box.width / root.clientWidth;
    const down = box.height / root.clientHeight;
    return {scale: window.brunomel.scale, side: Math.max(across, down), area: across * down};
  });
  await page.close();
  return fill;
}

const bytes = statSync(kPagePath).size;
const gzipped = gzipSync(readFileSync(kPagePath), {level: 9}).length;
const browser = await LaunchBrowser();
const loads = [];
for (let i = 0; i < kLoads; ++i) loads.push(await FirstFrameMs(browser));
const fills = [];
for (const [name, viewport] of kWindows) fills.push([name, await Fill(browser, viewport)]);
const menu = await MenuOfPage(browser);
await browser.close();
const pagesDir = OwnedTempDir('brunomel-bench-');
const PageUrl = (name, html) => {
  const path = join(pagesDir, `${name}.html`);
  writeFileSync(path, html);
  return pathToFileURL(path).href;
};
// The pages of the table, in its order. `floor` names the bare canvas, `small` the small one.
const kPages = [
  {name: 'empty timer, nothing drawn', url: PageUrl('timer', kTimerFloorPage), short: 'timer'},
  {
    name: "canvas of the clock's size changed once a second",
    url: PageUrl('small', kSmallCanvasPage),
    small: true,
    short: 'small',
  },
  {
    name: 'bare window-sized canvas changed once a second',
    url: PageUrl('canvas', kCanvasFloorPage),
    floor: true,
    short: 'bare',
  },
  {
    name: 'bare window-sized canvas and a text copy changed once a second',
    url: PageUrl('canvas-copy', kCanvasWithCopyPage),
    floorWithCopy: true,
    short: 'bare+copy',
  },
  {name: 'brunomel, native suspension', url, brunomel: true, goals: true, short: 'native'},
  {
    name: 'brunomel, Asyncify',
    url,
    brunomel: true,
    withoutJspi: true,
    asyncify: true,
    short: 'asyncify',
  },
  ...also.map(([name, path]) => ({
    name,
    url: pathToFileURL(resolve(path)).href,
    brunomel: true,
    also: true,
  })),
  {
    name: 'xterm.js, DOM renderer, a clock written once a second',
    url: PageUrl('xterm', XtermPage(menu)),
    short: 'xterm',
  },
];
// WebKit's pages: it has no JavaScript Promise Integration, so the page runs its Asyncify module
// there whatever it is asked, and the native one's row would be the same page again; one X display
// a page, so --also builds beyond the range's room are left out (and named in the output).
function WebKitPages() {
  const pages = kPages.filter((p) => !p.goals);
  const room = kWebKitDisplays.last - kWebKitDisplays.first + 1;
  const over = Math.max(0, pages.length - room);
  const alsos = pages.filter((p) => p.also);
  const left = over > 0 ? alsos.slice(alsos.length - over) : [];
  return {pages: pages.filter((p) => !left.includes(p)), left};
}
// One WebKit window: each page in a MiniBrowser of its own, its page area 1280 x 800 CSS pixels
// at device pixel ratio 1, as the other browsers' viewport.
let webkitName = 'WebKitGTK';
async function WebKitRound(pages) {
  const launched = await Promise.allSettled(
    pages.map(() => LaunchWebKit({displays: kWebKitDisplays})),
  );
  const clients = launched.filter((l) => l.status === 'fulfilled').map((l) => l.value);
  webkitName = clients[0]?.name ?? webkitName;
  try {
    const failed = launched.find((l) => l.status === 'rejected');
    if (failed) throw failed.reason;
    await Promise.all(
      clients.map(async (client) => {
        const ratio = await client.Evaluate(() => devicePixelRatio);
        if (!(await client.Resize(1280, 800)) || ratio !== 1) {
          throw new Error(`WebKit: no 1280 x 800 window at device pixel ratio 1 (${ratio})`);
        }
      }),
    );
    return await Promise.all(clients.map((client, i) => IdleWebKit(client, pages[i].url)));
  } finally {
    await Promise.all(clients.map((client) => client.Close()));
  }
}
// Each page in a browser of its own, all at once, so that none shares another's renderer and all
// share the machine's load alike; the page without JavaScript Promise Integration runs its
// Asyncify module (as Safari does). Chromium's first window is also traced.
async function Rounds(family, pages) {
  const rounds = [];
  for (let round = 0; round < kIdleRounds; ++round) {
    if (family === 'webkit') {
      rounds.push(await WebKitRound(pages));
      continue;
    }
    const browsers = await Promise.all(
      pages.map((p) =>
        LaunchBrowser({withoutJspi: Boolean(p.withoutJspi), firefox: family === 'firefox'}),
      ),
    );
    rounds.push(
      await Promise.all(
        browsers.map((b, i) =>
          Idle(b, pages[i].url, {trace: round === 0, chromium: family === 'chromium'}),
        ),
      ),
    );
    await Promise.all(browsers.map((b) => b.close()));
  }
  return rounds;
}
// Where WebKit's time goes: each thread's time summed by its process's and its own name, median
// of the rounds, in each page, largest in the brunomel page first; names under a millisecond a
// window in every page summed as one row.
function WhereWebKitsTimeGoes(rounds, pages) {
  let alsos = 0;
  const columns = pages.map((p) => (p.also ? `also ${++alsos}` : p.short));
  const bare = pages.findIndex((p) => p.floor);
  const page = pages.findIndex((p) => p.asyncify);
  const names = new Set(rounds.flatMap((round) => round.flatMap((r) => [...r.threads.keys()])));
  const Of = (i, name) => median(rounds.map((round) => round[i].threads.get(name) ?? 0));
  const table = [...names].map((name) => [name, pages.map((_, i) => Of(i, name))]);
  table.sort((a, b) => b[1][page] - a[1][page] || b[1][bare] - a[1][bare]);
  const shown = table.filter(([, values]) => Math.max(...values) >= 0.001);
  const rest = table.filter(([, values]) => Math.max(...values) < 0.001);
  if (rest.length > 0) {
    shown.push([
      `${rest.length} other threads' names`,
      columns.map((_, k) => rest.reduce((sum, [, values]) => sum + values[k], 0)),
    ]);
  }
  console.log(
    "  where the idle time goes in WebKit (each thread's /proc time by process: thread name, " +
      'median of rounds), s per 30 s:',
  );
  pages.forEach((p, i) => p.also && console.log(`    ${columns[i]}: ${p.name}`));
  console.log(
    `    ${'process: thread'.padEnd(34)}  ${columns.map((c) => c.padStart(9)).join('  ')}  ` +
      `${'asyncify - bare'.padStart(15)}`,
  );
  for (const [name, values] of shown) {
    console.log(
      `    ${name.padEnd(34)}  ${values.map((v) => v.toFixed(4).padStart(9)).join('  ')}  ` +
        `${(values[page] - values[bare]).toFixed(4).padStart(15)}`,
    );
  }
}
const Verdict = (met) => (met === null ? '' : met ? 'yes' : 'NO');
const Range = (xs) => `${Math.min(...xs).toFixed(2)}-${Math.max(...xs).toFixed(2)}`;
const kMainThread = {
  chromium: 'ThreadTime (DevTools)',
  firefox: "the content process's main thread (/proc)",
  webkit: "the WebKitWebProcess's main thread (/proc)",
};
const kWholeBrowser = {
  chromium: 'every thread of every process of that browser (/proc)',
  firefox: 'every thread of every process of that browser (/proc)',
  webkit:
    'every thread of every process under its WebKitWebDriver (/proc: the MiniBrowser, its web ' +
    'and network processes, the driver);\n    the display server (Xvfb, which composes and shows ' +
    'the window here) not counted in it: in its own columns',
};
function Report(family, rounds, pages, label) {
  const floor = pages.findIndex((p) => p.floor);
  const small = pages.findIndex((p) => p.small);
  const withCopy = pages.findIndex((p) => p.floorWithCopy);
  const main = family === 'chromium' ? 'threadS' : 'procMainS';
  const webkit = family === 'webkit';
  const Each = (i, key) => rounds.map((round) => round[i][key]);
  const Ratios = (i, key, to = floor) => rounds.map((round) => round[i][key] / round[to][key]);
  for (const round of rounds) for (const r of round) r.procAllXS = r.procAllS + (r.xvfbS ?? 0);
  console.log(
    `\n  ${label}, 1280 x 800, idle windows of ${median(Each(0, 'seconds')).toFixed(1)} s ` +
      `before the first problem, median (range) of ${kIdleRounds} rounds, every page at once:`,
  );
  console.log(`    main thread: ${kMainThread[family]}; whole browser: ${kWholeBrowser[family]}`);
  const nameWidth = Math.max(56, ...pages.map((p) => p.name.length));
  const header = [
    'page'.padEnd(nameWidth),
    'main / bare'.padStart(16),
    'whole / bare'.padStart(16),
    'main, s/30 s'.padStart(12),
    'whole, s/30 s'.padStart(13),
    family === 'chromium' ? 'TaskDuration'.padStart(12) : '',
    webkit ? 'Xvfb, s/30 s'.padStart(12) : '',
    webkit ? 'whole+Xvfb / bare'.padStart(17) : '',
  ].join('  ');
  console.log(`    ${header.trimEnd()}`);
  pages.forEach((p, i) => {
    const mainRatios = Ratios(i, main);
    const allRatios = Ratios(i, 'procAllS');
    const withX = webkit ? Ratios(i, 'procAllXS') : [];
    console.log(
      '    ' +
        [
          p.name.padEnd(nameWidth),
          `${median(mainRatios).toFixed(2)} (${Range(mainRatios)})`.padStart(16),
          `${median(allRatios).toFixed(2)} (${Range(allRatios)})`.padStart(16),
          median(Each(i, main)).toFixed(4).padStart(12),
          median(Each(i, 'procAllS')).toFixed(4).padStart(13),
          family === 'chromium' ? median(Each(i, 'taskS')).toFixed(4).padStart(12) : '',
          webkit ? median(Each(i, 'xvfbS')).toFixed(4).padStart(12) : '',
          webkit ? `${median(withX).toFixed(2)} (${Range(withX)})`.padStart(17) : '',
        ]
          .join('  ')
          .trimEnd(),
    );
  });
  console.log('    goals:');
  const goals = [];
  pages.forEach((p, i) => {
    if (p.goals) {
      const m = median(Ratios(i, main));
      const w = median(Ratios(i, 'procAllS'));
      const s = median(Ratios(i, main, small));
      goals.push([
        `${p.name}: main thread against the bare canvas`,
        m.toFixed(2),
        '<= 1.00',
        m <= 1,
      ]);
      goals.push([
        `${p.name}: whole browser against the bare canvas`,
        w.toFixed(2),
        '<= 1.00',
        w <= 1,
      ]);
      goals.push([
        `${p.name}: main thread against the clock-sized canvas`,
        s.toFixed(2),
        '<= 1.50',
        s <= 1.5,
      ]);
    }
    if (p.goals) {
      // The same two against the floor that keeps a screen-reader copy, as the page does.
      const m = median(Ratios(i, main, withCopy));
      const w = median(Ratios(i, 'procAllS', withCopy));
      goals.push([
        `${p.name}: main thread against the bare canvas with a text copy`,
        m.toFixed(2),
        '<= 1.00',
        m <= 1,
      ]);
      goals.push([
        `${p.name}: whole browser against the bare canvas with a text copy`,
        w.toFixed(2),
        '<= 1.00',
        w <= 1,
      ]);
    }
    if (p.asyncify) {
      const w = median(Ratios(i, 'procAllS'));
      goals.push([
        `${p.name}: whole browser against the bare canvas`,
        w.toFixed(2),
        '<= 1.10',
        w <= 1.1,
      ]);
    }
    if (p.brunomel) {
      // Wake-ups: one at each wall-clock second for the clock, one for each of the program's own
      // deadlines (none falls in this window), and none else.
      const r = rounds.map((round) => round[i]);
      const perSecond = median(r.map((x) => x.secondWakeups / x.seconds));
      const deadlines = Math.max(...r.map((x) => x.deadlineWakeups));
      const others = Math.max(...r.map((x) => x.wakeups - x.secondWakeups - x.deadlineWakeups));
      goals.push([
        `${p.name}: wake-ups for the clock's second, per s`,
        perSecond.toFixed(3),
        `<= ${(1 + 1 / median(r.map((x) => x.seconds))).toFixed(3)}`,
        perSecond <= 1 + 1 / median(r.map((x) => x.seconds)),
      ]);
      goals.push([
        `${p.name}: wake-ups for a deadline of the program's, most in a window`,
        String(deadlines),
        '0 before the first problem',
        deadlines === 0,
      ]);
      goals.push([
        `${p.name}: other wake-ups, most in a window`,
        String(others),
        '0',
        others === 0,
      ]);
      // The page draws: a present at each second the clock changes.
      const presents = median(r.map((x) => x.presents / x.seconds));
      const least = 1 - 1 / median(r.map((x) => x.seconds));
      goals.push([
        `${p.name}: presents, per s`,
        presents.toFixed(3),
        `>= ${least.toFixed(3)}`,
        presents >= least,
      ]);
      // Which module ran (where the build says): the Asyncify row's, and any in WebKit, must be
      // the Asyncify module.
      const said = [...new Set(r.map((x) => x.suspension))];
      const judged = (p.asyncify || webkit) && !said.includes(null);
      goals.push([
        `${p.name}: module the page runs`,
        said.includes(null) ? 'not said' : said.join(', '),
        judged ? 'asyncify' : '',
        judged ? said.join() === 'asyncify' : null,
      ]);
    }
  });
  const widths = [0, 1, 2].map((k) => Math.max(...goals.map((g) => String(g[k]).length)));
  for (const [name, value, goal, met] of goals) {
    console.log(
      `      ${name.padEnd(widths[0])}  ${value.padStart(widths[1])}  ${goal.padEnd(widths[2])}  ${Verdict(met)}`,
    );
  }
  return rounds;
}

const rows = [
  ['page size, kB', (bytes / 1024).toFixed(1), '<= 256', bytes <= kPageGoalBytes],
  ['page size gzipped (-9), kB', (gzipped / 1024).toFixed(1), '', null],
  [`navigation to first whole frame, median of ${kLoads}, ms`, median(loads).toFixed(1), '', null],
  [
    `navigation to first whole frame, worst of ${kLoads}, ms`,
    Math.max(...loads).toFixed(1),
    '',
    null,
  ],
];
const widths = [0, 1, 2].map((i) => Math.max(...rows.map((r) => String(r[i]).length)));
console.log('browser edition');
for (const [name, value, goal, met] of rows) {
  console.log(
    `  ${name.padEnd(widths[0])}  ${String(value).padStart(widths[1])}  ${goal.padEnd(widths[2])}  ${Verdict(met)}`,
  );
}
if (families.includes('chromium')) {
  const chromium = Report(
    'chromium',
    await Rounds('chromium', kPages),
    kPages,
    'chromium, headless',
  );
  // Where the idle time goes, from Chromium's traced window: the page beside the bare canvas.
  const pageAt = kPages.findIndex((p) => p.goals);
  const floorAt = kPages.findIndex((p) => p.floor);
  const traced = chromium[0];
  const kinds = Object.keys(traced[pageAt].breakdown);
  console.log(
    '  where the idle time goes in Chromium (renderer main thread, shares of a traced ' +
      `${kTraceMs / 1000} s applied to the first round's ThreadTime), s per 30 s:`,
  );
  console.log(`    ${'work'.padEnd(14)}  ${'brunomel'.padStart(8)}  ${'floor'.padStart(8)}`);
  for (const kind of kinds) {
    console.log(
      `    ${kind.padEnd(14)}  ${(traced[pageAt].breakdown[kind] * traced[pageAt].threadS).toFixed(4).padStart(8)}  ` +
        `${(traced[floorAt].breakdown[kind] * traced[floorAt].threadS).toFixed(4).padStart(8)}`,
    );
  }
}
if (!families.includes('firefox')) {
  // Not asked for.
} else if (existsSync('/usr/bin/firefox-esr') || process.env.FIREFOX) {
  Report('firefox', await Rounds('firefox', kPages), kPages, 'firefox, headless');
} else {
  console.log('\n  firefox: not installed, not measured');
}
const kWebKitPrograms = [
  process.env.WEBKIT_WEBDRIVER ?? '/usr/bin/WebKitWebDriver',
  process.env.MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
  '/usr/bin/Xvfb',
  '/usr/bin/dbus-daemon',
];
if (!families.includes('webkit')) {
  // Not asked for.
} else if (kWebKitPrograms.every((path) => existsSync(path))) {
  const {pages, left} = WebKitPages();
  const rounds = await Rounds('webkit', pages);
  Report(
    'webkit',
    rounds,
    pages,
    `webkit, ${webkitName} MiniBrowser on Xvfb, device pixel ratio 1`,
  );
  console.log(
    `    ${kPages.find((p) => p.goals).name}: not a row in WebKit, which has no JavaScript ` +
      'Promise Integration: the page runs its Asyncify module there',
  );
  for (const p of left) {
    console.log(
      `    ${p.name}: not measured in WebKit: one X display a page, and ` +
        `:${kWebKitDisplays.first} to :${kWebKitDisplays.last} hold the first ${pages.length}`,
    );
  }
  WhereWebKitsTimeGoes(rounds, pages);
} else {
  const missing = kWebKitPrograms.filter((path) => !existsSync(path));
  console.log(`\n  webkit: not measured, no ${missing.join(', ')}`);
}
console.log(
  '  the screen in each window (scale; fill of the limiting side, >= 90 %; of the area):',
);
for (const [name, {scale, side, area}] of fills) {
  const kind = Number.isInteger(scale) ? 'whole' : 'sharp bilinear';
  console.log(
    `    ${name.padEnd(34)}  ${scale.toFixed(3).padStart(6)} ${kind.padEnd(14)}  ` +
      `${(100 * side).toFixed(1).padStart(5)} %  ${(100 * area).toFixed(1).padStart(5)} %  ` +
      `${side >= 0.9 ? 'yes' : 'NO'}`,
  );
}
