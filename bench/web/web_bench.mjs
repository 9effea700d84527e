// make bench, the browser edition: the page's size and gzip size, navigation to the first whole
// frame in headless Chromium, how much of each kind of window the screen fills, the page's
// processor time over the idle menu from the DevTools metrics beside a bare canvas, where that
// time goes (from a trace), and the timer wake-ups per second. Real time throughout (no virtual
// clock). Figures are reported, never judged: the run fails only when the page cannot be
// measured.
//   node bench/web/web_bench.mjs [--terminal-cpu SECONDS_PER_30_S]
import {mkdtempSync, readFileSync, statSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {pathToFileURL} from 'node:url';
import {gzipSync} from 'node:zlib';

import {kPagePath, LaunchBrowser} from '../../tests/web/page.mjs';

const kLoads = 10;
const kSettleMs = 400; // the idle window starts once the menu is drawn...
const kWindowMs = 29_500; // ...and ends before the big-number display 30 s after it
const kPageGoalBytes = 256 * 1024;
const kFloorGoal = 1.25; // the page's idle time against the bare canvas's
// The idle figures swing by a third from one window to the next on a shared machine, alike for
// the page and the floor in the same window: each is the median of this many windows, and the
// page against the floor the median of the windows' own ratios.
const kIdleRounds = 3;

const args = process.argv.slice(2);
const terminalAt = args.indexOf('--terminal-cpu');
const terminalCpu = terminalAt >= 0 ? Number(args[terminalAt + 1]) : NaN;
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

// Bare pages that set the floor under the page's figure, each with the same test hooks.
// The least a page showing a clock can cost: a canvas over the window in device pixels, as the
// page's, drawn the same desynchronized way, with a clock's worth of pixels at the page's scale
// (eleven cells of 8 x 16 at 2) put on it at each wall-clock second.
const kCanvasFloorPage = `<!DOCTYPE html><html><body style="margin:0;background:#000">
<canvas id="c" style="position:fixed;left:0;top:0"></canvas><script>
c.width = Math.floor(innerWidth * devicePixelRatio);
c.height = Math.floor(innerHeight * devicePixelRatio);
c.style.width = c.width / devicePixelRatio + 'px';
const ctx = c.getContext('2d', {alpha: false, desynchronized: true});
const image = ctx.createImageData(176, 32);
window.brunomel = {stats: {presents: 1, wakeups: 0}};
function Tick() {
  ++window.brunomel.stats.wakeups;
  image.data[(Date.now() / 1000 % 176 | 0) * 4] ^= 255;
  ctx.putImageData(image, 1080, 40);
  setTimeout(Tick, 1000 - Date.now() % 1000);
}
Tick();
</script></body></html>`;
// The least any page woken once a second can cost: an empty timer, nothing drawn.
const kTimerFloorPage = `<!DOCTYPE html><html><body style="margin:0;background:#000"><script>
window.brunomel = {stats: {presents: 1, wakeups: 0}};
function Tick() {
  ++window.brunomel.stats.wakeups;
  setTimeout(Tick, 1000 - Date.now() % 1000);
}
Tick();
</script></body></html>`;
// What the renderer costs with nothing to do at all.
const kBlankPage = `<!DOCTYPE html><html><body style="margin:0;background:#000"><script>
window.brunomel = {stats: {presents: 1, wakeups: 0}};
</script></body></html>`;

async function Idle(browser, pageUrl, {trace}) {
  const page = await browser.newPage();
  const session = await page.createCDPSession();
  await session.send('Performance.enable');
  await page.goto(pageUrl);
  await page.waitForFunction(() => window.brunomel && window.brunomel.stats.presents > 0);
  await sleep(kSettleMs);
  const metrics = async () => {
    const {metrics: list} = await session.send('Performance.getMetrics');
    const m = Object.fromEntries(list.map(({name, value}) => [name, value]));
    m.wakeups = await page.evaluate(() => window.brunomel.stats.wakeups);
    return m;
  };
  const first = await metrics();
  await sleep(kWindowMs);
  const last = await metrics();
  const seconds = last.Timestamp - first.Timestamp;
  const per30 = (name) => ((last[name] - first[name]) * 30) / seconds;
  const result = {
    taskS: per30('TaskDuration'),
    scriptS: per30('ScriptDuration'),
    styleS: per30('RecalcStyleDuration'),
    layoutS: per30('LayoutDuration'),
    wakeupsPerS: (last.wakeups - first.wakeups) / seconds,
    seconds,
  };
  // Then a shorter window traced, which costs time of its own, for where the time goes.
  if (trace) {
    await page.tracing.start({categories: kTraceCategories});
    await sleep(kTraceMs);
    result.breakdown = Breakdown(JSON.parse(new TextDecoder().decode(await page.tracing.stop())));
  }
  await page.close();
  return result;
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
const floorDir = mkdtempSync(join(tmpdir(), 'brunomel-bench-'));
const floorUrls = Object.entries({
  canvas: kCanvasFloorPage,
  timer: kTimerFloorPage,
  blank: kBlankPage,
}).map(([name, html]) => {
  const path = join(floorDir, `${name}.html`);
  writeFileSync(path, html);
  return pathToFileURL(path).href;
});
await browser.close();
// Each in a browser of its own, so that none shares another's renderer; the page also in a
// browser without JavaScript Promise Integration, which runs its Asyncify module (as Safari does).
// The first window is also traced.
const rounds = [];
for (let round = 0; round < kIdleRounds; ++round) {
  const browsers = await Promise.all([
    LaunchBrowser(),
    LaunchBrowser({withoutJspi: true}),
    ...floorUrls.map(() => LaunchBrowser()),
  ]);
  const urls = [url, url, ...floorUrls];
  rounds.push(await Promise.all(browsers.map((b, i) => Idle(b, urls[i], {trace: round === 0}))));
  await Promise.all(browsers.map((b) => b.close()));
}
// Each page's figures as the median of the windows', and the traced window's breakdown.
const Combined = (i) => {
  const each = rounds.map((round) => round[i]);
  const result = {breakdown: each[0].breakdown};
  for (const key of ['taskS', 'scriptS', 'styleS', 'layoutS', 'wakeupsPerS', 'seconds']) {
    result[key] = median(each.map((r) => r[key]));
  }
  return result;
};
const [idle, , canvasFloor, timerFloor, blank] = rounds[0].map((_, i) => Combined(i));
// Against the floor: the median of each window's ratio, and the ratios themselves.
const Ratios = (i) => rounds.map((round) => round[i].taskS / round[2].taskS);
const floorRatio = median(Ratios(0));
const asyncifyRatio = median(Ratios(1));
const RatioText = (i, ratio) =>
  `${ratio.toFixed(2)}x (${Ratios(i)
    .map((r) => r.toFixed(2))
    .join(', ')})`;

const cpuGoal = Number.isFinite(terminalCpu) ? 2 * terminalCpu : NaN;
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
  [
    'idle menu processor time (TaskDuration), s per 30 s',
    idle.taskS.toFixed(4),
    Number.isFinite(cpuGoal) ? `<= ${cpuGoal.toFixed(4)} (2x terminal)` : '<= 2x terminal',
    Number.isFinite(cpuGoal) ? idle.taskS <= cpuGoal : null,
  ],
  ['  of which script (ScriptDuration), s per 30 s', idle.scriptS.toFixed(4), '', null],
  ['  of which style and layout, s per 30 s', (idle.styleS + idle.layoutS).toFixed(4), '', null],
  [
    '  floor: a bare canvas changed once a second, s per 30 s',
    canvasFloor.taskS.toFixed(4),
    '',
    null,
  ],
  [
    `  brunomel against that floor, median of ${kIdleRounds} windows (each)`,
    RatioText(0, floorRatio),
    `<= ${kFloorGoal}x`,
    floorRatio <= kFloorGoal,
  ],
  ['  the Asyncify module (no JSPI), against that floor', RatioText(1, asyncifyRatio), '', null],
  ['  floor: an empty timer once a second, s per 30 s', timerFloor.taskS.toFixed(4), '', null],
  ['  floor: a blank page, s per 30 s', blank.taskS.toFixed(4), '', null],
  [
    'timer wake-ups per s on the idle menu',
    idle.wakeupsPerS.toFixed(2),
    '1 (<= 1.05)',
    idle.wakeupsPerS <= 1.05,
  ],
];
const widths = [0, 1, 2].map((i) => Math.max(...rows.map((r) => String(r[i]).length)));
console.log(
  `browser edition, headless Chromium, idle windows of ${idle.seconds.toFixed(1)} s, ` +
    `median of ${kIdleRounds} (the page and the floor pages at once, each in its own browser)`,
);
for (const [name, value, goal, met] of rows) {
  const verdict = met === null ? '' : met ? 'yes' : 'NO';
  console.log(
    `  ${name.padEnd(widths[0])}  ${String(value).padStart(widths[1])}  ` +
      `${goal.padEnd(widths[2])}  ${verdict}`,
  );
}

// Where the idle time goes, from the traced window: the page beside the bare canvas.
const kinds = Object.keys(idle.breakdown);
console.log(
  '  where the idle time goes (renderer main thread, shares of a traced ' +
    `${kTraceMs / 1000} s applied to the totals above), s per 30 s:`,
);
console.log(`    ${'work'.padEnd(14)}  ${'brunomel'.padStart(8)}  ${'floor'.padStart(8)}`);
for (const kind of kinds) {
  console.log(
    `    ${kind.padEnd(14)}  ${(idle.breakdown[kind] * idle.taskS).toFixed(4).padStart(8)}  ` +
      `${(canvasFloor.breakdown[kind] * canvasFloor.taskS).toFixed(4).padStart(8)}`,
  );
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
