// Page metadata apart from content: the upgrade that builds it, and a start over 10,000 pages that
// reads no page content (every object-store read is recorded).
import { test, describe, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { openDB } from "idb";
import { IDBObjectStore } from "fake-indexeddb";
import { createWindow, freshIndexedDB, fakeClock, sequentialUuid } from "../support/harness.mjs";
import { createLocalStore } from "../../src/store/local-store.js";
import { DB_NAME, DB_VERSION } from "../../src/store/db.js";
import { beginEarlyRead, takeEarlyRead } from "../../src/store/early-read.js";
import { pageMeta } from "../../src/store/model.js";
import { decodeBuckets, META_BUCKETS, META_FIELDS } from "../../src/store/meta-buckets.js";
import { chooseStartView } from "../../src/shell/routes.js";

// Every read of an object store, by store name and method.
const reads = [];
for (const method of ["get", "getAll", "getAllKeys", "getKey", "openCursor", "openKeyCursor", "count", "index"]) {
  const original = IDBObjectStore.prototype[method];
  IDBObjectStore.prototype[method] = function recorded(...args) {
    reads.push({ store: this.name, method });
    return original.apply(this, args);
  };
}
const contentReads = () => reads.filter((r) => r.store === "pages");

const blocksText = (i, n = 50) => JSON.stringify(Array.from({ length: n }, (_, b) => ({ type: "p", text: `note ${i}-${b} garden <b>lantern</b>` })));

describe("upgrading a database without page metadata", () => {
  beforeEach(() => freshIndexedDB());

  test("every page gets its metadata; the pages themselves are untouched", async () => {
    const records = [
      { id: "root", title: "Root", content: blocksText(1, 3), sort: 2, tags: "a,b", props: '{"workspace":"work"}', cover: "data:image/png;base64,AAAA" },
      { id: "child", title: "Child", parent_id: "root", content: blocksText(2, 3), sort: 1, views: 7 },
      { id: "trashed", title: "Gone", content: "[]", deleted_at: 5 },
      { id: "hidden", title: "Secret", content: blocksText(3, 1), props: JSON.stringify({ _hidden: { enabled: true, salt: "s", hash: "h" } }) },
      { id: "locked", title: "Locked", content: "cipher-text", encrypted: 1 },
      { id: "bare" },
    ];
    const old = await openDB(DB_NAME, 3, {
      upgrade(db) {
        for (const name of ["pages", "versions", "settings", "habits", "habit_logs", "category_sources"]) db.createObjectStore(name, { keyPath: name === "settings" ? "key" : "id" });
      },
    });
    for (const rec of records) await old.put("pages", rec);
    old.close();

    const store = createLocalStore({ now: fakeClock(), uuid: sequentialUuid("m") });
    const db = await store._db();
    const meta = decodeBuckets(await db.getAll("page_meta"));
    assert.deepEqual(meta.map((m) => m.id).sort(), records.map((r) => r.id).sort(), "one metadata record per page");
    for (const m of meta) {
      const rec = records.find((r) => r.id === m.id);
      assert.equal(m.content, undefined);
      assert.equal(m.cover, undefined);
      const expected = pageMeta(rec, { now: m.created_at });
      assert.deepEqual(m, expected);
    }
    assert.deepEqual(await db.getAll("pages"), [...records].sort((a, b) => a.id.localeCompare(b.id)), "page records unchanged");
    assert.deepEqual((await store.pages()).map((p) => p.id), ["bare", "hidden", "locked", "child", "root"]);
    assert.deepEqual((await store.search("lantern")).map((p) => p.id), ["child", "root"], "search still reads the content");
    assert.equal((await store.record("root")).cover, "data:image/png;base64,AAAA");
  });

  test("writes keep the metadata in step: create, save, trash, purge, import", async () => {
    const clock = fakeClock();
    const store = createLocalStore({ now: clock, uuid: sequentialUuid("w") });
    const a = await store.create({ title: "A", content: blocksText(1, 2) });
    clock.advance(5);
    await store.update(a.id, { title: "A2", content: blocksText(9, 2), tags: "x" });
    await store.importJson({ pages: [{ id: "imp", title: "Imported", content: blocksText(3, 1) }] });
    const b = await store.create({ title: "B" });
    await store.del(b.id);
    const c = await store.create({ title: "C" });
    await store.purge(c.id);
    const fresh = createLocalStore({ now: clock });
    const db = await fresh._db();
    const stored = await db.getAll("pages");
    const byId = (a, b) => a.id.localeCompare(b.id);
    assert.deepEqual(decodeBuckets(await db.getAll("page_meta")).sort(byId), stored.map((r) => pageMeta(r)).sort(byId));
    assert.deepEqual((await fresh.pages()).map((p) => [p.title, p.tags]), [["Imported", ""], ["A2", "x"]]);
    assert.deepEqual((await fresh.search("9-1")).map((p) => p.title), ["A2"]);
  });
});

test("backlinks and the graph come from the links kept in the metadata, in step with saves", async () => {
  freshIndexedDB();
  const store = createLocalStore({ now: fakeClock(), uuid: sequentialUuid("b") });
  const target = await store.create({ title: "Target" });
  const link = (id) => JSON.stringify([{ type: "p", text: `see <a data-page="${id}">it</a>` }]);
  const a = await store.create({ title: "A", content: link(target.id) });
  const b = await store.create({ title: "B", content: JSON.stringify([{ type: "p", text: `page:${target.id}` }]) });
  const secret = await store.create({ title: "Secret", content: link(target.id), props: { _hidden: true } });
  await store.create({ title: "Plain", content: JSON.stringify([{ type: "p", text: "no link here" }]) });
  const names = async () => (await store.backlinks(target.id)).map((p) => p.title).sort();
  assert.deepEqual(await names(), ["A", "B"], "a hidden page is not listed");
  await store.update(b.id, { content: "[]" });
  assert.deepEqual(await names(), ["A"], "a saved edit that drops the link drops the backlink");
  const graph = await store.graph();
  assert.deepEqual(graph.edges, [{ from: a.id, to: target.id, kind: "lien" }]);
  assert.ok(!graph.nodes.some((n) => n.id === secret.id));
  reads.length = 0;
  await createLocalStore({ now: fakeClock() }).backlinks(target.id);
  assert.deepEqual(contentReads(), [], "backlinks read no page content");
});

test("bucket rows read the same in the current field order and in any other", () => {
  const row = META_FIELDS.map((field, i) => `${field}-${i}`);
  const expected = Object.fromEntries(META_FIELDS.map((field, i) => [field, row[i]]));
  const reversed = [...META_FIELDS].reverse();
  const [current, older, short] = decodeBuckets([
    { id: "b1", fields: META_FIELDS, rows: [row] },
    { id: "b2", fields: reversed, rows: [[...row].reverse()] },
    { id: "b3", fields: META_FIELDS, rows: [row.slice(0, 3)] },
  ]);
  assert.deepEqual(current, expected, "every current field, under its own name");
  assert.deepEqual(older, expected);
  assert.deepEqual(Object.keys(short), META_FIELDS, "a short row leaves the rest undefined");
  assert.equal(short.title, "title-2");
  assert.equal(short.icon, undefined);
});

test("open to-dos come from the metadata, in step with writes, renames and trash, reading no content", async () => {
  freshIndexedDB();
  const clock = fakeClock();
  const store = createLocalStore({ now: clock, uuid: sequentialUuid("t") });
  const todo = (text, extra = {}) => ({ type: "todo", text, checked: false, ...extra });
  const a = await store.create({ title: "A", content: JSON.stringify([todo("late", { due: "2026-01-02" }), { type: "p", text: "x" }, todo("<b>soon</b>", { due: "2026-01-01", priority: "high" })]) });
  const b = await store.create({ title: "B", icon: "📘", content: JSON.stringify([todo("whenever"), todo("done", { checked: true })]) });
  await store.create({ title: "Secret", content: JSON.stringify([todo("hidden")]), props: { _hidden: true } });
  await store.create({ title: "Locked", content: "cipher", encrypted: 1 });
  // Another document's store reads what is stored.
  const other = createLocalStore({ now: clock });
  const summary = (list) => list.map((t) => [t.pageTitle, t.blockIndex, t.text, t.due]);
  reads.length = 0;
  const listed = await other.tasks();
  assert.deepEqual(summary(listed), [["A", 2, "soon", "2026-01-01"], ["A", 0, "late", "2026-01-02"], ["B", 0, "whenever", null]]);
  assert.deepEqual(listed[0], { pageId: a.id, pageTitle: "A", icon: "", blockIndex: 2, text: "soon", due: "2026-01-01", priority: "high", created_at: null, updated_at: null, note: "", estimate: "" });
  assert.deepEqual(contentReads(), [], "no page content is read");

  await store.taskToggle(a.id, 0);
  await store.update(b.id, { title: "B2" });
  const after = await store.tasks();
  assert.deepEqual(summary(after), [["A", 2, "soon", "2026-01-01"], ["B2", 0, "whenever", null]]);
  assert.equal(after[1].icon, "📘");
  await store.del(a.id);
  assert.deepEqual(summary(await store.tasks()), [["B2", 0, "whenever", null]], "a trashed page's to-dos leave the list");
  await store.restore(a.id);
  reads.length = 0;
  assert.deepEqual(summary(await createLocalStore({ now: clock }).tasks()), [["A", 2, "soon", "2026-01-01"], ["B2", 0, "whenever", null]]);
  assert.deepEqual(contentReads(), []);
});

test("a database whose metadata predates the to-dos gets them on upgrade", async () => {
  freshIndexedDB();
  const old = await openDB(DB_NAME, 7, {
    upgrade(db) {
      for (const name of ["pages", "page_meta", "versions", "settings", "habits", "habit_logs", "category_sources"]) db.createObjectStore(name, { keyPath: name === "settings" ? "key" : "id" });
    },
  });
  const page = { id: "p", title: "Plan", content: JSON.stringify([{ type: "todo", text: "call", due: "2026-02-01" }]), sort: 1 };
  await old.put("pages", page);
  const { todos, ...before } = pageMeta(page);
  assert.equal(todos.length, 1);
  await old.put("page_meta", { id: "b0", fields: Object.keys(before), rows: [Object.values(before)] });
  old.close();
  const store = createLocalStore({ now: fakeClock() });
  assert.deepEqual((await store.tasks()).map((t) => [t.pageTitle, t.text, t.due]), [["Plan", "call", "2026-02-01"]]);
  assert.deepEqual((await store.pages()).map((p) => p.id), ["p"], "every page kept");
});

describe("a workspace of 10,000 pages", () => {
  test("the page list, the tree, the start view and the section check read no page content", async () => {
    freshIndexedDB();
    const win = createWindow({ url: "https://app.test/app.html" });
    const html = await readFile(new URL("../../public/app.html", import.meta.url), "utf8");
    win.document.body.innerHTML = html.slice(html.indexOf("<body>") + 6, html.indexOf("</body>"));
    Object.assign(globalThis, { window: win, document: win.document, localStorage: win.localStorage, CustomEvent: win.CustomEvent, Node: win.Node });
    await import("../../src/shell/entry.js");
    const { installLocalApi } = await import("../../src/store/adapter.js");
    win.fetch = async () => new Response("{}");
    installLocalApi(win, { dbName: "ten-thousand" });
    // Opening a page draws its blocks: the editor provides that.
    await import("../../src/editor/editor.js");
    const { CV } = win;

    const COUNT = 10000;
    for (let start = 0; start < COUNT; start += 1000) {
      const pages = [];
      for (let i = start; i < start + 1000; i += 1) {
        pages.push({ id: `p${i}`, title: `Page ${i}`, parent_id: i % 10 ? `p${i - (i % 10)}` : null, sort: i, content: blocksText(i) });
      }
      await CV.api.importJson({ pages });
    }
    win.localStorage.setItem("lastPage", "p4242");
    // A new document: nothing in memory.
    CV.localStore._dropCache();
    reads.length = 0;

    // Scrolling is played by hand: the tree's observer says whether its watched element is near.
    const observers = [];
    win.IntersectionObserver = class {
      constructor(callback, options) {
        Object.assign(this, { callback, options, watched: new Set() });
        observers.push(this);
      }
      observe(el) { this.watched.add(el); }
      unobserve(el) { this.watched.delete(el); }
      disconnect() { this.watched.clear(); }
      scrolledNear(near) { this.callback([...this.watched].map((target) => ({ target, isIntersecting: near }))); }
    };
    const tree = win.document.getElementById("tree");
    const listed = await CV.loadTree();
    assert.equal(listed.length, COUNT);
    assert.ok(listed.every((p) => p.content === undefined && p.cover === undefined));
    const rowCount = () => tree.querySelectorAll(".tree-item").length;
    const firstRows = rowCount();
    assert.ok(firstRows > 0 && firstRows < COUNT / 10, "the first rows are drawn at once");
    const watcher = observers.at(-1);
    assert.equal(watcher.options.root, tree);
    watcher.scrolledNear(false);
    assert.equal(rowCount(), firstRows, "rows far below are not drawn");
    for (let i = 0; i < 20 && watcher.watched.size; i += 1) watcher.scrolledNear(true);
    assert.equal(rowCount(), COUNT / 10, "scrolling down draws the rest, one row per root page");
    assert.equal(watcher.watched.size, 0, "and then stops watching");
    assert.equal(await CV.migrateSections(), false);
    const target = chooseStartView({ pathname: "/app.html", hash: "", search: "", lastPage: win.localStorage.getItem("lastPage"), pages: CV.state.pages });
    assert.deepEqual(target, { view: "page", id: "p4242", source: "lastPage" });
    assert.deepEqual(contentReads(), [], "no read of the pages store before a page is opened");
    assert.ok(reads.some((r) => r.store === "page_meta"));
    assert.equal((await (await CV.localStore._db()).getAllKeys("page_meta")).length, META_BUCKETS, "the list is a fixed number of records");

    await CV.openPage(target.id);
    assert.deepEqual(contentReads().map((r) => r.method), ["get"], "opening reads that one page");
    assert.equal(CV.state.blocks.length, 50);

    // The search text is built on demand, then follows saves without reading everything again.
    reads.length = 0;
    assert.deepEqual((await CV.api.search("note 77-3 garden")).map((p) => p.id), ["p77"]);
    const firstSearch = contentReads().length;
    assert.ok(firstSearch >= 1);
    CV.state.blocks = [{ type: "p", text: "quokka" }];
    CV.scheduleSave();
    await CV.saveNow();
    reads.length = 0;
    assert.deepEqual((await CV.api.search("quokka")).map((p) => p.id), ["p4242"]);
    assert.deepEqual(await CV.api.search("note 4242-1 garden"), []);
    assert.deepEqual(contentReads(), [], "a later search reads no content");
  });
});

describe("the page list read as the document starts", () => {
  const seed = async (titles) => {
    const store = createLocalStore({ now: fakeClock(), uuid: sequentialUuid("e") });
    const ids = [];
    for (const title of titles) ids.push((await store.create({ title })).id);
    (await store._db()).close();
    return ids;
  };
  const begun = () => {
    const win = {};
    Object.defineProperty(win, "indexedDB", { get: () => globalThis.indexedDB });
    beginEarlyRead(win);
    return takeEarlyRead(win);
  };

  test("the first list comes from the start-up read, and later lists from memory", async () => {
    freshIndexedDB();
    await seed(["One", "Two"]);
    const early = begun();
    await early;
    reads.length = 0;
    const store = createLocalStore({ now: fakeClock(), early });
    assert.deepEqual((await store.pages()).map((p) => p.title), ["One", "Two"]);
    assert.deepEqual(reads.filter((r) => r.store === "page_meta"), [], "the metadata is not read again");
    await store.create({ title: "Three" });
    assert.deepEqual((await store.pages()).map((p) => p.title), ["One", "Two", "Three"], "the handed-over connection writes");
  });

  test("a page written before the first list makes the store read it again", async () => {
    freshIndexedDB();
    const [, second] = await seed(["One", "Two"]);
    const early = begun();
    await early;
    const store = createLocalStore({ now: fakeClock(), early });
    // As a recovered edit is saved at start, before the tree is drawn.
    await store.update(second, { title: "Recovered" });
    assert.deepEqual((await store.pages()).map((p) => p.title), ["One", "Recovered"]);
  });

  test("a first start and an older database are left to the store, which creates or upgrades them", async () => {
    freshIndexedDB();
    const first = begun();
    assert.equal(await first, null);
    assert.deepEqual(await globalThis.indexedDB.databases(), [], "no database is made by the start-up read");
    const store = createLocalStore({ now: fakeClock(), uuid: sequentialUuid("f"), early: first });
    await store.create({ title: "New" });
    assert.deepEqual((await store.pages()).map((p) => p.title), ["New"]);

    freshIndexedDB();
    const old = await openDB(DB_NAME, 7, { upgrade: (db) => { for (const name of ["pages", "page_meta"]) db.createObjectStore(name, { keyPath: "id" }); } });
    await old.put("pages", { id: "p", title: "Kept", content: "[]", sort: 1 });
    old.close();
    const upgrading = begun();
    assert.equal(await upgrading, null, "an older form is not read");
    const upgraded = createLocalStore({ now: fakeClock(), early: upgrading });
    assert.deepEqual((await upgraded.pages()).map((p) => p.title), ["Kept"]);
    assert.equal((await upgraded._db()).version, DB_VERSION);
  });
});
