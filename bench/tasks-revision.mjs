// Tasks and revision cards benchmark. Revision: the start-up due count of the sidebar badge and
// the full read of the cards when the page opens, at 500, 2,000 and 5,000 cards. Tasks: the
// counts, filter and sort of a redraw and one checked edit of a page, at 100, 1,000 and 5,000
// to-dos. Baseline in the same run, alternated: a plain JSON parse of the same stored text.
// Prints ms per operation and the ratio to it.
// Usage: node bench/tasks-revision.mjs
import { performance } from "node:perf_hooks";
import { countDue } from "../web/src/features/revision/cards.js";
import { readCards, dueCards } from "../web/src/features/revision/model.js";
import { readTask, countTasks, filterTasks, sortTasks, applyTaskOps } from "../web/src/features/tasks/model.js";

const NOW = Date.UTC(2026, 2, 10, 12);
const TODAY = "2026-03-10";

function time(fn, rounds) {
  const start = performance.now();
  for (let i = 0; i < rounds; i += 1) fn(i);
  return (performance.now() - start) / rounds;
}

function run(title, levels, make, ops) {
  console.log(`\n${title}\n  size  operation     ms/op    ratio to JSON parse`);
  for (const n of levels) {
    const input = make(n);
    const rounds = Math.max(3, Math.round(20000 / n));
    const totals = Object.fromEntries(Object.keys(ops).map((k) => [k, 0]));
    for (const op of Object.values(ops)) op(input); // warm-up
    for (let pass = 0; pass < 5; pass += 1) {
      for (const [name, op] of Object.entries(ops)) totals[name] += time(() => op(input), rounds);
    }
    for (const [name, total] of Object.entries(totals)) {
      const ms = total / 5;
      console.log(`${String(n).padStart(6)}  ${name.padEnd(12)} ${ms.toFixed(3).padStart(8)}  ${(ms / (totals.baseline / 5)).toFixed(2).padStart(6)}`);
    }
  }
}

const storageOf = (text) => ({ readJson: () => JSON.parse(text) });

run("Revision cards", [500, 2000, 5000], (n) => {
  const cards = Array.from({ length: n }, (_, i) => ({
    id: `c${i}`, front: `Question ${i}: what is the capital of country ${i}?`, back: `Answer ${i} `.repeat(12), deck: "Geography",
    category: "Geography", language: "en", sourceUrl: i % 2 ? `https://example.test/page/${i}` : "", createdAt: NOW - 1e9,
    dueAt: NOW + (i % 3 - 1) * 864e5, ease: 2.5, intervalDays: i % 20, state: "review", suspended: i % 17 === 0,
  }));
  return JSON.stringify(cards);
}, {
  baseline: (text) => JSON.parse(text),
  badgeCount: (text) => countDue(storageOf(text), NOW),
  openRead: (text) => dueCards(readCards(JSON.parse(text), { now: NOW, uuid: () => "x" }), NOW),
});

run("Tasks", [100, 1000, 5000], (n) => {
  const blocks = Array.from({ length: n }, (_, i) => ({ type: "todo", text: `Task <b>${i}</b> &amp; more`, checked: false, due: i % 4 ? `2026-03-${String(1 + (i % 28)).padStart(2, "0")}` : undefined, priority: ["high", "normal", "low", "p1"][i % 4], created_at: i }));
  const listed = blocks.map((b, i) => ({ pageId: `p${i % 50}`, pageTitle: `Page ${i % 50}`, blockIndex: i, text: b.text.replace(/<[^>]*>/g, " "), due: b.due ?? null, priority: b.priority, created_at: b.created_at }));
  return { text: JSON.stringify(listed), blocks, listed };
}, {
  baseline: (d) => JSON.parse(d.text),
  redraw: (d) => {
    const tasks = JSON.parse(d.text).map(readTask);
    countTasks(tasks, TODAY);
    return sortTasks(filterTasks(tasks, "open", TODAY, "task"), "due");
  },
  checkedEdit: (d) => applyTaskOps(d.blocks, [{ task: readTask(d.listed[d.listed.length - 1]), kind: "set", fields: { priority: "low" } }], NOW),
});
