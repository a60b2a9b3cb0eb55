import { test, describe, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { startFakeVendor } from "../support/fake-vendor.mjs";
import { freshIndexedDB, fakeClock, memoryStorage, sequentialUuid } from "../support/harness.mjs";
import { createLocalStore, fileDataUrl } from "../../src/store/local-store.js";
import { restoreAccountPages, collectUploadRefs } from "../../src/store/restore.js";
import { migrateSections, planSectionMigration, SECTIONS_VERSION } from "../../src/store/migrate.js";
import { createPageModelPrefs, isEmptyDraft } from "../../src/store/drafts.js";

let store;
let ls;
beforeEach(() => {
  freshIndexedDB();
  ls = memoryStorage();
  store = createLocalStore({ now: fakeClock(), uuid: sequentialUuid("r"), localStorage: ls });
});

describe("restoring account pages from the vendor's service", () => {
  let vendor;
  before(async () => {
    vendor = await startFakeVendor();
  });
  after(() => vendor.close());
  beforeEach(() => {
    vendor.state.role = "membre";
    vendor.state.failPages = new Set();
    vendor.state.failPurge = false;
    vendor.state.requests.length = 0;
  });
  const run = (opts = {}) => {
    const progress = [];
    const result = restoreAccountPages({
      fetch, origin: `${vendor.origin}/app.html`, store,
      toDataUrl: (blob) => fileDataUrl(blob, blob.type),
      onProgress: (m) => progress.push(m), ...opts,
    });
    return { result, progress };
  };

  test("copies every page and its files, then purges the cloud copies", async () => {
    const { result, progress } = run({ purgeCloud: true });
    assert.deepEqual(await result, { imported: 2, files: 2, purged: true, uploadsPurged: 2, email: "ada@example.test" });
    assert.deepEqual(progress, ["Reading account pages...", "Copying 1/2: Remote one", "Copying 2/2: Remote two", "Removing private cloud copies...", "Done."]);
    const pages = await store.pages();
    assert.deepEqual(pages.map((p) => p.title).sort(), ["Remote one", "Remote two"]);
    const one = await store.record("r1");
    assert.equal(JSON.parse(one.content)[0].url, "data:image/png;base64,iVBORw==");
    assert.equal(one.cover, "data:image/png;base64,iVBORw==");
    const uploads = vendor.state.requests.filter((r) => r.path.includes("uploads"));
    assert.deepEqual(uploads.map((r) => r.path).sort(), ["/api/uploads/cover.png", "/api/uploads/pic.png"]);
  });

  test("an incomplete copy never purges", async () => {
    vendor.state.failPages.add("r2");
    const { result } = run({ purgeCloud: true });
    await assert.rejects(result, { message: "Local copy incomplete; cloud data was not removed." });
    assert.ok(!vendor.state.requests.some((r) => r.path === "/api/account/local-only-purge"));
  });

  test("a file that could not be copied keeps the cloud copies", async () => {
    const failing = (url, init) => (String(url).includes("/api/uploads/pic.png") ? Promise.resolve(new Response("", { status: 500 })) : fetch(url, init));
    const { result } = run({ purgeCloud: true, fetch: failing });
    await assert.rejects(result, { message: "Local copy incomplete; cloud data was not removed." });
    assert.ok(!vendor.state.requests.some((r) => r.path === "/api/account/local-only-purge"), "no purge");
    assert.equal(JSON.parse((await store.record("r1")).content)[0].url.startsWith("data:"), false, "the page keeps its cloud address");
  });

  test("signed out, or a failed purge, is reported", async () => {
    vendor.state.role = null;
    await assert.rejects(run().result, { message: "Sign in first." });
    vendor.state.role = "membre";
    vendor.state.failPurge = true;
    await assert.rejects(run({ purgeCloud: true }).result, { message: "Local copy succeeded, but cloud purge failed." });
    const kept = await run({ purgeCloud: false }).result;
    assert.equal(kept.purged, false);
  });

  test("only same-origin upload addresses are collected", () => {
    const origin = "https://app.test/app.html";
    const found = collectUploadRefs({
      content: [{ url: "/uploads/a.png" }, { urls: ["https://app.test/api/uploads/b.png", "https://evil.test/uploads/c.png"] }, { nested: { cover: "/static/d.png" } }, { text: "/uploads/e.png" }],
    }, origin);
    assert.deepEqual([...found].sort(), ["/uploads/a.png", "https://app.test/api/uploads/b.png"]);
  });
});

describe("section migration", () => {
  test("section pages become categories; starter pages go to the trash; runs once", async () => {
    const pw = await store.create({ title: " Passwords ", content: JSON.stringify([{ type: "p", text: "Your private vault" }]) });
    const pwKid = await store.create({ title: "Bank", parent_id: pw.id });
    const ideas = await store.create({ title: "Idéas", content: "[]" });
    const ideaKid = await store.create({ title: "Startup", parent_id: ideas.id });
    await store.create({ title: "Shop" });
    const other = await store.create({ title: "Journal" });
    const nested = await store.create({ title: "Travel", parent_id: other.id });

    assert.equal(await migrateSections(store, ls), true);
    const pages = Object.fromEntries((await store.pages()).map((p) => [p.title, p]));
    assert.equal(pages[" Passwords "], undefined, "starter section moved to the trash");
    assert.deepEqual([pages.Bank.parent_id, pages.Bank.category], [null, "Passwords"]);
    assert.deepEqual([pages.Startup.parent_id, pages.Startup.category], [null, "Ideas"]);
    assert.equal(pages["Idéas"].category, "Ideas");
    assert.equal(pages.Shop.category, "Shopping");
    assert.equal(pages.Travel.parent_id, other.id, "only root pages are sections");
    assert.equal(ls.getItem("cvWorkspaceSectionsVersion"), SECTIONS_VERSION);
    assert.equal(await migrateSections(store, ls), false);
    assert.ok(pwKid && ideaKid && nested);
  });

  test("plan for a tree without sections is empty", () => {
    assert.deepEqual(planSectionMigration([{ id: "a", title: "Notes", parent_id: null, content: "[]" }]), []);
  });
});

describe("page-model preferences", () => {
  test("blank drafts keep the last 120; emptiness ignores structural fields", () => {
    const prefs = createPageModelPrefs(ls);
    for (let i = 0; i < 125; i += 1) prefs.rememberBlankDraft(`d${i}`);
    assert.equal(prefs.blankDrafts().length, 120);
    assert.equal(prefs.isBlankDraft("d4"), false);
    assert.equal(prefs.isBlankDraft("d124"), true);
    prefs.forgetBlankDraft("d124");
    assert.equal(prefs.isBlankDraft("d124"), false);
    const table = [
      ["", [], true],
      ["  ", [{ id: "b1", type: "p", text: "" }, { type: "todo", checked: true, level: "2" }], true],
      ["", [{ type: "p", text: "<br>" }], true],
      ["Title", [], false],
      ["", [{ type: "table", rows: [["", "x"]] }], false],
    ];
    for (const [title, blocks, empty] of table) assert.equal(isEmptyDraft(title, blocks), empty, JSON.stringify([title, blocks]));
  });

  test("workspaces and custom sections", () => {
    const prefs = createPageModelPrefs(ls);
    assert.deepEqual(prefs.workspaces().map((w) => w.id), ["personal", "work", "school"]);
    ls.setItem("cvWorkspaces", "{oops");
    assert.equal(prefs.workspaces().length, 3, "unreadable stored JSON counts as absent");
    assert.equal(prefs.addCustomCategory(`  Big   ${"x".repeat(60)} `).length, 48);
    ls.setItem("cvHiddenDefaultCategories", JSON.stringify(["Health"]));
    assert.ok(!prefs.sections().includes("Health"));
    assert.equal(prefs.sections().length, 6);
  });
});
