"use strict";
// Keeps one build of the page for visits without the network. A build is
// its files, named with their SHA-256 in BUILD_FILES and its version in
// BUILD (both written by scripts/targets/web-package, from the files' own
// bytes): a changed file is a new build, and so a new worker, which the
// browser installs beside the old one.
//
// The page asks for each of its files with its build (name?v=BUILD), so a
// request names the set it belongs to and is answered from that build's
// cache, or, while that build is not kept, from the network. A page never
// gets one build's kelvo_hex.js with another's .wasm. The page itself comes
// from the network first, so that a new build served in the same place
// runs on the next visit; without the network, from the newest build kept
// whole. Each build is fetched and checked against its hashes before any
// of it is kept, index.html last: a cache holding index.html is whole.
const BUILD = "@BUILD@";
const BUILD_FILES = "@BUILD_FILES@";
const SCOPE = new URL(self.registration.scope);
// Caches are the origin's, shared by every folder it serves: each name
// says which folder's worker keeps it.
const PREFIX = "kelvo-hex " + SCOPE.pathname + " ";
const NETWORK_WAIT_MS = 5000;  // for the page, before the kept one is taken

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), b => b.toString(16).padStart(2, "0")).join("");
}

// A file of this build as the network has it, checked against its hash.
async function fetchChecked(name) {
  const response = await fetch(new URL(name + "?v=" + BUILD, SCOPE), { cache: "no-cache" });
  if (!response.ok) throw new Error(name + ": HTTP " + response.status);
  const digest = hex(await crypto.subtle.digest("SHA-256", await response.clone().arrayBuffer()));
  if (digest !== BUILD_FILES[name]) {
    throw new Error(name + " on the server is not of build " + BUILD);
  }
  return response;
}

self.addEventListener("install", event => {
  event.waitUntil((async () => {
    const names = Object.keys(BUILD_FILES).filter(name => name !== "index.html");
    const responses = await Promise.all(names.map(fetchChecked));
    const page = await fetchChecked("index.html");
    const cache = await caches.open(PREFIX + BUILD);
    await Promise.all(names.map((name, i) => cache.put(new URL(name, SCOPE), responses[i])));
    await cache.put(new URL("index.html", SCOPE), page);
  })());
});

// This build is the folder's now: no page of an older one is open (the
// browser activates a worker only then), so their caches go.
self.addEventListener("activate", event => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(PREFIX) && name !== PREFIX + BUILD) await caches.delete(name);
    }
  })());
});

// The file from the newest build kept whole.
async function newest(name) {
  const builds = (await caches.keys()).filter(key => key.startsWith(PREFIX)).reverse();
  for (const cacheName of builds) {
    if (!await caches.match(new URL("index.html", SCOPE), { cacheName })) continue;
    const kept = await caches.match(new URL(name, SCOPE), { cacheName });
    if (kept) return kept;
  }
  return undefined;
}

// The network's answer; the kept one if the network fails, errs or has
// not answered within NETWORK_WAIT_MS; the network's however late while
// nothing is kept.
async function networkFirst(request, name) {
  const network = fetch(request);
  const late = new Promise(resolve => setTimeout(() => resolve(null), NETWORK_WAIT_MS));
  const first = await Promise.race([network.catch(() => null), late]);
  if (first && first.ok) return first;
  return (await newest(name)) || network;
}

async function ofBuild(request, name, build) {
  const kept = await caches.match(new URL(name, SCOPE), { cacheName: PREFIX + build });
  return kept || fetch(request);
}

self.addEventListener("fetch", event => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  if (url.origin !== SCOPE.origin || !url.pathname.startsWith(SCOPE.pathname)) return;
  const name = url.pathname.slice(SCOPE.pathname.length) || "index.html";
  if (!Object.prototype.hasOwnProperty.call(BUILD_FILES, name)) return;
  const build = url.searchParams.get("v");
  if (build && request.mode !== "navigate") {
    event.respondWith(ofBuild(request, name, build));
  } else {
    event.respondWith(networkFirst(request, name));
  }
});
