// The start page's model: settings checked before they style anything, the smart favourite's
// categories and groups, presets (import, export, validation) and local backups.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { memoryStorage } from "../support/harness.mjs";
import { createStorage } from "../../src/shell/storage.js";
import { createStrings } from "../../src/shell/i18n.js";
import * as F from "../../src/browser/home/favourites.js";
import * as P from "../../src/browser/home/presets.js";
import { sanitizeSettings, presentation, fieldValue, wallpaperAddress, WALLPAPER_MAX_CHARS, engineAddress, DEFAULTS } from "../../src/browser/home/settings.js";
import { HOME_STRINGS } from "../../src/browser/home/strings.js";
import { createHomeStore } from "../../src/browser/home/home-store.js";
import { greetingText } from "../../src/browser/pages/start.js";

const fr = createStrings(HOME_STRINGS, () => "fr");
const en = createStrings(HOME_STRINGS, () => "en");

/** A home store over memory storage; `quota` makes writes longer than it fail like a full storage. */
function homeStore({ initial = {}, quota = Infinity, t = fr, now = 1_700_000_000_000 } = {}) {
  const mem = memoryStorage(initial);
  const limited = {
    ...mem,
    setItem(k, v) {
      if (String(v).length > quota) throw Object.assign(new Error("full"), { name: "QuotaExceededError" });
      mem.setItem(k, v);
    },
  };
  const errors = [];
  const json = createStorage(limited, { onError: (m) => errors.push(m) });
  let seq = 0;
  const store = createHomeStore({ json, t, now: () => now + seq++, random: () => 0.5 });
  return { store, mem, errors, read: (k) => JSON.parse(mem.getItem(k)) };
}

