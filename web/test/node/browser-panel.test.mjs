// The browser panel in happy-dom over the real desktop bridge and a fake shell: what it sends to
// the native side, how it reacts to native events, overlays, limits, private tabs, downloads,
// site permissions and saved logins.
import { test, describe, afterEach } from "node:test";
import assert from "node:assert/strict";
import { createFakeDesktop, createFakeFetch, fakeClock } from "../support/harness.mjs";
import { createBrowserPanel } from "../../src/browser/panel.js";
import { createOverlayHold, watchWorkspaceOverlays } from "../../src/shell/overlay.js";
import { createDialogs } from "../../src/shell/dialogs.js";
import { selectorFor, inspectorRows } from "../../src/browser/inspector.js";
import { LANGUAGE_EVENT } from "../../src/shell/i18n.js";

const settle = async (rounds = 4) => {
  for (let i = 0; i < rounds; i += 1) await new Promise((r) => setTimeout(r, 0));
};

// Every window a test made is closed after it (a test may make several).
const windows = [];
afterEach(() => {
  for (const win of windows.splice(0)) {
    win.happyDOM.abort();
    win.close();
  }
});

/** A panel in a fresh window; `answers` feed the prompts in order. */
function setup({ replies = {}, storage = {}, answers = [], fetch, lang = "en", statusMs } = {}) {
  const { desktop, shell, win } = createFakeDesktop({
    browser_create_tab: (a) => ({ tab_id: a.tabId, label: `browser_${a.tabId}`, url: a.input }),
    browser_set_tab_bounds: null,
    browser_set_tab_visible: null,
    browser_close_tab: null,
    browser_tab_action: null,
    browser_set_shield_mode: (a) => ({ mode: a.mode, blocked: 0, recent: [] }),
    browser_apply_site_permissions: null,
    ...replies,
  }, { fetch });
  Object.assign(globalThis, { document: win.document, Node: win.Node });
  for (const [k, v] of Object.entries(storage)) win.localStorage.setItem(k, v);
  win.document.body.innerHTML = '<div id="toolView" class="hidden"></div><div id="modal" class="hidden"><div id="modalCard"></div></div><div id="palette" class="hidden"></div>';
  // The host element has a size in a real layout; happy-dom lays nothing out.
  let box = { left: 0, top: 92, width: 800, height: 500 };
  const proto = win.HTMLElement.prototype;
  const original = proto.getBoundingClientRect;
  proto.getBoundingClientRect = function rect() {
    return this.id === "browserNativeHost" ? { ...box, right: box.left + box.width, bottom: box.top + box.height } : original.call(this);
  };
  const prompts = [];
  const overlays = createOverlayHold(win.document);
  const CV = {
    holdOverlay: () => overlays.hold(),
    overlayCount: () => overlays.count,
    toasts: [],
    created: [],
    openToolPage(title, sub, body) {
      const view = win.document.getElementById("toolView");
      view.replaceChildren(body);
      view.classList.remove("hidden");
      this.showView("toolView");
    },
    showView(id) {
      win.document.dispatchEvent(new win.CustomEvent("cv:view-shown", { detail: { id } }));
    },
    ...createDialogs({ doc: win.document }),
    currentLang: () => lang,
    async modalPrompt(title, message, options = {}) {
      prompts.push({ message, type: options.type, value: options.value });
      return answers.length ? answers.shift() : null;
    },
    collapseSidebar() {},
    createBlankPage: async (body) => CV.created.push(body),
    escapeHtml: (s) => String(s).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`),
    safeHttpUrl: (u) => (/^https?:\/\//.test(u) ? u : ""),
  };
  win.CV = CV;
  watchWorkspaceOverlays(win, CV.holdOverlay);
  const clock = fakeClock();
  const panel = createBrowserPanel({ win, CV, desktop, storage: win.localStorage, now: clock, statusMs });
  const calls = (name) => shell.invokes.filter((c) => !name || c.command === name);
  const names = () => shell.invokes.map((c) => c.command).filter((c) => c !== "installed_app_version");
  const reset = () => (shell.invokes.length = 0);
  const $ = (sel) => win.document.querySelector(sel);
  const status = () => $("#browserStatus").textContent;
  windows.push(win);
  return { win, shell, panel, CV, clock, prompts, calls, names, reset, $, status, setBox: (b) => (box = { ...box, ...b }) };
}

/** Clicks the button with this text inside an element. */
function clickText(root, text) {
  const button = [...root.querySelectorAll("button")].find((b) => b.textContent.trim() === text);
  assert.ok(button, `a button "${text}"`);
  button.click();
  return button;
}

describe("showing and navigating web tabs", () => {
  test("a web tab is created over the host, then gets its shield mode and its site permissions", async () => {
    const t = setup({ storage: { cvBrowserSitePermissionsV1: JSON.stringify({ "a.test": { camera: true } }) } });
    t.panel.open();
    await settle();
    t.reset();
    await t.panel.openUrl("https://a.test/x");
    await settle();
    assert.deepEqual(t.names(), ["browser_create_tab", "browser_set_shield_mode", "browser_apply_site_permissions"]);
    const [create, mode, perms] = t.shell.invokes;
    const id = t.panel.state.list.activeId;
    assert.deepEqual(create.args, { tabId: id, input: "https://a.test/x", bounds: { x: 0, y: 92, width: 800, height: 500 }, visible: true });
    assert.deepEqual(mode.args, { tabId: id, mode: "standard" });
    assert.deepEqual(perms.args, { tabId: id, permissions: { camera: true, microphone: false, location: false, notifications: false, clipboard: true } });
    assert.equal(t.$("#browserAddress").value, "https://a.test/x");
    assert.deepEqual(t.panel.state.memory.visits.map((v) => v.url), ["https://a.test/x"]);
  });

  // A French panel with one web tab on https://a.test/; `load(url)` runs a whole load of a new
  // document in it (navigation, finished load, title).
  const navigated = async () => {
    const t = setup({ lang: "fr" });
    t.panel.open();
    await t.panel.openUrl("https://a.test/");
    await settle();
    const id = t.panel.state.list.activeId;
    const tab = () => t.panel.state.list.tabs.find((x) => x.id === id);
    const load = (url, title) => {
      t.shell.emit("browser-tab-load", { tab_id: id, url, phase: "started" });
      t.shell.emit("browser-tab-navigated", { tab_id: id, url });
      t.shell.emit("browser-tab-load", { tab_id: id, url, phase: "finished" });
      t.shell.emit("browser-tab-title", { tab_id: id, title });
    };
    return { t, id, tab, load };
  };

  test("a load in progress shows in the status line and turns reload into stop", async () => {
    const { t, id } = await navigated();
    t.shell.emit("browser-tab-load", { tab_id: id, url: "https://b.test/p", phase: "started" });
    assert.equal(t.status(), "Chargement de b.test…");
    assert.ok(t.$("#browserPanel").classList.contains("browser-loading"));
    assert.equal(t.$("#browserReload").title, "Arrêter le chargement");
    t.reset();
    t.$("#browserReload").click();
    await settle();
    assert.deepEqual(t.calls("browser_tab_action")[0].args, { tabId: id, action: "stop" });
  });

  test("a finished load updates the tab, its history, the toolbar and the visits; each new document gets its guards again", async () => {
    const { t, tab, load } = await navigated();
    t.reset();
    load("https://b.test/p", "  Page B  ");
    assert.equal(t.status(), "b.test chargé.");
    assert.deepEqual(t.names().slice(-2), ["browser_set_shield_mode", "browser_apply_site_permissions"], "each new document gets its guards again");
    assert.equal(t.$("#browserReload").title, "Recharger");
    assert.equal(tab().title, "Page B");
    assert.deepEqual(tab().history.map((e) => e.url ?? e.type), ["start", "https://a.test/", "https://b.test/p"]);
    assert.equal(t.$("#browserAddress").value, "https://b.test/p");
    assert.equal(t.$(".browser-tab.active .browser-tab-title").textContent, "Page B");
    assert.deepEqual(t.panel.state.memory.visits.map((v) => [v.url, v.title]), [["https://b.test/p", "Page B"], ["https://a.test/", "a.test/"]]);
  });

  test("the same address, unknown tabs and empty addresses add no history entry", async () => {
    const { t, id, tab } = await navigated();
    t.shell.emit("browser-tab-navigated", { tab_id: id, url: "https://a.test/" });
    assert.equal(tab().history.length, 2, "same address: no new entry");
    t.shell.emit("browser-tab-navigated", { tab_id: "gone", url: "https://c.test/" });
    t.shell.emit("browser-tab-navigated", { tab_id: id, url: "" });
    assert.equal(tab().history.length, 2, "unknown tabs and empty addresses are ignored");
  });

  test("Back shows the earlier entry in the native view, then the start page, which hides the view", async () => {
    const { t, tab, load } = await navigated();
    load("https://b.test/p", "Page B");
    t.reset();
    t.$("#browserBack").click();
    await settle();
    assert.equal(tab().historyIndex, 1);
    assert.deepEqual(t.calls("browser_create_tab")[0].args.input, "https://a.test/");
    t.$("#browserBack").click();
    await settle();
    assert.equal(tab().type, "start");
    assert.ok(t.$("#browserBack").disabled);
    assert.equal(t.calls("browser_set_tab_visible").at(-1).args.visible, false, "the start page hides the view");
  });

  test("typed internal addresses open in a new tab", async () => {
    const t = setup({ lang: "fr" });
    t.panel.open();
    t.panel.submitAddress("VANTREL://downloads/");
    assert.equal(t.panel.state.list.tabs.length, 2);
    assert.equal(t.$("#browserAddress").value, "vantrel://downloads");
    assert.ok(t.$(".downloads-page"));
  });

  test("a typed bare host opens over HTTPS in the tab", async () => {
    const t = setup({ lang: "fr" });
    t.panel.open();
    t.panel.submitAddress("plain.test");
    await settle();
    assert.equal(t.calls("browser_create_tab")[0].args.input, "https://plain.test/");
    assert.equal(t.panel.state.list.tabs.length, 1);
  });

  test("plain HTTP asks first: cancelling opens nothing, continuing allows the host for the rest of the document", async () => {
    const t = setup({ lang: "fr" });
    t.panel.open();
    const opening = t.panel.openUrl("http://127.0.0.1:8080/x");
    await settle();
    assert.match(t.$("#modal").textContent, /Connexion non sécurisée vers 127\.0\.0\.1\. Continuer en HTTP \?/);
    clickText(t.$("#modal"), "Annuler");
    await opening;
    assert.deepEqual(t.names().filter((n) => n === "browser_create_tab"), []);
    const again = t.panel.openUrl("http://127.0.0.1:8080/x");
    await settle();
    clickText(t.$("#modal"), "Continuer");
    await again;
    await settle();
    assert.equal(t.calls("browser_create_tab")[0].args.input, "http://127.0.0.1:8080/x");
    await t.panel.openUrl("http://127.0.0.1:8080/y");
    assert.ok(t.$("#modal").classList.contains("hidden"), "the host is allowed for the rest of the document");
  });
});

describe("native views and overlays", () => {
  async function withWebTab() {
    const t = setup();
    t.panel.open();
    await t.panel.openUrl("https://a.test/");
    await settle();
    t.reset();
    return t;
  }

  test("overlays nest: two opened and one closed keep the view hidden; bounds are never sent meanwhile", async () => {
    const t = await withWebTab();
    const id = t.panel.state.list.activeId;
    const first = t.panel.acquire();
    const second = t.panel.acquire();
    assert.deepEqual(t.shell.invokes.map((c) => [c.command, c.args.visible]), [["browser_set_tab_visible", false]]);
    assert.ok(t.$("#browserPanel").classList.contains("native-overlay-open"));
    t.setBox({ width: 600 });
    t.panel.sync();
    first();
    first();
    assert.equal(t.names().length, 1, "nothing sent while one overlay is still open, a restore runs once");
    second();
    assert.deepEqual(t.shell.invokes.at(-1), { command: "browser_set_tab_bounds", args: { tabId: id, bounds: { x: 0, y: 92, width: 600, height: 500 }, visible: true } });
    assert.ok(!t.$("#browserPanel").classList.contains("native-overlay-open"));
    t.reset();
    t.panel.sync();
    assert.deepEqual(t.names(), [], "an unchanged rectangle is not sent again");
    t.setBox({ height: 1 });
    t.panel.sync();
    assert.deepEqual(t.names(), [], "a host 1 px high sends nothing");
  });

  test("the workspace's modal and palette count as overlays", async () => {
    const t = await withWebTab();
    t.CV.showModal(t.win.document.createElement("p"));
    await settle();
    const palette = t.$("#palette");
    palette.classList.remove("hidden");
    await settle();
    t.CV.closeModal();
    await settle();
    assert.deepEqual(t.shell.invokes.map((c) => [c.command, c.args.visible]), [["browser_set_tab_visible", false]]);
    palette.classList.add("hidden");
    await settle();
    assert.deepEqual(t.shell.invokes.map((c) => [c.command, c.args.visible]), [["browser_set_tab_visible", false], ["browser_set_tab_bounds", true]]);
  });

  test("the tab menu, the tab search and the site popover hide the view and give it back on every close path", async () => {
    const t = await withWebTab();
    const id = t.panel.state.list.activeId;
    const visibility = () => t.shell.invokes.filter((c) => c.command.startsWith("browser_set_tab")).map((c) => c.args.visible);
    t.panel.openTabMenu(id, 10, 10);
    assert.ok(t.$(".browser-tab-menu"));
    t.win.document.body.dispatchEvent(new t.win.PointerEvent("pointerdown", { bubbles: true }));
    assert.equal(t.$(".browser-tab-menu"), null);
    t.panel.openSiteInfo();
    t.win.document.dispatchEvent(new t.win.KeyboardEvent("keydown", { key: "Escape" }));
    t.panel.openSiteInfo();
    clickText(t.$(".browser-site-pop"), "×");
    t.$(".browser-tab-search").click();
    assert.ok(t.$(".browser-tab-search-pop"));
    t.$(".browser-tab-search-row").click();
    await settle();
    assert.deepEqual(visibility(), [false, true, false, true, false, true, false, true]);
    assert.deepEqual(t.calls("browser_create_tab"), [], "a view that shows the tab's address is not loaded again");
    assert.equal(t.panel.placement.overlays, 0);
  });

  test("a view being created while an overlay opens ends hidden", async () => {
    let finish;
    const t = setup({ replies: { browser_create_tab: () => new Promise((r) => (finish = r)) } });
    t.panel.open();
    const opening = t.panel.openUrl("https://slow.test/");
    await settle();
    const release = t.panel.acquire();
    finish({});
    await opening;
    await settle();
    assert.deepEqual(t.names().filter((n) => n.startsWith("browser_set_tab")), ["browser_set_tab_visible"]);
    release();
    assert.equal(t.names().at(-1), "browser_set_tab_bounds");
  });
});

test("address suggestions count as an overlay and drop remote answers made stale by a newer keystroke", async () => {
  const asked = [];
  const answer = (results) => new Response(JSON.stringify({ results }), { status: 200, headers: { "Content-Type": "application/json" } });
  const fetch = createFakeFetch({ "/api/browser/search": (request) => new Promise((resolve) => asked.push({ q: new URL(request.url).searchParams.get("q"), resolve: (r) => resolve(answer(r)) })) });
  const t = setup({ fetch, lang: "fr" });
  t.panel.open();
  await t.panel.openUrl("https://a.test/");
  await settle();
  t.reset();
  const field = t.$("#browserAddress");
  const type = (value) => {
    field.value = value;
    field.dispatchEvent(new t.win.Event("input"));
  };
  type("kiw");
  assert.equal(t.panel.placement.overlays, 1);
  assert.deepEqual(t.names(), ["browser_set_tab_visible"]);
  const rows = () => [...t.$("#browserAddressSuggestions").children].map((li) => li.firstChild.textContent);
  assert.equal(rows()[0], "Rechercher « kiw »", "the exact search row first");
  await new Promise((r) => setTimeout(r, 260));
  type("kiwi");
  await new Promise((r) => setTimeout(r, 260));
  assert.deepEqual(asked.map((a) => a.q), ["kiw", "kiwi"]);
  asked[1].resolve([{ url: "https://fresh.test/kiwi", title: "kiwi" }]);
  await settle();
  asked[0].resolve([{ url: "https://stale.test/", title: "kiw" }]);
  await settle();
  assert.ok(rows().includes("kiwi"));
  assert.ok(!t.$("#browserAddressSuggestions").textContent.includes("stale.test"));
  field.dispatchEvent(new t.win.KeyboardEvent("keydown", { key: "ArrowUp" }));
  assert.equal(t.$(".browser-suggestion.highlighted"), t.$("#browserAddressSuggestions").lastElementChild, "the highlight wraps around");
  field.dispatchEvent(new t.win.KeyboardEvent("keydown", { key: "Escape" }));
  assert.equal(t.panel.placement.overlays, 0);
  assert.equal(t.names().at(-1), "browser_set_tab_bounds");
});

test("the address suggestions and their refinements speak the interface's language", async () => {
  // [language, direct row's meta, search row, its meta, first refinement, its meta]
  const cases = [
    ["fr", "Ouvrir directement", "Rechercher « kiwi.test »", "Vantrel Search", "kiwi.test — site officiel", "Suggestion de recherche"],
    ["en", "Open directly", "Search “kiwi.test”", "Vantrel Search", "kiwi.test — official site", "Search suggestion"],
    ["es", "Abrir directamente", "Buscar «kiwi.test»", "Vantrel Search", "kiwi.test — sitio oficial", "Sugerencia de búsqueda"],
    ["de", "Direkt öffnen", "„kiwi.test“ suchen", "Vantrel Search", "kiwi.test — offizielle Website", "Suchvorschlag"],
    ["ja", "直接開く", "「kiwi.test」を検索", "Vantrel Search", "kiwi.test — 公式サイト", "検索候補"],
  ];
  for (const [lang, direct, search, engine, refined, refinedMeta] of cases) {
    const t = setup({ lang });
    t.panel.open();
    const field = t.$("#browserAddress");
    field.value = "kiwi.test";
    field.dispatchEvent(new t.win.Event("input"));
    const items = [...t.$("#browserAddressSuggestions").children];
    const rows = items.map((li) => [...li.children].map((span) => span.textContent));
    assert.deepEqual(rows.slice(0, 3), [["kiwi.test", direct], [search, engine], [refined, refinedMeta]], lang);
    // A refinement searches with the words it shows.
    items[2].click();
    const active = t.panel.state.list.tabs.find((tab) => tab.id === t.panel.state.list.activeId);
    assert.equal(active.query, refined.replace(" — ", " "), lang);
  }
});

test("another interface language redraws the frame, the toolbar, the tab row and the start page", async () => {
  const t = setup({ lang: "fr" });
  t.panel.open();
  await settle();
  const words = () => [
    t.$("#browserBack").title,
    t.$("#browserAddress").placeholder,
    t.$('[data-action="downloads"]').title,
    t.$("#browserTabbar").textContent.includes(t.CV.currentLang() === "fr" ? "Nouvel onglet" : "新しいタブ"),
    t.$("#browserQuery").placeholder,
  ];
  assert.deepEqual(words(), ["Retour", "Rechercher ou saisir une adresse", "Téléchargements", true, "Rechercher sur Vantrel"]);
  t.CV.currentLang = () => "ja";
  t.win.document.dispatchEvent(new t.win.CustomEvent(LANGUAGE_EVENT, { detail: { lang: "ja" } }));
  await settle();
  assert.deepEqual(words(), ["戻る", "検索またはアドレスを入力", "ダウンロード", true, "Vantrel で検索"]);
  assert.equal(t.win.document.title, "AI ウェブ検索 - Vantrel");
  assert.equal(t.$("#browserPanel").querySelectorAll("#browserQuery").length, 1, "the start page is drawn once");
});

test("the tab search names the panel's own tabs in the interface language, never by a raw type", async () => {
  const tabs = [{ id: "a", type: "start", title: "Nouvel onglet" }, { id: "b", type: "settings", title: "Paramètres" }, { id: "c", url: "https://a.test/", title: "A page" }];
  const t = setup({ lang: "ja", storage: { cvBrowserTabsV2: JSON.stringify({ activeId: "a", tabs }) } });
  t.panel.open();
  await settle();
  t.$(".browser-tab-search").click();
  const rows = [...t.win.document.querySelectorAll(".browser-tab-search-row")].map((r) => [r.querySelector(".browser-tab-search-title").textContent, r.querySelector(".browser-tab-search-meta").textContent]);
  assert.deepEqual(rows, [["新しいタブ", ""], ["設定", "vantrel://settings"], ["A page", "https://a.test/"]]);
});

describe("tabs", () => {
  test("the twelve-tab limit holds for every way of adding a tab", async () => {
    const tabs = Array.from({ length: 12 }, (_, i) => ({ id: `t${i}`, url: `https://s${i}.test/` }));
    const t = setup({ lang: "fr", storage: { cvBrowserTabsV2: JSON.stringify({ activeId: "t0", tabs }), cvBrowserClosedTabsV1: JSON.stringify([{ id: "old", url: "https://old.test/" }]) } });
    t.panel.open();
    await settle();
    const tries = [
      () => t.$(".browser-new-tab").click(),
      () => t.shell.emit("browser-popup-requested", { source_tab_id: "t0", url: "https://pop.test/" }),
      () => t.panel.runToolbarAction("downloads"),
      () => t.panel.runToolbarAction("private"),
      () => t.panel.reopenLastClosed(),
      () => t.panel.submitAddress("vantrel://settings"),
    ];
    for (const attempt of tries) {
      t.$("#browserStatus").textContent = "";
      attempt();
      assert.equal(t.status(), "Maximum de 12 onglets atteint.");
    }
    assert.equal(t.panel.state.list.tabs.length, 12);
  });

  // A panel whose start tab asked for a popup.
  const withPopup = async () => {
    const t = setup();
    t.panel.open();
    const first = t.panel.state.list.activeId;
    t.shell.emit("browser-popup-requested", { source_tab_id: first, url: "https://pop.test/" });
    await settle();
    return { t, first };
  };

  test("a popup opens a web tab after the active one", async () => {
    const { t, first } = await withPopup();
    assert.deepEqual(t.panel.state.list.tabs.map((x) => x.url), ["", "https://pop.test/"]);
    assert.notEqual(t.panel.state.list.activeId, first);
  });

  test("closing the only tab leaves a start tab; only a web tab's view is closed natively", async () => {
    const { t, first } = await withPopup();
    const popup = t.panel.state.list.activeId;
    t.reset();
    t.panel.closeTab(popup);
    t.panel.closeTab(first);
    assert.deepEqual(t.names(), ["browser_close_tab"]);
    assert.equal(t.panel.state.list.tabs.length, 1);
    assert.equal(t.panel.state.list.tabs[0].type, "start");
    assert.equal(t.panel.state.closed.length, 2);
  });

  // A panel over three web tabs idle for an hour: "a" shown, "b" in the background, "p" pinned.
  const idleTabs = async () => {
    const old = Date.UTC(2026, 6, 10, 11, 0, 0);
    const tabs = [
      { id: "a", url: "https://a.test/", updatedAt: old }, { id: "b", url: "https://b.test/", updatedAt: old },
      { id: "p", url: "https://p.test/", pinned: true, updatedAt: old },
    ];
    const t = setup({ storage: { cvBrowserTabsV2: JSON.stringify({ activeId: "a", tabs }) } });
    t.panel.open();
    await settle();
    t.reset();
    return t;
  };

  test("hibernation closes the views of idle tabs that are neither shown nor pinned, and marks them", async () => {
    const t = await idleTabs();
    assert.deepEqual(t.panel.hibernateIdle(), ["b"]);
    assert.deepEqual(t.shell.invokes, [{ command: "browser_close_tab", args: { tabId: "b" } }]);
    assert.ok(t.$('.browser-tab[data-id="b"]').classList.contains("hibernated"));
    assert.equal(t.$('.browser-tab[data-id="b"]').textContent.includes("◌"), true);
  });

  test("a hibernated tab wakes up on activation with a new view", async () => {
    const t = await idleTabs();
    t.panel.hibernateIdle();
    t.reset();
    t.panel.activate("b");
    await settle();
    assert.equal(t.panel.state.list.tabs.find((x) => x.id === "b").hibernated, false);
    assert.equal(t.calls("browser_create_tab")[0].args.tabId, "b");
  });

  test("with automatic hibernation off, no tab hibernates", async () => {
    const t = await idleTabs();
    t.win.localStorage.setItem("cvBrowserHomepageSettingsV1", JSON.stringify({ autoHibernate: false }));
    t.clock.advance(3600000);
    assert.deepEqual(t.panel.hibernateIdle(), []);
  });

  test("private tabs record nothing: no visit, topic, domain, session, search, closed tab or blocked download", async () => {
    const t = setup({ lang: "fr",  storage: { cvActivityTrackerEnabled: "1" } });
    t.panel.open();
    t.panel.runToolbarAction("private");
    assert.equal(t.status(), "Nouvel onglet privé ouvert.");
    const id = t.panel.state.list.activeId;
    assert.equal(t.panel.state.list.tabs.find((x) => x.id === id).title, "Navigation privée");
    assert.ok(t.$('[data-action="private"]').classList.contains("on"));
    await t.panel.openUrl("https://secret.test/a");
    await settle();
    t.clock.advance(10000);
    t.shell.emit("browser-tab-navigated", { tab_id: id, url: "https://secret.test/b" });
    t.shell.emit("browser-tab-title", { tab_id: id, title: "Secret" });
    t.panel.submitAddress("hidden words");
    t.shell.emit("download-blocked", { url: "https://secret.test/f.zip", destination: "/tmp/f.zip", reason: "r", page_label: id, blocked_at: 1 });
    t.clock.advance(10000);
    t.panel.closeTab(id);
    const memory = t.panel.state.memory;
    assert.deepEqual([memory.visits, memory.searches, memory.topics, memory.domains, memory.blocked, t.panel.state.closed], [[], [], {}, {}, [], []]);
    assert.equal(t.win.localStorage.getItem("cvNativeBrowserActivityV1"), null);
  });

  const visitFor5s = async (storage) => {
    const t = setup({ storage });
    t.panel.open();
    await t.panel.openUrl("https://a.test/");
    await settle();
    const id = t.panel.state.list.activeId;
    t.clock.advance(1000);
    t.shell.emit("browser-tab-navigated", { tab_id: id, url: "https://a.test/two" });
    t.clock.advance(4000);
    t.panel.flushActivity();
    return JSON.parse(t.win.localStorage.getItem("cvNativeBrowserActivityV1"));
  };

  test("visit sessions of ordinary tabs reach the activity queue when they last 2 s or more", async () => {
    const queue = await visitFor5s({ cvActivityTrackerEnabled: "1" });
    assert.deepEqual(queue.map((r) => [r.url, r.durationSeconds, r.meta.reason]), [["https://a.test/two", 4, "activity_view"]]);
  });

  test("with activity recording off, visits are not queued", async () => {
    assert.equal(await visitFor5s({}), null);
  });

  // A French panel with one web tab open; `menu(label)` picks an entry of its tab menu.
  const withTabMenu = async (answers = []) => {
    const t = setup({ lang: "fr", answers });
    t.panel.open();
    await t.panel.openUrl("https://a.test/x/");
    await settle();
    const id = t.panel.state.list.activeId;
    const menu = (label) => {
      t.panel.openTabMenu(t.panel.state.list.activeId, 5, 5);
      clickText(t.$(".browser-tab-menu"), label);
    };
    const tab = () => t.panel.state.list.tabs.find((x) => x.id === id);
    return { t, id, menu, tab };
  };

  test("tab menu: a group is named from a prompt filled with the host, trimmed, and given its colour", async () => {
    const { t, menu, tab } = await withTabMenu(["  Lecture  "]);
    menu("Ajouter à un groupe");
    await settle();
    assert.deepEqual(t.prompts[0], { message: "Nom du groupe", type: "text", value: "a.test" });
    assert.deepEqual([tab().group, tab().groupColor], ["Lecture", "#e5c07b"]);
  });

  test("tab menu: duplicates are added, then closed again", async () => {
    const { t, id, menu } = await withTabMenu();
    menu("Dupliquer");
    assert.equal(t.panel.state.list.tabs.length, 2);
    t.panel.activate(id);
    menu("Fermer les doublons");
    assert.equal(t.panel.state.list.tabs.length, 1);
  });

  test("tab menu: muting the site marks the tab and tells its view", async () => {
    const { t, id, menu, tab } = await withTabMenu();
    t.reset();
    menu("Couper le son du site");
    assert.equal(tab().muted, true);
    assert.deepEqual(t.calls("browser_tab_action")[0].args, { tabId: id, action: "mute" });
  });

  test("tab menu: the last closed tab is reopened", async () => {
    const { t, id, menu } = await withTabMenu();
    menu("Dupliquer");
    t.panel.activate(id);
    menu("Fermer les doublons");
    menu("Rouvrir le dernier onglet fermé");
    assert.equal(t.panel.state.list.tabs.length, 2);
  });

  test("tab menu: the session is saved under the name given", async () => {
    const { t, menu } = await withTabMenu(["Ma session"]);
    menu("Enregistrer la session");
    await settle();
    assert.equal(t.status(), "Session enregistrée.");
    assert.equal(JSON.parse(t.win.localStorage.getItem("cvBrowserSavedSessionsV1"))[0].name, "Ma session");
  });

  test("tab menu: the tabs become a project page named after their group", async () => {
    const { t, menu } = await withTabMenu(["Lecture"]);
    menu("Ajouter à un groupe");
    await settle();
    menu("Dupliquer");
    menu("Onglets vers un projet");
    await settle();
    const page = t.CV.created[0];
    assert.equal(page.title, "Projet web — Lecture");
    assert.equal(page.tags, "browser,research,project");
    const blocks = JSON.parse(page.content);
    assert.deepEqual(blocks.filter((b) => b.type === "h2").map((b) => b.text), ["Sources", "Notes et prochaines actions"]);
    assert.equal(blocks.filter((b) => b.type === "todo").length, 5);
  });
});

