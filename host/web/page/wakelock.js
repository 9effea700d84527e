// A screen wake lock while the program runs, where the browser grants one, so a tablet on a
// classroom wall does not dim. The browser lets go of it while the page is hidden; it is asked
// for again when the page shows.
import {running} from './run.js';
import {stats} from './stats.js';

let screenLock = null; // a promise of the lock (or of null, refused) while it is wanted
export function KeepScreenOn() {
  if (
    screenLock !== null ||
    !running ||
    document.visibilityState !== 'visible' ||
    !navigator.wakeLock
  ) {
    return;
  }
  const asked = navigator.wakeLock.request('screen').then(
    (sentinel) => {
      stats.screenLock = 'held';
      sentinel.addEventListener('release', () => {
        stats.screenLock = 'released';
        if (screenLock === asked) screenLock = null;
      });
      if (screenLock !== asked) sentinel.release(); // the program ended meanwhile
      return sentinel;
    },
    (error) => {
      stats.screenLock = `refused: ${error.name}`;
      return null;
    },
  );
  screenLock = asked;
}
export function LetScreenDim() {
  const asked = screenLock;
  screenLock = null;
  if (asked !== null) asked.then((sentinel) => sentinel?.release());
}
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState !== 'visible') return;
  if (stats.screenLock?.startsWith('refused')) screenLock = null; // asked again once shown
  KeepScreenOn();
});