describe("smart favourite", () => {
  test("categories follow the first matching rule over host and title", () => {
    const cases = [
      ["https://www.youtube.com/watch?v=1", "", "streaming"],
      ["https://example.test/", "Mon film du soir", "streaming"],
      ["https://open.spotify.com/", "", "music"],
      ["https://x.com/home", "", "social"],
      ["https://www.dropbox.com/", "", "other"],
      ["https://chat.mistral.ai/", "", "ai"],
      ["https://github.com/a/b", "", "dev"],
      ["https://docs.google.com/document/1", "", "work"],
      ["https://www.amazon.fr/", "", "shopping"],
      ["https://www.lemonde.fr/", "", "news"],
      ["https://fr.wikipedia.org/wiki/X", "", "learning"],
      ["https://www.sncf-connect.com/", "", "travel"],
      ["https://www.paypal.com/", "", "finance"],
      ["https://web.whatsapp.com/", "", "communication"],
      ["https://example.test/", "Page sans indice", "other"],
    ];
    for (const [url, title, want] of cases) assert.equal(F.categoryOf(url, title), want, `${url} ${title}`);
  });

  test("canonical names drop accents and join the aliases", () => {
    const cases = [["Vidéos", "streaming"], ["Films & Séries", "streaming"], ["Réseau social", "reseaux sociaux"], ["  Dev ", "developpement"],
      ["Productivité", "travail"], ["Intelligence artificielle", "ia"], ["AI", "ia"], ["", "autres"], ["Social networks", "reseaux sociaux"], ["Mes sites", "mes sites"]];
    for (const [name, want] of cases) assert.equal(F.canonicalName(name), want, name);
  });

  test("a video site lands in Streaming, created when missing; a group named Videos is reused; twice is refused", () => {
    const { store, read } = homeStore({ initial: { cvBrowserCustomFavorites: JSON.stringify([{ title: "Docs", url: "https://docs.test/" }]) } });
    const first = store.addSmart("https://vimeo.com/1", "Un clip");
    assert.equal(first.message, "Favori ajouté dans « Streaming ».");
    const state = read(F.STATE_KEY);
    assert.equal(state.activeProfileId, "default");
    const holder = state.profiles[0];
    assert.equal(holder.items[0].url, "https://docs.test/", "the custom list seeds the new state");
    const group = holder.items.find((i) => i.type === "group");
    assert.equal(group.name, "Streaming");
    assert.match(group.id, /^group-\d+-[0-9a-z]{4}$/);
    assert.deepEqual(holder.order, [group.id]);
    assert.equal(store.addSmart("https://vimeo.com/1/", "").message, "Cette page est déjà dans vos favoris.");

    const { store: other, read: readOther } = homeStore({
      initial: { [F.STATE_KEY]: JSON.stringify({ items: [{ id: "g1", type: "group", name: "Videos", children: [] }, { id: "g2", type: "group", name: "vidéos", children: ["s9"] }, { id: "s9", type: "site", name: "Old", url: "https://old.test/" }], order: ["g2", "g1"] }) },
    });
    assert.equal(other.addSmart("https://www.twitch.tv/x", "").message, "Favori ajouté dans « Videos ».");
    const merged = readOther(F.STATE_KEY);
    assert.deepEqual(merged.items.filter((i) => i.type === "group").map((g) => [g.id, g.children.length]), [["g1", 2]], "equal names merge first");
    assert.deepEqual(merged.order, ["g1"]);
  });

  test("without an address the star says to open a page; the star state follows the favourites", () => {
    const { store } = homeStore();
    assert.equal(store.addSmart("", "").message, "Ouvrez une page web avant de l'ajouter aux favoris.");
    assert.equal(store.addSmart("javascript:alert(1)", "").message, "Ouvrez une page web avant de l'ajouter aux favoris.");
    assert.equal(store.isFavourite("https://a.test/"), false);
    store.addSmart("a.test", "A");
    assert.equal(store.isFavourite("https://a.test"), true);
  });

  test("start-page groups: my favourites first, then groups in order; empty groups are left out", () => {
    const state = F.normalizeState({
      activeProfileId: "p2",
      profiles: [{ id: "p1", items: [] }, {
        id: "p2",
        items: [{ id: "a", type: "site", name: "A", url: "https://a.test/" }, { id: "b", type: "site", title: "B", url: "https://b.test/" },
          { id: "bad", type: "site", name: "Bad", url: "javascript:alert(1)" }, { id: "g1", type: "group", name: "One", children: ["a", "bad"] },
          { id: "g2", type: "group", name: "Two", children: ["b"] }, { id: "g3", type: "group", name: "Empty", children: [] }],
        order: ["g2", "g1"],
      }],
    });
    assert.deepEqual(F.displayGroups([], state).map((g) => [g.name, g.sites.map((s) => s.name)]), [["Two", ["B"]], ["One", ["A"]]]);
    const moved = F.moveGroup(state, "g1", "g2");
    assert.deepEqual(F.activeHolder(moved).order, ["g1", "g2", "g3"]);
    const site = F.moveSite(state, "b", { groupId: "g1", beforeId: "a" });
    assert.deepEqual(F.activeHolder(site).items.find((i) => i.id === "g1").children, ["b", "a", "bad"]);
    assert.deepEqual(F.displayGroups([], site).map((g) => g.name), ["One"]);
    assert.deepEqual(F.displayGroups([{ title: "Mine", url: "https://m.test/" }, { title: "A again", url: "https://a.test/" }], site).map((g) => [g.name, g.sites.map((s) => s.name)]),
      [[null, ["Mine"]], ["One", ["B", "A"]]], "the custom list stays in view beside a profile");
    assert.deepEqual(F.displayGroups([{ title: "Mine", url: "https://m.test/" }], null).map((g) => g.nameKey || g.sites[0].name), ["Mine", "groupSocial", "groupMySites", "groupAi"]);
  });

  test("favourite addresses: absolute http(s) kept, bare hosts get https, other schemes refused", () => {
    const cases = [["https://a.test/x", "https://a.test/x"], [" http://a.test ", "http://a.test"], ["a.test/p", "https://a.test/p"], ["localhost:8080", "https://localhost:8080"],
      ["javascript:alert(1)", ""], ["data:text/html,x", ""], ["two words", ""], ["", ""]];
    for (const [input, want] of cases) assert.equal(F.favouriteAddress(input), want, input);
  });
});