describe("downloads page", () => {
  // A French panel whose download guard refused report.pdf, on the downloads page. Each step
  // drives the row one stage further: start → downloading → quarantined → scanned.
  const refusedDownload = async () => {
    let finishStart;
    const t = setup({
      lang: "fr",
      replies: {
        assess_download_url: (a) => ({ url: a.input, file_name: "report.pdf", status: "scan_required", reasons: ["Archive, macro, disk image, or document .pdf requires scan and review."] }),
        browser_start_managed_download: () => new Promise((r) => (finishStart = r)),
        browser_control_managed_download: () => { throw new Error("Active download unavailable."); },
        scan_local_file: (a) => ({ path: a.path, status: "clean", exit_code: 0, output: "" }),
        default_download_folder: () => "/home/me/Downloads",
        choose_folder: (a) => `${a.start}/Reports`,
        release_quarantined_file: (a) => ({ released_path: `${a.destinationDir}/report.pdf`, released: true }),
        open_folder: null,
        scanner_status: { found: true, scanner: "ClamAV", signatures: true, daemon: false },
      },
    });
    t.panel.open();
    t.shell.emit("download-blocked", { page_label: "tab_1", url: "https://files.test/report.pdf", destination: "/tmp/report.pdf", blocked_at: 5, reason: "Automatic download blocked. Use Download guard." });
    await settle();
    t.panel.runToolbarAction("downloads");
    await settle();
    const row = () => t.$(".downloads-row");
    const part = (name) => row().querySelector(`.downloads-${name}`).textContent;
    const id = row().dataset.id;
    const progress = { id, url: "https://files.test/report.pdf", file_name: "report.pdf", path: "/q/1-report.pdf.part", total: 3072 };
    const steps = {
      start: async () => {
        clickText(row(), "Démarrer");
        await settle();
      },
      downloading: () => t.shell.emit("browser-download-progress", { ...progress, state: "downloading", downloaded: 1536, progress: 50, message: "Downloading to quarantine." }),
      quarantined: async () => {
        t.shell.emit("browser-download-progress", { ...progress, path: "/q/1-report.pdf", state: "quarantined", downloaded: 3072, progress: 100, message: "Download complete in quarantine. Scan before release." });
        finishStart({});
        await settle();
      },
      scanned: async () => {
        clickText(row(), "Analyser");
        await settle();
      },
    };
    /** Runs the steps up to and including `last`. */
    const reach = async (last) => {
      for (const [name, step] of Object.entries(steps)) {
        await step();
        if (name === last) return;
      }
    };
    return { t, row, part, id, reach };
  };

  test("a refused download becomes a row ready to start, beside the scanner's state", async () => {
    const { t, part } = await refusedDownload();
    assert.equal(part("label"), "Prêt");
    assert.equal(part("name"), "report.pdf");
    assert.equal(t.$(".downloads-count strong").textContent, "1");
    assert.equal(t.$(".downloads-scanner-summary").textContent, "ClamAV trouvé · signatures présentes · démon arrêté (chaque analyse démarre ClamAV, plus lent)");
  });

  test("Démarrer sends the row's address and shows the preparation", async () => {
    const { t, part, id, reach } = await refusedDownload();
    await reach("start");
    assert.deepEqual(t.calls("browser_start_managed_download")[0].args, { id, input: "https://files.test/report.pdf" });
    assert.equal(part("label"), "Préparation");
    assert.equal(part("line"), "Préparation du téléchargement sécurisé.");
  });

  test("progress is drawn with its bytes; a refused pause goes to the status line", async () => {
    const { t, row, part, reach } = await refusedDownload();
    await reach("downloading");
    assert.equal(part("label"), "Téléchargement");
    assert.equal(part("line"), "Téléchargement vers la quarantaine. · 1.5 Ko / 3.0 Ko");
    assert.equal(part("icon"), "↓");
    clickText(row(), "Pause");
    await settle();
    assert.equal(t.status(), "Active download unavailable.", "control failures go to the status line");
  });

  test("a quarantined file earns no ✓ and no release before a clean scan; the scan earns both", async () => {
    const { t, row, part, reach } = await refusedDownload();
    await reach("quarantined");
    assert.equal(part("label"), "En quarantaine");
    assert.equal(part("icon"), "?", "no ✓ before a clean scan");
    assert.ok(clickText(row(), "Libérer…").disabled, "no release before a clean scan");
    assert.deepEqual(t.calls("release_quarantined_file"), []);
    clickText(row(), "Analyser");
    await settle();
    assert.deepEqual(t.calls("scan_local_file")[0].args, { path: "/q/1-report.pdf" });
    assert.equal(part("icon"), "✓");
    assert.equal(clickText(row(), "Libérer…").disabled, false);
  });

  test("release goes through a chooser opened on the Downloads folder; the released row opens its folder and can be removed", async () => {
    const { t, row, part, reach } = await refusedDownload();
    await reach("scanned");
    clickText(row(), "Libérer…");
    await settle();
    assert.deepEqual(t.calls("choose_folder")[0].args, { title: "Libérer le fichier dans un dossier", start: "/home/me/Downloads" }, "the chooser opens on the Downloads folder");
    assert.deepEqual(t.calls("release_quarantined_file")[0].args, { path: "/q/1-report.pdf", destinationDir: "/home/me/Downloads/Reports" });
    assert.equal(part("label"), "Libéré");
    assert.equal(part("line"), "Libéré dans /home/me/Downloads/Reports/report.pdf");
    assert.ok(!row().textContent.includes("Analyser"), "a released row offers no scan or release");
    clickText(row(), "Ouvrir le dossier");
    await settle();
    assert.deepEqual(t.calls("open_folder")[0].args, { path: "/home/me/Downloads/Reports" });
    clickText(row(), "Retirer");
    assert.equal(t.$(".downloads-empty strong").textContent, "Aucun téléchargement à examiner");
  });

  test("release: where no folder chooser can be shown, a prompt filled with the Downloads folder; cancelling releases nothing", async () => {
    const t = setup({
      lang: "fr",
      answers: ["/home/me/Downloads", null],
      replies: {
        default_download_folder: () => "/home/me/Downloads",
        choose_folder: () => { throw new Error("No folder chooser can be shown here."); },
        release_quarantined_file: (a) => ({ released_path: `${a.destinationDir}/a.png` }),
      },
      storage: { cvBrowserMemoryV2: JSON.stringify({ blocked: [{ id: "r", url: "https://a.test/a.png", state: "quarantined", path: "/q/1-a.png", scan_status: "clean", scan_path: "/q/1-a.png" }] }) },
    });
    t.panel.open();
    t.panel.runToolbarAction("downloads");
    await t.panel.downloadAction("r", "release");
    assert.equal(t.prompts[0].value, "/home/me/Downloads");
    assert.deepEqual(t.calls("release_quarantined_file")[0].args, { path: "/q/1-a.png", destinationDir: "/home/me/Downloads" });
    t.panel.downloadAction("r", "remove");
  });

  test("the scanner's state says how to get signatures when there are none", async () => {
    const t = setup({ lang: "fr", replies: { scanner_status: { found: true, scanner: "ClamAV", signatures: false, daemon: false } } });
    t.panel.open();
    t.panel.runToolbarAction("downloads");
    await settle();
    assert.ok(t.$(".downloads-scanner").classList.contains("warn"));
    assert.match(t.$(".downloads-scanner-advice").textContent, /sudo apt install clamav-freshclam/);
  });

  test("a failed start turns the row to error with the error's text; page-supplied names stay text", async () => {
    const t = setup({ lang: "fr", replies: { browser_start_managed_download: new Error("Download blocked: Plain HTTP downloads are blocked.") } });
    t.panel.open();
    t.shell.emit("download-blocked", { url: "http://evil.test/<img src=x onerror=alert(1)>.exe", destination: "", blocked_at: 1, page_label: "p", reason: "<b>bold</b>" });
    t.panel.runToolbarAction("downloads");
    assert.equal(t.$(".downloads-row img"), null);
    assert.equal(t.$(".downloads-row b"), null);
    clickText(t.$(".downloads-row"), "Démarrer");
    await settle();
    assert.equal(t.$(".downloads-label").textContent, "Erreur");
    assert.equal(t.$(".downloads-line").textContent, "Téléchargement refusé : Plain HTTP downloads are blocked.");
  });
});

