// Browser panel state as plain data: tab records, limits, storage fallbacks, history, memory,
// suggestions, groups, hibernation, visit sessions; download rows; site information.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { memoryStorage } from "../support/harness.mjs";
import * as S from "../../src/browser/state.js";
import * as D from "../../src/browser/downloads.js";
import * as I from "../../src/browser/siteinfo.js";
import { STRINGS } from "../../src/browser/strings.js";
import { createStrings } from "../../src/shell/i18n.js";

const fr = createStrings(STRINGS, () => "fr");
const en = createStrings(STRINGS, () => "en");

const NOW = Date.UTC(2026, 6, 10, 12, 0, 0);
const opts = { now: NOW, random: () => 0.5 };

describe("tab records", () => {
  test("normalisation fills every field and keeps what is valid", () => {
    const tab = S.normalizeTab({ id: "t1", url: "https://example.com/a", title: "  https://Example page  ", shieldMode: "weird", history: [{ type: "bogus" }, { type: "url", url: "https://example.com/a" }], historyIndex: 9 }, opts);
    assert.deepEqual(tab, {
      id: "t1", type: "url", query: "", url: "https://example.com/a", title: "Example page",
      private: false, pinned: false, muted: false, group: "", groupColor: "", hibernated: false,
      shieldMode: "standard", workspace: "Default",
      favicon: `${S.FAVICON_SERVICE}?domain=example.com&sz=64`,
      history: [{ type: "url", url: "https://example.com/a" }], historyIndex: 0, createdAt: NOW, updatedAt: NOW,
    });
  });

  test("unknown types are read from the record's fields", () => {
    const table = [
      [{ type: "x", url: "https://a.test" }, "url"],
      [{ type: "x", query: "cats" }, "search"],
      [{ type: "x" }, "start"],
      [{ type: "downloads" }, "downloads"],
    ];
    for (const [raw, type] of table) assert.equal(S.normalizeTab(raw, opts).type, type, JSON.stringify(raw));
  });

  test("title rule", () => {
    const table = [
      ["  https://example.com/page  ", "url", "example.com/page"],
      ["http://x.test", "url", "x.test"],
      ["", "start", "Nouvel onglet"],
      ["   ", "url", "Nouvel onglet"],
      ["", "settings", "Paramètres"],
      ["", "history", "Historique"],
      ["", "downloads", "Téléchargements"],
      ["", "music", "Reconnaître la musique"],
      ["a".repeat(50), "url", "a".repeat(42)],
    ];
    for (const [text, type, expected] of table) assert.equal(S.tabTitle(text, type), expected, JSON.stringify(text));
  });

  test("the favicon is fixed at first normalisation, an address without host gets the app icon", () => {
    const first = S.normalizeTab({ url: "https://one.test/" }, opts);
    const moved = S.applyNavigation(first, "https://two.test/", NOW);
    assert.equal(S.normalizeTab(moved, opts).favicon, first.favicon);
    assert.equal(S.normalizeTab({ type: "start" }, opts).favicon, "/icon.svg");
  });

  test("lists keep 12 tabs, at least one, unique ids and a valid active id", () => {
    const many = { activeId: "nope", tabs: Array.from({ length: 15 }, (_, i) => ({ id: `t${i}`, url: `https://s${i}.test/` })) };
    const list = S.normalizeTabList(many, opts);
    assert.equal(list.tabs.length, 12);
    assert.equal(list.activeId, "t0");
    const dup = S.normalizeTabList({ activeId: "a", tabs: [{ id: "a" }, { id: "a" }, null, "x"] }, opts);
    assert.deepEqual(dup.tabs.map((t) => t.id), ["a"]);
    const empty = S.normalizeTabList(null, opts);
    assert.equal(empty.tabs.length, 1);
    assert.equal(empty.tabs[0].type, "start");
    assert.equal(empty.activeId, empty.tabs[0].id);
    assert.match(empty.tabs[0].id, /^tab_[0-9a-z]+_[0-9a-z]{6}$/);
  });

  test("V2 falls back to V1 when it has no tabs array; unreadable JSON counts as absent", () => {
    const v1 = JSON.stringify({ activeId: "old", tabs: [{ id: "old", url: "https://v1.test/" }] });
    const table = [
      [{ cvBrowserTabsV2: "{broken", cvBrowserTabsV1: v1 }, ["old"]],
      [{ cvBrowserTabsV2: JSON.stringify({ tabs: "no" }), cvBrowserTabsV1: v1 }, ["old"]],
      [{ cvBrowserTabsV2: JSON.stringify({ activeId: "new", tabs: [{ id: "new" }] }), cvBrowserTabsV1: v1 }, ["new"]],
    ];
    for (const [stored, ids] of table) assert.deepEqual(S.readTabs(memoryStorage(stored), opts).tabs.map((t) => t.id), ids);
    const fresh = S.readTabs(memoryStorage({ cvBrowserTabsV2: "{", cvBrowserTabsV1: "[" }), opts);
    assert.equal(fresh.tabs[0].type, "start");
    const memory = S.readMemory(memoryStorage({ cvBrowserMemoryV2: "{", cvBrowserMemoryV1: JSON.stringify({ visits: [{ url: "https://a.test/", host: "a.test" }] }) }));
    assert.equal(memory.visits.length, 1);
    assert.deepEqual(S.readMemory(memoryStorage({})).blocked, []);
  });
});

