import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { loadWorkspace, settle } from "../support/workspace.mjs";
import { loadOptionalInOrder } from "../../src/shell/lazy-modules.js";
import { shownTexts, englishOnly } from "../support/shown-texts.mjs";

const KEY = "cvDesignStudioDocV1";
let w;
let CV;
const stored = () => JSON.parse(w.win.localStorage.getItem(KEY));
const q = (sel) => w.win.document.querySelector(sel);
const key = (target, init) => target.dispatchEvent(new w.win.KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }));
const change = async (el, value) => {
  el.value = value;
  el.dispatchEvent(new w.win.Event("change", { bubbles: true }));
  await settle();
};

before(async () => {
  w = await loadWorkspace({ storage: { [KEY]: "{not json" } });
  CV = w.CV;
  await import("../../src/features/studio/entry.js");
  await settle();
});
after(() => w?.close());

test("optional design scripts: one that fails is skipped and the rest still load", async () => {
  const loaded = [];
  const load = async (flag) => {
    if (flag === "B") throw new Error("Unable to load B");
    loaded.push(flag);
  };
  assert.deepEqual(await loadOptionalInOrder(load, [["A", "/a.js"], ["B", "/b.js"], ["C", "/c.js"]]), ["B"]);
  assert.deepEqual(loaded, ["A", "C"]);
});

test("an unreadable stored document opens as the starter document in a bare tool page", async () => {
  assert.equal(CV.openDesignStudio.isLazyStub, undefined, "the module replaced the stub");
  CV.openDesignStudio();
  await settle();
  assert.equal(CV.state.view, "toolView");
  assert.equal(w.win.document.title, "Figma-like - Vantrel");
  assert.ok(w.win.document.body.classList.contains("design-mode"));
  assert.ok(w.win.document.body.classList.contains("side-collapsed"));
  assert.equal(q(".ds-status").textContent, "4 layers - 100% - snap - Desktop frame");
  assert.equal(w.win.document.querySelectorAll(".ds-stage .ds-layer").length, 4);
});

/** The studio opened afresh on the starter document, its first layer selected. */
async function freshStudio() {
  w.win.localStorage.removeItem(KEY);
  CV.openDesignStudio();
  await settle();
}

/** Runs `body` with the workspace's own undo counted instead of run. */
async function countingWorkspaceUndo(body) {
  const undone = { count: 0 };
  const realAction = CV.undoAction;
  const realBlock = CV.undoBlockEdit;
  CV.undoAction = () => (undone.count += 1);
  CV.undoBlockEdit = () => (undone.count += 1);
  try {
    await body(undone);
  } finally {
    CV.undoAction = realAction;
    CV.undoBlockEdit = realBlock;
  }
}

test("arrow keys outside fields nudge the selected layer, without a snapshot", async () => {
  await freshStudio();
  const body = w.win.document.body;
  key(body, { key: "ArrowRight" });
  key(body, { key: "ArrowDown", shiftKey: true });
  assert.deepEqual([stored().layers[0].x, stored().layers[0].y], [281, 130]);
  assert.equal(stored().history.length, 0, "nudges take no snapshot");
});

test("keys typed in a studio field stay in the field, Ctrl+Z included", async () => {
  await freshStudio();
  key(w.win.document.body, { key: "ArrowRight" });
  await countingWorkspaceUndo(async (undone) => {
    const name = q("#ds-field-name");
    name.focus();
    for (const init of [{ key: "Delete" }, { key: "Backspace" }, { key: "d", ctrlKey: true }, { key: "ArrowLeft" }]) key(name, init);
    assert.equal(stored().layers.length, 4);
    assert.equal(stored().layers[0].x, 281);
    key(name, { key: "z", ctrlKey: true });
    assert.equal(undone.count, 0, "Ctrl+Z in a studio field stays in the field");
    name.blur();
  });
});

test("outside fields Delete removes the layer; Ctrl+Z and Ctrl+Y undo and redo it in the studio, never in the workspace", async () => {
  await freshStudio();
  await countingWorkspaceUndo(async (undone) => {
    const body = w.win.document.body;
    key(body, { key: "Delete" });
    assert.equal(stored().layers.length, 3);
    assert.equal(stored().selected, "button-1");
    key(body, { key: "z", ctrlKey: true });
    assert.equal(stored().layers.length, 4);
    assert.equal(undone.count, 0);
    key(body, { key: "y", ctrlKey: true });
    assert.equal(stored().layers.length, 3);
    key(body, { key: "z", ctrlKey: true });
  });
});

test("Ctrl+D outside fields duplicates the selected layer", async () => {
  await freshStudio();
  key(w.win.document.body, { key: "d", ctrlKey: true });
  assert.equal(stored().layers.at(-1).name, "Desktop frame copy");
});

test("number fields ignore empty and garbage input and clamp the rest", async () => {
  await freshStudio();
  // A duplicated layer: last in the list and selected, so the fields edit it.
  key(w.win.document.body, { key: "d", ctrlKey: true });
  const before = stored().layers.at(-1);
  const history = stored().history.length;
  await change(q("#ds-field-w"), "");
  await change(q("#ds-field-h"), "abc");
  assert.deepEqual([stored().layers.at(-1).w, stored().layers.at(-1).h], [before.w, before.h]);
  assert.equal(stored().history.length, history, "an ignored edit takes no snapshot");
  assert.equal(q("#ds-field-w").value, String(before.w), "the field shows the kept value again");
  await change(q("#ds-field-w"), "1");
  await change(q("#ds-field-opacity"), "900");
  assert.deepEqual([stored().layers.at(-1).w, stored().layers.at(-1).opacity], [8, 100]);
  await change(q(".ds-grid-size"), "");
  await change(q(".ds-grid-size"), "1000");
  assert.equal(stored().gridSize, 64);
  assert.equal(JSON.stringify(stored()).includes("null"), false);
});