describe("site information and logins", () => {
  // The site popover of a web tab on https://a.test:8443/, with the shield's figures.
  const siteInfo = async () => {
    const t = setup({ lang: "fr", replies: { browser_shield_status: () => ({ mode: "standard", blocked: 3, recent: ["ads.test", "<i>x</i>"] }), browser_shield_list_status: () => ({ domains: 0, updated_at: 0 }) } });
    t.panel.open();
    await t.panel.openUrl("https://a.test:8443/");
    await settle();
    const id = t.panel.state.list.activeId;
    t.panel.openSiteInfo();
    await settle();
    return { t, id, pop: t.$(".browser-site-pop") };
  };

  test("the site popover shows the connection, the switches, the shield's figures and its blocked hosts as text", async () => {
    const { pop } = await siteInfo();
    assert.match(pop.querySelector(".site-head").textContent, /Connexion sécurisée.*a\.test:8443/);
    const ticked = [...pop.querySelectorAll(".site-permission")].filter((l) => l.querySelector("input").checked).map((l) => l.textContent);
    assert.deepEqual(ticked, ["Presse-papiers"]);
    assert.equal(pop.querySelector(".site-shield-count").textContent, "3 requête(s) bloquée(s) dans cet onglet");
    assert.deepEqual([...pop.querySelectorAll(".chip")].map((c) => c.textContent), ["ads.test", "<i>x</i>"]);
    assert.equal(pop.querySelector(".site-list-status").textContent, "0 domaines · liste intégrée");
  });

  test("permission switches are kept per host without its port and sent whole", async () => {
    const { t, id, pop } = await siteInfo();
    t.reset();
    const camera = pop.querySelector('[data-permission="camera"]');
    camera.checked = true;
    camera.dispatchEvent(new t.win.Event("change"));
    await settle();
    assert.deepEqual(t.calls("browser_apply_site_permissions")[0].args, { tabId: id, permissions: { camera: true, microphone: false, location: false, notifications: false, clipboard: true } });
    assert.deepEqual(Object.keys(JSON.parse(t.win.localStorage.getItem("cvBrowserSitePermissionsV1"))), ["a.test"]);
  });

  test("the shield choice is stored before it is sent, and sent again when the view is created again", async () => {
    const { t, id, pop } = await siteInfo();
    t.reset();
    clickText(pop, "Strict");
    assert.equal(JSON.parse(t.win.localStorage.getItem("cvBrowserTabsV2")).tabs.find((x) => x.id === id).shieldMode, "strict", "stored before the call answers");
    await settle();
    assert.deepEqual(t.calls("browser_set_shield_mode")[0].args, { tabId: id, mode: "strict" });
    clickText(pop, "×");
    t.reset();
    // After a restart, for instance.
    t.panel.closeTab(id);
    t.panel.reopenLastClosed();
    await settle();
    assert.equal(t.calls("browser_set_shield_mode")[0].args.mode, "strict");
  });

  test("site information on an internal page asks for a web page", async () => {
    const t = setup({ lang: "fr" });
    t.panel.open();
    t.panel.runToolbarAction("history");
    t.panel.openSiteInfo();
    assert.equal(t.status(), "Ouvre une page web pour voir sa connexion et ses autorisations.");
    assert.equal(t.$(".browser-site-pop"), null);
  });

  test("logins: the password reaches only browser_save_login, never storage, the page or the console", async () => {
    const secret = "Tr0ub4dor&3-unique";
    let saved = false;
    const t = setup({ lang: "fr", 
      answers: ["alice", secret],
      replies: {
        browser_autofill_login: () => {
          if (!saved) throw new Error("No saved login for this website.");
          return "a.test";
        },
        browser_save_login: () => {
          saved = true;
          return null;
        },
      },
    });
    const logged = [];
    const originals = {};
    for (const level of ["log", "info", "warn", "error", "debug"]) {
      originals[level] = console[level];
      console[level] = (...args) => logged.push(args.map(String).join(" "));
    }
    try {
      t.panel.open();
      t.panel.runToolbarAction("autofill");
      assert.equal(t.status(), "Ouvre d’abord une page web.");
      await t.panel.openUrl("https://a.test/login");
      await settle();
      await t.panel.runToolbarAction("autofill");
      await settle();
      assert.equal(t.status(), "Identifiants enregistrés et remplis.");
      assert.equal(t.prompts[1].type, "password");
      const withSecret = t.shell.invokes.filter((c) => JSON.stringify(c.args).includes(secret));
      assert.deepEqual(withSecret.map((c) => c.command), ["browser_save_login"]);
      const storage = JSON.stringify(Object.fromEntries(Object.entries(t.win.localStorage)));
      assert.ok(!storage.includes(secret));
      assert.ok(!t.win.document.documentElement.outerHTML.includes(secret));
      assert.ok(!logged.some((line) => line.includes(secret)));
    } finally {
      Object.assign(console, originals);
    }
  });

  test("runtime figures in the tab search", async () => {
    const old = Date.UTC(2026, 6, 10, 11, 0, 0);
    const tabs = [{ id: "a", url: "https://a.test/" }, { id: "b", url: "https://b.test/", hibernated: true, updatedAt: old }];
    const t = setup({ lang: "fr",  storage: { cvBrowserTabsV2: JSON.stringify({ activeId: "a", tabs }) }, replies: { browser_runtime_metrics: { working_set_bytes: 157286400, private_bytes: 1, webviews: 3, browser_webviews: 1 } } });
    t.panel.open();
    t.$(".browser-tab-search").click();
    assert.equal(t.$(".browser-runtime").textContent, "Mesure de la mémoire…");
    await settle();
    assert.deepEqual([...t.$(".browser-runtime").children].map((s) => s.textContent), ["150.0 Mo RAM", "1 webview(s)", "1 en veille"]);
  });
});

