// Tasks: priorities, due states, filters and sorting, CSV, batch lines, and the checked page edits.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  normalizePriority, dueState, readTask, countTasks, filterTasks, sortTasks, formatMinutes, tasksCsv, batchLines,
  applyTaskOps, todoBlock, appendTasks,
} from "../../src/features/tasks/model.js";
import { createTaskEdits, visibleIn } from "../../src/features/tasks/edits.js";

test("priority words read lower-cased and trimmed", () => {
  const cases = [
    ["high", "high"], [" URGENT ", "high"], ["critical", "high"], ["p0", "high"], ["P1", "high"], ["Important", "high"],
    ["low", "low"], ["later", "low"], ["optional", "low"], ["p3", "low"], ["p4", "low"],
    ["normal", "normal"], ["medium", "normal"], ["med", "normal"], ["p2", "normal"],
    ["", "normal"], [null, "normal"], [undefined, "normal"], ["whenever", "normal"], [7, "normal"],
  ];
  for (const [value, expected] of cases) assert.equal(normalizePriority(value), expected, String(value));
});

test("due states against the local date of today", () => {
  const today = "2026-03-10";
  const cases = [
    [null, "nodate"], ["", "nodate"], ["not a date", "nodate"],
    ["2026-03-09", "overdue"], ["2025-12-31", "overdue"],
    ["2026-03-10", "today"], ["2026-03-10T23:00:00Z", "today"],
    ["2026-03-11", "upcoming"], ["2027-01-01", "upcoming"],
  ];
  for (const [due, expected] of cases) assert.equal(dueState(due, today), expected, String(due));
});

const task = (over) => readTask({ pageId: "p", pageTitle: "Page", blockIndex: 0, text: "t", due: null, priority: "normal", created_at: 1, estimate: "", note: "", ...over });

test("counts, filters and the sort orders", () => {
  const today = "2026-03-10";
  const list = [
    task({ blockIndex: 0, text: "late one", due: "2026-03-09", estimate: 30 }),
    task({ blockIndex: 1, text: "today normal", due: "2026-03-10", estimate: 45 }),
    task({ blockIndex: 2, text: "high undated", priority: "urgent", pageTitle: "Alpha" }),
    task({ blockIndex: 3, text: "next", due: "2026-04-01", created_at: 9 }),
  ];
  const counts = countTasks(list, today);
  assert.deepEqual(counts, { open: 4, today: 1, overdue: 1, upcoming: 1, nodate: 1, high: 1, minutes: 75 });
  assert.equal(formatMinutes(counts.minutes), "1h 15m");
  assert.deepEqual([formatMinutes(0), formatMinutes(120), formatMinutes(5)], ["0 min", "2h", "5 min"]);
  assert.deepEqual(filterTasks(list, "overdue", today).map((t) => t.text), ["late one"]);
  assert.deepEqual(filterTasks(list, "high", today).map((t) => t.text), ["high undated"]);
  assert.deepEqual(filterTasks(list, "open", today, "ALPHA").map((t) => t.text), ["high undated"], "search reads page titles");
  // A high task without date comes before a normal task due today.
  assert.deepEqual(sortTasks(list, "priority").map((t) => t.text), ["high undated", "late one", "today normal", "next"]);
  assert.deepEqual(sortTasks(list, "due").map((t) => t.text), ["late one", "today normal", "next", "high undated"]);
  assert.equal(sortTasks(list, "created")[0].text, "next");
});

test("CSV quotes every value and defuses spreadsheet formulas", () => {
  const csv = tasksCsv([
    task({ text: "=HYPERLINK(\"http://x\")", due: "2026-03-09", priority: "high", note: "<b>+1</b> more", pageTitle: "" }),
    task({ text: "-5 degrees", estimate: 15, note: "@home" }),
  ], "2026-03-10", { high: "High", normal: "Normal", low: "Low", untitled: "Untitled" });
  assert.equal(csv, [
    '"Task","Due","State","Priority","Estimate","Note","Page"',
    '"\'=HYPERLINK(""http://x"")","2026-03-09","overdue","High","","\'+1 more","Untitled"',
    '"\'-5 degrees","","nodate","Normal","15","\'@home","Page"',
  ].join("\n"));
});

