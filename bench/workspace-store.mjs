// Workspace store benchmark: list, open, search and save at 100, 1,000 and 10,000 pages of 50 blocks.
// Prints ms per operation and the ratio to the 100-page figures measured in the same run, plus a
// search without the in-memory text index as a baseline. Usage: node bench/workspace-store.mjs [--max 10000]
import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { performance } from "node:perf_hooks";
import { createLocalStore } from "../web/src/store/local-store.js";
import { searchPages, normalizePage } from "../web/src/store/model.js";

const maxArg = process.argv.indexOf("--max");
const MAX = maxArg > 0 ? Number(process.argv[maxArg + 1]) : 10000;
const LEVELS = [100, 1000, 10000].filter((n) => n <= MAX);
const BLOCKS = 50;
const WORDS = ["alpha", "budget", "canyon", "delta", "ember", "fjord", "garden", "harbor", "island", "jungle", "kettle", "lantern"];

globalThis.indexedDB = new IDBFactory();
let seq = 0;
const store = createLocalStore({ uuid: () => `p${String(++seq).padStart(6, "0")}` });

function makePage(i) {
  const blocks = [];
  for (let b = 0; b < BLOCKS; b += 1) {
    const w = (k) => WORDS[(i * 7 + b * 3 + k) % WORDS.length];
    blocks.push(b % 10 === 0 ? { type: "h2", text: `Section ${b} ${w(0)}` } : b % 7 === 0 ? { type: "todo", text: `Do ${w(1)} ${w(2)}`, checked: false } : { type: "p", text: `${w(0)} ${w(1)} <b>${w(2)}</b> note ${i}-${b} ${w(3)} ${w(4)}` });
  }
  // One page in a thousand holds the rare word the search looks for.
  if (i % 1000 === 17) blocks[25] = { type: "p", text: "the zephyrine clue sits here" };
  return { id: `seed-${i}`, title: `Page ${i}`, parent_id: i % 10 ? `seed-${i - (i % 10)}` : null, content: JSON.stringify(blocks), sort: i };
}

async function measure(runs, fn) {
  const times = [];
  for (let r = 0; r < runs; r += 1) {
    const t0 = performance.now();
    await fn(r);
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

const rows = [];
let count = 0;
for (const level of LEVELS) {
  const tFill = performance.now();
  for (let start = count; start < level; start += 1000) {
    const batch = [];
    for (let i = start; i < Math.min(level, start + 1000); i += 1) batch.push(makePage(i));
    await store.importJson({ pages: batch });
  }
  const fillMs = performance.now() - tFill;
  const added = level - count;
  count = level;

  store._dropCache();
  const listCold = await measure(1, () => store.pages());
  const list = await measure(5, () => store.pages());
  const open = await measure(20, (r) => store.page(`seed-${(r * 37) % level}`));
  const searchFirst = await measure(1, () => store.search("zephyrine"));
  store._dropCache();
  await store.pages();
  const warmIndex = await measure(1, () => store.warmSearchIndex({ yieldFn: async () => {} }));
  const search = await measure(5, () => store.search("zephyrine"));
  const hits = (await store.search("zephyrine")).length;
  const naive = await measure(3, async () => {
    const pages = (await (await store._db()).getAll("pages")).map((p) => normalizePage(p));
    return searchPages(pages, "zephyrine");
  });
  let baseline = (await store.page("seed-5")).updated_at;
  const save = await measure(20, async (r) => {
    const blocks = JSON.parse(makePage(5).content);
    blocks[0].text = `Edited ${r}`;
    const res = await store.update("seed-5", { content: JSON.stringify(blocks), baseline });
    baseline = (await res.json()).updated_at;
  });
  rows.push({ level, fillPerPage: fillMs / added, listCold, list, open, searchFirst, warmIndex, search, naive, save, hits });
}

const base = rows[0];
const fmt = (v) => v.toFixed(3).padStart(9);
const ratio = (v, b) => `${(v / b).toFixed(1)}x`.padStart(7);
console.log(`workspace store, ${BLOCKS} blocks per page (fake IndexedDB in Node; median ms per operation)`);
console.log("pages   | create/page |  list(cold) |  list(warm) |        open |  search(1st) |      search | search(no index) |        save | hits");
for (const r of rows) {
  console.log(
    `${String(r.level).padStart(7)} | ${fmt(r.fillPerPage)}   | ${fmt(r.listCold)}   | ${fmt(r.list)}   | ${fmt(r.open)}   | ${fmt(r.searchFirst)}    | ${fmt(r.search)}   | ${fmt(r.naive)}        | ${fmt(r.save)}   | ${r.hits}`,
  );
}
console.log("ratio to the 100-page run:");
for (const r of rows) {
  console.log(`${String(r.level).padStart(7)} | list ${ratio(r.list, base.list)} | open ${ratio(r.open, base.open)} | search ${ratio(r.search, base.search)} | save ${ratio(r.save, base.save)}`);
}
const last = rows.at(-1);
console.log(`building the search text at idle after start: ${rows.map((r) => `${r.level} pages ${r.warmIndex.toFixed(1)} ms`).join(", ")} (in slices of 400 pages)`);
console.log(`search with the text index vs without at ${last.level} pages: ${(last.naive / last.search).toFixed(1)}x faster; goal < 150 ms: ${last.search < 150 ? "met" : "missed"} (${last.search.toFixed(1)} ms)`);
