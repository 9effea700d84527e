// make bench, the browser edition: the page's size and gzip size, navigation to the first whole
// frame in headless Chromium, the page's processor time over the idle menu from the DevTools
// metrics, and the timer wake-ups per second. Real time throughout (no virtual clock). Figures
// are reported, never judged: the run fails only when the page cannot be measured.
//   node bench/web/web_bench.mjs [--terminal-cpu SECONDS_PER_30_S]
import {mkdtempSync, readFileSync, statSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {pathToFileURL} from 'node:url';
import {gzipSync} from 'node:zlib';

import {kPagePath, LaunchBrowser} from '../../tests/web/page.mjs';

const kLoads = 10;
const kSettleMs = 400;      // the idle window starts once the menu is drawn...
const kWindowMs = 29_500;   // ...and ends before the big-number display 30 s after it
const kPageGoalBytes = 256 * 1024;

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
// The least a page showing a clock can cost: the same canvas, scaled the same way and drawn the
// same desynchronized way, with one clock's worth of cells put on it at each wall-clock second.
const kCanvasFloorPage = `<!DOCTYPE html><html><body style="margin:0;background:#000">
<canvas id="c" width="640" height="400" style="image-rendering:pixelated"></canvas><script>
const ctx = c.getContext('2d', {alpha: false, desynchronized: true});
const image = ctx.createImageData(640, 400);
const scale = Math.max(1, Math.floor(Math.min(innerWidth / 640, innerHeight / 400)));
c.style.width = 640 * scale + 'px';
window.brunomel = {stats: {presents: 1, wakeups: 0}};
function Tick() {
  ++window.brunomel.stats.wakeups;
  image.data[(Date.now() / 1000 % 88 | 0) * 4] ^= 255;
  ctx.putImageData(image, 0, 0, 0, 0, 88, 16);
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

async function Idle(browser, pageUrl) {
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
  await page.close();
  const seconds = last.Timestamp - first.Timestamp;
  return {
    taskS: (last.TaskDuration - first.TaskDuration) * 30 / seconds,
    scriptS: (last.ScriptDuration - first.ScriptDuration) * 30 / seconds,
    wakeupsPerS: (last.wakeups - first.wakeups) / seconds,
    seconds,
  };
}

const bytes = statSync(kPagePath).size;
const gzipped = gzipSync(readFileSync(kPagePath), {level: 9}).length;
const browser = await LaunchBrowser();
const loads = [];
for (let i = 0; i < kLoads; ++i) loads.push(await FirstFrameMs(browser));
const floorDir = mkdtempSync(join(tmpdir(), 'brunomel-bench-'));
const floorUrls = Object.entries({canvas: kCanvasFloorPage, timer: kTimerFloorPage, blank: kBlankPage})
                      .map(([name, html]) => {
                        const path = join(floorDir, `${name}.html`);
                        writeFileSync(path, html);
                        return pathToFileURL(path).href;
                      });
// Each in a browser of its own, so that none shares another's renderer.
const floorBrowsers = await Promise.all(floorUrls.map(() => LaunchBrowser()));
const [idle, canvasFloor, timerFloor, blank] = await Promise.all(
    [Idle(browser, url), ...floorUrls.map((floorUrl, i) => Idle(floorBrowsers[i], floorUrl))]);
await Promise.all([browser, ...floorBrowsers].map((b) => b.close()));

const cpuGoal = Number.isFinite(terminalCpu) ? 2 * terminalCpu : NaN;
const rows = [
  ['page size, kB', (bytes / 1024).toFixed(1), '<= 256', bytes <= kPageGoalBytes],
  ['page size gzipped (-9), kB', (gzipped / 1024).toFixed(1), '', null],
  [`navigation to first whole frame, median of ${kLoads}, ms`, median(loads).toFixed(1), '', null],
  [`navigation to first whole frame, worst of ${kLoads}, ms`, Math.max(...loads).toFixed(1), '',
   null],
  ['idle menu processor time (TaskDuration), s per 30 s', idle.taskS.toFixed(4),
   Number.isFinite(cpuGoal) ? `<= ${cpuGoal.toFixed(4)} (2x terminal)` : '<= 2x terminal',
   Number.isFinite(cpuGoal) ? idle.taskS <= cpuGoal : null],
  ['  of which script (ScriptDuration), s per 30 s', idle.scriptS.toFixed(4), '', null],
  ['  floor: a bare canvas changed once a second, s per 30 s', canvasFloor.taskS.toFixed(4), '',
   null],
  ['  brunomel against that floor', `${(idle.taskS / canvasFloor.taskS).toFixed(2)}x`, '', null],
  // A page cannot tick for less than an empty timer costs: when that alone is past the goal,
  // the goal cannot be met by any page in this browser.
  ['  floor: an empty page woken once a second, s per 30 s', timerFloor.taskS.toFixed(4),
   Number.isFinite(cpuGoal) ? `goal ${cpuGoal.toFixed(4)}: ` +
       (timerFloor.taskS <= cpuGoal ? 'not ruled out' : 'out of reach, floor above it') : '',
   null],
  ['  floor: a blank page, no timer, s per 30 s', blank.taskS.toFixed(4), '', null],
  ['timer wake-ups per s on the idle menu', idle.wakeupsPerS.toFixed(2), '1 (<= 1.05)',
   idle.wakeupsPerS <= 1.05],
];
const widths = [0, 1, 2].map((i) => Math.max(...rows.map((r) => String(r[i]).length)));
console.log(`browser edition, headless Chromium, idle window ${idle.seconds.toFixed(1)} s ` +
            '(the page and the floor pages at once, each in its own browser)');
for (const [name, value, goal, met] of rows) {
  const verdict = met === null ? '' : met ? 'yes' : 'NO';
  console.log(`  ${name.padEnd(widths[0])}  ${String(value).padStart(widths[1])}  ` +
              `${goal.padEnd(widths[2])}  ${verdict}`);
}