test("batch lines lose their list markers", () => {
  assert.deepEqual(batchLines("- [ ] buy milk\n\n2. call\n* [x] done thing\n- bullet\n3) third\n   plain  "), ["buy milk", "call", "done thing", "bullet", "third", "plain"]);
});

test("new tasks are escaped into block HTML and the inbox's empty paragraphs go", () => {
  const block = todoBlock({ text: "<img src=x onerror=alert(1)> & co", due: "2026-03-10", priority: "P1", estimate: "25" }, 100);
  assert.deepEqual(block, { type: "todo", text: "&lt;img src=x onerror=alert(1)&gt; &amp; co", checked: false, due: "2026-03-10", priority: "high", created_at: 100, updated_at: 100, estimate: 25 });
  const blocks = appendTasks([{ type: "p", text: "" }, { type: "p", text: "keep" }, { type: "p", text: "<br>" }], [block]);
  assert.deepEqual(blocks.map((b) => b.text), ["keep", block.text]);
});

test("operations check the block still holds the listed task", () => {
  const blocks = [
    { type: "p", text: "intro" },
    { type: "todo", text: "a <b>bold</b> task", checked: false, created_at: 5 },
    { type: "todo", text: "other", checked: false },
  ];
  const listed = { pageId: "p", blockIndex: 1, text: "a bold task", created_at: 5 };
  const ok = applyTaskOps(blocks, [{ task: listed, kind: "set", fields: { priority: "p0", due: "2026-01-02", estimate: 20, note: "why" } }], 77);
  assert.equal(ok.applied, 1);
  assert.deepEqual(ok.blocks[1], { type: "todo", text: "a <b>bold</b> task", checked: false, created_at: 5, updated_at: 77, priority: "high", due: "2026-01-02", estimate: 20, note: "why" });
  assert.equal(blocks[1].priority, undefined, "the given blocks are left untouched");
  const cases = [
    ["another block at the index", { ...listed, blockIndex: 0 }],
    ["same text, another creation time", { ...listed, created_at: 6 }],
    ["another to-do moved into the index", { ...listed, blockIndex: 2 }],
  ];
  const closed = applyTaskOps([{ ...blocks[1], checked: true }], [{ task: { ...listed, blockIndex: 0 }, kind: "set", fields: { due: null } }], 1);
  assert.equal(closed.applied, 0, "a task completed elsewhere meanwhile is no open task any more");
  for (const [name, t] of cases) {
    const result = applyTaskOps(blocks, [{ task: t, kind: "complete" }], 1);
    assert.equal(result.applied, 0, name);
    assert.deepEqual(result.missing, [t], name);
  }
  const done = applyTaskOps(blocks, [{ task: { pageId: "p", blockIndex: 2, text: "other" }, kind: "complete" }], 3);
  assert.equal(done.blocks[2].checked, true);
  const entity = readTask({ pageId: "p", blockIndex: 0, text: "Tom &amp; Jerry &lt;3" });
  assert.equal(entity.text, "Tom & Jerry <3", "the list shows characters, not entities");
  assert.equal(applyTaskOps([{ type: "todo", text: "Tom &amp; Jerry &lt;3" }], [{ task: entity, kind: "complete" }], 1).applied, 1);
  const dup = applyTaskOps(blocks, [{ task: listed, kind: "duplicate" }], 9);
  assert.deepEqual(dup.blocks.map((b) => [b.text, b.created_at ?? null]), [["intro", null], ["a <b>bold</b> task", 5], ["a <b>bold</b> task", 9], ["other", null]]);
});

/** A page store in memory that counts reads and writes. */
function memoryStore(pages) {
  const byId = new Map(pages.map((p) => [p.id, { updated_at: 1, ...p, content: JSON.stringify(p.blocks || []) }]));
  const log = { reads: 0, writes: [] };
  return {
    log,
    byId,
    blocks: (id) => JSON.parse(byId.get(id).content),
    async read(id) {
      log.reads += 1;
      const page = byId.get(id);
      return page ? { ...page } : null;
    },
    async write(page, blocks) {
      const stored = byId.get(page.id);
      if (stored.updated_at !== page.updated_at) return { conflict: true };
      log.writes.push(page.id);
      byId.set(page.id, { ...stored, content: JSON.stringify(blocks), updated_at: stored.updated_at + 1 });
      return { ok: true };
    },
    async pages() {
      return [...byId.values()];
    },
    visible: visibleIn,
    async create(body) {
      const page = { ...body, id: `new${byId.size}`, parent_id: null, updated_at: 1 };
      byId.set(page.id, page);
      return page;
    },
  };
}

