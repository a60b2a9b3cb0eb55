// Command palette benchmark: what one draw of the list costs over the store at 1,000 and 10,000
// pages of 50 blocks, against the store's own search for the same words (the baseline, measured
// alternately in the same run), plus the decrypted matching of 200 encrypted pages while the key
// is held (first draw, then with the decrypted text kept). Prints medians in ms and ratios.
// Usage: node bench/palette.mjs [--max 10000]
import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { webcrypto } from "node:crypto";
import { performance } from "node:perf_hooks";
import { createLocalStore } from "../web/src/store/local-store.js";
import { buildEntries, ACTIONS, blocksText, visiblePagesOnce } from "../web/src/features/palette/entries.js";
import { STRINGS } from "../web/src/features/palette/palette-strings.js";
import { createStrings } from "../web/src/shell/i18n.js";
import { STATUSES } from "../web/src/shell/icons.js";
import { createKeyring } from "../web/src/features/vault/crypto.js";

const maxArg = process.argv.indexOf("--max");
const MAX = maxArg > 0 ? Number(process.argv[maxArg + 1]) : 10000;
const LEVELS = [1000, 10000].filter((n) => n <= MAX);
const WORDS = ["alpha", "budget", "canyon", "delta", "ember", "fjord", "garden", "harbor", "island", "jungle", "kettle", "lantern"];
const ENCRYPTED = 200;

globalThis.indexedDB = new IDBFactory();
const store = createLocalStore({ uuid: () => webcrypto.randomUUID() });
const s = createStrings(STRINGS, () => "en");
// A low iteration count: the figure is the palette's matching, not the key derivation.
const keyring = createKeyring(webcrypto, "bench password", { salt: "AAAAAAAAAAAAAAAAAAAAAA==", iter: 1000 });

function blocksFor(i) {
  const blocks = [];
  for (let b = 0; b < 50; b += 1) {
    const w = (k) => WORDS[(i * 7 + b * 3 + k) % WORDS.length];
    blocks.push({ type: "p", text: `${w(0)} ${w(1)} <b>${w(2)}</b> note ${i}-${b} ${w(3)}` });
  }
  if (i % 1000 === 17) blocks[25] = { type: "p", text: "the zephyrine clue sits here" };
  return blocks;
}

const visible = visiblePagesOnce(() => store.pages());
let unlocked = true;
let kept = new Map();
const vault = {
  unlocked: () => unlocked,
  async text(page) {
    const known = kept.get(page.id);
    if (known && known.at === page.updated_at) return known.text;
    const record = await store.record(page.id);
    const text = blocksText(JSON.parse(await keyring.open(record.content)));
    kept.set(page.id, { at: page.updated_at, text });
    return text;
  },
};
const recents = [];
const deps = {
  s,
  actions: ACTIONS.filter((a) => !a.needsPage),
  saved: ["budget plan", "tag:work"],
  get recents() {
    return recents;
  },
  // As the palette keeps it while it shows (dropped on every level's new pages below).
  visiblePages: () => visible.get(),
  search: (text) => store.search(text),
  vault,
  statuses: STATUSES,
};

async function median(runs, fn) {
  const times = [];
  for (let r = 0; r < runs; r += 1) {
    const t0 = performance.now();
    await fn();
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

/** Alternates the palette draw and the baseline, `runs` times each. */
async function pair(runs, palette, baseline) {
  // Warm-up: the first calls compile the code paths.
  for (let r = 0; r < 5; r += 1) {
    await palette();
    await baseline();
  }
  const a = [];
  const b = [];
  for (let r = 0; r < runs; r += 1) {
    a.push(await median(1, palette));
    b.push(await median(1, baseline));
  }
  const mid = (list) => list.sort((x, y) => x - y)[Math.floor(list.length / 2)];
  return [mid(a), mid(b)];
}

const fmt = (v) => v.toFixed(3).padStart(9);
let count = 0;
for (const level of LEVELS) {
  for (let start = count; start < level; start += 1000) {
    const batch = [];
    for (let i = start; i < Math.min(level, start + 1000); i += 1) {
      batch.push({ id: `seed-${i}`, title: `Page ${i}`, tags: i % 5 === 0 ? "work,notes" : "", status: i % 4 === 0 ? "fait" : "", content: JSON.stringify(blocksFor(i)), sort: i });
    }
    await store.importJson({ pages: batch });
  }
  count = level;
  visible.drop();
  recents.length = 0;
  for (let i = 0; i < 12; i += 1) recents.push(`seed-${(i * 37) % level}`);
  await store.warmSearchIndex({ yieldFn: async () => {} });

  unlocked = false;
  console.log(`\n${level} pages (key not held)          palette ms  store.search ms  ratio`);
  for (const [label, q] of [["rare word", "zephyrine"], ["common word (80 hits)", "budget"], ["filter + word", "tag:work budget"]]) {
    const [p, b] = await pair(21, () => buildEntries(q, deps), () => store.search(q.replace(/tag:\S+\s*/, "")));
    console.log(`  ${label.padEnd(30)}${fmt(p)}  ${fmt(b)}      ${(p / b).toFixed(2)}`);
  }
  const [empty, list] = await pair(21, () => buildEntries("", deps), () => store.pages());
  console.log(`  ${"empty query (recent pages)".padEnd(30)}${fmt(empty)}  ${fmt(list)} (pages)  ${(empty / list).toFixed(2)}`);
  const [filterOnly, list2] = await pair(21, () => buildEntries("tag:work status:done", deps), () => store.pages());
  console.log(`  ${"filters alone".padEnd(30)}${fmt(filterOnly)}  ${fmt(list2)} (pages)  ${(filterOnly / list2).toFixed(2)}`);
}

// Encrypted pages: their content is a payload; the palette decrypts while the key is held.
const sealed = [];
for (let i = 0; i < ENCRYPTED; i += 1) {
  const payload = await keyring.seal(JSON.stringify(blocksFor(i + 5)));
  sealed.push({ id: `enc-${i}`, title: `Sealed ${i}`, encrypted: 1, content: JSON.stringify(payload), sort: count + i });
}
await store.importJson({ pages: sealed });
visible.drop();
await store.warmSearchIndex({ yieldFn: async () => {} });
unlocked = true;
kept = new Map();
const first = await median(1, () => buildEntries("zephyrine", deps));
const again = await median(21, () => buildEntries("zephyrine", deps));
unlocked = false;
await median(5, () => buildEntries("zephyrine", deps));
const locked = await median(21, () => buildEntries("zephyrine", deps));
console.log(`\n${count} pages + ${ENCRYPTED} encrypted, "zephyrine"   ms    ratio to locked`);
console.log(`  key held, first draw (decrypts)    ${fmt(first)}  ${(first / locked).toFixed(2)}`);
console.log(`  key held, decrypted text kept      ${fmt(again)}  ${(again / locked).toFixed(2)}`);
console.log(`  key not held                       ${fmt(locked)}  1.00`);
