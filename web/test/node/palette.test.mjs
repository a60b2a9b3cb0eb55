// Command palette logic: entry order, saved searches, recent pages, hidden and encrypted pages,
// the query language and the drawing of answers that come back out of order.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createStrings } from "../../src/shell/i18n.js";
import { STRINGS } from "../../src/features/palette/palette-strings.js";
import { ACTIONS, offeredActions, visiblePages, visiblePagesOnce, buildEntries, addSavedSearch, removeSavedSearch, pickRandomPage, blocksText, MAX_SAVED_SEARCHES } from "../../src/features/palette/entries.js";
import { parseQuery, matchesFilters, dayStart } from "../../src/features/palette/query.js";
import { createPaletteController } from "../../src/features/palette/controller.js";
import { searchPages } from "../../src/store/model.js";
import { STATUSES } from "../../src/shell/icons.js";
import { isAbsent } from "../../src/shell/absent-features.js";
import { ROUTE_TABLE } from "../../src/shell/routes.js";

const s = createStrings(STRINGS, () => "en");
const blocks = (...texts) => JSON.stringify(texts.map((text) => ({ type: "p", text })));
const hidden = JSON.stringify({ _hidden: { enabled: true, salt: "x", hash: "y" } });

const PAGES = [
  { id: "a", title: "Trip notes", tags: "travel,work", status: "fait", content: blocks("Pack the tent and the stove"), updated_at: dayStart("2026-02-10") + 5 },
  { id: "b", title: "Groceries", tags: "", status: "en-cours", content: blocks("Milk and bread"), updated_at: dayStart("2025-12-31") },
  { id: "c", title: "Diary", tags: "", status: "", content: blocks("tent secret"), props: hidden, updated_at: 1 },
  { id: "c1", title: "Diary child", tags: "", status: "", parent_id: "c", content: blocks("tent below"), updated_at: 1 },
  { id: "e", title: "Vault page", tags: "", status: "", encrypted: 1, content: "{\"v\":2,\"ct\":\"...\"}", updated_at: 2 },
  { id: "h", title: "Hidden vault", tags: "", status: "", encrypted: 1, props: hidden, content: "{\"v\":2}", updated_at: 3 },
];
const meta = () => PAGES.map(({ content, ...m }) => ({ ...m, props: m.props || "{}" }));
// What the store's full-text search answers: visible pages only, with snippets.
const visibleForSearch = () => PAGES.filter((p) => !["c", "c1", "h"].includes(p.id));
const PLAIN = {
  e: [{ type: "p", text: "the tent <b>code</b> is 1234" }],
  h: [{ type: "p", text: "tent in the hidden vault" }],
};

function deps({ unlocked = false, saved = [], recents = [], search, decrypted = [] } = {}) {
  return {
    s,
    actions: offeredActions({ isAbsent }),
    saved,
    recents,
    visiblePages: async () => visiblePages(meta()),
    search: search || (async (text) => searchPages(visibleForSearch(), text)),
    vault: {
      unlocked: () => unlocked,
      text: async (page) => {
        decrypted.push(page.id);
        return blocksText(PLAIN[page.id]);
      },
    },
    statuses: STATUSES,
  };
}
const labels = (result) => result.entries.map((e) => `${e.label} | ${e.sub}`);

test("an empty query lists the actions in order, then saved searches, then the visible recent pages", async () => {
  const result = await buildEntries("", deps({ saved: ["tent"], recents: ["b", "gone", "c1", "a", "b", "e"] }));
  assert.deepEqual(labels(result), [
    "New page | Blank", "Blank page | Action", "Random page | Action", "Home | Action", "My tasks | Action",
    "Page graph | Action", "Statistics | Action", "Trash | Action", "AI assistant | Action", "Settings & backup | Action",
    "tent | Saved search",
    "Groceries | Recent", "Trip notes | Recent", "Vault page | Recent",
  ]);
  assert.equal(result.entries.at(-1).icon, "🔒", "an encrypted page shows a padlock");
});

test("actions of features this version lacks are left out; the others keep their order", () => {
  const ids = (list) => list.map((a) => a.id);
  assert.deepEqual(ids(offeredActions({ hasPage: true })), ids(ACTIONS), "every feature present: all of them");
  assert.deepEqual(ids(offeredActions({ isAbsent, hasPage: true })), [
    "new-page", "blank-page", "random-page", "home", "tasks", "graph", "statistics", "trash", "assistant", "settings", "reader",
  ]);
  assert.ok(!ids(offeredActions({ isAbsent: (f) => f === "friends" })).includes("goals"), "goals act on an open page");
  assert.deepEqual(ACTIONS.map((a) => a.label).filter((key) => s(key) === key), [], "every label has words");
  const views = new Set(["home", ...ROUTE_TABLE.map(([, view]) => view)]);
  assert.deepEqual(ACTIONS.filter((a) => a.route && !views.has(a.route)).map((a) => a.id), [], "every route is a view of the route table");
});

