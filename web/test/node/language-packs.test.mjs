// The language packs at run time: tables get a pack's columns whichever comes first, a pack is
// loaded once, and the workspace changes language only once the new words are there.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { Window } from "happy-dom";
import { loadWorkspace, settle } from "../support/workspace.mjs";
import { addPack, loadLanguagePack, packAddress, packLoaded, registerTable } from "../../src/shell/language-packs.js";
import { SHELL_STRINGS } from "../../src/shell/shell-strings.js";
import { LANGUAGE_EVENT } from "../../src/shell/i18n.js";

test("a pack's columns reach the tables registered before and after it, in every script's copy", () => {
  const scope = {};
  const early = registerTable("a.js#T", { en: { hi: "Hi" } }, scope);
  const twin = registerTable("a.js#T", { en: { hi: "Hi" } }, scope);
  const other = registerTable("b.js#U", { en: { bye: "Bye" } }, scope);
  assert.equal(packLoaded("fr", scope), false);
  assert.equal(packLoaded("en", scope), true);
  addPack("fr", { "a.js#T": { hi: "Salut" } }, scope);
  const late = registerTable("a.js#T", { en: { hi: "Hi" } }, scope);
  for (const table of [early, twin, late]) assert.deepEqual(table, { en: { hi: "Hi" }, fr: { hi: "Salut" } });
  assert.deepEqual(other, { en: { bye: "Bye" } });
  assert.equal(packLoaded("fr", scope), true);
  // A pack never replaces English, and a malformed one changes nothing.
  for (const [code, columns] of [["en", { "a.js#T": { hi: "Yo" } }], ["../x", { "a.js#T": {} }], ["de", null]]) addPack(code, columns, scope);
  assert.deepEqual(early, { en: { hi: "Hi" }, fr: { hi: "Salut" } });
  assert.equal(packLoaded("de", scope), false);
  assert.equal(packLoaded("de", {}), true, "sources that were not built hold every language");
});

/** A window whose appended scripts wait for `finish(script, { columns })` or `finish(script, { error })`. */
function scriptWindow() {
  const win = new Window({ url: "https://app.test/app.html" });
  const scripts = [];
  win.document.head.append = (script) => scripts.push(script);
  registerTable("c.js#T", { en: { hi: "Hi" } }, win);
  const finish = (script, { code, columns, error = false }) => {
    if (columns) addPack(code, columns, win);
    script.dispatchEvent(new win.Event(error ? "error" : "load"));
  };
  return { win, scripts, finish };
}

test("a pack is loaded once by address; a failed or empty load rejects and may be tried again", async () => {
  const { win, scripts, finish } = scriptWindow();
  const first = loadLanguagePack("es", win);
  const second = loadLanguagePack("es", win);
  assert.equal(scripts.length, 1);
  assert.equal(new URL(scripts[0].src, "https://app.test/").pathname, packAddress("es"));
  finish(scripts[0], { code: "es", columns: { "c.js#T": { hi: "Hola" } } });
  assert.deepEqual(await Promise.all([first, second]), ["es", "es"]);
  assert.equal(await loadLanguagePack("es", win), "es");
  assert.equal(scripts.length, 1, "a loaded pack is not asked for again");

  for (const outcome of [{ error: true }, { code: "de" }]) {
    const attempt = loadLanguagePack("de", win);
    finish(scripts.at(-1), outcome);
    await assert.rejects(attempt, /This language could not be loaded\./);
  }
  const again = loadLanguagePack("de", win);
  assert.equal(scripts.length, 4);
  finish(scripts[3], { code: "de", columns: { "c.js#T": { hi: "Hallo" } } });
  assert.equal(await again, "de");
  await assert.rejects(loadLanguagePack("x/../y", win), /not available/);
});

let w;
before(async () => {
  w = await loadWorkspace({ storage: { cvInterfaceLanguage: "fr" } });
});
after(() => w.close());

test("the workspace switches language only once the new words are there, and keeps its language when they fail", async () => {
  const { win, CV } = w;
  // Built scripts register their tables: from now on this window needs packs.
  const table = registerTable("d.js#T", { en: { hi: "Hi" } }, win);
  addPack("fr", { "d.js#T": { hi: "Salut" } }, win);
  const scripts = [];
  const append = win.document.head.append;
  win.document.head.append = (script) => (script.tagName === "SCRIPT" ? scripts.push(script) : append.call(win.document.head, script));
  const seen = [];
  const record = (e) => seen.push([e.detail.lang, table[e.detail.lang]?.hi, win.localStorage.getItem("cvInterfaceLanguage")]);
  win.document.addEventListener(LANGUAGE_EVENT, record);
  try {
    const switching = CV.switchLanguage("de");
    await settle();
    assert.equal(scripts.length, 1);
    assert.equal(win.localStorage.getItem("cvInterfaceLanguage"), "fr", "not stored before the words are there");
    assert.deepEqual(seen, []);
    addPack("de", { "d.js#T": { hi: "Hallo" } }, win);
    scripts[0].dispatchEvent(new win.Event("load"));
    assert.equal(await switching, "de");
    assert.deepEqual(seen, [["de", "Hallo", "de"]], "the redraw finds the new words");
    assert.equal(win.document.documentElement.lang, "de");

    const failing = CV.switchLanguage("ja");
    await settle();
    scripts[1].dispatchEvent(new win.Event("error"));
    assert.equal(await failing, "de");
    assert.equal(win.localStorage.getItem("cvInterfaceLanguage"), "de");
    assert.equal(win.document.documentElement.lang, "de");
    assert.deepEqual(seen.length, 1);
    const toasts = [...win.document.querySelectorAll(".toast")].map((t) => t.textContent);
    assert.ok(toasts.some((text) => text.includes(SHELL_STRINGS.de.languageUnavailable)), toasts.join(" | "));

    // A language stored while its pack is missing (the start-up pack failed): its words are
    // fetched and the surfaces redraw when they come.
    win.localStorage.setItem("cvInterfaceLanguage", "es");
    CV.applyLanguage();
    assert.equal(scripts.length, 3);
    addPack("es", { "d.js#T": { hi: "Hola" } }, win);
    scripts[2].dispatchEvent(new win.Event("load"));
    await settle();
    assert.deepEqual(seen.at(-1), ["es", "Hola", "es"]);
  } finally {
    win.document.removeEventListener(LANGUAGE_EVENT, record);
    win.document.head.append = append;
  }
});
