// The workspace core in happy-dom (the whole workspace loaded) over the local store: save debounce, baseline refresh, start view data.
import { test, before, after, mock } from "node:test";
import assert from "node:assert/strict";
import { loadWorkspace } from "../support/workspace.mjs";

let win;
let CV;
let workspace;
const updates = [];

before(async () => {
  workspace = await loadWorkspace();
  ({ win, CV } = workspace);
  const update = CV.api.update;
  CV.api.update = (id, body) => {
    updates.push(body);
    return update(id, body);
  };
});
after(() => workspace.close());

test("edits are saved once, 600 ms after the last change, and the next save uses the new baseline", async () => {
  const page = await CV.api.create({ title: "Draft", content: "[]" });
  await CV.loadTree();
  const opened = await CV.openPage(page.id);
  assert.equal(opened.title, "Draft");
  const openedAt = opened.updated_at;
  assert.equal(win.location.pathname, `/page/${page.id}`);
  assert.deepEqual(JSON.parse(win.localStorage.getItem("recents")), [page.id]);

  mock.timers.enable({ apis: ["setTimeout"] });
  try {
    updates.length = 0;
    CV.state.blocks = [{ type: "p", text: "one" }];
    CV.scheduleSave();
    mock.timers.tick(400);
    CV.state.blocks = [{ type: "p", text: "one two" }];
    CV.scheduleSave();
    mock.timers.tick(599);
    assert.equal(updates.length, 0, "nothing is written while typing goes on");
    mock.timers.tick(1);
  } finally {
    mock.timers.reset();
  }
  await CV.saveNow();
  assert.equal(updates.length, 1);
  assert.equal(updates[0].baseline, openedAt);
  assert.equal(updates[0].content, JSON.stringify([{ type: "p", text: "one two" }]));
  const afterFirst = (await CV.localStore._getPage(page.id)).updated_at;

  await new Promise((r) => setTimeout(r, 3));
  CV.state.blocks = [{ type: "p", text: "three" }, { type: "p", text: "Captured locally from example.test on 2026-07-10 - 4 structured block(s)" }];
  CV.scheduleSave();
  await CV.saveNow();
  assert.equal(updates.length, 2);
  assert.equal(updates[1].baseline, afterFirst);
  const stored = await CV.localStore._getPage(page.id);
  assert.equal(stored.content, JSON.stringify([{ type: "p", text: "three" }]), "the capture-status paragraph is dropped");
  assert.equal(CV.state.baseline, stored.updated_at, "memory holds the stored time, so the page never conflicts with itself");
  assert.equal((await CV.localStore.versions(page.id)).length, 2);
});

test("leaving an untouched new page removes it; one with a title stays", async () => {
  const blank = await CV.api.create({ title: "", content: "[]" });
  CV.pageModel.rememberBlankDraft(blank.id);
  await CV.loadTree();
  await CV.openPage(blank.id);
  const kept = await CV.api.create({ title: "", content: "[]" });
  CV.pageModel.rememberBlankDraft(kept.id);
  await CV.openPage(kept.id);
  assert.deepEqual(await CV.api.page(blank.id), { error: "not found" });
  assert.equal(win.localStorage.getItem("lastPage"), kept.id);
  win.document.getElementById("pageTitle").value = "Named";
  CV.scheduleSave();
  await CV.saveNow();
  assert.equal(CV.pageModel.isBlankDraft(kept.id), false, "a titled draft is forgotten as a draft");
  await CV.leaveCurrent();
  assert.equal((await CV.api.page(kept.id)).title, "Named");
});

test("a frame view has no frame until it is first shown, then keeps the one it got", () => {
  const view = win.document.getElementById("zovozView");
  assert.equal(win.document.querySelectorAll("#editor-wrap iframe").length, 0, "no hidden frame at start");
  const before = CV.state.view;
  CV.showView("zovozView");
  const frame = view.querySelector("iframe");
  assert.equal(frame.title, "Zovoz");
  assert.equal(frame.dataset.src, "/zovoz/");
  CV.showView(before);
  CV.showView("zovozView");
  assert.deepEqual([...view.querySelectorAll("iframe")], [frame]);
  assert.equal(win.document.querySelector("#vevudView iframe"), null);
  CV.showView(before);
});

