// Faults found in the store and the browser memory: a backup overwriting newer pages, versions
// and remembered topics without bound, Markdown stored as markup.
import { test, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { freshIndexedDB, fakeClock, sequentialUuid } from "../support/harness.mjs";
import { createLocalStore, MAX_VERSIONS_PER_PAGE } from "../../src/store/local-store.js";
import { markdownToBlocks } from "../../src/store/model.js";
import { DB_NAME, DB_VERSION } from "../../src/store/db.js";
import { openDB } from "idb";
import { normalizeMemory, rememberVisit, LIMITS } from "../../src/browser/state.js";

let store;
let clock;
beforeEach(() => {
  freshIndexedDB();
  clock = fakeClock();
  store = createLocalStore({ now: clock, uuid: sequentialUuid("f") });
});

test("a backup does not replace a page changed here after it was taken", async () => {
  const page = await store.create({ title: "Draft", content: "[]" });
  const backup = { pages: [{ ...(await store.record(page.id)), title: "From the backup" }, { id: "other", title: "Other" }] };
  clock.advance(1000);
  await store.update(page.id, { title: "Edited here" });
  assert.deepEqual(await store.importJson(backup), { imported: 1, skipped: 1 });
  assert.equal((await store.record(page.id)).title, "Edited here");
  assert.equal((await store.record("other")).title, "Other");
});

test("a page keeps its newest versions only", async () => {
  const page = await store.create({ title: "Busy", content: "[]" });
  const total = MAX_VERSIONS_PER_PAGE + 15;
  for (let i = 1; i <= total; i += 1) {
    clock.advance(10);
    await store.update(page.id, { content: JSON.stringify([{ type: "p", text: `v${i}` }]) });
  }
  const versions = await store.versions(page.id);
  assert.equal(versions.length, MAX_VERSIONS_PER_PAGE);
  assert.equal(JSON.parse(versions[0].content)[0].text, `v${total - 1}`, "the newest earlier state is kept");
  assert.equal(JSON.parse(versions.at(-1).content)[0]?.text, `v${total - MAX_VERSIONS_PER_PAGE}`, "the oldest ones went first");
});

test("Markdown lines are stored as text, their light formatting as markup", () => {
  assert.deepEqual(markdownToBlocks("a < b\n<img src=x onerror=alert(1)>\n# **Big** & bold\n- [x] see [docs](https://d.test/?a=1&b=2)"), [
    { type: "p", text: "a &lt; b" },
    { type: "p", text: "&lt;img src=x onerror=alert(1)&gt;" },
    { type: "h1", text: "<strong>Big</strong> &amp; bold" },
    { type: "todo", text: 'see <a href="https://d.test/?a=1&amp;b=2">docs</a>', checked: true },
  ]);
});

test("remembered topics and domains keep their most frequent entries only", () => {
  let memory = normalizeMemory({});
  for (let i = 0; i < LIMITS.domains + 100; i += 1) memory = rememberVisit(memory, { url: `https://host${i}.test/`, title: `word${i}a` }, i);
  memory = normalizeMemory(memory);
  assert.equal(Object.keys(memory.domains).length, LIMITS.domains);
  assert.ok(Object.keys(memory.topics).length <= LIMITS.topics);
  const heavy = normalizeMemory({ topics: { ...Object.fromEntries(Array.from({ length: 900 }, (_, i) => [`t${i}`, 1])), kept: 50 } });
  assert.equal(heavy.topics.kept, 50, "the most counted topic stays");
});

test("a database that could not be opened is tried again by the next call", async () => {
  freshIndexedDB();
  // A newer version than this store knows: opening it fails until it is gone.
  (await openDB(DB_NAME, DB_VERSION + 1)).close();
  const store = createLocalStore({ now: fakeClock() });
  await assert.rejects(store.pages(), /version/i);
  await new Promise((resolve) => { globalThis.indexedDB.deleteDatabase(DB_NAME).onsuccess = resolve; });
  assert.deepEqual(await store.pages(), []);
  await store.create({ title: "After" });
  assert.deepEqual((await store.pages()).map((p) => p.title), ["After"]);
});