test("page inspector rows and selectors", () => {
  const { win } = setup();
  const parsed = new win.DOMParser().parseFromString('<main><p class="a b c">x</p><p id="only">y</p><ul><li>1</li><li class="k">2</li></ul></main>', "text/html");
  assert.equal(selectorFor(parsed.querySelector("li.k")), "body>main>ul>li.k:nth-of-type(2)");
  assert.equal(selectorFor(parsed.querySelector("#only")), "#only");
  assert.equal(selectorFor(parsed.querySelector("p.a")), "body>main>p.a.b:nth-of-type(1)");
  const rows = inspectorRows(parsed);
  assert.deepEqual(rows.slice(0, 5).map((r) => [r.depth, r.label]), [[0, "html"], [1, "head"], [1, "body"], [2, "main"], [3, 'p class="a b c"']]);
  assert.equal(rows.find((r) => r.label.startsWith("#text")).label, "#text x");
});

describe("faults found in the panel", () => {
  /** Views alive on the native side: created minus closed, in the order sent. */
  const aliveViews = (t) => {
    const alive = new Set();
    for (const { command, args } of t.shell.invokes) {
      if (command === "browser_create_tab") alive.add(args.tabId);
      if (command === "browser_close_tab") alive.delete(args.tabId);
    }
    return alive;
  };

  test("the address field's suggestions let the page go on a blur or a press outside", async () => {
    const t = setup();
    t.panel.open();
    await t.panel.openUrl("https://a.test/");
    await settle();
    const field = t.$("#browserAddress");
    for (const leave of [() => field.blur(), () => t.win.document.body.dispatchEvent(new t.win.PointerEvent("pointerdown", { bubbles: true }))]) {
      field.focus();
      field.value = "a.test";
      field.dispatchEvent(new t.win.Event("input"));
      assert.equal(t.panel.placement.overlays, 1, "the list hides the page while shown");
      t.reset();
      leave();
      assert.equal(t.panel.placement.overlays, 0);
      assert.ok(t.$("#browserAddressSuggestions").classList.contains("hidden"));
      assert.equal(t.names().at(-1), "browser_set_tab_bounds", "the page is shown again");
    }
  });

  test("closing other tabs, tabs to the right or duplicates leaves no view of a closed tab", async () => {
    // Tabs from the previous session have no view yet. [entry, tab shown, tab whose menu is
    // opened]: closing the shown tab used to show the next one, whose view was then created after
    // that tab, too, had been closed.
    const stored = JSON.stringify({
      activeId: "t0",
      tabs: ["https://a.test/", "https://b.test/", "https://a.test/", "https://c.test/"].map((url, i) => ({ id: `t${i}`, type: "url", url })),
    });
    for (const [label, shown, menuOn] of [["Fermer les autres onglets", 0, 3], ["Fermer les onglets sur la droite", 1, 0], ["Fermer les doublons", 2, 3]]) {
      const t = setup({ lang: "fr",  storage: { cvBrowserTabsV2: stored } });
      t.panel.open();
      await settle();
      t.panel.activate(`t${shown}`);
      await settle();
      t.panel.openTabMenu(`t${menuOn}`, 5, 5);
      const before = t.shell.invokes.length;
      clickText(t.$(".browser-tab-menu"), label);
      await settle(10);
      const open = new Set(t.panel.state.list.tabs.map((tab) => tab.id));
      for (const id of aliveViews(t)) assert.ok(open.has(id), `${label}: the view of closed tab ${id} is gone`);
      const creates = t.shell.invokes.slice(before).filter((c) => c.command === "browser_create_tab").map((c) => c.args.tabId);
      assert.ok(creates.every((id) => open.has(id)), `${label}: no view is created for a closing tab`);
    }
  });

  test("the page inspector opened twice and closed once gives the page back", async () => {
    const t = setup({ replies: { browser_capture_page: { html: "<p id='x'>hi</p>", title: "T" } } });
    t.panel.open();
    await t.panel.openUrl("https://a.test/");
    await settle();
    const id = t.panel.state.list.activeId;
    t.shell.emit("browser-inspect-requested", { tab_id: id, selector: "" });
    t.shell.emit("browser-inspect-requested", { tab_id: id, selector: "#x" });
    await settle();
    assert.equal(t.win.document.querySelectorAll("#browser-page-inspector").length, 1);
    clickText(t.$("#browser-page-inspector"), "×");
    assert.equal(t.panel.placement.overlays, 0);
    assert.equal(t.names().at(-1), "browser_set_tab_bounds");
  });

  test("after opening the panel on a search, Back leaves the search instead of running it again", async () => {
    const t = setup();
    t.panel.open("kiwi");
    await settle();
    const tab = () => t.panel.state.list.tabs.find((x) => x.id === t.panel.state.list.activeId);
    assert.deepEqual([tab().type, tab().query], ["search", "kiwi"]);
    assert.ok(t.$(".browser-search-page"), "the result page is shown");
    t.panel.historyMove(-1);
    await settle();
    assert.equal(tab().type, "start", "Back reaches the page before the search");
    assert.deepEqual(tab().history.map((e) => e.type), ["start", "search"]);
  });

  test("private tabs are never written to storage, and their downloads are not recorded even in the background", async () => {
    const t = setup();
    t.panel.open();
    await t.panel.openUrl("https://public.test/");
    const priv = t.panel.createTab("https://secret.test/", "url", { private: true });
    await settle();
    const stored = t.win.localStorage.getItem("cvBrowserTabsV2");
    assert.ok(!stored.includes("secret.test") && !stored.includes(priv.id), "no address, history or id of the private tab");
    assert.ok(t.panel.state.list.tabs.some((x) => x.id === priv.id), "it stays open in this session");
    t.panel.activate(t.panel.state.list.tabs[0].id);
    t.shell.emit("download-blocked", { url: "https://secret.test/f.zip", page_label: `browser_${priv.id}`, destination: "f.zip" });
    assert.deepEqual(t.panel.state.memory.blocked, []);
    t.shell.emit("download-blocked", { url: "https://public.test/g.zip", page_label: `browser_${t.panel.state.list.activeId}`, destination: "g.zip" });
    assert.equal(t.panel.state.memory.blocked.length, 1);
  });

  test("downloads left in flight by the previous session are shown as interrupted", () => {
    const rows = [
      { id: "a", state: "downloading", url: "https://a.test/a", progress: 40 },
      { id: "b", state: "quarantined", url: "https://a.test/b", progress: 100 },
      { id: "c", state: "starting", url: "https://a.test/c" },
    ];
    const t = setup({ lang: "fr", storage: { cvBrowserMemoryV2: JSON.stringify({ blocked: rows }) } });
    assert.deepEqual(t.panel.state.memory.blocked.map((r) => [r.id, r.state]), [["a", "error"], ["b", "quarantined"], ["c", "error"]]);
    assert.equal(t.panel.state.memory.blocked[0].message, "Interrompu à la fermeture du programme.");
  });
});

