// The service worker: keeps every file of the site, so the page loads, renders and plays
// offline once it has loaded. Each build names its own cache (ORVELLO_CACHE, from the files'
// contents); a new one replaces the old when it takes over.

/* global ORVELLO_CACHE, ORVELLO_FILES */
const CACHE = ORVELLO_CACHE;

self.addEventListener('install', (e) => {
  e.waitUntil(caches.open(CACHE).then((c) => c.addAll(['./', ...ORVELLO_FILES])).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (e) => {
  e.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

// The kept file when there is one (the address without its query or fragment), else the
// network.
self.addEventListener('fetch', (e) => {
  if (e.request.method !== 'GET') return;
  e.respondWith(caches.open(CACHE)
    .then((c) => c.match(e.request, {ignoreSearch: true}))
    .then((kept) => kept || fetch(e.request)));
});
