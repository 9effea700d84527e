// The hosted site's own script: registers the service worker that keeps the site for offline use
// (only where a worker can be: http on 127.0.0.1 or localhost, or https; from disk the page runs
// without one, as the one-file page does), and brings a new build in at the program's next
// start, never while it runs: when the page opens and finds a new build's worker waiting, and
// when the program is started again after it has ended (the page asks with a cancellable
// "brunomel-restart" event first). Taking it is the page reloaded under the new worker.
(() => {
  if (!(
    window.isSecureContext &&
    location.protocol.startsWith('http') &&
    navigator.serviceWorker
  )) {
    return;
  }
  const workers = navigator.serviceWorker;
  // A page that opened under a worker and finds another one in control later: another page of
  // the site has taken a new build, which this one shows at its next start.
  const openedUnder = workers.controller;
  let registration = null;
  let taking = false;
  function TakeNewBuild() {
    if (taking) return;
    taking = true;
    const Reload = () => location.reload();
    workers.addEventListener('controllerchange', Reload, {once: true});
    // Should the new worker fail to take over, the page starts again as it is.
    setTimeout(Reload, 3000);
    if (registration?.waiting) {
      registration.waiting.postMessage('take-over');
    } else {
      Reload();
    }
  }
  const NewBuildReady = () =>
    Boolean(registration?.waiting) || (openedUnder !== null && workers.controller !== openedUnder);
  workers
    .register('service-worker.js')
    .then((found) => {
      registration = found;
      if (found.waiting && workers.controller) TakeNewBuild();
    })
    .catch(() => {});
  addEventListener('brunomel-restart', (event) => {
    if (!NewBuildReady()) return;
    event.preventDefault();
    TakeNewBuild();
  });
})();
