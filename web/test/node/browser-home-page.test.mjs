// The start page inside the browser panel: what a new tab shows, the star filing a page in its
// category group, the group overlay, and the settings on the panel.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { createFakeDesktop, fakeClock } from "../support/harness.mjs";
import { createBrowserPanel } from "../../src/browser/panel.js";
import { createOverlayHold } from "../../src/shell/overlay.js";
import { createDialogs } from "../../src/shell/dialogs.js";

const settle = () => new Promise((r) => setTimeout(r, 0));
const windows = [];
after(() => windows.forEach((w) => w.happyDOM.abort()));

function setup(storage = {}) {
  const view = (a) => ({ tab_id: a.tabId, label: `browser_${a.tabId}`, url: a.input });
  const { desktop, win } = createFakeDesktop({ browser_create_tab: view, browser_set_tab_bounds: null, browser_set_tab_visible: null, browser_close_tab: null, browser_set_shield_mode: {}, browser_apply_site_permissions: null });
  windows.push(win);
  Object.assign(globalThis, { document: win.document, Node: win.Node });
  for (const [k, v] of Object.entries(storage)) win.localStorage.setItem(k, typeof v === "string" ? v : JSON.stringify(v));
  win.document.body.innerHTML = '<div id="toolView"></div><div id="modal" class="hidden"><div id="modalCard"></div></div>';
  const overlays = createOverlayHold(win.document);
  const CV = {
    ...createDialogs({ doc: win.document }),
    holdOverlay: () => overlays.hold(),
    overlayCount: () => overlays.count,
    currentLang: () => "fr",
    openToolPage: (title, sub, body) => win.document.getElementById("toolView").replaceChildren(body),
    collapseSidebar() {},
    api: {
      marketplaceApps: async () => ({ apps: [{ id: "b1", name: "Dark <i>mode</i>", category: "Browser extension", security_status: "clean", security_score: 90, user_id: "u1" }, { id: "b2", name: "Spy", category: "Browser extension", security_status: "blocked" }] }),
      me: async () => ({ user: { id: "u1" } }),
    },
  };
  win.CV = CV;
  // 18:30 local time on the clock the panel reads.
  const clock = fakeClock(new Date(2026, 6, 10, 18, 30).getTime());
  const panel = createBrowserPanel({ win, CV, desktop, storage: win.localStorage, now: clock });
  const $ = (sel) => win.document.querySelector(sel);
  return { win, panel, overlays, $, status: () => $("#browserStatus").textContent, read: (k) => JSON.parse(win.localStorage.getItem(k)) };
}

test("a new tab shows the greeting, the clock, the search form and the default groups as tiles", () => {
  const t = setup({ cvBrowserHomepageSettingsV1: { greeting: true, firstName: "Ada", clock: true, accent: "#ff8800", theme: "forest" } });
  t.panel.open();
  assert.equal(t.$(".browser-home-greeting").textContent, "Bonsoir, Ada");
  assert.equal(t.$(".browser-home-clock").textContent, "18:30");
  assert.equal(t.$("#browserQuery").placeholder, "Rechercher sur Vantrel");
  assert.equal(t.status(), "Prêt. Pose une question ou entre une adresse.");
  const labels = [...t.win.document.querySelectorAll(".browser-home-label")].map((l) => l.textContent);
  assert.deepEqual(labels, ["Réseaux sociaux", "Mes sites web", "IA"]);
  assert.equal(t.win.document.querySelectorAll(".browser-home-tile")[1].querySelectorAll(".browser-home-cell:not(.empty)").length, 5);
  const root = t.$("#browserPanel");
  assert.equal(root.style.getPropertyValue("--browser-accent"), "#ff8800");
  assert.equal(root.dataset.browserTheme, "forest");
});

/** A panel whose open page, a video site, was starred once. */
async function starredVideo() {
  const t = setup();
  t.panel.open();
  await t.panel.openUrl("https://www.youtube.com/watch?v=1");
  await settle();
  t.$("#browserBookmarkPage").click();
  return t;
}

test("the star files a page in its category group once; starring it again says it is there", async () => {
  const t = await starredVideo();
  assert.equal(t.status(), "Favori ajouté dans « Streaming ».");
  assert.equal(t.$("#browserBookmarkPage").textContent, "★");
  assert.equal(t.$("#browserBookmarkPage").title, "Page ajoutée aux favoris");
  t.$("#browserBookmarkPage").click();
  assert.equal(t.status(), "Cette page est déjà dans vos favoris.");
});

