// The command palette in the loaded workspace: Ctrl+K, typing, arrows, Enter, Escape, saving a
// search, hidden pages and the actions that act on the page open before it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { loadWorkspace, settle } from "../support/workspace.mjs";

let w;
let CV;
let recipe;
let diary;
before(async () => {
  w = await loadWorkspace();
  ({ CV } = w);
  recipe = await CV.api.create({ title: "Soup recipe", tags: "cooking", content: JSON.stringify([{ type: "p", text: "Simmer the leeks for twenty minutes" }]) });
  diary = await CV.api.create({ title: "Private diary", content: JSON.stringify([{ type: "p", text: "leeks again" }]), props: { _hidden: { enabled: true, salt: "s", hash: "h" } } });
  await CV.loadTree();
});
after(() => w.close());

const doc = () => w.win.document;
const key = (init, target = doc()) => target.dispatchEvent(new w.win.KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }));
const rows = () => [...doc().querySelectorAll("#paletteList .palette-entry")];
const row = (i) => ({ label: rows()[i].querySelector(".palette-label").textContent, kind: rows()[i].querySelector(".palette-kind").textContent });
const selectedIndex = () => rows().findIndex((r) => r.classList.contains("selected"));
const until = async (fn, what) => {
  for (let i = 0; i < 100; i += 1) {
    if (fn()) return;
    await new Promise((r) => setTimeout(r, 10));
  }
  assert.fail(`timed out waiting for ${what}`);
};
function type(text) {
  const input = w.$("#paletteInput");
  input.value = text;
  input.dispatchEvent(new w.win.Event("input", { bubbles: true }));
}
const searchShown = () => CV.state.view === "toolView" && Boolean(w.$("#toolView #paletteInput"));
const hasRow = (label) => rows().some((r) => r.querySelector(".palette-label").textContent === label);

test("Ctrl+K opens the search page; a body word finds the page; arrows move; Enter opens it", async () => {
  const other = await CV.api.create({ title: "Notebook", content: "[]" });
  await CV.loadTree();
  await CV.openPage(other.id);
  key({ key: "k", ctrlKey: true });
  await settle();
  assert.equal(w.$("#toolView .tool-title").textContent, "Search");
  assert.equal(w.$("#toolView .tool-sub").textContent, "Search page titles, body text, tags, saved searches and workspace actions.");
  assert.equal(w.win.location.pathname, "/search");
  assert.ok(doc().activeElement === w.$("#paletteInput"), `focus on ${doc().activeElement?.id} ${doc().querySelectorAll("#paletteInput").length}`);
  assert.equal(w.$("#paletteInput").placeholder, "Search words, page names, tags, actions...");
  await until(() => rows().length > 0, "the first list");
  assert.deepEqual(row(0), { label: "New page", kind: "Blank" });
  assert.ok(hasRow("Reader mode"), "a page was open: reader mode is offered");
  assert.equal(selectedIndex(), 0);

  type("leeks");
  await until(() => hasRow("Soup recipe"), "the page found by a body word");
  assert.ok(!hasRow("Private diary"), "a hidden page's title never appears");
  assert.deepEqual(row(0), { label: "Soup recipe", kind: "#cooking" });
  assert.match(rows()[0].querySelector(".palette-snippet").textContent, /Simmer the leeks/);
  assert.deepEqual(row(1), { label: "Save \"leeks\"", kind: "Search" });

  const input = w.$("#paletteInput");
  key({ key: "ArrowDown" }, input);
  assert.equal(selectedIndex(), 1);
  key({ key: "ArrowDown" }, input);
  assert.equal(selectedIndex(), 1, "stops at the last entry");
  key({ key: "ArrowUp" }, input);
  key({ key: "ArrowUp" }, input);
  assert.equal(selectedIndex(), 0, "stops at the first entry");
  key({ key: "Enter" }, input);
  await until(() => CV.state.current?.id === recipe.id && CV.state.view === "page", "the page to open");
  assert.ok(!searchShown(), "the search page is gone");
});

test("saving a search lists it at once; choosing it fills the field; it is kept once", async () => {
  CV.openPalette();
  type("simmer");
  await until(() => hasRow("Save \"simmer\""), "the save entry");
  rows().find((r) => r.textContent.includes("Save \"simmer\"")).click();
  await until(() => hasRow("simmer"), "the saved search");
  assert.deepEqual(JSON.parse(w.win.localStorage.getItem("savedSearches")), ["simmer"]);
  rows().find((r) => r.textContent.includes("Save \"simmer\"")).click();
  await settle();
  assert.deepEqual(CV.state.savedSearches, ["simmer"], "saved once");
  type("");
  await until(() => hasRow("simmer") && hasRow("Soup recipe"), "the empty list");
  const saved = rows().find((r) => r.dataset.kind === "saved");
  assert.equal(saved.querySelector(".palette-kind").textContent, "Saved search");
  saved.click();
  await until(() => w.$("#paletteInput").value === "simmer" && hasRow("Save \"simmer\""), "the saved search drawn");
  assert.ok(hasRow("Soup recipe"));
  doc().querySelector("#paletteList .palette-remove").click();
  await settle();
  assert.deepEqual(CV.state.savedSearches, []);
});