describe("settings and presets", () => {
  test("every stored value is checked before it reaches a style: enums, colours, clamped numbers, wallpaper", () => {
    const s = sanitizeSettings({ theme: "neon", accent: "red;}body{x", tint: "#ABC", tile: 500, gapX: "2", columns: "7", labels: "below", speed: -3, shape: "<b>", wallpaper: "javascript:alert(1)", engine: "nope", firstName: "Ada\n" });
    assert.equal(s.theme, "neon");
    assert.equal(s.accent, DEFAULTS.accent);
    assert.equal(s.tint, "#aabbcc");
    assert.equal(s.tile, 110);
    assert.equal(s.gapX, 12);
    assert.equal(s.columns, "auto");
    assert.equal(s.speed, 0);
    assert.equal(s.shape, "round");
    assert.equal(s.wallpaper, "");
    assert.equal(s.engine, "google");
    assert.equal(s.firstName, "Ada");
    const view = presentation({ ...s, wallpaper: 'https://img.test/a").b(' });
    assert.equal(view.vars["--browser-wallpaper"], 'url("https://img.test/a%22).b(")');
    assert.equal(view.vars["--browser-cols"], "repeat(auto-fit, var(--browser-col-w))");
    assert.equal(presentation({ columns: "16" }).vars["--browser-cols"], "repeat(16, var(--browser-col-w))");
    assert.equal(engineAddress("unknown", "a b"), "https://www.google.com/search?q=a%20b");
  });

  test("wallpapers: https or an image data address under the cap, nothing else", () => {
    const cases = [
      ["https://img.test/w.jpg", "https://img.test/w.jpg"],
      ["http://img.test/w.jpg", null],
      ["javascript:alert(1)", null],
      ["data:text/html;base64,PGI+", null],
      ["data:image/png;base64,iVBORw0KGgo=", "data:image/png;base64,iVBORw0KGgo="],
      ["data:image/svg+xml,<svg onload=alert(1)>", null],
      [`data:image/png;base64,${"A".repeat(WALLPAPER_MAX_CHARS)}`, null],
    ];
    for (const [input, want] of cases) assert.equal(wallpaperAddress(input), want, input.slice(0, 40));
    assert.equal(fieldValue("wallpaper", "http://x.test/a.png"), null);
  });

  test("a preset's settings are mapped and checked; refused values fall back and are reported", () => {
    const { store, read } = homeStore();
    const preset = {
      v: 1,
      state: {
        activeProfileId: "p",
        profiles: [{ id: "p", name: "Travail", items: [{ id: "s1", type: "site", name: "A", url: "https://a.test/" }, { id: "s2", type: "site", name: "B", url: "ftp://b.test/" }, { id: "g", type: "group", name: "G", children: ["s1"] }], order: ["g"] }],
        settings: { tileSize: 90, accent: "url(javascript:x)", bgUrl: "http://img.test/a.png", showLabels: false, dim: 0, animSpeed: 0, gapX: 0, theme: "neon", cols: 4, overlayTint: "#123456" },
      },
    };
    const out = store.importText(JSON.stringify(preset));
    assert.equal(out.message, "Import réussi : 1 favoris, 1 groupes, 1 profil(s). Réglages invalides remis par défaut : accent, wallpaper.");
    const s = read("cvBrowserHomepageSettingsV1");
    assert.deepEqual([s.tile, s.accent, s.wallpaper, s.labels, s.darken, s.speed, s.gapX, s.theme, s.columns, s.tint, s.profile],
      [90, "#4dd0ff", "", "hidden", 0, 0, 36, "neon", "4", "#123456", "Travail"]);
    assert.equal(store.backups().length, 1, "the state before the import is backed up first");
  });

  test("import texts: lists, empty backups, unknown formats, invalid and oversized files", () => {
    const { store, read } = homeStore();
    assert.equal(store.importText(JSON.stringify([{ title: "A", url: "https://a.test" }, { name: "B", url: "b.test" }, { title: "C", url: "javascript:x" }])).message,
      "Import réussi : 2 favoris, 0 groupes, 1 profil(s).");
    assert.deepEqual(read(F.CUSTOM_KEY).map((f) => f.url), ["https://a.test", "https://b.test"]);
    const failed = "Import impossible : format invalide ou sauvegarde vide.";
    assert.equal(store.importText(JSON.stringify({ items: [{ id: "s", type: "site", url: "javascript:x" }] })).message, `${failed} Aucun favori compatible dans cette sauvegarde.`);
    assert.equal(store.importText(JSON.stringify({ hello: 1 })).message, `${failed} Format de sauvegarde non reconnu.`);
    assert.equal(store.importText("{not json").message, `${failed} Ce fichier ne contient pas de JSON.`);
    assert.equal(store.importText(" ".repeat(P.MAX_PRESET_BYTES + 1)).message, `${failed} Ce fichier est trop volumineux pour un preset.`);
    assert.equal(read(F.CUSTOM_KEY).length, 2, "failed imports change nothing");
  });

  test("export then import gives back the favourites and the settings", () => {
    const { store } = homeStore();
    store.addSmart("https://github.com/x", "Repo");
    store.writeSettings({ tile: 100, accent: "#ff0000", greeting: true, firstName: "Ada" });
    const payload = store.exportPayload();
    const { store: fresh } = homeStore();
    assert.equal(fresh.importText(JSON.stringify(payload)).message, "Import réussi : 1 favoris, 1 groupes, 1 profil(s).");
    const s = fresh.settings();
    assert.deepEqual([s.tile, s.accent, s.greeting, s.firstName], [100, "#ff0000", true, "Ada"]);
    assert.deepEqual(fresh.groups().map((g) => g.name), ["Développement"]);
  });
});

