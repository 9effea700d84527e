// Keeps the site for offline use: at install it stores every file of the site in a cache named
// for their contents, fetched past the browser's HTTP cache (a server that lets the browser keep
// its files for a year must not have a new build stored with the old build's files); it answers
// every request from that cache first (a page opened with a query, such as ?virtual-time=, is the
// same page). A new build changes the name, so the browser installs a new worker, which waits
// while a page of the old build runs, until that page asks it to take over (site.js: at the
// program's next start). Once it takes over it drops the caches of earlier builds (only its own:
// other pages of the same site may keep caches too). assemble_site.mjs fills in the name and the
// list of files.
const kCache = '@CACHE@';
const kFiles = [/* FILES */];

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches
      .open(kCache)
      .then((cache) => cache.addAll(kFiles.map((file) => new Request(file, {cache: 'reload'})))),
  );
});

self.addEventListener('message', (event) => {
  if (event.data === 'take-over') self.skipWaiting();
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) =>
        Promise.all(
          names
            .filter((name) => name.startsWith('brunomel-') && name !== kCache)
            .map((name) => caches.delete(name)),
        ),
      )
      .then(() => self.clients.claim()),
  );
});

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(
    caches
      .open(kCache)
      .then((cache) => cache.match(event.request, {ignoreSearch: true}))
      .then((kept) => kept ?? fetch(event.request)),
  );
});
