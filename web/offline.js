// SPDX-License-Identifier: MIT
// The page's service worker: keeps the page, its scripts, the modules and
// the demo's inputs, so that a page loaded once works without the server
// (on a train, say). Each request goes to the server first, so that a new
// build is seen at once, and to the copy kept here when the server cannot
// be reached.
'use strict';

const CACHE = 'vox-page';
const FILES = ['./', 'index.html', 'style.css', 'page.js', 'plots.js', 'work.js', 'help.html',
  'voxtext.js', 'voxtext.wasm', 'scorevox.js', 'scorevox.wasm', 'dryvox.js', 'dryvox.wasm', 'blockvox.js', 'blockvox.wasm',
  'demo/demo.vxs', 'demo/demo-blocks.txt', 'demo/bank.vxb', 'demo/background.wav'];

self.addEventListener('install', (e) => {
  e.waitUntil(caches.open(CACHE).then((c) => c.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (e) => e.waitUntil(self.clients.claim()));

self.addEventListener('fetch', (e) => {
  const url = new URL(e.request.url);
  if (e.request.method !== 'GET' || url.origin !== location.origin) return;
  e.respondWith(fetch(e.request).then((r) => {
    if (r.ok) {
      const copy = r.clone();
      e.waitUntil(caches.open(CACHE).then((c) => c.put(e.request, copy)));
    }
    return r;
  }, () => caches.match(e.request, { ignoreSearch: true }).then((r) => r || Response.error())));
});