describe("backups", () => {
  test("restore without a backup says so; a sixth backup drops the oldest; restore brings the newest back", () => {
    const { store, read } = homeStore({ initial: { cvBrowserCustomFavorites: JSON.stringify([{ title: "A", url: "https://a.test/" }]) } });
    const none = store.restoreBackup();
    assert.deepEqual([none.ok, none.message], [false, "Aucune sauvegarde locale à restaurer : créez-en une d’abord."]);
    assert.equal(store.createBackup().message, "Sauvegarde locale créée.");
    for (let i = 0; i < 5; i += 1) store.createBackup();
    const backups = read(P.BACKUPS_KEY);
    assert.equal(backups.length, 5);
    assert.ok(backups[0].at > backups[4].at, "newest first");
    store.addSmart("https://b.test/", "B");
    store.emptyProfile();
    assert.equal(store.favourites().length, 0);
    assert.equal(store.restoreBackup().message, "Sauvegarde restaurée.");
    assert.deepEqual(store.favourites().map((f) => f.url), ["https://a.test/", "https://b.test/"]);
  });

  test("wallpapers stay out of backups and a restore keeps the current one; a full storage is reported", () => {
    const wallpaper = `data:image/png;base64,${"A".repeat(4000)}`;
    const { store, read, errors } = homeStore({ quota: 3000 });
    assert.equal(store.writeSettings({ wallpaper }).ok, false, "too large for this storage");
    assert.equal(errors.length, 1);
    assert.equal(store.settings().wallpaper, "");
    const { store: roomy, read: readRoomy } = homeStore();
    roomy.addSmart("https://a.test/", "A");
    roomy.writeSettings({ wallpaper, accent: "#112233" });
    roomy.createBackup();
    assert.equal(JSON.stringify(readRoomy(P.BACKUPS_KEY)).includes("base64"), false);
    roomy.writeSettings({ accent: "#445566" });
    roomy.restoreBackup();
    assert.deepEqual([roomy.settings().accent, roomy.settings().wallpaper], ["#112233", wallpaper]);
    void read;
  });
});

test("the greeting says hello until 17:59 and good evening from 18:00, in the interface language", () => {
  const at = (h, m) => new Date(2026, 0, 5, h, m);
  assert.equal(greetingText(fr, "Ada", at(17, 59)), "Bonjour, Ada");
  assert.equal(greetingText(fr, "Ada", at(18, 0)), "Bonsoir, Ada");
  assert.equal(greetingText(en, "", at(9, 0)), "Hello");
  assert.equal(greetingText(en, "Ada", at(23, 0)), "Good evening, Ada");
});