describe("addresses", () => {
  test("input classification", () => {
    const table = [
      ["vantrel://history/", { kind: "internal", type: "history" }],
      ["VANTREL://Downloads", { kind: "internal", type: "downloads" }],
      ["vantrel://nowhere", { kind: "search", query: "vantrel://nowhere" }],
      ["vantrel://nowhere.x", { kind: "url", url: "https://vantrel://nowhere.x" }],
      ["example.com", { kind: "url", url: "https://example.com" }],
      ["http://127.0.0.1:8080/x", { kind: "url", url: "http://127.0.0.1:8080/x" }],
      ["two words", { kind: "search", query: "two words" }],
      ["a.b c", { kind: "search", query: "a.b c" }],
      ["  ", { kind: "none" }],
    ];
    for (const [text, expected] of table) assert.deepEqual(S.classifyInput(text), expected, text);
  });

  test("suggestion scores: 100, 80, 60, else 8 per word; accents and case ignored", () => {
    const row = (value, title = "") => ({ kind: "search", value, title });
    const table = [
      [row("Éléphant"), "elephant", 100],
      [row("x", "elephant rose"), "ELEPHANT", 80],
      [row("le grand éléphant"), "elephant", 60],
      [row("rose bleue"), "bleue rose verte", 16],
      [row("rose"), "chat", 0],
    ];
    for (const [r, text, score] of table) assert.equal(S.scoreRow(r, text), score, `${r.value} / ${text}`);
  });

  test("local suggestions: direct row first, duplicates dropped, zero scores dropped, best 10", () => {
    const rows = S.localSuggestionRows("docs.test", {
      visits: [{ url: "https://docs.test/", host: "docs.test", title: "Docs" }, { url: "https://other.test/", host: "other.test", title: "Other" }],
      searches: [{ q: "docs.test" }],
      tabs: [{ type: "url", url: "https://docs.test/", title: "Docs" }],
    }, fr);
    assert.deepEqual(rows[0], { kind: "url", value: "https://docs.test", title: "docs.test", meta: "Ouvrir directement" });
    assert.equal(rows.filter((r) => r.kind === "search" && r.value === "docs.test").length, 1, "same kind and value once");
    const best = S.bestRows(rows, "docs.test");
    assert.equal(best.length, 10);
    assert.ok(best.every((r) => r.score > 0));
    assert.ok(!best.some((r) => r.value === "https://other.test/"));
    assert.deepEqual(best.map((r) => r.score), [...best.map((r) => r.score)].sort((a, b) => b - a));
  });

  test("remote results merge by value with the local rows", () => {
    const local = S.localSuggestionRows("kiwi", { visits: [{ url: "https://kiwi.test/", host: "kiwi.test", title: "Kiwi" }] }, en);
    const merged = S.mergeRemoteRows(local, [{ url: "https://kiwi.test/", title: "dup" }, { url: "https://fruit.test/kiwi", title: "Kiwi" }], "kiwi");
    assert.equal(merged.filter((r) => r.value === "https://kiwi.test/").length, 1);
    assert.ok(merged.some((r) => r.value === "https://fruit.test/kiwi" && r.meta === "fruit.test"));
    assert.ok(merged.length <= 10);
  });
});

describe("history", () => {
  const web = S.normalizeTab({ id: "w", url: "https://a.test/", history: [{ type: "start" }, { type: "url", url: "https://a.test/" }] }, opts);

  test("navigation: same address adds nothing, a new one drops the forward entries and is capped at 60", () => {
    assert.equal(S.applyNavigation(web, "https://a.test/", NOW).history.length, 2);
    const back = { ...web, historyIndex: 0 };
    const moved = S.applyNavigation(back, "https://b.test/", NOW);
    assert.deepEqual(moved.history, [{ type: "start" }, { type: "url", url: "https://b.test/" }]);
    let long = web;
    for (let i = 0; i < 70; i += 1) long = S.applyNavigation(long, `https://a.test/${i}`, NOW);
    assert.equal(long.history.length, 60);
    assert.equal(long.historyIndex, 59);
    assert.equal(long.history.at(-1).url, "https://a.test/69");
  });

  test("moves: within the list the entry is shown, at the edge of a web tab the native view moves", () => {
    assert.deepEqual(S.historyMove(web, 1), { native: "forward" });
    const backed = S.historyMove(web, -1).tab;
    assert.equal(backed.type, "start");
    assert.equal(backed.historyIndex, 0);
    assert.deepEqual(S.historyMove(backed, -1), {}, "a start tab at its first entry does nothing");
    assert.deepEqual(S.historyButtons(backed), { backDisabled: true, forwardDisabled: false });
    assert.deepEqual(S.historyButtons(web), { backDisabled: false, forwardDisabled: false });
    const first = S.normalizeTab({ url: "https://only.test/" }, opts);
    assert.deepEqual(S.historyMove(first, -1), { native: "back" });
    assert.deepEqual(S.historyButtons(first), { backDisabled: false, forwardDisabled: false });
  });
});