test("Escape and reader mode go back to the page open before the palette", async () => {
  await CV.openPage(recipe.id);
  CV.openPalette();
  assert.equal(CV.state.current, null, "the search page is a tool page");
  key({ key: "Escape" });
  await until(() => CV.state.current?.id === recipe.id, "the page again");
  assert.ok(!searchShown(), "the search page is gone");

  CV.openPalette();
  type("reader");
  await until(() => hasRow("Reader mode"), "the reader action");
  key({ key: "Enter" }, w.$("#paletteInput"));
  await until(() => CV.state.current?.id === recipe.id && doc().body.classList.contains("reader-mode"), "reader mode on the page");
  doc().body.classList.remove("reader-mode");

  await CV.openHome();
  CV.openPalette();
  await until(() => rows().length > 0, "the list");
  assert.ok(!hasRow("Reader mode"), "no page was open: nothing to read");
  key({ key: "Escape" });
  await until(() => CV.state.view === "home", "Home again");
  key({ key: "Escape" });
  await settle();
  assert.equal(CV.state.view, "home", "Escape elsewhere does not move");
});

test("the search route opens the palette; nothing found says so beside the save entry; an action replaces it", async () => {
  await CV.openAppRoute("/search");
  await until(() => rows().length > 0, "the list");
  const nothing = () => !w.$("#toolView .palette-nothing").classList.contains("hidden");
  assert.ok(!nothing());
  type("qwertyzz");
  await until(() => hasRow("Save \"qwertyzz\""), "the save entry");
  assert.ok(nothing(), "only the save entry: the nothing-found line shows");
  assert.match(w.$("#toolView .palette-nothing").textContent, /^Nothing found\. Try a word from a page body, tag:x/);
  type("trash");
  await until(() => hasRow("Trash") && rows().length === 2, "the trash action");
  rows()[0].click();
  await until(() => w.$("#toolView .tool-title")?.textContent === "Trash", "the trash");
  assert.ok(!searchShown(), "the search page is gone");
  assert.ok(diary);
});

test("statuses read in the interface language; the search's status: takes a status's name in any language", async () => {
  const draft = await CV.api.create({ title: "Draft plan", status: "brouillon", content: "[]" });
  await CV.api.create({ title: "Shelved plan", status: "archive", content: "[]" });
  await CV.loadTree();
  CV.applyLanguage("fr");
  try {
    await CV.openPage(draft.id);
    await settle();
    assert.equal(doc().querySelector(".page-tags .status")?.textContent, "Brouillon");
    key({ key: "k", ctrlKey: true });
    await settle();
    const cases = [
      ["status:brouillon", "Draft plan", "Shelved plan"],
      ["status:archivé", "Shelved plan", "Draft plan"],
      ["status:draft", "Draft plan", "Shelved plan"],
      ["status:entwurf plan", "Draft plan", "Shelved plan"],
      ["status:アーカイブ済み", "Shelved plan", "Draft plan"],
    ];
    for (const [query, found, absent] of cases) {
      type(query);
      await until(() => hasRow(found), `${query} finds ${found}`);
      assert.ok(!hasRow(absent), `${query} leaves out ${absent}`);
    }
  } finally {
    CV.applyLanguage("en");
    await settle();
  }
});

async function answerModal(value) {
  for (let i = 0; i < 400 && !w.$("#modal:not(.hidden) #modalCard input"); i += 1) await new Promise((r) => setTimeout(r, 5));
  const card = w.$("#modal:not(.hidden) #modalCard");
  card.querySelector("input").value = value;
  [...card.querySelectorAll("button")].find((b) => b.textContent === "OK").click();
  await settle(2);
}

test("an encrypted page is found by a word of its body only while the master key is held", async () => {
  const page = await CV.api.create({ title: "Locked notes", content: JSON.stringify([{ type: "p", text: "the okapi hides here" }, { type: "p", text: "second line" }]) });
  await CV.loadTree();
  await CV.openPage(page.id);
  const encrypt = CV.pageMenuExtras.map((f) => f(CV.state.pages.find((p) => p.id === page.id))).find((a) => a?.label === "Encrypt");
  const running = encrypt.run();
  await answerModal("palette master");
  await answerModal("palette master");
  await running;
  assert.equal((await CV.localStore.record(page.id)).encrypted, 1);
  assert.equal(CV.vaultUnlocked(), true);

  CV.openPalette();
  type("okapi");
  await until(() => hasRow("Save \"okapi\"") && hasRow("Locked notes"), "the decrypted match");
  const found = rows().find((r) => r.querySelector(".palette-label").textContent === "Locked notes");
  assert.equal(found.querySelector(".palette-kind").textContent, "Encrypted");
  assert.match(found.querySelector(".palette-snippet").textContent, /okapi hides/);
  type("type");
  await until(() => hasRow("Save \"type\""), "the list for type");
  assert.ok(!hasRow("Locked notes"), "block fields' names are not the page's words");

  CV.lockVault();
  type("okapi");
  await until(() => hasRow("Save \"okapi\"") && !hasRow("Save \"type\""), "the list once locked");
  assert.ok(!hasRow("Locked notes"), "locked: nothing matches inside an encrypted page");
  type("locked notes");
  await until(() => hasRow("Save \"locked notes\"") && hasRow("Locked notes"), "the title still matches");
  await CV.openHome();
});
