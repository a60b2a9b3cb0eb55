// Interface languages: which one is used, that every table is whole, and that switching redraws
// what is on screen with no English left on the main surfaces.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { loadWorkspace, settle } from "../support/workspace.mjs";
import { resolveLanguage, UI_LANGUAGES } from "../../src/shell/i18n.js";
import { CHROME_STRINGS } from "../../src/shell/chrome-strings.js";
import { SHELL_STRINGS } from "../../src/shell/shell-strings.js";
import { ABSENT_STRINGS } from "../../src/shell/absent-strings.js";
import { VIEW_STRINGS } from "../../src/editor/views-strings.js";

// Tables the shell owns: whole in all five languages.
const WHOLE = { CHROME_STRINGS, SHELL_STRINGS, ABSENT_STRINGS, VIEW_STRINGS };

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

test("the shell's tables hold every key in every language, and no key English lacks", () => {
  for (const [name, table] of Object.entries(WHOLE)) {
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
const englishOnly = () => {
  const words = new Set();
  for (const table of Object.values(WHOLE)) {
    for (const [key, text] of Object.entries(table.en)) if (table.fr[key] !== text && !text.includes("{")) words.add(text);
  }
  return words;
};
/** Texts, titles, placeholders and labels of the shown elements under a root. */
function shownTexts(root) {
  const out = [];
  for (const el of [root, ...root.querySelectorAll("*")]) {
    if (el.closest(".hidden, .absent-feature")) continue;
    for (const attr of ["title", "placeholder", "aria-label"]) if (el.getAttribute(attr)) out.push(el.getAttribute(attr));
    for (const node of el.childNodes) if (node.nodeType === 3 && node.textContent.trim()) out.push(node.textContent.trim());
  }
  return out;
}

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