describe("extension store", async () => {
  const E = await import("../../src/browser/home/extensions.js");
  const { Window } = await import("happy-dom");

  test("the catalogue is the official entries, then the marketplace's browser extensions with checked fields", () => {
    const list = E.catalogue({ apps: [
      { id: "n1", name: "Notes", category: "Productivity" },
      { id: "b1", name: "<b>Dark</b>", category: "Browser Extension / Theme", security_status: "clean", security_score: 140, size_bytes: 2_400_000, rating: 4.5, rating_count: 12 },
      { id: "b2", title: "Spy", category: "browser extensions", security_status: "blocked" },
    ] });
    assert.deepEqual(list.map((e) => e.id), ["official-reader", "official-contrast", "official-clean", "b1", "b2"]);
    assert.deepEqual(list.slice(0, 3).map((e) => e.command), ["reader", "contrast", "clean"]);
    const [dark, spy] = list.slice(3);
    assert.deepEqual([dark.title, dark.security_score, E.canInstall(dark), E.canTry(spy), E.canInstall(spy)], ["<b>Dark</b>", 100, true, false, false]);
    const sizes = [[0, null], [500, "1 KB"], [300 * 1024, "300 KB"], [2_400_000, "2.3 MB"], [25 * 1024 * 1024, "25 MB"]];
    for (const [bytes, want] of sizes) assert.equal(E.sizeText(bytes), want, String(bytes));
    const installed = E.install(E.install([], dark, 1), { ...dark }, 2);
    assert.deepEqual(installed.map((e) => [e.id, e.installed_at]), [["b1", 2]]);
  });

  const folder = (extra = [], manifest = '{"name":"Demo"}') => [
    { path: "demo/manifest.json", name: "manifest.json", size: 20, text: manifest },
    { path: "demo/index.html", name: "index.html", size: 120, text: '<html><head><link rel="stylesheet" href="css/app.css"><script src="app.js"></script></head><body><h1>Hi</h1></body></html>' },
    { path: "demo/css/app.css", name: "app.css", size: 30, text: "h1 { color: red }</style><script>x</script>" },
    { path: "demo/app.js", name: "app.js", size: 10, text: "console.log(1)" },
    ...extra,
  ];

  test("the test lab refuses what must not run, warns about network access and previews only safe folders", () => {
    const cases = [
      [folder(), false, []],
      [folder([{ path: "demo/tool.zip", name: "tool.zip", size: 10, text: null }]), true, ["labForbidden"]],
      [folder([{ path: "demo/net.js", name: "net.js", size: 10, text: "fetch('https://api.example.test/x')" }]), false, ["labNetwork"]],
      [folder([{ path: "demo/bg.js", name: "bg.js", size: 10, text: "chrome.runtime.sendMessage({})" }]), false, ["labRuntime"]],
      [folder([{ path: "demo/x.js", name: "x.js", size: 10, text: "eval(atob('YWxlcnQoMSk='))" }]), true, ["labObfuscated"]],
      [folder([], "{oops"), true, ["labBadManifest"]],
      [folder([], '{"version":1}'), true, ["labNoName"]],
      [folder().filter((f) => f.name !== "index.html"), true, ["labNoIndex"]],
      [folder([{ path: "demo/big.bin", name: "big.bin", size: 11 * 1024 * 1024, text: null }]), true, ["labTooLarge"]],
    ];
    for (const [files, blocked, keys] of cases) {
      const out = E.inspectFolder(files);
      assert.equal(out.blocked, blocked, keys.join());
      assert.deepEqual(out.findings.map((f) => f.key), keys);
    }
    assert.equal(E.inspectFolder(folder([{ path: "demo/a.zip", name: "a.zip", size: 1 }, { path: "demo/b.exe", name: "b.exe", size: 1 }])).findings[0].vars.names, "a.zip, b.exe");
    const many = Array.from({ length: 201 }, (_, i) => ({ path: `demo/f${i}.txt`, name: `f${i}.txt`, size: 1, text: null }));
    assert.deepEqual(E.inspectFolder([...folder(), ...many]).findings.map((f) => f.key), ["labTooMany"]);
    const win = new Window();
    const html = E.previewDocument(folder(), win.DOMParser);
    assert.match(html, /<style>h1 \{ color: red \}<\\\/style><script>x<\/script><\/style>/);
    assert.match(html, /<script>console\.log\(1\)<\/script>/);
    assert.doesNotMatch(html, /<link|src="app\.js"/);
    win.happyDOM.abort();
  });
});

test("music history: a new transcript goes first, an equal one is replaced, at most 50", async () => {
  const { rememberMusic } = await import("../../src/browser/pages/music.js");
  let list = [];
  for (let i = 0; i < 52; i += 1) list = rememberMusic(list, { transcript: `t${i}`, query: "q", at: i });
  assert.equal(list.length, 50);
  list = rememberMusic(list, { transcript: "t10", query: "q", at: 99 });
  assert.deepEqual(list.slice(0, 2).map((m) => m.transcript), ["t10", "t51"]);
  assert.equal(list.filter((m) => m.transcript === "t10").length, 1);
});
