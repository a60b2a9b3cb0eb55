// Faults found in the workspace, each reproduced: edits lost on close or by reopening the open
// page, shortcuts taken from form fields or behind the PIN lock, UTC days, and a full storage.
// The local day differs from the UTC one most of the time in this zone (UTC+14).
process.env.TZ = "Pacific/Kiritimati";

import { test, before, after, mock } from "node:test";
import assert from "node:assert/strict";
import { loadWorkspace, settle } from "../support/workspace.mjs";
import { hashPin } from "../../src/shell/pin.js";
import { PIN_PREFIX } from "../../src/shell/config.js";

let w;
let CV;
before(async () => {
  w = await loadWorkspace();
  ({ CV } = w);
});
after(() => w.close());

const stored = async (id) => JSON.parse((await CV.localStore._getPage(id)).content);
const key = (init, target = w.win.document) => target.dispatchEvent(new w.win.KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }));
const toasts = () => [...w.win.document.querySelectorAll(".toasts .toast")].map((el) => el.textContent);

async function openFresh(title) {
  const page = await CV.api.create({ title, content: "[]" });
  await CV.loadTree();
  await CV.openPage(page.id);
  return page;
}

test("text typed just before the page goes away is written at once, not 600 ms later", async () => {
  for (const leave of [
    () => w.win.dispatchEvent(new w.win.Event("pagehide")),
    () => {
      Object.defineProperty(w.win.document, "visibilityState", { value: "hidden", configurable: true });
      w.win.document.dispatchEvent(new w.win.Event("visibilitychange"));
      delete w.win.document.visibilityState;
    },
  ]) {
    const page = await openFresh("Closing");
    // The 600 ms timer never fires here: only the flush can write.
    mock.timers.enable({ apis: ["setTimeout"] });
    try {
      CV.state.blocks = [{ type: "p", text: "last words" }];
      CV.scheduleSave();
      leave();
      for (let i = 0; i < 100; i += 1) await new Promise((r) => setImmediate(r));
    } finally {
      mock.timers.reset();
    }
    assert.deepEqual(await stored(page.id), [{ type: "p", text: "last words" }]);
  }
});

test("clicking the page already open keeps what is being typed", async () => {
  const page = await openFresh("Typing");
  CV.state.blocks = [{ type: "p", text: "typed, not yet saved" }];
  CV.scheduleSave();
  const item = w.$(`#tree .tree-item[data-id="${page.id}"] .tree-link`);
  assert.ok(item, "the page is in the tree");
  item.click();
  await settle();
  assert.deepEqual(CV.state.blocks, [{ type: "p", text: "typed, not yet saved" }]);
  await CV.saveNow();
  assert.deepEqual(await stored(page.id), [{ type: "p", text: "typed, not yet saved" }]);
});

test("Ctrl+Z: form fields keep their own undo, and a deleted page is restored only where pages are in sight, with a notice", async () => {
  const page = await openFresh("Doomed");
  await CV.deletePage(page.id);
  const field = w.win.document.createElement("input");
  w.win.document.body.append(field);
  field.focus();
  assert.equal(key({ key: "z", ctrlKey: true }, field), true, "the field's own undo is not taken");
  await settle();
  assert.deepEqual(await CV.api.page(page.id).then((p) => p.deleted_at !== null), true);
  field.remove();
  await CV.openSettings();
  key({ key: "z", ctrlKey: true });
  await settle();
  assert.notEqual((await CV.localStore._getPage(page.id)).deleted_at, null, "not restored out of view");
  await CV.openHome();
  key({ key: "z", ctrlKey: true });
  await settle(10);
  assert.equal((await CV.localStore._getPage(page.id)).deleted_at, null);
  assert.equal(toasts().at(-1), 'Restored "Doomed".');
});