test("import merges through a page that holds the overlay count", async () => {
  await freshStudio();
  const count = w.win.document.querySelectorAll(".ds-stage .ds-layer").length;
  q(".ds-toolbar [data-action='import']").click();
  await settle();
  assert.ok(CV.overlayCount() > 0, "the import page holds native views hidden");
  const area = q(".ds-import-text");
  q("[data-action='merge']").click();
  assert.equal(q(".ds-import-error").textContent, "Choose a file or paste a design first.");
  area.value = JSON.stringify({ document: { layers: [{ id: "frame-1", type: "frame" }, { id: "text-1", type: "text", text: "<img src=x onerror=alert(1)>" }] } });
  q("[data-action='merge']").click();
  await settle();
  assert.equal(CV.overlayCount(), 0);
  const doc = stored();
  assert.equal(doc.layers.length, count + 2);
  assert.equal(new Set(doc.layers.map((l) => l.id)).size, doc.layers.length);
  assert.equal(q(".ds-status").textContent, "Design merged");
  assert.equal(w.win.document.querySelectorAll(".ds-stage img").length, 0, "imported text is drawn as text");
  assert.ok([...w.win.document.querySelectorAll(".ds-layer-text")].some((el) => el.textContent === "<img src=x onerror=alert(1)>"));
});

test("a full store drops the oldest snapshots; when nothing fits it says so", async () => {
  await freshStudio();
  const storage = CV.context.storage;
  const ls = w.win.localStorage;
  const real = (k, v) => ls.setItem(k, v);
  const quota = () => Object.assign(new Error("full"), { name: "QuotaExceededError" });
  for (let i = 0; i < 6; i += 1) q("[data-add='card']").click();
  const before = stored().history.length;
  assert.ok(before >= 6);
  const limit = JSON.stringify(stored()).length - 10;
  storage.raw = { setItem: (k, v) => {
    if (k === KEY && v.length > limit) throw quota();
    return real(k, v);
  } };
  try {
    q("[data-add='rect']").click();
    const doc = stored();
    assert.equal(doc.layers.at(-1).type, "rect", "the edit itself was kept");
    assert.ok(doc.history.length < before, `${doc.history.length} < ${before}`);
    storage.raw = { setItem: () => {
      throw quota();
    } };
    q("[data-add='ellipse']").click();
    assert.equal(q(".ds-status").textContent, "Not saved: browser storage is full");
    assert.ok([...w.win.document.querySelectorAll(".toast")].some((t) => t.textContent === "Not saved: browser storage is full"));
  } finally {
    storage.raw = ls;
  }
});

test("leaving the studio gives the keys back to the workspace", async () => {
  await freshStudio();
  key(w.win.document.body, { key: "ArrowRight" });
  CV.openSettings?.();
  await settle();
  assert.equal(w.win.document.body.classList.contains("design-mode"), false);
  const count = stored().layers.length;
  key(w.win.document.body, { key: "Delete" });
  assert.equal(stored().layers.length, count);
});

test("in German and Japanese the studio, its three inspector tabs and its status line speak that language", async () => {
  const { STRINGS } = await import("../../src/features/studio/strings.js");
  // The interface's words; the layers' names are the document's own and stay as they were written.
  const shown = (root) => shownTexts(root, { skip: ".hidden, .ds-stage, .ds-code", dataText: ".ds-layer-name, .ds-timeline-name" });
  try {
    for (const lang of ["de", "ja"]) {
      CV.applyLanguage(lang);
      await settle(10);
      const english = englishOnly(STRINGS, lang);
      await freshStudio();
      const root = q(".design-studio-view") || q("#toolView");
      const left = [];
      for (const tab of ["design", "prototype", "inspect"]) {
        q(`.ds-tab[data-tab='${tab}']`).click();
        await settle();
        left.push(...shown(root).filter((text) => english.has(text)).map((text) => `${tab}: ${text}`));
      }
      assert.deepEqual(left, [], `${lang}: English left`);
      assert.ok(q(".ds-status").textContent.startsWith(STRINGS[lang].statusLayers.replace("{n}", String(w.win.document.querySelectorAll(".ds-stage .ds-layer").length))), lang);
      assert.ok(q(".ds-count").title.includes(STRINGS[lang].f_undo), lang);
      // A list shows the language's word and still stores the English value.
      q(".ds-tab[data-tab='prototype']").click();
      await settle();
      const trigger = q("#ds-field-prototype-trigger");
      assert.deepEqual([...trigger.options].map((o) => o.textContent), ["click", "hover", "drag", "after delay"].map((v) => STRINGS[lang][`opt_${v.replace(/\W+/g, "_")}`]));
      await change(trigger, "hover");
      assert.equal(stored().layers.find((l) => l.id === stored().selected).prototype.trigger, "hover");
    }
  } finally {
    CV.applyLanguage("en");
    await settle(10);
  }
});
