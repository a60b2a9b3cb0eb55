import { test } from "node:test";
import assert from "node:assert/strict";
import { createScriptLoader, loadInOrder } from "../../src/shell/loader.js";
import { createWindow } from "../support/harness.mjs";

/** A window whose head keeps appended scripts aside so the test decides when they load or fail. */
function setup() {
  const win = createWindow({ url: "https://app.test/app.html" });
  const appended = [];
  const realAppend = win.document.head.appendChild.bind(win.document.head);
  win.document.head.appendChild = (el) => {
    appended.push(el);
    return el;
  };
  return { win, appended, realAppend, load: createScriptLoader(win) };
}

const fire = (win, el, type) => el.dispatchEvent(new win.Event(type));

test("concurrent requests share one pending load and one script element", async () => {
  const { win, appended, load } = setup();
  const a = load("CV_TOOLS_MODULE", "/corvella-tools.js?v=4");
  const b = load("CV_TOOLS_MODULE", "/corvella-tools.js?v=4");
  assert.equal(a, b);
  assert.equal(appended.length, 1);
  const script = appended[0];
  assert.equal(script.getAttribute("data-loader"), "CV_TOOLS_MODULE");
  assert.equal(script.async, true);
  assert.match(script.src, /\/corvella-tools\.js\?v=4$/);
  win.CV_TOOLS_MODULE = true;
  fire(win, script, "load");
  assert.equal(await a, true);
  assert.equal(script.getAttribute("data-loaded"), "1");
  assert.equal(await load("CV_TOOLS_MODULE", "/x.js"), true, "a set flag resolves at once");
  assert.equal(appended.length, 1);
});

test("a failed load rejects with the flag's message and a later call retries", async () => {
  const { win, appended, load } = setup();
  const first = load("CV_TASKS_MODULE", "/corvella-tasks.js?v=1");
  fire(win, appended[0], "error");
  await assert.rejects(first, { message: "Unable to load CV_TASKS_MODULE" });
  assert.equal(win.__CV_LOADED_SCRIPTS.CV_TASKS_MODULE, undefined);
  const second = load("CV_TASKS_MODULE", "/corvella-tasks.js?v=1");
  assert.notEqual(second, first);
  assert.equal(appended.length, 2);
  fire(win, appended[1], "load");
  assert.equal(await second, true);
});

test("an existing loader element is awaited unless already marked loaded", async () => {
  const { win, appended, realAppend, load } = setup();
  const pendingEl = win.document.createElement("script");
  pendingEl.setAttribute("data-loader", "CV_FRIENDS_MODULE");
  realAppend(pendingEl);
  const loadedEl = win.document.createElement("script");
  loadedEl.setAttribute("data-loader", "CV_AMBIENT_MODULE");
  loadedEl.setAttribute("data-loaded", "1");
  realAppend(loadedEl);

  assert.equal(await load("CV_AMBIENT_MODULE", "/corvella-ambient.js?v=5"), true);
  let settled = false;
  const waiting = load("CV_FRIENDS_MODULE", "/corvella-friends.js?v=3").then(() => (settled = true));
  await new Promise((r) => setTimeout(r, 5));
  assert.equal(settled, false);
  fire(win, pendingEl, "load");
  await waiting;
  assert.equal(appended.length, 0, "no second element for a module already in the page");
});

test("grouped modules load one after the other", async () => {
  const { win, appended, load } = setup();
  const done = loadInOrder(load, [["CV_A", "/a.js"], ["CV_B", "/b.js"]]);
  await new Promise((r) => setTimeout(r, 0));
  assert.equal(appended.length, 1, "the second waits for the first");
  fire(win, appended[0], "load");
  await new Promise((r) => setTimeout(r, 0));
  assert.equal(appended.length, 2);
  fire(win, appended[1], "load");
  assert.equal(await done, true);
});
