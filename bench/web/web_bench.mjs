// make bench, the browser edition: the page's size and gzip size, navigation to the first whole
// frame in headless Chromium, the page's processor time over the idle menu from the DevTools
// metrics, and the timer wake-ups per second. Real time throughout (no virtual clock). Figures
// are reported, never judged: the run fails only when the page cannot be measured.
//   node bench/web/web_bench.mjs [--terminal-cpu SECONDS_PER_30_S]
import {readFileSync, statSync} from 'node:fs';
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

async function Idle(browser) {
  const page = await browser.newPage();
  const session = await page.createCDPSession();
  await session.send('Performance.enable');
  await page.goto(url);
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
const idle = await Idle(browser);
await browser.close();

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
  ['timer wake-ups per s on the idle menu', idle.wakeupsPerS.toFixed(2), '1 (<= 1.05)',
   idle.wakeupsPerS <= 1.05],
];
const widths = [0, 1, 2].map((i) => Math.max(...rows.map((r) => String(r[i]).length)));
console.log(`browser edition, headless Chromium, idle window ${idle.seconds.toFixed(1)} s`);
for (const [name, value, goal, met] of rows) {
  const verdict = met === null ? '' : met ? 'yes' : 'NO';
  console.log(`  ${name.padEnd(widths[0])}  ${String(value).padStart(widths[1])}  ` +
              `${goal.padEnd(widths[2])}  ${verdict}`);
}
