// Waiting. A run is one call of brunomel_run, which is suspended at each of the program's waits
// and resumed when the wait is over. Where the browser has JavaScript Promise Integration, the
// module is the native one: its wait returns a promise, and the browser suspends the
// WebAssembly until it settles. Elsewhere it is the Asyncify one: its wait unwinds the
// program's call stack into the module's memory and the call returns; to resume, the page
// rewinds the stack and calls again, and the program goes on from its wait. Neither costs a
// second's wake-up an allocation. A key-down, a tap or the tab showing again ends a wait
// early, so a throttled timer never leaves a stale clock or a wrong wait.
import {clock} from './clock.js';
import {module, nativeRun} from './load.js';
import {stats} from './stats.js';

export const kNative =
  typeof WebAssembly.Suspending === 'function' && typeof WebAssembly.promising === 'function';
const suspension = {
  saved: 0,
  suspending: false,
  rewinding: false,
  timer: null,
  waiting: false,
  forSecond: false, // the wait's timer is for the wall clock's next second
};
let resumeNative = null; // settles the native module's wait
let runEnded = null; // settles the Asyncify module's run in progress with its exit status
export function Wait(timeoutMs, wakeOnSecond, saved, size) {
  if (suspension.rewinding) {
    suspension.rewinding = false; // the Asyncify module's wait is over: it goes on from here
    module._asyncify_stop_rewind();
    return undefined;
  }
  let ms = timeoutMs;
  suspension.forSecond = false;
  if (wakeOnSecond) {
    const toNextSecond = 1000 - (clock.wallNow() % 1000);
    suspension.forSecond = ms < 0 || toNextSecond <= ms;
    ms = ms < 0 ? toNextSecond : Math.min(ms, toNextSecond);
  }
  suspension.waiting = true;
  if (ms >= 0) suspension.timer = clock.setTimer(TimeUp, Math.ceil(ms));
  if (kNative) {
    return new Promise((resolve) => {
      resumeNative = resolve;
    });
  }
  const words = module.HEAP32;
  words[saved >> 2] = saved + 8; // where the unwound stack goes, and where it must end
  words[(saved >> 2) + 1] = saved + size;
  module._asyncify_start_unwind(saved);
  suspension.saved = saved;
  suspension.suspending = true;
  return undefined;
}
// Calls the Asyncify module's run, or goes on with it, until the program next waits or ends.
function Enter() {
  let status;
  try {
    status = module._brunomel_run();
  } catch (error) {
    runEnded.reject(error);
    return;
  }
  if (suspension.suspending) {
    suspension.suspending = false;
    module._asyncify_stop_unwind();
    return;
  }
  runEnded.resolve(status);
}
// The wait's own timer has fired: there is nothing left to cancel.
function TimeUp() {
  suspension.timer = null;
  if (suspension.forSecond) ++stats.secondWakeups;
  else ++stats.deadlineWakeups;
  Resume();
}
function Resume() {
  if (!suspension.waiting) return;
  suspension.waiting = false;
  if (suspension.timer !== null) clock.clearTimer(suspension.timer);
  suspension.timer = null;
  if (kNative) {
    resumeNative();
    return;
  }
  module._asyncify_start_rewind(suspension.saved);
  suspension.rewinding = true;
  Enter();
}
// Ends the wait once the event being handled is done with (the keys it delivered all in).
let wakeQueued = false;
export function Wake() {
  if (!suspension.waiting || wakeQueued) return;
  wakeQueued = true;
  queueMicrotask(() => {
    wakeQueued = false;
    Resume();
  });
}
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'visible') Wake();
});
addEventListener('pageshow', Wake);

// Starts a run of the module: a promise of its exit status.
export function StartRun() {
  if (kNative) return nativeRun();
  const run = new Promise((resolve, reject) => {
    runEnded = {resolve, reject};
  });
  Enter();
  return run;
}