test("routes are not pushed while a route is being applied", () => {
  const before = win.history.length;
  win.CV_SUPPRESS_ROUTE = true;
  assert.equal(CV.setAppRoute("/settings"), false);
  win.CV_SUPPRESS_ROUTE = false;
  assert.equal(CV.setAppRoute("/settings"), true);
  assert.equal(CV.setAppRoute("/settings"), false, "already there");
  assert.equal(win.history.length, before + 1);
  assert.deepEqual(win.history.state, { corvellaRoute: "/settings" });
});

test("changing page fields from a menu neither undoes them on the next save nor conflicts", async () => {
  const page = await CV.api.create({ title: "Meta", content: "[]" });
  await CV.loadTree();
  await CV.openPage(page.id);
  CV.state.blocks = [{ type: "p", text: "typed before" }];
  CV.scheduleSave();
  await new Promise((r) => setTimeout(r, 3));
  await CV.patchPage(page.id, { tags: "alpha,beta", props: { _hidden: { enabled: true, salt: "s", hash: "h" } } });
  await new Promise((r) => setTimeout(r, 3));
  CV.state.blocks = [{ type: "p", text: "typed after" }];
  CV.scheduleSave();
  await CV.saveNow();
  const stored = await CV.localStore._getPage(page.id);
  assert.equal(stored.tags, "alpha,beta");
  assert.match(stored.props, /_hidden/);
  assert.equal(stored.content, JSON.stringify([{ type: "p", text: "typed after" }]));
  assert.equal((await CV.localStore.versions(page.id)).length, 2, "both edits were written, none refused");
});

test("a page changed elsewhere asks with two named answers; closing the question keeps the edits unsaved", async () => {
  const doc = win.document;
  const until = async (ok) => {
    for (let i = 0; i < 200 && !ok(); i++) await new Promise((r) => setTimeout(r, 5));
    assert.ok(ok());
  };
  const modalShown = () => !doc.getElementById("modal").classList.contains("hidden");
  const buttons = () => [...doc.querySelectorAll("#modalCard button")].map((b) => b.textContent);
  const press = (text) => [...doc.querySelectorAll("#modalCard button")].find((b) => b.textContent === text).click();
  const page = await CV.api.create({ title: "Shared", content: "[]" });
  await CV.loadTree();
  await CV.openPage(page.id);
  const changeElsewhere = async (text) => {
    await new Promise((r) => setTimeout(r, 3));
    await CV.localStore.update(page.id, { content: JSON.stringify([{ type: "p", text }]) });
  };
  const typeAndSave = (text) => {
    CV.state.blocks = [{ type: "p", text }];
    CV.scheduleSave();
    return CV.saveNow();
  };
  const stored = async () => JSON.parse((await CV.localStore._getPage(page.id)).content)[0].text;
  CV.applyLanguage("fr");
  try {
    const cases = [
      ["Écraser avec ma version", "mine", "mine", "mine"],
      ["Charger l'autre version", "mine again", "theirs", "theirs"],
      [null, "kept", "theirs", "kept"],
    ];
    for (const [answer, typed, expectedStored, expectedShown] of cases) {
      await changeElsewhere("theirs");
      const saving = typeAndSave(typed);
      await until(modalShown);
      assert.deepEqual(buttons(), ["Charger l'autre version", "Écraser avec ma version"]);
      assert.match(doc.getElementById("modalCard").textContent, /modifiée ailleurs/);
      if (answer) press(answer);
      else CV.closeModal();
      await saving;
      assert.equal(modalShown(), false);
      assert.equal(await stored(), expectedStored, `${answer}: stored`);
      assert.equal(CV.state.blocks[0]?.text, expectedShown, `${answer}: shown`);
    }
    assert.match(win.localStorage.getItem("cvPendingEditV1") || "", /kept/, "the unanswered edit is still journaled");
  } finally {
    CV.applyLanguage("en");
  }
});
