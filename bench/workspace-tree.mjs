// Opening the page tree at 100, 1,000 and 10,000 pages of 50 blocks: the page list read cold from
// the store (a new document) and the tree drawn, in happy-dom over fake IndexedDB. The baseline,
// measured alternately in the same run, is reading every page whole as the list did before the
// metadata store (and drawing its tree). Prints medians and the ratio of each level to the
// 100-page level.
// Usage: node bench/workspace-tree.mjs [--max 10000] [--runs 7]
import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { readFile } from "node:fs/promises";
import { performance } from "node:perf_hooks";
import { createWindow } from "../web/test/support/harness.mjs";
import { normalizePage } from "../web/src/store/model.js";

const arg = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
};
const MAX = arg("--max", 10000);
const RUNS = arg("--runs", 7);
const LEVELS = [100, 1000, 10000].filter((n) => n <= MAX);

globalThis.indexedDB = new IDBFactory();
const win = createWindow({ url: "https://app.test/app.html" });
const html = await readFile(new URL("../web/public/app.html", import.meta.url), "utf8");
win.document.body.innerHTML = html.slice(html.indexOf("<body>") + 6, html.indexOf("<script src=\"/assets"));
Object.assign(globalThis, { window: win, document: win.document, localStorage: win.localStorage, CustomEvent: win.CustomEvent, Node: win.Node });
await import("../web/src/shell/entry.js");
const { installLocalApi } = await import("../web/src/store/adapter.js");
win.fetch = async () => new Response("{}");
installLocalApi(win, { dbName: "tree-bench" });
await import("../web/src/editor/editor.js");
const { CV } = win;
const store = CV.localStore;

const blocks = (i) => JSON.stringify(Array.from({ length: 50 }, (_, b) => ({ type: b % 10 ? "p" : "h2", text: `note ${i}-${b} garden river <b>lantern</b> ${b % 7}` })));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const rows = [];
let count = 0;
for (const level of LEVELS) {
  for (let start = count; start < level; start += 1000) {
    const pages = [];
    for (let i = start; i < Math.min(level, start + 1000); i += 1) pages.push({ id: `seed-${String(i).padStart(5, "0")}`, title: `Page ${i}`, parent_id: i % 10 ? `seed-${String(i - (i % 10)).padStart(5, "0")}` : null, content: blocks(i), sort: i });
    await CV.api.importJson({ pages });
  }
  count = level;
  const tree = [];
  const list = [];
  const whole = [];
  for (let r = 0; r < RUNS; r += 1) {
    // Alternate: the baseline read, then the tree as a new document opens it.
    let t0 = performance.now();
    const all = (await (await store._db()).getAll("pages")).map((p) => normalizePage(p)).filter((p) => !p.deleted_at);
    all.sort((a, b) => a.sort - b.sort);
    whole.push(performance.now() - t0);

    store._dropCache();
    t0 = performance.now();
    await CV.api.pages();
    list.push(performance.now() - t0);

    store._dropCache();
    t0 = performance.now();
    await CV.loadTree();
    tree.push(performance.now() - t0);
  }
  const drawn = win.document.querySelectorAll("#tree .tree-item").length;
  await new Promise((resolve) => setTimeout(resolve, 50 * level / 100));
  rows.push({ level, list: median(list), tree: median(tree), whole: median(whole), drawn, all: win.document.querySelectorAll("#tree .tree-item").length });
}

const base = rows[0];
const f = (v) => v.toFixed(2).padStart(9);
const x = (v, b) => `${(v / b).toFixed(1)}x`.padStart(7);
console.log(`page tree, cold (new document), ${RUNS} alternated runs, median ms (happy-dom, fake IndexedDB)`);
console.log("  pages | metadata list | tree (list + first rows) | rows at once / in all | whole pages (old list) | tree vs old list");
for (const r of rows) console.log(`${String(r.level).padStart(7)} | ${f(r.list)}     | ${f(r.tree)}               | ${`${r.drawn} / ${r.all}`.padStart(21)} | ${f(r.whole)}              | ${x(r.tree, r.whole)}`);
console.log("ratio to the 100-page level:");
for (const r of rows) console.log(`${String(r.level).padStart(7)} | list ${x(r.list, base.list)} | tree ${x(r.tree, base.tree)} | old list ${x(r.whole, base.whole)}`);