test("tr finds the one action Trash and pages without a save entry; tra adds the save entry last", async () => {
  const withPage = { ...deps(), search: async () => [{ id: "t", title: "Tram times", tags: "city", snippet: "...tr..." }] };
  assert.deepEqual(labels(await buildEntries("tr", withPage)), ["Trash | Action", "Tram times | #city"]);
  const three = await buildEntries("tra", withPage);
  assert.deepEqual(labels(three), ["Trash | Action", "Tram times | #city", "Save \"tra\" | Search"]);
  assert.deepEqual(three.entries.at(-1).target, { type: "save", query: "tra" });
  assert.equal(three.entries[1].snippet, "...tr...");
});

test("full-text results carry the snippet, the first tag as kind, Untitled for an empty title", async () => {
  const result = await buildEntries("bread", deps({ search: async () => [{ id: "x", title: "", tags: "", snippet: "...Milk and bread..." }] }));
  assert.deepEqual(result.entries.map((e) => [e.label, e.sub, e.snippet]), [["Untitled", "Page", "...Milk and bread..."], ["Save \"bread\"", "Search", ""]]);
});

test("hidden pages never show; encrypted text matches only while the key is held, on its block text", async () => {
  const cases = [
    // query, unlocked, expected page entries
    ["tent", false, ["Trip notes | #travel"]],
    ["tent", true, ["Trip notes | #travel", "Vault page | Encrypted"]],
    ["code is", true, ["Vault page | Encrypted"]],
    ["type", true, []],
    ["text", true, []],
    ["secret", true, []],
    ["vault", false, ["Vault page | Page"]],
    ["vault", true, ["Vault page | Page"]],
  ];
  for (const [q, unlocked, expected] of cases) {
    const decrypted = [];
    const result = await buildEntries(q, deps({ unlocked, decrypted }));
    const pages = result.entries.filter((e) => e.target.type === "page");
    assert.deepEqual(pages.map((e) => `${e.label} | ${e.sub}`), expected, `${q} (${unlocked ? "unlocked" : "locked"})`);
    assert.ok(!decrypted.includes("h"), "a hidden encrypted page is never decrypted");
    if (!unlocked) assert.deepEqual(decrypted, [], "nothing is decrypted while locked");
    for (const e of result.entries) assert.doesNotMatch(e.label, /Diary|Hidden vault/);
  }
});

test("an answer no longer wanted decrypts nothing more", async () => {
  const decrypted = [];
  await buildEntries("tent", { ...deps({ unlocked: true, decrypted }), stale: () => true });
  assert.deepEqual(decrypted, [], "an answer no longer wanted decrypts nothing more");
});

test("an encrypted page's snippet comes from its decrypted block text", async () => {
  const unlocked = await buildEntries("tent", deps({ unlocked: true }));
  assert.equal(unlocked.entries.find((e) => e.sub === "Encrypted").snippet, "...the tent code is 1234...");
});

test("the query language: tags, status by id or label, since a date; the rest stays text", () => {
  const table = [
    ["tag:work notes", { text: "notes", tags: ["work"], statuses: [], since: null }],
    ["tag:#Work TAG:travel", { text: "", tags: ["work", "travel"], statuses: [], since: null }],
    ["status:done", { text: "", tags: [], statuses: ["done"], since: null }],
    ["since:2026-01-01 plan", { text: "plan", tags: [], statuses: [], since: dayStart("2026-01-01") }],
    ["since:2026-02-30 plan", { text: "since:2026-02-30 plan", tags: [], statuses: [], since: null }],
    ["tag: x", { text: "tag: x", tags: [], statuses: [], since: null }],
    ["  two  spaces ", { text: "two  spaces", tags: [], statuses: [], since: null }],
    ["url:https://x.test", { text: "url:https://x.test", tags: [], statuses: [], since: null }],
  ];
  for (const [q, expected] of table) assert.deepEqual(parseQuery(q), expected, q);

  const trip = PAGES[0];
  const match = (q, page = trip) => matchesFilters(page, parseQuery(q), STATUSES);
  const filters = [
    ["tag:work", true], ["tag:wor", false], ["tag:work tag:travel", true], ["tag:work tag:home", false],
    ["status:done", true], ["status:fait", true], ["status:DONE", true], ["status:draft", false],
    ["since:2026-02-10", true], ["since:2026-02-11", false],
  ];
  for (const [q, expected] of filters) assert.equal(match(q), expected, q);
  assert.equal(match("status:in-progress", PAGES[1]), true);
  assert.equal(match("status:in progress", PAGES[1]), false, "a space ends the value");
  assert.equal(match("status:none", PAGES[3]), false, "no status matches no status filter");
});

test("filters narrow the full-text results and alone list matching visible pages, newest first", async () => {
  assert.deepEqual(labels(await buildEntries("tag:work", deps())).filter((l) => !l.startsWith("Save")), ["Trip notes | #travel"]);
  assert.deepEqual(labels(await buildEntries("since:2025-12-01", deps())).slice(0, 2), ["Trip notes | #travel", "Groceries | Page"]);
  assert.deepEqual(labels(await buildEntries("status:fait tent", deps())), ["Trip notes | #travel", "Save \"status:fait tent\" | Search"]);
  assert.deepEqual(labels(await buildEntries("status:draft tent", deps())), ["Save \"status:draft tent\" | Search"]);
});

