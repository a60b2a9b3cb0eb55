// Design studio benchmark: the work one edit costs (undo snapshot, change, serialising for
// storage) and each export, at 100, 500 and 2,000 layers. Baseline in the same run, alternated:
// a plain JSON round trip of the same document. Prints ms per operation and the ratio to it.
// Usage: node bench/studio-model.mjs
import { performance } from "node:perf_hooks";
import * as M from "../web/src/features/studio/model.js";
import { exportSvg, exportCss, exportHtml } from "../web/src/features/studio/exporters.js";

const LEVELS = [100, 500, 2000];

function makeDoc(n) {
  const layers = [];
  for (let i = 0; i < n; i += 1) {
    const type = M.TYPES[i % M.TYPES.length];
    layers.push({ id: `l${i}`, type, x: (i * 37) % 2200, y: (i * 53) % 1500, text: type === "line" ? "" : `Layer ${i} & <text>` });
  }
  return M.normalise({ layers });
}

function time(fn, rounds) {
  const start = performance.now();
  for (let i = 0; i < rounds; i += 1) fn(i);
  return (performance.now() - start) / rounds;
}

const ops = {
  baseline: (doc) => JSON.parse(JSON.stringify(doc)),
  edit: (doc) => {
    const next = M.setField(M.pushHistory(doc), "l1", "x", 10);
    return M.persist(next, () => true);
  },
  normalise: (doc) => M.normalise(doc),
  svg: (doc) => exportSvg(doc),
  css: (doc) => exportCss(doc),
  html: (doc) => exportHtml(doc),
};

console.log("layers  operation   ms/op    ratio to JSON round trip");
for (const n of LEVELS) {
  const doc = makeDoc(n);
  const rounds = Math.max(5, Math.round(4000 / n));
  const totals = Object.fromEntries(Object.keys(ops).map((k) => [k, 0]));
  for (const op of Object.values(ops)) op(doc); // warm-up
  for (let pass = 0; pass < 5; pass += 1) {
    for (const [name, op] of Object.entries(ops)) totals[name] += time(() => op(doc), rounds);
  }
  for (const [name, total] of Object.entries(totals)) {
    const ms = total / 5;
    console.log(`${String(n).padStart(6)}  ${name.padEnd(10)} ${ms.toFixed(3).padStart(8)}  ${(ms / (totals.baseline / 5)).toFixed(2).padStart(6)}`);
  }
}
