// Keeps the site for offline use: at install it stores every file of the site in a cache named
// for their contents, answers every request from that cache first (a page opened with a query,
// such as ?virtual-time=, is the same page), and drops the caches of earlier builds once it
// takes over (only its own: other pages of the same site may keep caches too). A new build changes the name, so the browser installs a new worker and refreshes
// the cache. assemble_site.mjs fills in the name and the list of files.
const kCache = '@CACHE@';
const kFiles = [/* FILES */];

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches
      .open(kCache)
      .then((cache) => cache.addAll(kFiles))
      .then(() => self.skipWaiting()),
  );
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
