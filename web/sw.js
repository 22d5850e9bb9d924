// The site's service worker: it keeps the site's files in a cache named by the build's version,
// so that the page loads again with no network after one visit. A new build is a new version: its
// worker fills a cache of its own from the network, never from the browser's HTTP cache (which
// may hold an older file it thinks fresh), takes over at once, and removes the old caches. A page
// it takes over reloads itself at its next still moment (the banner, a still), never mid-show.
const version = '@OCTASCOPE_WEB_VERSION@';
const cacheName = `octascope-${version}`;
const files = [@OCTASCOPE_WEB_FILES@];

self.addEventListener('install', (event) => {
  // Not waited for: the browser keeps its promise until the worker is installed.
  self.skipWaiting();
  // Where the browser routes requests itself, one for a file of the site with no query goes to
  // this version's cache without the fetch handler below (the page's files come some 7 ms
  // sooner), and to the network if the cache has no such file; the handler serves the others.
  if (event.addRoutes) {
    const scope = new URL(registration.scope).pathname.replace(/[:*?+(){}\\]/g, '\\$&');
    event.waitUntil(event.addRoutes({
      condition: { urlPattern: new URLPattern({ pathname: `${scope}*`, search: '',
        baseURL: registration.scope }) },
      source: { cacheName },
    }).catch(() => {}));
  }
  // A cache this worker made and could not fill is deleted, and the install fails: the old
  // worker and its cache stay, and the next visit tries again.
  event.waitUntil(caches.has(cacheName).then((existed) => caches.open(cacheName)
    .then((cache) => cache.addAll(['./', ...files]
      .map((f) => new Request(f, { cache: 'reload' }))))
    .catch((error) => Promise.resolve(existed || caches.delete(cacheName))
      .then(() => { throw error; }))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(
    names.filter((name) => name.startsWith('octascope-') && name !== cacheName)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The site's own files from the cache, anything else from the network. A file is looked up by
// its address, or, where that has a query, by the address without it, which has the cache go
// through all its entries (on chromium the page's files at its start came some 6 ms later so).
self.addEventListener('fetch', (event) => {
  const { request } = event;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== location.origin) return;
  event.respondWith(caches.open(cacheName)
    .then((cache) => cache.match(request, { ignoreSearch: url.search !== '' }))
    .then((kept) => kept ?? fetch(request)));
});