describe("memory", () => {
  test("visits: topics and domains counted, a repeated address does not count its domain twice, private tabs skipped", () => {
    let m = S.normalizeMemory({});
    m = S.rememberVisit(m, { url: "https://news.test/a", title: "Grand reportage forestier" }, NOW);
    m = S.rememberVisit(m, { url: "https://news.test/a", title: "Grand reportage forestier" }, NOW + 1);
    m = S.rememberVisit(m, { url: "https://news.test/b", title: "" }, NOW + 2);
    assert.equal(m.domains["news.test"], 2);
    assert.deepEqual(m.visits.map((v) => v.url), ["https://news.test/b", "https://news.test/a"]);
    assert.equal(m.topics.reportage, 2);
    assert.equal(m.topics.grand, 2);
    const same = S.rememberVisit(m, { url: "https://secret.test/", title: "x", private: true }, NOW);
    assert.equal(same, m);
  });

  test("topic words", () => {
    assert.deepEqual(S.topicWords("Les éléphants dans https://www.page.test — avec Forêts 2026"), ["éléphants", "test", "forêts", "2026"]);
    assert.equal(S.topicWords(Array.from({ length: 30 }, (_, i) => `mot${i}x`).join(" ")).length, 18);
  });

  test("visit sessions: under 2 s dropped, the record's fields, queue without duplicates and at most 1000", () => {
    assert.equal(S.visitRecord("t", { url: "https://a.test/", title: "A", startedAt: NOW }, NOW + 1999, "tab_switch"), null);
    const record = S.visitRecord("t", { url: "https://www.a.test/x", title: "", startedAt: NOW }, NOW + 5400, "navigation");
    assert.deepEqual(record, {
      id: `native-t-${NOW}-${NOW + 5400}`, at: NOW + 5400, startTime: NOW, durationSeconds: 5, source: "desktop_browser", type: "web",
      app: "Vantrel Browser", title: "www.a.test", name: "www.a.test", activityName: "www.a.test", url: "https://www.a.test/x",
      fullUrl: "https://www.a.test/x", hostname: "a.test", meta: { reason: "navigation", tabId: "t" },
    });
    let queue = S.queueActivity([], record);
    assert.equal(S.queueActivity(queue, record), queue);
    for (let i = 0; i < 1005; i += 1) queue = S.queueActivity(queue, { ...record, id: `r${i}` });
    assert.equal(queue.length, 1000);
    assert.equal(queue[0].id, "r1004");
  });
});

