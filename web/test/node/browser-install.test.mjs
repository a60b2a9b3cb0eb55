// The browser panel's script comes after the first view: the CV members work before it is there
// (loading it when asked) and, once it is, call the panel at once.
import { test } from "node:test";
import assert from "node:assert/strict";
import { installBrowserPanel, BROWSER_MODULE } from "../../src/browser/install.js";
import { createStorage } from "../../src/shell/storage.js";
import { createWindow } from "../support/harness.mjs";

function setup() {
  const win = createWindow({ url: "https://app.test/app.html" });
  win.CV = { storage: createStorage(win) };
  const loads = [];
  const calls = [];
  const panel = {
    open: (q) => { calls.push(["open", q]); return "opened"; },
    search: (q, o) => { calls.push(["search", q, o]); return Promise.resolve("found"); },
    hideNativeViews: () => calls.push(["hide"]),
    flushActivity: (r) => { calls.push(["flush", r]); return "flushed"; },
  };
  let created = 0;
  const arrive = () => {
    win[BROWSER_MODULE.flag] = { createBrowserPanel: ({ CV }) => { created += 1; assert.equal(CV, win.CV); return panel; } };
  };
  // As the real loader: concurrent requests share one pending load; a failed one can be retried.
  let finish;
  let pending = null;
  const loadScriptOnce = (flag, src) => {
    loads.push([flag, src]);
    pending ||= new Promise((resolve, reject) => {
      finish = (ok) => {
        pending = null;
        if (ok) {
          arrive();
          resolve(true);
        } else reject(new Error(`Unable to load ${flag}`));
      };
    });
    return pending;
  };
  installBrowserPanel(win, { loadScriptOnce });
  return { win, CV: win.CV, loads, calls, finish: (ok = true) => finish(ok), created: () => created, arrive };
}

test("before the script is there: nothing to hide or flush, and a request loads it then runs", async () => {
  const t = setup();
  assert.equal(t.CV.hideNativeViews(), undefined);
  assert.equal(t.CV.flushNativeBrowserActivity(), null);
  assert.throws(() => t.CV.browserPanel(), /not loaded yet/);
  assert.deepEqual(t.loads, [], "nothing is fetched before it is asked for or the first view is drawn");
  const opened = t.CV.openBrowser("rain");
  const searched = t.CV.runBrowserSearch("snow", { type: "web" });
  assert.deepEqual(t.loads, [[BROWSER_MODULE.flag, BROWSER_MODULE.src], [BROWSER_MODULE.flag, BROWSER_MODULE.src]]);
  t.finish();
  assert.equal(await opened, "opened");
  assert.equal(await searched, "found");
  assert.deepEqual(t.calls, [["open", "rain"], ["search", "snow", { type: "web" }]]);
  assert.equal(t.created(), 1, "one panel for every call");
  // Once loaded, calls are plain calls again: no promise, no second load.
  assert.equal(t.CV.openBrowser(), "opened");
  assert.equal(t.CV.flushNativeBrowserActivity("x"), "flushed");
  assert.equal(t.CV.browserPanel(), t.CV.browserPanel());
  assert.equal(t.loads.length, 2);
});

test("the script is fetched once the first view is drawn; a failed fetch reaches the caller", async () => {
  const t = setup();
  t.win.document.dispatchEvent(new t.win.CustomEvent("cv:ready"));
  await new Promise((r) => setTimeout(r, 20));
  assert.equal(t.loads.length, 1, "fetched after the first view");
  t.finish(false);
  const opened = t.CV.openBrowser();
  t.finish(false);
  await assert.rejects(opened, /Unable to load CV_BROWSER_MODULE/);
  const again = t.CV.openBrowser("later");
  t.finish(true);
  assert.equal(await again, "opened");
});