describe("refused downloads, keys and the status line", () => {
  const key = (win, init) => win.document.activeElement?.dispatchEvent(new win.KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init })) ?? win.document.body.dispatchEvent(new win.KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }));

  // A French panel on https://site.test/get whose link turned into a download the guard refused:
  // the engine reports the load it started for the file, the refusal, then a load that ended
  // without a page.
  const refusedInTab = async () => {
    const t = setup({ lang: "fr", replies: { assess_download_url: (a) => ({ url: a.input, file_name: "setup_1.2.zip", status: "scan_required", reasons: [] }) } });
    t.panel.open();
    await t.panel.openUrl("https://site.test/get");
    await settle();
    const id = t.panel.state.list.activeId;
    const tab = () => t.panel.state.list.tabs.find((x) => x.id === id);
    const before = tab().history.length;
    t.shell.emit("browser-tab-load", { tab_id: id, url: "https://files.test/dl?f=1", phase: "started" });
    t.shell.emit("download-blocked", { page_label: `browser_${id}`, url: "https://files.test/dl?f=1", destination: "/tmp/dl", blocked_at: 1, reason: "Automatic download blocked. Use Download guard to assess, quarantine, scan, then release manually." });
    await settle();
    t.shell.emit("browser-tab-load", { tab_id: id, url: "https://files.test/dl?f=1", phase: "stopped" });
    const button = t.$('.browser-action[data-action="downloads"]');
    const activeType = () => t.panel.state.list.tabs.find((x) => x.id === t.panel.state.list.activeId).type;
    return { t, id, tab, before, button, activeType };
  };

  test("a refused download leaves the page where it was: no history entry, the address kept", async () => {
    const { t, tab, before } = await refusedInTab();
    assert.equal(tab().history.length, before, "no history entry for the download");
    assert.equal(t.$("#browserAddress").value, "https://site.test/get");
  });

  test("a refused download is told in the status line with a way to the downloads page, whose button gets a badge until seen", async () => {
    const { t, button, activeType } = await refusedInTab();
    assert.equal(t.status(), "Téléchargement bloqué : setup_1.2.zip — ouvrir les téléchargements");
    assert.equal(button.querySelector(".browser-badge").textContent, "1");
    t.$(".browser-status-action").click();
    await settle();
    assert.equal(activeType(), "downloads");
    assert.equal(t.$(".downloads-name").textContent, "setup_1.2.zip");
    assert.equal(button.querySelector(".browser-badge"), null, "seen: the badge goes");
  });

  test("opening the downloads page again switches to the tab that shows it", async () => {
    const { t, id, activeType } = await refusedInTab();
    t.$(".browser-status-action").click();
    await settle();
    t.panel.activate(id);
    const count = t.panel.state.list.tabs.length;
    t.panel.runToolbarAction("downloads");
    assert.equal(t.panel.state.list.tabs.length, count);
    assert.equal(activeType(), "downloads");
  });


  // A shown panel with one web tab on https://a.test/.
  const keysPanel = async () => {
    const t = setup();
    t.panel.open();
    await t.panel.openUrl("https://a.test/");
    await settle();
    return { t, first: t.panel.state.list.activeId };
  };

  test("browser keys: Ctrl+T opens a tab with the address field focused, Ctrl+Tab wraps to the first tab, Ctrl+L focuses the address", async () => {
    const { t, first } = await keysPanel();
    key(t.win, { key: "t", ctrlKey: true });
    assert.equal(t.panel.state.list.tabs.length, 2);
    assert.equal(t.win.document.activeElement, t.$("#browserAddress"), "a new tab focuses the address field");
    key(t.win, { key: "Tab", ctrlKey: true });
    assert.equal(t.panel.state.list.activeId, first, "Ctrl+Tab wraps to the first tab");
    t.$("#browserAddress").blur();
    key(t.win, { key: "l", ctrlKey: true });
    assert.equal(t.win.document.activeElement, t.$("#browserAddress"));
  });

  test("browser keys: F5 reloads the tab", async () => {
    const { t } = await keysPanel();
    t.reset();
    key(t.win, { key: "F5" });
    await settle();
    assert.deepEqual(t.calls("browser_tab_action").map((c) => c.args.action), ["reload"]);
  });

  test("browser keys: Ctrl+W closes the tab and Ctrl+Shift+T reopens it", async () => {
    const { t } = await keysPanel();
    key(t.win, { key: "t", ctrlKey: true });
    key(t.win, { key: "Tab", ctrlKey: true });
    key(t.win, { key: "w", ctrlKey: true });
    assert.equal(t.panel.state.list.tabs.length, 1);
    key(t.win, { key: "T", ctrlKey: true, shiftKey: true });
    assert.equal(t.panel.state.list.tabs.length, 2, "Ctrl+Shift+T reopens the closed tab");
    assert.equal(t.panel.state.list.tabs.find((x) => x.id === t.panel.state.list.activeId).url, "https://a.test/");
  });

  test("browser keys: a key pressed inside a native view reaches the panel; with a modal open the keys belong to it", async () => {
    const { t } = await keysPanel();
    t.shell.emit("browser-tab-key", { tab_id: t.panel.state.list.activeId, key: "Ctrl+T" });
    assert.equal(t.panel.state.list.tabs.length, 2);
    t.CV.showModal("x");
    await settle();
    key(t.win, { key: "t", ctrlKey: true });
    assert.equal(t.panel.state.list.tabs.length, 2);
  });


  // A French panel with a loaded tab on https://a.test/; messages last 30 ms; the native side
  // refuses to open https://refused.test/.
  const loadedTab = async () => {
    const t = setup({ lang: "fr", statusMs: 30, replies: { browser_create_tab: (a) => { if (a.input.startsWith("https://refused.test")) throw new Error("Only HTTP and HTTPS pages can be opened in a browser tab."); return { tab_id: a.tabId, url: a.input }; } } });
    t.panel.open();
    await t.panel.openUrl("https://a.test/");
    await settle();
    const id = t.panel.state.list.activeId;
    t.shell.emit("browser-tab-load", { tab_id: id, url: "https://a.test/", phase: "finished" });
    return { t, id };
  };

  test("a status message expires into the tab's state", async () => {
    const { t } = await loadedTab();
    t.$("#browserBookmarkPage").click();
    assert.notEqual(t.status(), "a.test chargé.");
    await new Promise((r) => setTimeout(r, 80));
    assert.equal(t.status(), "a.test chargé.", "the message expired into the tab's state");
  });

  test("the status line shows the shown tab's own state, and the next tab's once it is closed", async () => {
    const { t } = await loadedTab();
    const fresh = t.panel.createTab("", "start");
    assert.match(t.status(), /^Prêt\./, "the new tab's own state, not the other tab's");
    t.panel.closeTab(fresh.id);
    assert.equal(t.status(), "a.test chargé.", "closing the shown tab shows the next one's state");
  });

  test("a declined plain-HTTP address and an address the native side refuses both give the field back", async () => {
    const { t, id } = await loadedTab();
    t.$("#browserAddress").value = "http://plain.test/";
    const asking = t.panel.openUrl("http://plain.test/");
    await settle();
    t.$("#modal").querySelectorAll("button")[0].click();
    await asking;
    assert.equal(t.$("#browserAddress").value, "https://a.test/");
    await t.panel.openUrl("https://refused.test/");
    await settle();
    assert.equal(t.$("#browserAddress").value, "https://a.test/");
    assert.equal(t.status(), "Only HTTP and HTTPS pages can be opened in a browser tab.");
    const tab = t.panel.state.list.tabs.find((x) => x.id === id);
    assert.ok(!tab.history.some((e) => e.url === "https://refused.test/"), "the refused address left the history");
  });

  test("the engine's certificate error page: no padlock, no 'chargé', the engine's reason in the line and the popover", async () => {
    const t = setup({ lang: "fr" });
    t.panel.open();
    await t.panel.openUrl("https://expired.test/");
    await settle();
    const id = t.panel.state.list.activeId;
    t.shell.emit("browser-tab-load", { tab_id: id, url: "https://expired.test/", phase: "started" });
    t.shell.emit("browser-tab-load", { tab_id: id, url: "https://expired.test/", phase: "failed", error: "The certificate has expired.", certificate: true });
    assert.equal(t.status(), "expired.test : The certificate has expired.");
    assert.notEqual(t.$("#browserSiteInfo").textContent, "🔒");
    t.panel.openSiteInfo();
    assert.equal(t.$(".site-head strong").textContent, "Certificat refusé");
    assert.match(t.$(".site-facts").textContent, /Erreur de certificat : The certificate has expired\./);
  });
});