describe("tabs: groups, closing, sessions, hibernation, toolbar", () => {
  test("automatic groups from the third tab on; group colours by name length", () => {
    const table = [
      [2, "url", "https://github.com/x", null],
      [3, "start", "", null],
      [3, "search", "cats", "Research"],
      [3, "url", "https://www.youtube.com/watch", "Media"],
      [3, "url", "https://docs.python.test/", "Development"],
      [3, "url", "https://www.lemonde.fr/", "News"],
      [3, "url", "https://boutique.test/", "Shopping"],
      [3, "url", "https://www.wikipedia.org/wiki", "Wikipedia"],
      [3, "url", "https://localhost/", "Research"],
    ];
    for (const [count, type, text, group] of table) assert.equal(S.autoGroup(count, type, text)?.group ?? null, group, text);
    assert.equal(S.autoGroup(5, "url", "https://a.example.org/").groupColor, "#7aa2f7");
    assert.deepEqual(["", "a", "ab", "abc", "abcd", "abcde"].map(S.groupColor), ["#7aa2f7", "#98c379", "#e5c07b", "#c678dd", "#56b6c2", "#7aa2f7"]);
  });

  test("closing the only tab leaves one new start tab; closed tabs and sessions keep their bounds", () => {
    const one = S.normalizeTabList({ tabs: [{ id: "only", url: "https://a.test/" }] }, opts);
    const after = S.removeTab(one, "only", opts);
    assert.equal(after.tabs.length, 1);
    assert.equal(after.tabs[0].type, "start");
    let closed = [];
    for (let i = 0; i < 35; i += 1) closed = S.rememberClosed(closed, S.normalizeTab({ id: `c${i}` }, opts), NOW + i);
    assert.equal(closed.length, 30);
    assert.equal(closed[0].id, "c34");
    assert.equal(closed[0].closedAt, NOW + 34);
    assert.equal(S.rememberClosed([], S.normalizeTab({ private: true }, opts), NOW).length, 0, "private tabs are not kept");
    const reopened = S.reopenClosed(one, closed, opts);
    assert.equal(reopened.closed.length, 29);
    const back = reopened.list.tabs.find((t) => t.id === reopened.list.activeId);
    assert.notEqual(back.id, "c34");
    assert.equal(back.hibernated, false);
    let sessions = [];
    for (let i = 0; i < 14; i += 1) sessions = S.saveSession(sessions, ` s${i} `, one, NOW + i, `id${i}`);
    assert.equal(sessions.length, 12);
    assert.deepEqual(Object.keys(sessions[0]), ["id", "name", "at", "data"]);
    assert.equal(sessions[0].name, "s13");
  });

  test("every insertion refuses at 12 tabs", () => {
    let list = S.normalizeTabList({ tabs: Array.from({ length: 12 }, (_, i) => ({ id: `t${i}` })) }, opts);
    assert.equal(S.insertTab(list, S.newTab({}, opts)), null);
    assert.equal(S.reopenClosed(list, [S.normalizeTab({}, opts)], opts), null);
    list = S.removeTab(list, "t3", opts);
    const added = S.insertTab(list, S.normalizeTab({ id: "new" }, opts), "t0");
    assert.deepEqual(added.tabs.slice(0, 2).map((t) => t.id), ["t0", "new"]);
    assert.equal(added.activeId, "new");
  });

  test("duplicates by address or query without trailing slash, case ignored", () => {
    const tabs = [
      { id: "a", url: "https://A.test/x/", query: "" }, { id: "b", url: "https://a.test/x", query: "" },
      { id: "c", url: "", query: "Cats" }, { id: "d", url: "", query: "cats" }, { id: "e", url: "", query: "" }, { id: "f", url: "", query: "" },
    ];
    assert.deepEqual(S.duplicateIds(tabs), ["b", "d"]);
  });

  test("hibernation picks idle web tabs that are not active, pinned or asleep", () => {
    const old = NOW - 21 * 60000;
    const list = {
      activeId: "active",
      tabs: [
        { id: "active", type: "url", updatedAt: old }, { id: "idle", type: "url", updatedAt: old },
        { id: "pinned", type: "url", pinned: true, updatedAt: old }, { id: "asleep", type: "url", hibernated: true, updatedAt: old },
        { id: "fresh", type: "url", updatedAt: NOW - 60000 }, { id: "start", type: "start", updatedAt: old },
        { id: "created", type: "url", updatedAt: 0, createdAt: old },
      ],
    };
    assert.deepEqual(S.tabsToHibernate(list, NOW, 20), ["idle", "created"]);
    assert.deepEqual(S.tabsToHibernate(list, NOW, 60), []);
    assert.deepEqual(S.tabsToHibernate({ ...list, tabs: [{ id: "x", type: "url", updatedAt: NOW - 6 * 60000 }] }, NOW, 1), ["x"], "at least 5 minutes");
  });

  test("toolbar order: unknown ids dropped, missing appended in the default order", () => {
    const order = S.mergeToolbarOrder(["settings", "nope", "copy", "settings"]);
    assert.deepEqual(order.slice(0, 3), ["settings", "copy", "summarize"]);
    assert.equal(order.length, 12);
    assert.deepEqual(S.mergeToolbarOrder("garbage"), S.TOOLBAR_BUTTONS.map(([id]) => id));
    assert.deepEqual(S.moveInOrder(["a", "b", "c"], "c", 0), ["c", "a", "b"]);
  });
});

