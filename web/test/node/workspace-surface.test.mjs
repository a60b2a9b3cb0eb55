// The loaded workspace as a whole: its declared CV surface, and notices instead of the engine's
// blocking alert, confirm and prompt boxes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { loadWorkspace, settle } from "../support/workspace.mjs";
import { checkSurface, SURFACE } from "../../src/shell/surface.js";

let w;
const blocked = [];
before(async () => {
  w = await loadWorkspace();
  for (const name of ["alert", "confirm", "prompt"]) {
    w.win[name] = (...args) => {
      blocked.push([name, ...args]);
      throw new Error(`window.${name} must not be called`);
    };
  }
});
after(() => w.close());

test("CV holds exactly the declared members", () => {
  assert.deepEqual(checkSurface(w.CV), { missing: [], undeclared: [] });
  for (const [name, owner] of Object.entries(SURFACE)) assert.match(owner, /^[a-z]+(\/[a-z-]+)+\.js$/, name);
});

/** Fails the pending load of a lazily loaded module, as a missing file would (happy-dom may have already). */
async function failLoad(flag) {
  await settle(2);
  w.$(`script[data-loader="${flag}"]`)?.dispatchEvent(new w.win.Event("error"));
  await settle();
}

const toasts = () => [...w.win.document.querySelectorAll(".toasts .toast")].map((el) => el.textContent);

test("modules that cannot load are told as in-app notices, never the engine's alert", async () => {
  const cases = [
    [() => w.CV.openDesignStudio(), "CV_STUDIO_MODULE", "Design Studio unavailable."],
    [() => w.CV.openAppStudio(), "CV_STUDIO_MODULE", "App Studio unavailable."],
    [() => w.CV.openActivity(), "CV_ACTIVITY_TRACKER", "Activity Tracker module unavailable"],
  ];
  for (const [open, flag, message] of cases) {
    const opening = open();
    await failLoad(flag);
    await opening;
    assert.equal(toasts().at(-1), message);
  }
  assert.deepEqual(blocked, []);
});

test("a save that meets a newer stored page asks in the confirm panel", async () => {
  const page = await w.CV.api.create({ title: "Shared", content: "[]" });
  await w.CV.loadTree();
  await w.CV.openPage(page.id);
  await w.CV.api.update(page.id, { content: JSON.stringify([{ type: "p", text: "from elsewhere" }]) });
  w.CV.state.blocks = [{ type: "p", text: "mine" }];
  w.CV.scheduleSave();
  const saving = w.CV.saveNow();
  await settle();
  const card = w.$("#modalCard");
  assert.match(card.textContent, /This page was changed elsewhere \(on another device\?\)/);
  [...card.querySelectorAll("button")].find((b) => b.textContent === "Overwrite with my version").click();
  await saving;
  const stored = await w.CV.localStore._getPage(page.id);
  assert.equal(stored.content, JSON.stringify([{ type: "p", text: "mine" }]));
  assert.deepEqual(blocked, []);
});