describe("a page's boxes", () => {
  // A panel with a tab on https://a.test/ whose page has answered one alert with markup in it.
  const answeredBox = async () => {
    const t = setup();
    t.panel.open();
    await t.panel.openUrl("https://a.test/");
    await settle();
    const first = t.panel.state.list.activeId;
    t.shell.emit("browser-page-dialog", { tab_id: first, kind: "alert", message: "<img src=x onerror=alert(1)> hi", number: 1 });
    return { t, first, bar: () => t.$("#browserPageDialog") };
  };

  test("an answered box shows as text, with nothing to stop after one box", async () => {
    const { t, bar } = await answeredBox();
    assert.equal(bar().classList.contains("hidden"), false);
    assert.equal(t.$(".browser-page-dialog-text").textContent, "<img src=x onerror=alert(1)> hi");
    assert.equal(bar().querySelector("img"), null, "the page's text is never markup");
    assert.equal(t.$(".browser-page-dialog-stop"), null, "one box: nothing to stop yet");
    assert.equal(t.$(".browser-page-dialog-label").textContent, "This page says:");
  });

  test("a box waits for its own tab; malformed box events show nothing", async () => {
    const { t, first, bar } = await answeredBox();
    await t.panel.openUrl("https://b.test/", { newTab: true });
    await settle();
    const second = t.panel.state.list.activeId;
    assert.notEqual(second, first);
    assert.equal(bar().classList.contains("hidden"), true);
    for (const bad of [{ tab_id: second, kind: "eval", message: "x", number: 1 }, { tab_id: second, kind: "alert", message: "x", number: 0 }, { tab_id: "gone", kind: "alert", message: "x", number: 1 }, null])
      t.shell.emit("browser-page-dialog", bad);
    assert.equal(bar().classList.contains("hidden"), true);
    t.panel.activate(first);
    assert.equal(t.$(".browser-page-dialog-text").textContent, "<img src=x onerror=alert(1)> hi");
  });

  test("a page's second box offers to stop its boxes; stopped, the page's next box stays hidden, a new page's first shows", async () => {
    const { t, first, bar } = await answeredBox();
    t.shell.emit("browser-page-dialog", { tab_id: first, kind: "confirm", message: "Sure?", number: 2 });
    assert.equal(t.$(".browser-page-dialog-label").textContent, "Confirmation asked (answered “Cancel”):");
    clickText(bar(), "Stop dialogs from this page");
    assert.equal(bar().classList.contains("hidden"), true);
    t.shell.emit("browser-page-dialog", { tab_id: first, kind: "prompt", message: "again", number: 3 });
    assert.equal(bar().classList.contains("hidden"), true, "stopped for this page");
    // The tab's next page numbers its boxes from 1 again and is shown.
    t.shell.emit("browser-page-dialog", { tab_id: first, kind: "prompt", message: "new page", number: 1 });
    assert.equal(t.$(".browser-page-dialog-text").textContent, "new page");
    clickText(bar(), "Close");
    assert.equal(bar().classList.contains("hidden"), true);
  });

});

describe("the tab strip's own titles", () => {
  test("a new tab and internal pages are named in the interface's language, page titles as they are", async () => {
    for (const [lang, expected] of [["en", ["New tab", "History"]], ["fr", ["Nouvel onglet", "Historique"]]]) {
      const t = setup({ lang });
      t.panel.open();
      await settle();
      t.panel.runToolbarAction("history");
      await settle();
      assert.deepEqual([...t.win.document.querySelectorAll(".browser-tab-title")].map((e) => e.textContent), expected, lang);
      assert.equal(t.$(".browser-new-tab").title, lang === "en" ? "New tab" : "Nouvel onglet");
    }
  });
});