describe("download rows", () => {
  const blocked = (url, at = NOW) => ({ url, destination: "/tmp/x", reason: "", page_label: "tab_1", blocked_at: at });

  test("a blocked download of a known address keeps id, state and bytes and moves to the top", () => {
    let rows = D.upsertBlocked([], blocked("https://a.test/f.pdf"), { now: NOW, newId: () => "id-a" });
    rows = D.upsertBlocked(rows, blocked("https://b.test/g.png"), { now: NOW, newId: () => "id-b" });
    assert.deepEqual(rows[1], { id: "id-a", state: "blocked", progress: 0, downloaded: 0, total: null, url: "https://a.test/f.pdf", destination: "/tmp/x", reason: "Automatic download blocked.", page_label: "tab_1", blocked_at: NOW });
    rows = D.patchRow(rows, "id-a", { state: "downloading", progress: 40, downloaded: 400 });
    rows = D.upsertBlocked(rows, { url: "https://a.test/f.pdf" }, { now: NOW + 5, newId: () => "other" });
    assert.deepEqual([rows[0].id, rows[0].state, rows[0].progress, rows[0].downloaded, rows[0].page_label, rows.length], ["id-a", "downloading", 40, 400, "native-page", 2]);
  });

  test("progress merges by id (address only for rows without id), message becomes the reason, unknown ids go on top", () => {
    let rows = [{ id: "x", url: "https://a.test/f", state: "starting" }, { url: "https://b.test/g", state: "blocked" }];
    rows = D.mergeProgress(rows, { id: "x", url: "https://elsewhere/", state: "downloading", progress: 10, message: "Downloading to quarantine." });
    assert.deepEqual([rows[0].state, rows[0].reason, rows[0].url], ["downloading", "Downloading to quarantine.", "https://elsewhere/"]);
    rows = D.mergeProgress(rows, { id: "y", url: "https://elsewhere/", state: "paused" });
    assert.equal(rows.length, 3, "a row with an id never matches by address");
    assert.deepEqual([rows[0].id, rows[0].state, rows[1].state], ["y", "paused", "downloading"]);
    rows = D.mergeProgress([{ url: "https://b.test/g", state: "blocked" }], { url: "https://b.test/g", state: "quarantined" });
    assert.equal(rows.length, 1);
    assert.equal(rows[0].state, "quarantined");
  });

  test("at most 30 rows", () => {
    let rows = [];
    for (let i = 0; i < 35; i += 1) rows = D.upsertBlocked(rows, blocked(`https://a.test/${i}`), { now: NOW, newId: () => `id${i}` });
    assert.equal(rows.length, 30);
    for (let i = 0; i < 3; i += 1) rows = D.mergeProgress(rows, { id: `new${i}`, state: "downloading" });
    assert.equal(rows.length, 30);
    assert.equal(rows[0].id, "new2");
  });

  test("actions and labels per state; only a clean scan earns the ✓", () => {
    const table = [
      [{ state: "blocked" }, ["start", "remove"], "Prêt", "!"],
      [{ state: "blocked", guard: "blocked" }, ["remove"], "Refusé", "!"],
      [{ state: "starting" }, ["pause", "cancel", "remove"], "Préparation", "!"],
      [{ state: "downloading" }, ["pause", "cancel", "remove"], "Téléchargement", "↓"],
      [{ state: "paused" }, ["resume", "cancel", "remove"], "En pause", "!"],
      [{ state: "canceled" }, ["remove"], "Annulé", "!"],
      [{ state: "quarantined" }, ["scan", "release", "remove"], "En quarantaine", "?"],
      [{ state: "quarantined", scan_status: "blocked_or_error", scan_path: "/q/f" }, ["scan", "release", "remove"], "En quarantaine", "?"],
      [{ state: "quarantined", scan_status: "clean", scan_path: "/q/f" }, ["scan", "release", "remove"], "En quarantaine", "✓"],
      [{ state: "released", release_dir: "/home/me/Downloads" }, ["open", "remove"], "Libéré", "✓"],
      [{ state: "error" }, ["remove"], "Erreur", "!"],
      [{ state: "strange" }, ["remove"], "strange", "!"],
      [{ state: "" }, ["remove"], "Contrôlé", "!"],
    ];
    for (const [fields, actions, label, icon] of table) {
      const row = { path: "/q/f", ...fields };
      assert.deepEqual(D.rowActions(row), actions, JSON.stringify(fields));
      assert.equal(D.stateLabel(D.shownState(row), fr), label);
      assert.equal(D.stateIcon(row), icon, JSON.stringify(fields));
    }
    assert.equal(D.stateLabel("released", en), "Released");
    assert.deepEqual(D.rowActions({ state: "quarantined" }), ["remove"], "no path, nothing to scan");
    assert.equal(D.canRelease({ state: "quarantined", path: "/q/f", scan_status: "clean", scan_path: "/q/f" }), true);
    assert.equal(D.canRelease({ state: "quarantined", path: "/q/f", scan_status: "suspicious_file_type", scan_path: "/q/f" }), false);
    assert.equal(D.canRelease({ state: "quarantined", path: "/q/g", scan_status: "clean", scan_path: "/q/f" }), false);
  });

  test("rows are named by the guard's file name; the guard's refusal is said before any start, in the page's language", () => {
    let rows = D.upsertBlocked([], { url: "http://files.test/get?id=7", reason: "Automatic download blocked. Use Download guard to assess, quarantine, scan, then release manually." }, { newId: () => "r" });
    assert.equal(D.rowName(rows[0]), "get", "until the guard answers: the address's last segment");
    assert.equal(D.rowText(rows[0], fr).line, "La page a tenté de télécharger ce fichier d’elle-même : rien n’a été enregistré.");
    rows = D.applyAssessment(rows, "http://files.test/get?id=7", { file_name: "report_2026.pdf", status: "blocked", reasons: ["Plain HTTP downloads are blocked. Use HTTPS.", "File type still requires explicit approval and scan before save."] });
    assert.equal(D.rowName(rows[0]), "report_2026.pdf");
    assert.deepEqual(D.rowActions(rows[0]), ["remove"], "no Démarrer for a file the guard refuses");
    assert.equal(D.rowText(rows[0], fr).line, "Le garde des téléchargements refuse ce fichier avant de le récupérer. Les téléchargements en HTTP simple sont refusés, même là où la navigation HTTP a été autorisée : demandez au site une adresse HTTPS.");
    assert.match(D.rowText(rows[0], en).line, /^The download guard refuses this file before fetching it\. Plain HTTP downloads are refused/);
    assert.equal(D.pathName("https://a.test/dir/My%20File.zip"), "My File.zip");
    assert.equal(D.rowName({ url: "https://a.test/" }), "a.test");
    // Native sentences the page knows are put in its language, several in a row; others pass through.
    assert.equal(D.guardText("Download blocked: Plain HTTP downloads are blocked. Use HTTPS. Executable or script extension .exe is blocked by default.", fr),
      "Téléchargement refusé : Les téléchargements en HTTP simple sont refusés, même là où la navigation HTTP a été autorisée : demandez au site une adresse HTTPS. Les programmes et scripts (.exe) sont refusés.");
    assert.equal(D.guardText("Download failed with HTTP 404 Not Found", fr), "Download failed with HTTP 404 Not Found");
    assert.equal(D.guardText("Downloading to quarantine.", fr), "Téléchargement vers la quarantaine.");
    assert.equal(D.guardText("Téléchargement contrôlé", en), "Managed download", "the stored reason of a managed row");
  });

  test("scan verdicts and the scanner's state in words", () => {
    const row = { path: "/q/f", scan_path: "/q/f", scan_status: "blocked_or_error", scan_exit_code: 2, scan_output: "\nLibClamAV Error: cli_loaddbdir(): No supported database files found in /var/lib/clamav\nERROR: Can't open file or directory" };
    assert.equal(D.scanText(row, fr), "Analyse : menace détectée ou erreur de l’analyseur (code 2) — LibClamAV Error: cli_loaddbdir(): No supported database files found in /var/lib/clamav");
    assert.equal(D.scanText({ ...row, scan_status: "clean", scan_output: "/q/f: OK" }, fr), "Analyse : aucun problème détecté");
    assert.equal(D.scanText({}, fr), "");
    const none = D.scannerStateText({ found: false }, fr);
    assert.deepEqual([none.ok, none.advice], [false, "Installez-le avec : sudo apt install clamav clamav-freshclam"]);
    const bare = D.scannerStateText({ found: true, scanner: "ClamAV", signatures: false, daemon: false }, fr);
    assert.equal(bare.summary, "ClamAV trouvé · aucune signature antivirus · démon arrêté (chaque analyse démarre ClamAV, plus lent)");
    assert.match(bare.advice, /freshclam/);
    const ready = D.scannerStateText({ found: true, scanner: "ClamAV", signatures: true, daemon: true }, en);
    assert.deepEqual([ready.ok, ready.summary, ready.advice], [true, "ClamAV found · signatures present · daemon answering", ""]);
  });

  test("byte format", () => {
    const table = [[0, "0 o"], [-3, "0 o"], [null, "0 o"], [1, "1 o"], [1023, "1023 o"], [1024, "1.0 Ko"], [1536, "1.5 Ko"], [1048576 * 2.25, "2.3 Mo"], [1024 ** 3, "1.0 Go"], [1024 ** 4 * 2, "2048.0 Go"]];
    for (const [n, text] of table) assert.equal(D.formatBytes(n), text, String(n));
  });

  test("search filter over address, reason and state", () => {
    const rows = [{ url: "https://a.test/Report.pdf", reason: "x", state: "blocked" }, { url: "https://b.test/", reason: "Téléchargement contrôlé", state: "quarantined" }];
    assert.equal(D.filterRows(rows, "REPORT").length, 1);
    assert.equal(D.filterRows(rows, "quarant").length, 1);
    assert.equal(D.filterRows(rows, " ").length, 2);
    assert.deepEqual(D.rowText({ url: "https://b.test/x", downloaded: 1536, total: 3072, progress: 150, message: "m" }, fr), { name: "x", line: "m · 1.5 Ko / 3.0 Ko", percent: 100 });
    assert.equal(D.rowText({ url: "u", file_name: "f.png", state: "blocked", reason: "r", downloaded: 0, total: null }, fr).line, "r");
    assert.equal(D.rowText({ url: "https://b.test/x", downloaded: 1536, total: 3072, message: "m" }, en).line, "m · 1.5 KB / 3.0 KB", "units in the interface's language");
  });
});