test("a ~ query longer than three characters shows one inert entry; ~ and two letters is a full-text search", async () => {
  let searched = null;
  const d = deps({ search: async (text) => { searched = text; return []; } });
  const semantic = await buildEntries("~idea", d);
  assert.deepEqual(labels(semantic), ["Semantic search is not available in this version. | Info"]);
  assert.equal(semantic.entries[0].target.type, "info");
  assert.equal(searched, null);
  await buildEntries("~ab", d);
  assert.equal(searched, "~ab");
});

test("a failing search shows its message as an inert entry", async () => {
  const result = await buildEntries("milk", deps({ search: async () => { throw new Error("Store closed."); } }));
  assert.deepEqual(labels(result), ["Search failed: Store closed. | Info", "Save \"milk\" | Search"]);
});

test("saved searches are trimmed, kept once (the newest spelling last) and capped", () => {
  assert.deepEqual(addSavedSearch(["tent", "Milk"], " milk "), ["tent", "milk"]);
  assert.deepEqual(addSavedSearch(["tent"], "   "), ["tent"]);
  assert.deepEqual(addSavedSearch("not a list", "a"), ["a"]);
  const many = Array.from({ length: 60 }, (_, i) => `q${i}`);
  const capped = addSavedSearch(many, "new");
  assert.equal(capped.length, MAX_SAVED_SEARCHES);
  assert.equal(capped.at(-1), "new");
  assert.equal(capped[0], "q11", "the oldest go first");
  assert.deepEqual(removeSavedSearch(["tent", "Milk"], "milk"), ["tent"]);
});

test("the visible list is worked out once until dropped; a failed listing is asked again", async () => {
  let calls = 0;
  let fail = true;
  const once = visiblePagesOnce(async () => {
    calls += 1;
    if (fail) throw new Error("Store closed.");
    return meta();
  });
  await assert.rejects(once.get(), /Store closed/);
  fail = false;
  assert.deepEqual((await once.get()).map((p) => p.id), ["a", "b", "e"]);
  await once.get();
  assert.equal(calls, 2);
  once.drop();
  await once.get();
  assert.equal(calls, 3);
});

test("random page: visible, not encrypted, in the active workspace", () => {
  const pages = [
    ...meta(),
    { id: "w", title: "Work page", props: JSON.stringify({ workspace: "work" }) },
  ];
  const picked = new Set();
  for (let i = 0; i < 20; i += 1) picked.add(pickRandomPage(pages, "all", () => i / 20)?.id);
  assert.deepEqual([...picked].sort(), ["a", "b", "w"]);
  assert.equal(pickRandomPage(pages, "work", () => 0.99).id, "w");
  assert.equal(pickRandomPage(pages, "school"), null);
});

test("answers drawn out of order: a slow earlier search resolving after a later one draws nothing", async () => {
  const timers = [];
  const drawn = [];
  const answers = {};
  const build = (q) => new Promise((resolve) => { answers[q] = resolve; });
  const c = createPaletteController({
    build,
    render: ({ entries, query }) => drawn.push([query, entries.map((e) => e.label)]),
    setTimeout: (fn, ms) => timers.push({ fn, ms }) - 1,
    clearTimeout: (id) => { if (timers[id]) timers[id].fn = () => {}; },
  });
  c.input("a");
  c.input("ab");
  assert.deepEqual(timers.map((t) => t.ms), [160, 160]);
  timers.forEach((t) => t.fn());
  await new Promise((r) => setTimeout(r, 0));
  assert.deepEqual(Object.keys(answers), ["ab"], "typing on cancels the earlier draw");
  const slow = c.draw("abc-slow");
  const fast = c.draw("abc");
  await new Promise((r) => setTimeout(r, 0));
  answers.abc({ entries: [{ label: "fast" }, { label: "second" }, { label: "third" }] });
  assert.equal(await fast, true);
  answers["abc-slow"]({ entries: [{ label: "slow" }] });
  assert.equal(await slow, false);
  answers.ab({ entries: [{ label: "older" }] });
  await new Promise((r) => setTimeout(r, 0));
  assert.deepEqual(drawn, [["abc", ["fast", "second", "third"]]]);

  assert.equal(c.move(-1), 0, "stops at the first entry");
  assert.equal(c.move(1), 1);
  assert.equal(c.move(5), 2, "stops at the last entry");
  assert.equal((await c.current("abc")).label, "third");
});

test("Enter right after typing waits for the list of what is typed, never the list before it", async () => {
  const pending = [];
  const c = createPaletteController({
    build: async (q) => ({ entries: [{ label: `first for ${q}` }] }),
    render: () => {},
    setTimeout: (fn) => pending.push(fn),
    clearTimeout: () => {},
  });
  await c.draw("");
  c.input("bread");
  assert.equal((await c.current("bread")).label, "first for bread");
});
