// Activity store benchmark: adding one browser visit to a timeline of 100, 1,000 and 5,000 events,
// with the store's memo of the last list (the normal path) and without it (every stored event
// normalised and classified again, the baseline), alternated in the same run; then rebuilding the
// per-hour totals. Prints ms per operation and the ratio baseline / memo.
// Usage: node bench/activity-tracker.mjs [--rounds 5]
import { performance } from "node:perf_hooks";
import { createActivityStore, KEYS } from "../web/src/features/activity/store.js";

const roundsArg = process.argv.indexOf("--rounds");
const ROUNDS = roundsArg > 0 ? Number(process.argv[roundsArg + 1]) : 5;
const HOSTS = ["github.com", "mail.google.com", "www.youtube.com", "developer.mozilla.org", "www.notion.so", "docs.acme.test", "shop.example.fr"];

function memory() {
  const map = new Map();
  return { getItem: (k) => (map.has(k) ? map.get(k) : null), setItem: (k, v) => map.set(k, String(v)), removeItem: (k) => map.delete(k) };
}

function seeded(n) {
  const ls = memory();
  const now = Date.now();
  const store = createActivityStore({ ls, now: () => now, setTimer: () => 0, clearTimer: () => {} });
  ls.setItem(KEYS.enabled, "1");
  const raws = Array.from({ length: n }, (_, i) => {
    const host = HOSTS[i % HOSTS.length];
    return { id: `e${i}`, at: now - i * 60000, durationSeconds: 45, source: "desktop_browser", type: "web", title: `Page ${i} on ${host}`, url: `https://${host}/p/${i}?q=notes`, hostname: host };
  });
  store.add(raws);
  return { ls, store, now };
}

const visit = (i, now) => [{ id: `v${i}`, at: now + i, durationSeconds: 30, source: "desktop_browser", type: "web", title: "Visit", url: "https://example.test/", hostname: "example.test" }];

function time(fn, reps) {
  const t0 = performance.now();
  for (let i = 0; i < reps; i += 1) fn(i);
  return (performance.now() - t0) / reps;
}

for (const n of [100, 1000, 5000]) {
  const reps = n >= 5000 ? 3 : 10;
  let memo = 0;
  let cold = 0;
  let sync = 0;
  for (let r = 0; r < ROUNDS; r += 1) {
    const a = seeded(n);
    memo += time((i) => a.store.add(visit(r * 100 + i, a.now)), reps);
    // A fresh store over the same storage has no memo: every read normalises the stored list.
    const b = seeded(n);
    cold += time((i) => createActivityStore({ ls: b.ls, now: () => b.now, setTimer: () => 0, clearTimer: () => {} }).add(visit(r * 100 + i, b.now)), reps);
    sync += time(() => a.store.sync(), reps);
  }
  memo /= ROUNDS;
  cold /= ROUNDS;
  sync /= ROUNDS;
  console.log(`${String(n).padStart(5)} events: add one visit ${memo.toFixed(2)} ms (re-normalising everything ${cold.toFixed(2)} ms, ratio ${(cold / memo).toFixed(1)}x); rebuild totals ${sync.toFixed(2)} ms`);
}