test("no shortcut works behind the PIN lock", async () => {
  w.win.localStorage.setItem("pinHash", await hashPin("2468", { prefix: PIN_PREFIX }));
  CV.startPinLock();
  key({ key: "k", ctrlKey: true });
  assert.ok(!w.$("#paletteInput"), "Ctrl+K does nothing while locked");
  const input = w.$("#pinInput");
  input.value = "2468";
  input.dispatchEvent(new w.win.Event("input"));
  for (let i = 0; i < 50 && CV.isLocked(); i += 1) await new Promise((r) => setTimeout(r, 20));
  assert.equal(CV.isLocked(), false);
  key({ key: "k", ctrlKey: true });
  assert.ok(w.$("#toolView #paletteInput"), "unlocked: Ctrl+K opens the palette");
  await CV.closePalette();
  w.win.localStorage.removeItem("pinHash");
});

test("habits are ticked on the local day, not the UTC one", async () => {
  await CV.api.addHabit("Walk");
  // 12:00 UTC on 10 July is already 11 July here.
  mock.timers.enable({ apis: ["Date"], now: Date.UTC(2026, 6, 10, 12, 0, 0) });
  try {
    await CV.openHabits();
    const box = w.$(".habit-row input[type=checkbox]");
    box.checked = true;
    box.dispatchEvent(new w.win.Event("change"));
    await settle();
  } finally {
    mock.timers.reset();
  }
  const logs = await CV.api.habitLogs();
  assert.deepEqual(logs.map((l) => l.day), ["2026-07-11"]);
});

test("a full storage is told as a notice; the handler that wrote goes on", async () => {
  // Assigning to localStorage.setItem would store an item named "setItem": the method is redefined.
  const ls = w.win.localStorage;
  const original = Object.getPrototypeOf(ls).setItem;
  Object.defineProperty(ls, "setItem", {
    configurable: true,
    value: () => {
      throw Object.assign(new Error("quota"), { name: "QuotaExceededError" });
    },
  });
  try {
    const page = await openFresh("Favourite");
    w.$(".icon-btn[title=Favourite]").click();
    assert.ok(CV.state.favs.has(page.id), "the star still works for this session");
  } finally {
    Object.defineProperty(ls, "setItem", { configurable: true, value: (k, v) => original.call(ls, k, v) });
  }
  ls.setItem("cvProbe", "1");
  assert.equal(ls.getItem("cvProbe"), "1", "storage works again");
  assert.equal(toasts().at(-1), "Storage is full: this change could not be saved.");
});

test("a storage failure is told in the interface language", async () => {
  const ls = w.win.localStorage;
  const page = await openFresh("Favori");
  CV.applyLanguage("fr");
  const original = Object.getPrototypeOf(ls).setItem;
  Object.defineProperty(ls, "setItem", {
    configurable: true,
    value: () => {
      throw new Error("denied");
    },
  });
  try {
    w.$(".icon-btn[title=Favori]").click();
    assert.ok(CV.state.favs.has(page.id));
  } finally {
    Object.defineProperty(ls, "setItem", { configurable: true, value: (k, v) => original.call(ls, k, v) });
    CV.applyLanguage("en");
  }
  assert.equal(toasts().at(-1), "Le stockage est indisponible : cette modification n'a pas pu être enregistrée.");
});

test("edits the program closed on before saving are written at the next start", async () => {
  const page = await openFresh("Journal");
  mock.timers.enable({ apis: ["setTimeout"] });
  try {
    CV.state.blocks = [{ type: "p", text: "kept in the journal" }];
    CV.scheduleSave();
  } finally {
    mock.timers.reset();
  }
  const journal = JSON.parse(w.win.localStorage.getItem("cvPendingEditV1"));
  assert.equal(journal.id, page.id);
  // As at the next start, before anything opens the page.
  assert.equal(await CV.recoverPendingEdit(), true);
  assert.deepEqual(await stored(page.id), [{ type: "p", text: "kept in the journal" }]);
  assert.equal(w.win.localStorage.getItem("cvPendingEditV1"), null);
});
