import { test, describe, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { openDB } from "idb";
import { freshIndexedDB, fakeClock, memoryStorage, sequentialUuid } from "../support/harness.mjs";
import { createLocalStore } from "../../src/store/local-store.js";
import { DB_NAME, DB_VERSION, STORES } from "../../src/store/db.js";
import { DAY_MS } from "../../src/store/model.js";

let clock;
let ls;
let store;
const blocks = (...list) => JSON.stringify(list);
const p = (text) => ({ type: "p", text });

beforeEach(() => {
  freshIndexedDB();
  clock = fakeClock();
  ls = memoryStorage();
  store = createLocalStore({ now: clock, uuid: sequentialUuid("u"), localStorage: ls });
});

describe("pages", () => {
  test("create fills defaults and sorts after siblings", async () => {
    const a = await store.create({ title: "A" });
    const b = await store.create({ title: "B", content: [p("x")], props: { workspace: "work" } });
    const child = await store.create({ title: "C", parent_id: a.id });
    assert.equal(a.parent_id, null);
    assert.equal(a.content, "[]");
    assert.equal(a.props, "{}");
    assert.equal(a.encrypted, 0);
    assert.equal(a.views, 0);
    assert.equal(b.content, blocks(p("x")), "non-string content is JSON-encoded");
    assert.equal(b.props, '{"workspace":"work"}');
    assert.deepEqual([a.sort, b.sort, child.sort], [1, 2, 1]);
    assert.deepEqual((await store.pages()).map((x) => x.title), ["A", "C", "B"]);
  });

  test("page() counts a view; a missing page is not found", async () => {
    const a = await store.create({ title: "A" });
    await store.page(a.id);
    assert.equal((await store.page(a.id)).views, 2);
    assert.deepEqual(await store.page("nope"), { error: "not found" });
  });

  test("update: baseline equal passes, older gives 409 and writes nothing", async () => {
    const a = await store.create({ title: "A", content: blocks(p("one")) });
    clock.advance(10);
    const ok = await store.update(a.id, { title: "A2", baseline: a.updated_at });
    assert.equal(ok.status, 200);
    const saved = await ok.json();
    assert.equal(saved.updated_at, a.updated_at + 10);
    clock.advance(10);
    const conflict = await store.update(a.id, { title: "A3", baseline: saved.updated_at - 1 });
    assert.equal(conflict.status, 409);
    assert.equal(conflict.ok, false);
    assert.deepEqual(await conflict.json(), { error: "conflit", server_updated_at: saved.updated_at });
    assert.equal((await store.page(a.id)).title, "A2");
    assert.equal((await store.update("nope", { title: "x" })).status, 404);
  });

  test("saving with the last answer's time as baseline never conflicts with itself", async () => {
    const a = await store.create({ title: "A" });
    let baseline = a.updated_at;
    for (let i = 0; i < 3; i += 1) {
      clock.advance(1);
      const res = await store.update(a.id, { content: blocks(p(`v${i}`)), baseline });
      assert.equal(res.status, 200);
      baseline = (await res.json()).updated_at;
    }
  });

  test("a version is written only when the content changes, holding the earlier state", async () => {
    const a = await store.create({ title: "A", content: blocks(p("one")) });
    await store.update(a.id, { title: "Renamed" });
    await store.update(a.id, { content: blocks(p("one")) });
    assert.equal((await store.versions(a.id)).length, 0);
    clock.advance(5);
    await store.update(a.id, { content: blocks(p("two")), props: { workspace: "school" } });
    clock.advance(5);
    await store.update(a.id, { content: blocks(p("three")) });
    const versions = await store.versions(a.id);
    assert.deepEqual(versions.map((v) => v.content), [blocks(p("two")), blocks(p("one"))], "newest first");
    assert.equal(versions[1].title, "Renamed");
    assert.equal((await store.page(a.id)).props, '{"workspace":"school"}');
    const restored = await store.restoreVersion(versions[1].id);
    assert.equal((await restored.json()).content, blocks(p("one")));
  });

  test("duplicate copies a page, and with deep its live children recursively", async () => {
    const root = await store.create({ title: "Root", content: blocks(p("r")) });
    await store.page(root.id);
    const kid = await store.create({ title: "", parent_id: root.id });
    await store.create({ title: "Grandkid", parent_id: kid.id });
    const gone = await store.create({ title: "Gone", parent_id: root.id });
    await store.del(gone.id);

    const shallow = await store.duplicate(root.id, false);
    assert.equal(shallow.title, "Root copy");
    assert.equal(shallow.views, 0);
    assert.equal(shallow.content, blocks(p("r")));
    assert.equal((await store.pages()).filter((x) => x.parent_id === shallow.id).length, 0);

    const deep = await store.duplicate(root.id, true);
    const all = await store.pages();
    const kids = all.filter((x) => x.parent_id === deep.id);
    assert.deepEqual(kids.map((x) => x.title), ["Untitled copy"]);
    assert.deepEqual(all.filter((x) => x.parent_id === kids[0].id).map((x) => x.title), ["Grandkid copy"]);
    assert.equal(await store.duplicate("missing"), null);
  });
});

describe("trash", () => {
  const table = [
    ["0", 30], ["abc", 30], ["5000", 3650], ["7.9", 7], ["", 30], ["-3", 30], ["Infinity", 30], ["1", 1],
  ];
  for (const [value, days] of table) {
    test(`retention ${JSON.stringify(value)} → ${days} days`, async () => {
      ls.setItem("cvTrashRetentionDays", value);
      assert.equal(await store._retention(), days);
    });
  }

  test("the settings record wins over local storage", async () => {
    ls.setItem("cvTrashRetentionDays", "10");
    await store.setSetting("trashRetentionDays", "2");
    assert.equal(await store._retention(), 2);
  });

  test("listing purges expired pages with their versions; restore and empty", async () => {
    ls.setItem("cvTrashRetentionDays", "2");
    const old = await store.create({ title: "Old", content: blocks(p("a")) });
    await store.update(old.id, { content: blocks(p("b")) });
    const recent = await store.create({ title: "Recent" });
    const kept = await store.create({ title: "Kept" });
    await store.del(old.id);
    clock.advance(DAY_MS);
    await store.del(recent.id);
    clock.advance(DAY_MS);
    assert.deepEqual((await store.pages()).map((x) => x.title), ["Kept"]);
    const trash = await store.trash();
    assert.deepEqual(trash.map((x) => [x.title, x.retention_days, x.expires_at - x.deleted_at]), [["Recent", 2, 2 * DAY_MS]]);
    assert.deepEqual(await store.versions(old.id), []);
    assert.deepEqual(await store.page(old.id), { error: "not found" });
    await store.restore(recent.id);
    assert.deepEqual((await store.pages()).map((x) => x.title).sort(), ["Kept", "Recent"]);
    await store.del(kept.id);
    await store.emptyTrash();
    assert.deepEqual(await store.trash(), []);
  });
});

describe("hidden pages, search, tasks and figures", () => {
  const hidden = JSON.stringify({ _hidden: { enabled: true, salt: "s", hash: "h" } });

  test("pages under a hidden page are left out everywhere; a parent cycle does not hang", async () => {
    const secret = await store.create({ title: "Secret", props: hidden, content: blocks(p("alpha")) });
    const under = await store.create({ title: "Under", parent_id: secret.id, content: blocks(p("alpha"), { type: "todo", text: "t1" }) });
    const open = await store.create({ title: "Open", content: blocks(p("alpha"), { type: "todo", text: "t2" }) });
    const loopA = await store.create({ title: "LoopA", content: blocks(p("alpha")) });
    const loopB = await store.create({ title: "LoopB", parent_id: loopA.id, content: blocks(p("alpha")) });
    await store.update(loopA.id, { parent_id: loopB.id });
    await store.create({ title: "Flagged", props: { _hidden: true } });
    await store.create({ title: "Disabled lock", props: { _hidden: { enabled: false } }, content: blocks(p("alpha")) });

    assert.deepEqual((await store.search("alpha")).map((x) => x.title).sort(), ["Disabled lock", "LoopA", "LoopB", "Open"]);
    assert.deepEqual((await store.tasks()).map((x) => x.text), ["t2"]);
    assert.equal((await store.stats()).pages, 4);
    assert.ok(!(await store.graph()).nodes.some((n) => n.id === under.id));
    assert.equal((await store.pages()).length, 7, "the tree still lists hidden pages");
    assert.ok(open);
  });

  test("search: snippets from content text, empty for title or tag matches", async () => {
    const long = `${"a".repeat(60)} Meeting point ${"b".repeat(100)}`;
    await store.create({ title: "Notes", content: blocks({ type: "p", text: `<b>${long}</b>` }) });
    await store.create({ title: "Tagged", tags: "meeting-notes", content: blocks(p("nothing")) });
    await store.create({ title: "Plain", content: "free text with MEETING inside" });
    await store.create({ title: "Trashed meeting" }).then((x) => store.del(x.id));
    const results = await store.search("  Meeting ");
    const byTitle = Object.fromEntries(results.map((r) => [r.title, r.snippet]));
    assert.deepEqual(Object.keys(byTitle).sort(), ["Notes", "Plain", "Tagged"]);
    assert.equal(byTitle.Tagged, "");
    const text = ` ${long} `;
    const at = text.toLowerCase().indexOf("meeting");
    assert.equal(byTitle.Notes, `...${text.slice(at - 42, at + 80).trim()}...`);
    assert.match(byTitle.Plain, /^\.\.\.free text with MEETING inside\.\.\.$/);
    assert.deepEqual(await store.search("   "), []);
    assert.deepEqual((await store.search("tagged meeting-notes")).map((r) => [r.title, r.snippet]), [["Tagged", ""]]);
    await store.create({ title: "Full", tags: "x", status: "fait", category: "Travel", content: blocks(p("word here")) });
    assert.deepEqual((await store.search("travel word")).map((r) => [r.title, r.snippet]), [["Full", ""]], "a match across fields and content");
  });

  test("search follows edits, and another document's change drops the copy in memory", async () => {
    // Two documents of one origin, joined like a BroadcastChannel pair.
    const a = { onmessage: null, postMessage: (m) => b.onmessage?.({ data: m }) };
    const b = { onmessage: null, postMessage: (m) => a.onmessage?.({ data: m }) };
    const mine = createLocalStore({ now: clock, uuid: sequentialUuid("m"), channel: a });
    const theirs = createLocalStore({ now: clock, channel: b });
    const page = await mine.create({ title: "Log", content: blocks(p("old word")) });
    await theirs.warmSearchIndex({ yieldFn: async () => {} });
    assert.deepEqual((await theirs.search("old")).map((x) => x.id), [page.id]);
    await mine.update(page.id, { content: blocks(p("fresh word")) });
    assert.deepEqual(await mine.search("old"), []);
    assert.deepEqual((await mine.search("fresh")).map((x) => x.id), [page.id]);
    assert.deepEqual((await theirs.search("fresh")).map((x) => x.id), [page.id], "the other document reloads after the message");
  });

  test("search answers at most 80 results in page order", async () => {
    for (let i = 0; i < 85; i += 1) await store.create({ title: `note ${i}` });
    const results = await store.search("note");
    assert.equal(results.length, 80);
    assert.equal(results[0].title, "note 0");
  });

  test("tasks: open to-dos with defaults, dated first by due", async () => {
    const a = await store.create({ title: "A", content: blocks(
      { type: "todo", text: "<i>later</i>", due: "2026-08-01" },
      { type: "todo", text: "done", checked: true },
      { type: "todo", text: "undated", priority: "high" },
      p("not a task"),
      { type: "todo", text: "soon", due: "2026-07-11" },
    ) });
    await store.create({ title: "Locked", encrypted: 1, content: "cipher" });
    const tasks = await store.tasks();
    assert.deepEqual(tasks.map((t) => [t.text, t.blockIndex, t.priority, t.due]), [
      ["soon", 4, "normal", "2026-07-11"],
      ["later", 0, "normal", "2026-08-01"],
      ["undated", 2, "high", null],
    ]);
    assert.equal(tasks[0].pageId, a.id);
    await store.taskToggle(a.id, 4);
    assert.deepEqual((await store.tasks()).map((t) => t.text), ["later", "undated"]);
    assert.equal((await store.taskToggle("missing", 0)).status, 404);
  });

  test("graph edges: parent and link, deduplicated, only between distinct visible pages", async () => {
    const a = await store.create({ title: "A" });
    const b = await store.create({ title: "B", parent_id: a.id });
    await store.update(a.id, { content: blocks({ type: "p", text: `<a data-page="${b.id}">B</a> page:${b.id} page:${a.id} page:missing` }) });
    const { edges } = await store.graph();
    assert.deepEqual(edges.map((e) => [e.from === a.id ? "A" : "B", e.to === a.id ? "A" : "B", e.kind]).sort(), [["A", "B", "lien"], ["A", "B", "parent"]]);
  });

  test("statistics: words, orphans, writing days in UTC and streak", async () => {
    const a = await store.create({ title: "A", content: blocks(p("one two <b>three</b>"), { type: "todo", text: "four", title: "five six" }) });
    clock.advance(-DAY_MS);
    const b = await store.create({ title: "B", parent_id: a.id, content: blocks(p("seven")) });
    clock.advance(-3 * DAY_MS);
    const c = await store.create({ title: "C", content: blocks(p(`page:${a.id}`)) });
    clock.advance(4 * DAY_MS);
    const stats = await store.stats();
    assert.equal(stats.words, 8);
    assert.deepEqual(stats.orphans.map((x) => x.title), ["C"]);
    assert.equal(stats.stale[0].id, c.id);
    const w = await store.wstats();
    assert.equal(w.days.length, 30);
    assert.equal(w.days.at(-1).day, new Date(clock()).toISOString().slice(0, 10));
    assert.deepEqual(w.days.slice(-5).map((d) => d.words), [1, 0, 0, 1, 6]);
    assert.equal(w.streak, 2);
    assert.ok(b);
  });
});

describe("habits, settings and category files", () => {
  test("habits: name required, logging toggles, deleting removes logs", async () => {
    assert.deepEqual(await store.addHabit("   "), { error: "name required" });
    const h = await store.addHabit("  Read ");
    assert.equal(h.name, "Read");
    assert.equal(h.color, "#7aa2f7");
    assert.deepEqual(await store.logHabit(h.id, "2026-07-10"), { ok: true, done: true });
    assert.deepEqual(await store.logHabit(h.id, "2026-07-10"), { ok: true, done: false });
    await store.logHabit(h.id, "2026-07-11");
    assert.deepEqual((await store.habitLogs()).map((l) => l.id), [`${h.id}|2026-07-11`]);
    await store.delHabit(h.id);
    assert.deepEqual(await store.habitLogs(), []);
  });

  test("the assistant's API key stays in memory, never in the database", async () => {
    await store.setSetting("aicfg", { localEndpoint: "http://127.0.0.1:1234", localApiKey: "sk-secret", tone: "warm" });
    assert.equal((await store.getSetting("aicfg")).localApiKey, "sk-secret");
    const raw = await (await store._db()).get("settings", "aicfg");
    assert.equal(JSON.stringify(raw).includes("sk-secret"), false);
    const later = createLocalStore({ now: clock, localStorage: ls });
    assert.equal((await later.getSetting("aicfg")).localApiKey, undefined, "a new session does not get it back");
  });

  test("a key left in the clear by an older version is moved out of the database", async () => {
    const db = await store._db();
    await db.put("settings", { key: "aicfg", value: { localModel: "m", localApiKey: "old-key" } });
    assert.equal((await store.getSetting("aicfg")).localApiKey, "old-key");
    assert.deepEqual((await db.get("settings", "aicfg")).value, { localModel: "m" });
  });

  test("category files: keyed by section name, listings without data", async () => {
    const file = new File(["hello world"], "notes.md", { type: "" });
    const bin = new File([new Uint8Array([1, 2, 3])], "photo.png", { type: "image/png" });
    const added = await store.addCategorySources("Élan Vital!", [file, bin]);
    assert.equal(added.ok, true);
    assert.deepEqual(added.sources.map((s) => [s.category, s.name, s.excerpt, s.hasData, "dataUrl" in s]), [
      ["elan-vital", "notes.md", "hello world", true, false],
      ["elan-vital", "photo.png", "", true, false],
    ]);
    const raw = await (await store._db()).get("category_sources", added.sources[1].id);
    assert.equal(raw.dataUrl, "data:image/png;base64,AQID");
    assert.equal((await store.categorySources("elan vital")).length, 2);
    assert.equal((await store.categorySources("other")).length, 0);
    await store.deleteCategorySource(added.sources[0].id);
    assert.equal((await store.categorySources()).length, 1);
  });
});

describe("imports", () => {
  test("Markdown files become pages with one block per line", async () => {
    const md = ["# Title", "## Sub", "### Small", "- [ ] open", "* [x] done", "- [X] also done", "- item", "* star", "plain", "", "#", "- ", "- [ ] "].join("\n");
    assert.deepEqual(await store.import([{ name: "Trip.md", markdown: md }, { name: "", text: "hi" }, { name: "x.TXT", text: "" }]), { created: 3 });
    const pages = await store.pages();
    assert.deepEqual(pages.map((x) => [x.title, x.category]), [["Trip", "Importe"], ["Importe", "Importe"], ["x", "Importe"]]);
    assert.deepEqual(JSON.parse((await store.record(pages[0].id)).content), [
      { type: "h1", text: "Title" }, { type: "h2", text: "Sub" }, { type: "h3", text: "Small" },
      { type: "todo", text: "open", checked: false }, { type: "todo", text: "done", checked: true },
      { type: "todo", text: "also done", checked: true }, { type: "bullet", text: "item" }, { type: "bullet", text: "star" },
      { type: "p", text: "plain" }, { type: "p", text: "" }, { type: "p", text: "#" },
    ]);
  });

  test("importJson writes records as given, with defaults, overwriting ids", async () => {
    const a = await store.create({ title: "A" });
    assert.deepEqual(await store.importJson({ pages: [{ id: a.id, title: "A from backup" }, { title: "New" }] }), { imported: 2, skipped: 0 });
    const titles = (await store.pages()).map((x) => x.title).sort();
    assert.deepEqual(titles, ["A from backup", "New"]);
  });
});

describe("database upgrade", () => {
  test("an older database gains the missing stores and keeps its records", async () => {
    const old = await openDB(DB_NAME, 1, {
      upgrade(db) {
        db.createObjectStore("pages", { keyPath: "id" });
        db.createObjectStore("settings", { keyPath: "key" });
      },
    });
    await old.put("pages", { id: "legacy", title: "From v1", content: "not json", props: "{bad" });
    await old.put("settings", { key: "trashRetentionDays", value: "9" });
    old.close();

    const pages = await store.pages();
    assert.equal(pages[0].title, "From v1");
    assert.equal(pages[0].parent_id, null);
    assert.equal(pages[0].tags, "");
    assert.equal(await store._retention(), 9);
    const db = await store._db();
    assert.equal(db.version, DB_VERSION);
    assert.deepEqual([...db.objectStoreNames].sort(), Object.keys(STORES).sort());
    assert.deepEqual(await store.search("json"), [{ ...pages[0], snippet: "...not json..." }]);
    assert.equal(pages[0].content, undefined, "the page list carries no content");
    assert.deepEqual(await store.tasks(), [], "unreadable content counts as no blocks");
  });
});