const todos = (n) => Array.from({ length: n }, (_, i) => ({ type: "todo", text: `t${i}`, checked: false }));
const ref = (pageId, i) => ({ pageId, blockIndex: i, text: `t${i}` });

test("a task whose index now holds another block: Task not found, nothing written", async () => {
  const store = memoryStore([{ id: "a", blocks: [{ type: "p", text: "moved in" }, ...todos(2)] }]);
  const edits = createTaskEdits(store, { now: () => 5 });
  const result = await edits.apply([{ task: ref("a", 0), kind: "complete" }]);
  assert.deepEqual(result, { applied: 0, missing: [ref("a", 0)], errors: [] });
  assert.deepEqual(store.log.writes, []);
});

test("bulk edits read and write each page once; deletions of one page remove exactly their blocks", async () => {
  const store = memoryStore([{ id: "a", blocks: todos(7) }, { id: "b", blocks: todos(2) }]);
  const edits = createTaskEdits(store, { now: () => 5 });
  const result = await edits.apply([
    { task: ref("a", 2), kind: "delete" }, { task: ref("b", 1), kind: "set", fields: { due: "2026-05-01" } },
    { task: ref("a", 5), kind: "delete" }, { task: ref("a", 0), kind: "set", fields: { priority: "low" } },
  ]);
  assert.equal(result.applied, 4);
  assert.deepEqual(store.log.writes, ["a", "b"]);
  assert.equal(store.log.reads, 2);
  assert.deepEqual(store.blocks("a").map((b) => b.text), ["t0", "t1", "t3", "t4", "t6"]);
  assert.equal(store.blocks("a")[0].priority, "low");
  assert.equal(store.blocks("b")[1].due, "2026-05-01");
});

test("a page changed between read and write is read again and checked again", async () => {
  const store = memoryStore([{ id: "a", blocks: todos(2) }]);
  const write = store.write;
  let first = true;
  store.write = async (page, blocks) => {
    if (first) {
      first = false;
      // Meanwhile another edit put a paragraph in front: the task moved to index 1.
      const stored = store.byId.get("a");
      store.byId.set("a", { ...stored, content: JSON.stringify([{ type: "p", text: "x" }, ...todos(2)]), updated_at: 9 });
    }
    return write(page, blocks);
  };
  const result = await createTaskEdits(store).apply([{ task: ref("a", 0), kind: "complete" }]);
  assert.equal(result.applied, 0);
  assert.equal(store.blocks("a")[1].checked, false, "the moved task is not completed by index");
});

test("the inbox is a usable root page titled Tasks, else a new one", async () => {
  const cases = [
    ["encrypted", { encrypted: 1 }],
    ["hidden", { props: JSON.stringify({ _hidden: { enabled: true } }) }],
    ["trashed", { deleted_at: 3 }],
    ["a sub-page", { parent_id: "root" }],
  ];
  for (const [name, over] of cases) {
    const store = memoryStore([{ id: "root", title: "Root", parent_id: null }, { id: "t", title: " tasks ", parent_id: null, blocks: [], ...over }]);
    const result = await createTaskEdits(store, { now: () => 5 }).add([{ text: "x" }]);
    assert.equal(result.created, true, name);
    assert.notEqual(result.page.id, "t", name);
    assert.equal(store.byId.get("t").content, "[]", `${name}: left alone`);
  }
  const store = memoryStore([{ id: "t", title: "Tasks", parent_id: null, blocks: [{ type: "p", text: "" }, { type: "todo", text: "old", checked: false }] }]);
  const result = await createTaskEdits(store, { now: () => 5 }).add([{ text: "a & b", due: "2026-02-02", priority: "high", estimate: 10 }, { text: "  " }]);
  assert.equal(result.added, 1);
  assert.equal(result.created, false);
  assert.deepEqual(store.blocks("t").map((b) => b.text), ["old", "a &amp; b"]);
});
