// Interface languages: which one is used, that every table is whole, and that switching redraws
// what is on screen with no English left on the main surfaces.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { loadWorkspace, settle } from "../support/workspace.mjs";
import { shownTexts as shownTextsUnder, englishOnly as englishOnlyIn } from "../support/shown-texts.mjs";
import { resolveLanguage, UI_LANGUAGES } from "../../src/shell/i18n.js";
import { CHROME_STRINGS } from "../../src/shell/chrome-strings.js";
import { SHELL_STRINGS } from "../../src/shell/shell-strings.js";
import { ABSENT_STRINGS } from "../../src/shell/absent-strings.js";
import { VIEW_STRINGS } from "../../src/editor/views-strings.js";
import { PAGE_MENU_STRINGS } from "../../src/editor/page-menu-strings.js";
import { SETTINGS_STRINGS } from "../../src/features/settings-strings.js";
import { ASSISTANT_STRINGS } from "../../src/features/assistant-strings.js";
import { IMPORT_STRINGS } from "../../src/features/import-strings.js";
import { SIMPLE_VIEW_STRINGS } from "../../src/features/simple-views-strings.js";
import { readdir } from "node:fs/promises";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

// Tables of the shell and the older surfaces: whole in all five languages.
const WHOLE = { CHROME_STRINGS, SHELL_STRINGS, ABSENT_STRINGS, VIEW_STRINGS, PAGE_MENU_STRINGS, SETTINGS_STRINGS, ASSISTANT_STRINGS, IMPORT_STRINGS, SIMPLE_VIEW_STRINGS };

/** Every string table of the workspace: exports of web/src/**\/*strings*.js shaped { en: {...}, ... }. */
async function allTables() {
  const root = fileURLToPath(new URL("../../src/", import.meta.url));
  const files = [];
  const walk = async (dir) => {
    for (const entry of await readdir(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) await walk(path);
      else if (/strings.*\.js$/.test(entry.name)) files.push(path);
    }
  };
  await walk(root);
  const tables = [];
  for (const file of files) {
    for (const [name, value] of Object.entries(await import(pathToFileURL(file)))) {
      if (value && typeof value === "object" && value.en && typeof value.en === "object") tables.push([`${file.slice(root.length)} ${name}`, value]);
    }
  }
  return tables;
}

test("every key of every table's languages is a key of its English column", async () => {
  const tables = await allTables();
  assert.ok(tables.length >= 10, `${tables.length} tables`);
  for (const [name, table] of tables) {
    for (const [lang, column] of Object.entries(table)) {
      if (lang === "en" || !column || typeof column !== "object") continue;
      const extra = Object.keys(column).filter((key) => !Object.hasOwn(table.en, key));
      assert.deepEqual(extra, [], `${name}: ${lang} keys missing from en`);
    }
  }
});

test("the stored choice wins, else the system's language, else English", () => {
  const cases = [
    ["de", ["fr-FR"], "de"],
    [null, ["fr-CA"], "fr"],
    [null, ["pt-BR", "es-ES"], "es"],
    ["pt", ["ja"], "ja"],
    [null, ["ja_JP"], "ja"],
    [null, [], "en"],
    ["xx", ["zz"], "en"],
  ];
  for (const [stored, system, expected] of cases) assert.equal(resolveLanguage(stored, system), expected, `${stored} ${system}`);
});

test("every table holds every key in every language, with the English placeholders", async () => {
  const tables = await allTables();
  for (const [name, table] of tables) {
    const keys = Object.keys(table.en).sort();
    for (const { code } of UI_LANGUAGES) {
      assert.deepEqual(Object.keys(table[code] || {}).sort(), keys, `${name}.${code}`);
      for (const key of keys) {
        const en = table.en[key].match(/\{\w+\}/g)?.sort() || [];
        assert.deepEqual(table[code][key].match(/\{\w+\}/g)?.sort() || [], en, `${name}.${code}.${key} keeps its placeholders`);
      }
    }
  }
});

test("every key app.html names is in the frame's table", async () => {
  const html = await readFile(new URL("../../public/app.html", import.meta.url), "utf8");
  const keys = [...html.matchAll(/data-i18n(?:-title|-placeholder|-aria)?="([^"]+)"/g)].map((m) => m[1]);
  assert.ok(keys.length > 40);
  for (const key of keys) assert.ok(Object.hasOwn(CHROME_STRINGS.en, key), key);
});

let w;
let CV;
before(async () => {
  w = await loadWorkspace();
  ({ CV } = w);
});
after(() => w.close());

const doc = () => w.win.document;
// The English texts of the shell's tables that read differently in French.
const englishOnly = () => englishOnlyIn(Object.values(WHOLE), "fr");
const shownTexts = (root) => shownTextsUnder(root, { skip: ".hidden, .absent-feature" });

