// Deleting: what cannot be taken back is asked first; a page sent to the trash can be taken back
// from the notice that says so.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { loadWorkspace, settle } from "../support/workspace.mjs";

let w;
let CV;
before(async () => {
  w = await loadWorkspace();
  ({ CV } = w);
});
after(() => w.close());

const doc = () => w.win.document;
const buttons = (root, text) => [...root.querySelectorAll("button")].filter((b) => b.textContent === text);
const confirmShown = () => doc().querySelector("#modal:not(.hidden) .modal-confirm");
const answer = async (ok) => {
  const panel = confirmShown();
  assert.ok(panel, "a confirm panel is shown");
  const [cancel, yes] = panel.querySelectorAll(".modal-actions button");
  (ok ? yes : cancel).click();
  await settle(10);
};

async function trashed(...titles) {
  const pages = [];
  for (const title of titles) {
    const page = await CV.api.create({ title, content: "[]" });
    await CV.api.del(page.id);
    pages.push(page);
  }
  await CV.openTrash();
  return pages;
}
const trashIds = async () => (await CV.api.trash()).map((p) => p.id).sort();

test("Empty trash asks first; cancelling keeps every page", async () => {
  const pages = await trashed("Old notes", "Draft");
  buttons(doc().querySelector("#toolView .tool-head"), "Empty trash")[0].click();
  await settle();
  assert.match(confirmShown().textContent, /2 page\(s\)/);
  await answer(false);
  assert.deepEqual(await trashIds(), pages.map((p) => p.id).sort());
  buttons(doc().querySelector("#toolView .tool-head"), "Empty trash")[0].click();
  await settle();
  await answer(true);
  assert.deepEqual(await trashIds(), []);
});

test("Delete for good asks first, naming the page", async () => {
  const [keep, gone] = await trashed("Keep me", "Gone");
  const row = (id) => doc().querySelector(`.trash-row[data-id="${id}"]`);
  buttons(row(gone.id), "Delete for good")[0].click();
  await settle();
  assert.match(confirmShown().textContent, /"Gone"/);
  await answer(false);
  assert.deepEqual(await trashIds(), [keep.id, gone.id].sort());
  buttons(row(gone.id), "Delete for good")[0].click();
  await settle();
  await answer(true);
  assert.deepEqual(await trashIds(), [keep.id]);
  await CV.api.emptyTrash();
});

test("deleting a page says so with an Undo that brings it back", async () => {
  const page = await CV.api.create({ title: "Plans", content: "[]" });
  await CV.loadTree();
  await CV.openPage(page.id);
  await CV.deletePage(page.id);
  const toast = [...doc().querySelectorAll(".toasts .toast")].at(-1);
  assert.match(toast.querySelector(".toast-text").textContent, /"Plans" moved to the trash/);
  assert.ok(!CV.state.pages.some((p) => p.id === page.id));
  toast.querySelector(".toast-action").click();
  await settle(10);
  assert.ok(CV.state.pages.some((p) => p.id === page.id), "back in the tree");
  assert.equal(toast.isConnected, false, "the notice goes once used");
  // The same action is not undone twice (Ctrl+Z after the button finds nothing to restore).
  assert.equal(await CV.undoAction(), false);
});

test("a toast's button runs once and only its own action", async () => {
  let runs = 0;
  const item = CV.toast("Saved.", { action: { label: "Show", run: () => (runs += 1) } });
  const button = item.querySelector(".toast-action");
  button.click();
  button.click();
  assert.equal(runs, 1);
  assert.equal(CV.toast("Plain.").querySelector("button"), null);
});
