// The Tasks page in the loaded workspace: counts, inline edits, bulk actions and the inbox.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { loadWorkspace, settle } from "../support/workspace.mjs";
import { addDays } from "../../src/shell/dates.js";

let w;
before(async () => {
  w = await loadWorkspace();
  await import("../../src/features/tasks/module.js");
});
after(() => w.close());

const blocksOf = async (id) => JSON.parse((await w.CV.api.record(id)).content);
const rows = () => [...w.win.document.querySelectorAll(".tasks-row")];
const rowOf = (text) => rows().find((r) => r.querySelector(".tasks-text").textContent === text);
const waitFor = async (check, what) => {
  for (let i = 0; i < 200; i += 1) {
    if (check()) return;
    await new Promise((r) => setTimeout(r, 5));
  }
  assert.fail(`timed out waiting for ${what}`);
};

/**
 * The Tasks page over one "Project" page alone (every other page purged): a note, a late, an
 * urgent due-today and an undated open to-do, and a finished one.
 */
async function projectTasks() {
  const { CV } = w;
  for (const other of await CV.api.pages()) await CV.api.purge(other.id);
  const today = CV.today();
  const page = await CV.api.create({ title: "Project", content: JSON.stringify([
    { type: "p", text: "notes" },
    { type: "todo", text: "late thing", checked: false, due: addDays(today, -1) },
    { type: "todo", text: "today thing", checked: false, due: today, priority: "urgent" },
    { type: "todo", text: "someday", checked: false },
    { type: "todo", text: "finished", checked: true },
  ]) });
  await CV.openTasks();
  await settle();
  return page;
}

/** Collects the workspace's notices while `body` runs. */
async function withToasts(body) {
  const toasts = [];
  const heard = (e) => toasts.push(e.detail.message);
  w.win.document.addEventListener("cv:toast", heard);
  try {
    await body(toasts);
  } finally {
    w.win.document.removeEventListener("cv:toast", heard);
  }
}

test("the page lists the open to-dos with their late, today and priority counts", async () => {
  await projectTasks();
  const { $ } = w;
  assert.equal($("#toolView .tool-title").textContent, "Tasks");
  assert.equal($(".tasks-open-count").textContent, "3 open tasks");
  assert.equal($(".tasks-late-line").textContent, "1 late task need attention.");
  const count = (filter) => $(`.tasks-filter[data-filter="${filter}"] .tasks-count`).textContent;
  assert.deepEqual(["open", "today", "overdue", "high", "upcoming", "nodate"].map(count), ["3", "1", "1", "1", "0", "1"]);
  assert.match(rowOf("late thing").querySelector(".tasks-due-label").textContent, /^Late /);
});

test("the late filter shows the late tasks only and is remembered", async () => {
  await projectTasks();
  const { $ } = w;
  $('.tasks-filter[data-filter="overdue"]').click();
  assert.deepEqual(rows().map((r) => r.querySelector(".tasks-text").textContent), ["late thing"]);
  assert.equal(w.win.localStorage.getItem("taskFilter"), "overdue");
  $('.tasks-filter[data-filter="open"]').click();
  assert.equal(rows().length, 3);
});

test("a task whose block moved since the list was drawn is not written; after the redraw it is edited at its new place", async () => {
  const page = await projectTasks();
  const { CV } = w;
  await withToasts(async (toasts) => {
    const stored = await blocksOf(page.id);
    await CV.api.update(page.id, { content: JSON.stringify([stored[0], { type: "p", text: "inserted" }, ...stored.slice(1)]) });
    const stamp = (await CV.api.record(page.id)).updated_at;
    rowOf("someday").querySelector(".tasks-done").click();
    await waitFor(() => toasts.includes("Task not found"), "the not-found notice");
    assert.equal((await CV.api.record(page.id)).updated_at, stamp);
  });
  await waitFor(() => rows().length === 3, "the redraw");
  const select = rowOf("someday").querySelector(".tasks-priority");
  select.value = "high";
  select.dispatchEvent(new w.win.Event("change"));
  await settle(20);
  await waitFor(() => rowOf("someday")?.classList.contains("priority-high"), "the priority change");
  assert.equal((await blocksOf(page.id))[4].priority, "high");
});

test("two tasks of one page marked done together are one write; selections of tasks that left the list are dropped", async () => {
  const page = await projectTasks();
  const { CV, $ } = w;
  let updates = 0;
  const update = CV.api.update;
  CV.api.update = (...args) => {
    updates += 1;
    return update(...args);
  };
  try {
    for (const text of ["late thing", "today thing"]) rowOf(text).querySelector(".tasks-select").click();
    assert.equal($(".tasks-bulk strong").textContent, "2 selected");
    [...w.win.document.querySelectorAll(".tasks-bulk button")].find((b) => b.textContent === "Done").click();
    await waitFor(() => rows().length === 1, "the bulk completion");
  } finally {
    CV.api.update = update;
  }
  assert.equal(updates, 1);
  assert.deepEqual((await blocksOf(page.id)).filter((b) => b.type === "todo").map((b) => b.checked), [true, true, false, true]);
  assert.equal($(".tasks-bulk"), null, "selections of tasks that left the list are dropped");
});

test("a composed task lands escaped in a new inbox page and is listed under it", async () => {
  await projectTasks();
  const { CV, $ } = w;
  await withToasts(async (toasts) => {
    const input = $(".tasks-compose-text");
    input.value = "<b>call</b> & write";
    $(".tasks-add").click();
    await waitFor(() => rows().length === 4, "the new task");
    const inbox = (await CV.api.pages()).find((p) => p.title === "Tasks");
    assert.ok(inbox, "an inbox page was made");
    const added = await blocksOf(inbox.id);
    assert.equal(added.length, 1);
    assert.equal(added[0].text, "&lt;b&gt;call&lt;/b&gt; &amp; write");
    assert.equal(rowOf("<b>call</b> & write").querySelector(".tasks-page").textContent, "Tasks");
    assert.ok(toasts.includes("Added 1 task"));
  });
});

test("the page and its failed saves read in the interface language; an outside reason passes through", async () => {
  const { CV } = w;
  const page = await CV.api.create({ title: "Errands", content: JSON.stringify([{ type: "todo", text: "post a letter", checked: false }]) });
  const cases = [
    ["ja", "タスク", "保存中にページが変更されました。", { status: 409 }],
    ["es", "Tareas", "No se pudo guardar la página.", { ok: false, json: async () => ({}) }],
    ["de", "Aufgaben", "Disk is full.", { ok: false, json: async () => ({ error: "Disk is full." }) }],
  ];
  const toasts = [];
  const heard = (e) => toasts.push(e.detail.message);
  w.win.document.addEventListener("cv:toast", heard);
  const update = CV.api.update;
  try {
    for (const [lang, title, notice, answer] of cases) {
      CV.applyLanguage(lang);
      await settle(10);
      await CV.openTasks();
      await settle();
      assert.equal(w.$("#toolView .tool-title").textContent, title, lang);
      CV.api.update = async () => answer;
      rowOf("post a letter").querySelector(".tasks-done").click();
      await waitFor(() => toasts.includes(notice), `${lang}: ${notice}`);
      CV.api.update = update;
    }
  } finally {
    CV.api.update = update;
    w.win.document.removeEventListener("cv:toast", heard);
    CV.applyLanguage("en");
    await settle(10);
    await CV.api.purge(page.id);
  }
});