test("translating one element translates it and what it holds, and leaves its neighbours' drawn words", () => {
  const revision = doc().getElementById("openRevisionSide");
  const account = doc().getElementById("accountStatus");
  revision.setAttribute("title", "3 cards due");
  revision.querySelector("[data-i18n]").textContent = "x";
  account.textContent = "Ada";
  CV.translateDom(revision);
  assert.equal(revision.getAttribute("title"), CHROME_STRINGS.en.revision);
  assert.equal(revision.querySelector("[data-i18n]").textContent, CHROME_STRINGS.en.revision);
  assert.equal(account.textContent, "Ada");
  CV.translateDom(doc());
  assert.equal(account.textContent, CHROME_STRINGS.en.signIn);
});

test("the settings page, the page menu and the import menu read French when French is chosen", async () => {
  CV.applyLanguage("fr");
  await settle(10);
  const english = englishOnly();
  try {
    await CV.routes.openPath("/settings");
    await settle();
    assert.equal(doc().querySelector("#toolView .tool-title").textContent, "Paramètres");
    assert.deepEqual(shownTexts(doc().querySelector("#toolView")).filter((text) => english.has(text)), [], "settings");
    const page = await CV.api.create({ title: "Notes", content: "[]" });
    await CV.loadTree();
    await CV.openPage(page.id);
    CV.openPageMenu();
    assert.deepEqual(shownTexts(doc().getElementById("modal")).filter((text) => english.has(text)), [], "page menu");
    assert.ok(doc().getElementById("modal").textContent.includes("Supprimer"));
    CV.closeModal();
    CV.openImportHub();
    assert.deepEqual(shownTexts(doc().getElementById("modal")).filter((text) => english.has(text)), [], "import");
    CV.closeModal();
    await CV.api.purge(page.id);
  } finally {
    CV.applyLanguage("en");
    await settle(10);
  }
});

test("switching to French redraws the frame, the tree and the open tool page", async () => {
  const page = await CV.api.create({ title: "", content: "[]" });
  await CV.api.del(page.id);
  await CV.loadTree();
  await CV.routes.openPath("/trash");
  w.win.history.replaceState(null, "", "/trash");
  assert.equal(doc().querySelector("#toolView .tool-title").textContent, "Trash");
  CV.applyLanguage("fr");
  await settle(10);
  assert.equal(doc().documentElement.lang, "fr");
  assert.equal(doc().querySelector("#toolView .tool-title").textContent, "Corbeille");
  assert.equal(doc().querySelector("#openSettings span[data-i18n]").textContent, "Paramètres");
  assert.equal(doc().getElementById("cmdBtn").getAttribute("title"), "Recherche rapide (Ctrl+K)");
  const english = englishOnly();
  for (const root of ["#sidebar", "#topbar", "#toolView"].map((sel) => doc().querySelector(sel))) {
    const left = shownTexts(root).filter((text) => english.has(text));
    assert.deepEqual(left, [], `${root.id}: English left`);
  }
  CV.applyLanguage("en");
  await settle(10);
  assert.equal(doc().querySelector("#toolView .tool-title").textContent, "Trash");
  await CV.api.emptyTrash();
});

test("the built-in workspaces read in the interface language until the user renames them; stored names stay as they are", async () => {
  const stored = JSON.stringify([{ id: "personal", name: "Personal" }, { id: "work", name: "Office" }, { id: "school", name: "School" }]);
  w.win.localStorage.setItem("cvWorkspaces", stored);
  CV.applyLanguage("fr");
  await settle(10);
  try {
    await CV.routes.openPath("/workspaces");
    await settle();
    assert.deepEqual([...doc().querySelectorAll("#toolView .btn")].map((b) => b.textContent).filter((text) => !["Toutes", "Accueil"].includes(text)), ["Personnel", "Office", "École"]);
    assert.equal(w.win.localStorage.getItem("cvWorkspaces"), stored);
  } finally {
    CV.applyLanguage("en");
    await settle(10);
    w.win.localStorage.removeItem("cvWorkspaces");
  }
});

test("tool pages keep their address in every language, so a language switch redraws the same page", async () => {
  await import("../../src/features/tasks/module.js");
  await import("../../src/features/revision/module.js");
  await import("../../src/features/ambient/module.js");
  await import("../../src/features/studio/entry.js");
  await import("../../src/features/activity/entry.js");
  const pages = [["/timer", () => CV.openPomodoro()], ["/ambient", () => CV.openAmbient()], ["/tasks", () => CV.openTasks()], ["/revision", () => CV.openRevision()],
    ["/info", () => CV.openInfo()], ["/graph", () => CV.openGraph()], ["/encrypted-backup", () => CV.openEncryptedBackup()], ["/figma", () => CV.openDesignStudio()],
    ["/activity", () => CV.openActivity()]];
  try {
    for (const lang of ["fr", "ja"]) {
      CV.applyLanguage(lang);
      await settle(10);
      for (const [path, open] of pages) {
        await CV.openHome();
        await settle(10);
        await open();
        await settle(10);
        assert.equal(w.win.location.pathname, path, `${lang} ${path}`);
      }
    }
    // Switching again redraws the page at that address, in the new language.
    await CV.openPomodoro();
    CV.applyLanguage("es");
    await settle(20);
    assert.equal(w.win.location.pathname, "/timer");
    assert.equal(doc().querySelector("#toolView .tool-title").textContent, "Temporizador");
  } finally {
    CV.applyLanguage("en");
    await settle(10);
  }
});