describe("site information", () => {
  test("permissions: defaults, stored fields override, bad JSON is absent, keyed by host without port", () => {
    const storage = memoryStorage({ cvBrowserSitePermissionsV1: JSON.stringify({ "a.test": { camera: true, clipboard: "yes" } }) });
    assert.deepEqual(I.permissionsFor(storage, "a.test"), { camera: true, microphone: false, location: false, notifications: false, clipboard: true });
    assert.deepEqual(I.permissionsFor(storage, "b.test"), I.DEFAULT_PERMISSIONS);
    assert.deepEqual(I.permissionsFor(memoryStorage({ cvBrowserSitePermissionsV1: "{" }), "a.test"), I.DEFAULT_PERMISSIONS);
    const record = I.setPermission(storage, "B.test", "microphone", true);
    assert.deepEqual(record, { ...I.DEFAULT_PERMISSIONS, microphone: true });
    assert.deepEqual(JSON.parse(storage.getItem("cvBrowserSitePermissionsV1"))["b.test"], record, "the whole record is stored");
    const tab = { id: "t", type: "url", url: "https://b.test:8443/x", shieldMode: "strict" };
    assert.deepEqual(I.afterCreateCalls(tab, storage), [
      ["browser_set_shield_mode", { tabId: "t", mode: "strict" }],
      ["browser_apply_site_permissions", { tabId: "t", permissions: record }],
    ]);
    assert.deepEqual(I.afterCreateCalls({ ...tab, type: "downloads" }, storage), []);
    assert.deepEqual(I.afterCreateCalls({ ...tab, url: "two words" }, storage), []);
  });

  test("connection facts", () => {
    const table = [
      ["https://h.test/", "HTTPS", "443", "h.test", "Connexion sécurisée", "Connexion chiffrée (HTTPS)"],
      ["https://h.test:443/", "HTTPS", "443", "h.test", "Connexion sécurisée", "Connexion chiffrée (HTTPS)"],
      ["http://h.test:8080/", "HTTP", "8080", "h.test:8080", "Connexion non sécurisée", "Non sécurisé"],
      ["http://h.test/", "HTTP", "80", "h.test", "Connexion non sécurisée", "Non sécurisé"],
    ];
    for (const [url, scheme, port, header, connection, cert] of table) {
      const f = I.urlFacts(url, { s: fr });
      const facts = Object.fromEntries(f.facts);
      assert.deepEqual([facts.Protocole, facts.Port, f.header, f.connection, facts.Certificat], [scheme, port, header, connection, cert], url);
    }
    assert.equal(Object.fromEntries(I.urlFacts("https://h.test/", { isPrivate: true, s: fr }).facts)["Historique local"], "Désactivé");
    assert.equal(I.urlFacts("about:blank"), null);
    assert.deepEqual(I.siteButton({ type: "url", url: "http://h.test:8080/" }, null, fr), { disabled: false, className: "insecure", title: "Connexion non sécurisée · h.test · Autorisations et données du site" });
    assert.deepEqual(I.siteButton({ type: "start", url: "" }, null, fr), { disabled: true, className: "", title: "Informations du site" });
  });

  test("connection facts, shield lines and tab figures are worded in the interface's language", () => {
    const ja = createStrings(STRINGS, () => "ja");
    const cases = [
      [en, "Insecure connection", { Protocol: "HTTP", Certificate: "Not secure", "Private mode": "Yes" }, "3 request(s) blocked in this tab", "20 domains · built-in list", ["1.5 MB RAM", "2 webview(s)", "1 asleep"]],
      [ja, "安全ではない接続", { プロトコル: "HTTP", 証明書: "安全ではありません", プライベートモード: "はい" }, "このタブでブロックしたリクエスト 3 件", "20 ドメイン · 組み込みリスト", ["RAM 1.5 MB", "ウェブビュー 2 個", "スリープ中 1"]],
      [fr, "Connexion non sécurisée", { Protocole: "HTTP", Certificat: "Non sécurisé", "Mode privé": "Oui" }, "3 requête(s) bloquée(s) dans cet onglet", "20 domaines · liste intégrée", ["1.5 Mo RAM", "2 webview(s)", "1 en veille"]],
    ];
    for (const [s, connection, some, blocked, list, figures] of cases) {
      const f = I.urlFacts("http://h.test:8080/", { isPrivate: true, s });
      const facts = Object.fromEntries(f.facts);
      assert.equal(f.facts.length, 8);
      assert.deepEqual([f.connection, ...Object.keys(some).map((k) => facts[k])], [connection, ...Object.values(some)], connection);
      assert.equal(I.blockedText(3, s), blocked);
      assert.equal(I.listStatusText({ domains: 0, builtin_domains: 20 }, "en-US", s), list);
      assert.deepEqual(I.runtimeFigures({ working_set_bytes: 1536 * 1024, browser_webviews: 2 }, [{ hibernated: true }, {}], s), figures);
    }
  });

  test("a certificate the engine refused shows as that error, never as a secure connection", () => {
    const load = { phase: "failed", url: "https://expired.test/", error: "The server's certificate has expired.", certificate: true };
    const f = I.urlFacts("https://expired.test/", { load, s: fr });
    assert.deepEqual([f.connection, f.secure, Object.fromEntries(f.facts).Certificat], ["Certificat refusé", false, "Erreur de certificat : The server's certificate has expired."]);
    assert.equal(I.siteButton({ type: "url", url: "https://expired.test/" }, load, fr).className, "insecure");
    assert.equal(I.urlFacts("https://other.test/", { load, s: fr }).secure, true, "another site's error does not count");
    assert.equal(Object.fromEntries(I.urlFacts("https://ok.test/", { s: en }).facts).Certificate, "Encrypted connection (HTTPS)");
  });

  test("list status, footer figures and popover place", () => {
    assert.equal(I.listStatusText({ domains: 123456, updated_at: 0 }, "fr-FR", fr).replace(/\s/g, " "), "123 456 domaines · liste intégrée");
    assert.equal(I.listStatusText({ domains: 0, updated_at: 0, builtin_domains: 20 }, "fr-FR", fr), "20 domaines · liste intégrée", "the built-in domains count");
    assert.equal(I.listStatusText({ domains: 1500, updatedAt: Date.UTC(2026, 0, 2, 12) }, "en-US", fr), "1,500 domaines · 1/2/2026");
    assert.deepEqual(I.runtimeFigures({ working_set_bytes: 1536 * 1024, browser_webviews: 3 }, [{ hibernated: true }, {}, { hibernated: true }], fr), ["1.5 Mo RAM", "3 webview(s)", "2 en veille"]);
    assert.deepEqual(I.runtimeFigures({ workingSetBytes: 0, browserWebviews: 1 }, [], fr), ["0 o RAM", "1 webview(s)", "0 en veille"]);
    const view = { width: 1000, height: 700 };
    assert.deepEqual(I.popoverPosition({ right: 500, bottom: 100 }, { width: 340, height: 400 }, view), { left: 160, top: 108 });
    assert.deepEqual(I.popoverPosition({ right: 200, bottom: 100 }, { width: 340, height: 400 }, view), { left: 12, top: 108 });
    assert.deepEqual(I.popoverPosition({ right: 900, bottom: 500 }, { width: 340, height: 400 }, view), { left: 560, top: 288 });
  });

  // Runs the login flow over a fake keyring: `stored` says a login is already saved, `answers`
  // feed the prompts in order, `saveFails` makes the save call refuse.
  const SECRET = "s3cret-Passw0rd";
  const runLogin = async ({ stored, answers, saveFails = false }) => {
    const calls = [];
    const asked = [];
    let saved = false;
    const invoke = async (command, args) => {
      calls.push([command, args]);
      if (command === "browser_autofill_login" && !stored && !saved) throw "No saved login for this website.";
      if (command === "browser_save_login") {
        if (saveFails) throw "Username and password are required.";
        saved = true;
      }
      return command === "browser_autofill_login" ? "h.test" : null;
    };
    const ask = async (message, { masked }) => {
      asked.push([message, masked]);
      return answers.shift() ?? null;
    };
    const notes = [];
    const text = await I.loginFlow({ invoke, ask, tabId: "t", s: fr, notify: (m) => notes.push([m, calls.length]) });
    return { text, calls, asked, notes };
  };

  test("login flow: a stored login is filled without asking", async () => {
    const filled = await runLogin({ stored: true, answers: [] });
    assert.equal(filled.text, "Identifiants remplis sans validation.");
    assert.deepEqual(filled.asked, []);
  });

  test("login flow: without a stored login it asks, saves, then fills; the password goes only to the save call", async () => {
    const saved = await runLogin({ stored: false, answers: ["  alice ", SECRET] });
    assert.equal(saved.text, "Identifiants enregistrés et remplis.");
    assert.deepEqual(saved.asked, [["Identifiant pour ce site", false], ["Mot de passe stocké dans le trousseau du bureau", true]]);
    const asks = "Votre trousseau du bureau va demander l’accès à vos identifiants : acceptez sa fenêtre pour continuer.";
    assert.deepEqual(saved.notes, [[asks, 0], [asks, 1]], "the keyring's window is announced before each call that may open it");
    assert.deepEqual(saved.calls.map(([c]) => c), ["browser_autofill_login", "browser_save_login", "browser_autofill_login"]);
    assert.deepEqual(saved.calls[1][1], { tabId: "t", username: "  alice ", password: SECRET });
    assert.ok(!JSON.stringify(saved.calls.filter(([c]) => c !== "browser_save_login")).includes(SECRET));
  });

  test("login flow: an empty or cancelled answer stops before saving", async () => {
    for (const answers of [["", SECRET], ["alice", ""], [null]]) {
      const stopped = await runLogin({ stored: false, answers });
      assert.equal(stopped.text, null, JSON.stringify(answers));
      assert.ok(!stopped.calls.some(([c]) => c === "browser_save_login"));
    }
  });

  test("login flow: a refused save answers with the keyring's text", async () => {
    const failed = await runLogin({ stored: false, answers: ["alice", SECRET], saveFails: true });
    assert.equal(failed.text, "Username and password are required.");
  });

  test("login flow: without the login commands nothing is asked", async () => {
    const asked = [];
    const missing = await I.loginFlow({ invoke: async () => { throw 'Unknown command "browser_autofill_login".'; }, ask: async (m) => asked.push(m), tabId: "t", s: fr, unavailable: (e) => /^Unknown command/.test(e) });
    assert.deepEqual([missing, asked], [null, []]);
  });

  test("login flow: the keyring's refusals are sentences, and a dismissed window asks for no login", async () => {
    const asked = [];
    for (const [thrown, text] of [["The desktop keyring's request was dismissed.", "La demande du trousseau du bureau a été fermée : rien n’a été enregistré ni rempli."], ["The desktop keyring is locked.", "Le trousseau du bureau est verrouillé : déverrouillez-le, puis réessayez."]]) {
      const refused = await I.loginFlow({ invoke: async () => { throw thrown; }, ask: async (m) => asked.push(m), tabId: "t", s: fr });
      assert.deepEqual([refused, asked], [text, []], thrown);
    }
  });
});