test("the start page shows the group as a tile whose overlay opens from the keyboard and holds the views hidden until Escape", async () => {
  const t = await starredVideo();
  t.panel.createTab("", "start");
  const tile = [...t.win.document.querySelectorAll(".browser-home-tile")].find((el) => el.textContent.includes("Streaming"));
  assert.ok(tile, "the category group is a tile of the start page");
  assert.equal(tile.draggable, true);
  tile.dispatchEvent(new t.win.KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
  const overlay = t.$("#browserGroupOverlay");
  assert.equal(overlay.querySelector("h2").textContent, "Streaming");
  assert.equal(overlay.querySelector("p").textContent, "1 site - glissez pour organiser");
  assert.equal(t.overlays.count, 1, "the overlay holds the native views hidden");
  t.win.document.dispatchEvent(new t.win.KeyboardEvent("keydown", { key: "Escape" }));
  assert.equal(t.$("#browserGroupOverlay"), null);
  assert.equal(t.overlays.count, 0);
});

test("names from stored favourites are drawn as text", () => {
  const t = setup({ cvBrowserCustomFavorites: [{ title: "<img src=x onerror=alert(1)>", url: "https://a.test/" }] });
  t.panel.open();
  t.win.document.querySelector(".browser-home-tile").click();
  const site = t.$(".browser-home-site-title");
  assert.equal(site.textContent, "<img src=x onerror=alert(1)>");
  assert.equal(t.win.document.querySelectorAll("#browserGroupOverlay img[src='x']").length, 0);
});

/** The history page over two visits (one 80 hours old) and a search. */
function historyPage() {
  const hour = 3600 * 1000;
  const base = new Date(2026, 6, 10, 18, 30).getTime();
  const t = setup({
    cvBrowserMemoryV2: {
      visits: [{ url: "https://docs.test/guide", host: "docs.test", title: "Guide Rust", at: base - hour }, { url: "https://old.test/", host: "old.test", title: "", at: base - 80 * hour }],
      searches: [{ q: "recette tarte", at: base - 2 * hour, count: 1 }],
      topics: { rust: 2 }, domains: { "docs.test": 1 },
    },
  });
  t.panel.open();
  t.panel.createTab("", "history");
  const titles = () => [...t.win.document.querySelectorAll(".history-title")].map((e) => e.textContent);
  const filter = (text) => {
    t.$(".history-filter").value = text;
    t.$(".history-filter").dispatchEvent(new t.win.Event("input"));
  };
  return { t, titles, filter };
}

test("history: visits and searches newest first, untitled ones by their host, on its own internal page", () => {
  const { t, titles } = historyPage();
  assert.deepEqual(titles(), ["Guide Rust", "recette tarte", "old.test"]);
  assert.equal(t.$(".browser-internal-count strong").textContent, "3");
  assert.equal(t.$(".browser-internal-link.current").dataset.page, "history");
  assert.equal(t.$("#browserAddress").value, "vantrel://history");
});

test("history: the filter ranks a token and a recent wish, and hides an old row without the token; emptied, it shows all", () => {
  const { titles, filter } = historyPage();
  filter("je veux retrouver la page rust d'hier");
  assert.deepEqual(titles(), ["Guide Rust", "recette tarte"], "a token and a recent wish rank; an old row without the token is hidden");
  filter("");
  assert.deepEqual(titles(), ["Guide Rust", "recette tarte", "old.test"]);
});

test("history: a row is removed on its own", () => {
  const { t, titles } = historyPage();
  t.win.document.querySelectorAll(".history-row button[aria-label='Supprimer']")[2].click();
  assert.deepEqual(titles(), ["Guide Rust", "recette tarte"]);
  assert.deepEqual(t.read("cvBrowserMemoryV2").visits.map((v) => v.url), ["https://docs.test/guide"]);
});

test("history: clearing asks first, empties visits, searches, topics and domains, and says the activity log is kept", async () => {
  const { t } = historyPage();
  [...t.win.document.querySelectorAll("button")].find((b) => b.textContent === "Effacer les données").click();
  assert.match(t.$("#modal").textContent, /Effacer tout l'historique Browser \?.*vue Activité/);
  t.$("#modal .btn.primary").click();
  await settle();
  await settle();
  assert.equal(t.$(".browser-internal-empty strong").textContent, "Votre historique est vide");
  assert.match(t.status(), /Activité/);
  const memory = t.read("cvBrowserMemoryV2");
  assert.deepEqual([memory.visits, memory.searches, memory.topics, memory.domains], [[], [], {}, {}]);
});

test("settings: a control writes at once and restyles the panel; restore without a backup says so", () => {
  const t = setup();
  t.panel.open();
  t.panel.createTab("", "settings");
  const tile = t.$("input[data-setting='tile']");
  tile.value = "100";
  tile.dispatchEvent(new t.win.Event("input"));
  assert.equal(t.read("cvBrowserHomepageSettingsV1").tile, 100);
  assert.equal(t.$("#browserPanel").style.getPropertyValue("--browser-tile"), "100px");
  const greeting = t.$("input[data-setting='greeting']");
  greeting.checked = true;
  greeting.dispatchEvent(new t.win.Event("change"));
  assert.equal(t.read("cvBrowserHomepageSettingsV1").greeting, true);
  [...t.win.document.querySelectorAll("button")].find((b) => b.textContent === "Restaurer").click();
  assert.equal(t.status(), "Aucune sauvegarde locale à restaurer : créez-en une d’abord.");
  [...t.win.document.querySelectorAll(".browser-settings-filters button")].find((b) => b.textContent === "IA et recherche").click();
  assert.deepEqual([...t.win.document.querySelectorAll(".browser-settings-section h3")].map((e) => e.textContent), ["Intelligence artificielle", "Recherche et widgets"]);
});

test("extensions: official and community cards, install only when clean, trying needs a web page", async () => {
  const t = setup();
  t.panel.open();
  t.panel.createTab("", "extensions");
  await settle();
  await settle();
  const cards = () => [...t.win.document.querySelectorAll(".ext-card")];
  assert.deepEqual(cards().map((c) => c.querySelector("h3").textContent), ["Vantrel Reader", "Vodadiri Varida", "Veda Riz", "Dark <i>mode</i>", "Spy"]);
  assert.deepEqual([...t.win.document.querySelectorAll("[data-view]")].map((b) => b.textContent), ["Découvrir 5", "Installées 0", "Mes publications 1", "Tester localement"]);
  const spy = cards()[4];
  const button = (card, text) => [...card.querySelectorAll("button")].find((b) => b.textContent === text);
  assert.equal(button(spy, "Installer").disabled, true);
  assert.equal(button(spy, "Essayer").disabled, true);
  button(cards()[0], "Essayer").click();
  await settle();
  assert.equal(t.status(), "Ouvrez une page web avant d’essayer cette extension.");
  button(cards()[3], "Installer").click();
  assert.deepEqual(t.read("cvBrowserInstalledExtensionsV1").map((e) => [e.id, e.security_status]), [["b1", "clean"]]);
  assert.ok(button(cards()[3], "Retirer"), "an installed entry offers removal");
  t.$("[data-view='lab']").click();
  assert.equal(t.$(".ext-lab h3").textContent, "Tester avant de publier");
});

test("music: the toolbar button opens a popover that leads to the page; without a recogniser the page says so", () => {
  const t = setup();
  t.panel.open();
  t.$("[data-action='music']").click();
  const pop = t.$("#browserMusicPopover");
  assert.equal(pop.querySelector("h3").textContent, "Reconnaître une musique");
  assert.equal(t.overlays.count, 1);
  pop.querySelector("button").click();
  assert.equal(t.overlays.count, 0);
  assert.equal(t.panel.state.list.tabs.find((x) => x.id === t.panel.state.list.activeId).type, "music");
  assert.equal(t.$(".browser-internal-count span").textContent, "reconnaissances");
  [...t.win.document.querySelectorAll("button")].find((b) => b.textContent.includes("Commencer l’écoute")).click();
  assert.equal(t.$(".music-line").textContent, "Le moteur de reconnaissance vocale n’est pas disponible sur cet appareil.");
});

test("settings: wallpapers are https addresses or local images under the cap; others are refused with a notice", async () => {
  const t = setup();
  t.panel.open();
  t.panel.createTab("", "settings");
  const address = t.$("input[data-setting='wallpaper']");
  address.value = "http://img.test/a.png";
  address.dispatchEvent(new t.win.Event("change"));
  assert.equal(t.status(), "Seules les adresses https et les images peuvent servir de fond d’écran.");
  assert.equal(t.read("cvBrowserHomepageSettingsV1"), null);
  const choose = (file) => {
    const input = t.$(".browser-settings-section[data-section='wallpaper'] input[type='file']");
    Object.defineProperty(input, "files", { value: [file], configurable: true });
    input.dispatchEvent(new t.win.Event("change"));
  };
  choose(new t.win.File([new Uint8Array(1_600_000)], "huge.png", { type: "image/png" }));
  assert.match(t.status(), /^Cette image est trop lourde pour le fond d’écran \(au plus 1,4 Mo\)\.$/);
  choose(new t.win.File([new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10])], "small.png", { type: "image/png" }));
  await waitFor(() => t.read("cvBrowserHomepageSettingsV1")?.wallpaper);
  assert.equal(t.read("cvBrowserHomepageSettingsV1").wallpaper, "data:image/png;base64,iVBORw0KGgo=");
  assert.equal(t.$("#browserPanel").style.getPropertyValue("--browser-wallpaper"), 'url("data:image/png;base64,iVBORw0KGgo=")');
  assert.equal(t.$("#browserPanel").dataset.browserWallpaper, "on");
});

async function waitFor(fn) {
  for (let i = 0; i < 100 && !fn(); i += 1) await new Promise((r) => setTimeout(r, 10));
}
