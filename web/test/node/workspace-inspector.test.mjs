// The workspace inspector: recording from boot, the property-path prompt, the dock's geometry,
// naming elements, and the right-click menu, in a happy-dom window.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { createWindow, createFakeFetch } from "../support/harness.mjs";
import { installRecorder } from "../../src/bridge/inspector/recorder.js";
import { installConsoleFilter, isShellNoise, isShellIpcRequest, SHELL_EVENT_SUBSCRIBE_ADDRESS } from "../../src/bridge/console-filter.js";
import { readPath } from "../../src/bridge/inspector/path-reader.js";
import { dockLayout, clampDockWidth, hiddenTabs } from "../../src/bridge/inspector/geometry.js";
import { workspaceSelector, elementLabel } from "../../src/bridge/inspector/selector.js";
import { entryDetail } from "../../src/bridge/inspector/records.js";
import { findElement, treeRows } from "../../src/bridge/inspector/elements-view.js";
import { tooltipPosition } from "../../src/bridge/inspector/picker.js";
import { installWorkspaceInspector } from "../../src/bridge/inspector/install.js";
import { INSPECTOR_STRINGS } from "../../src/bridge/inspector/strings.js";
import { shownTexts, englishOnly } from "../support/shown-texts.mjs";

const tick = () => new Promise((r) => setTimeout(r, 0));

// A window whose console writes into `printed`, filtered the way the bridge filters it.
function consoleWindow(fetchRoutes) {
  const win = createWindow({ url: "vantrel://app/app.html", fetch: fetchRoutes ? createFakeFetch(fetchRoutes, { base: "vantrel://app/" }) : null });
  const printed = [];
  for (const m of ["log", "info", "warn", "error", "debug"]) win.console[m] = (...args) => printed.push([m, ...args]);
  installConsoleFilter(win.console);
  return { win, printed };
}

describe("recording", () => {
  const recordingConsole = () => {
    const { win, printed } = consoleWindow();
    return { win, printed, rec: installRecorder(win, { isShellNoise, isShellIpcRequest }) };
  };

  test("the shell's own noise is neither recorded nor printed", () => {
    const { win, printed, rec } = recordingConsole();
    win.console.error(new Error("IPC custom protocol failed, falling back"));
    win.console.warn(`GET ${SHELL_EVENT_SUBSCRIBE_ADDRESS} failed`);
    assert.deepEqual(printed, []);
    assert.equal(rec.console.items.length, 0);
  });

  test("console calls reach the console and are recorded as text with their type, a one-line stack and the time", () => {
    const { win, printed, rec } = recordingConsole();
    const err = new TypeError("bad thing");
    win.console.debug("a", 1, { b: [2] });
    win.console.error("failed:", err);
    assert.deepEqual(printed.map((p) => p[0]), ["debug", "error"]);
    const [debug, error] = rec.console.items;
    assert.equal(debug.type, "log");
    assert.equal(debug.text, 'a 1 {\n  "b": [\n    2\n  ]\n}');
    assert.equal(error.type, "error");
    assert.equal(error.text, "failed: TypeError: bad thing");
    assert.match(error.stack, /^TypeError: bad thing at /);
    assert.ok(!/\n/.test(error.stack));
    assert.match(error.time, /^\d\d:\d\d:\d\d$/);
  });

  test("one entry's text is bounded and the newest 300 entries stay", () => {
    const { win, rec } = recordingConsole();
    win.console.log("x".repeat(50000));
    assert.equal(rec.console.items.at(-1).text.length, 10001, "one entry's text is bounded");
    for (let i = 1; i <= 301; i += 1) win.console.log(`line ${i}`);
    assert.equal(rec.console.items.length, 300);
    assert.equal(rec.console.items[0].text, "line 2");
    assert.equal(rec.console.items.at(-1).text, "line 301");
  });

  test("window errors and unhandled rejections", () => {
    const { win } = consoleWindow();
    const rec = installRecorder(win, { isShellNoise, isShellIpcRequest });
    const img = win.document.createElement("img");
    img.src = "vantrel://app/missing.png";
    win.document.body.append(img);
    img.dispatchEvent(new win.Event("error"));
    win.dispatchEvent(new win.ErrorEvent("error", { message: "boom", filename: "vantrel://app/x.js", lineno: 3, colno: 9, error: new RangeError("boom") }));
    const rejection = new win.Event("unhandledrejection");
    rejection.reason = new Error("nope");
    win.dispatchEvent(rejection);
    const [resource, runtime, promise] = rec.console.items;
    assert.deepEqual([resource.category, resource.text], ["resource", "Resource failed: img vantrel://app/missing.png"]);
    assert.deepEqual([runtime.category, runtime.text, entryDetail(runtime)], ["runtime", "RangeError: boom", "runtime | vantrel://app/x.js:line 3:col 9"]);
    assert.deepEqual([promise.category, promise.text, promise.type], ["promise", "Error: nope", "error"]);
  });

  test("requests: wrapped last, newest first, statuses and failures recorded, the shell's own requests passed through", async () => {
    const routes = {
      "/ok": { fine: true },
      "/missing": new Response("x", { status: 404 }),
      "/broken": new Response("x", { status: 502 }),
      "/fails": () => {
        throw new TypeError("Failed to fetch");
      },
    };
    const { win } = consoleWindow(routes);
    const rec = installRecorder(win, { isShellNoise, isShellIpcRequest });
    assert.equal(win.fetch.recorded, true, "the document was loaded: wrapped at once");
    assert.equal((await win.fetch("/ok")).status, 200);
    assert.equal((await win.fetch("/missing", { method: "post" })).status, 404);
    assert.equal((await win.fetch("/broken")).status, 502);
    await assert.rejects(win.fetch("/fails"), /Failed to fetch/);
    const list = rec.network.items.map((e) => [e.method, new URL(e.url).pathname, e.status]);
    assert.deepEqual(list, [["GET", "/fails", "failed"], ["GET", "/broken", 502], ["POST", "/missing", 404], ["GET", "/ok", 200]]);
    const net = rec.console.items.filter((e) => e.category === "network").map((e) => [e.type, e.text]);
    assert.deepEqual(net, [
      ["warn", "HTTP 404 POST vantrel://app/missing"],
      ["error", "HTTP 502 GET vantrel://app/broken"],
      ["error", "GET vantrel://app/fails: TypeError: Failed to fetch"],
    ]);
    await win.fetch("vantrel-ipc://localhost/invoke").catch(() => {});
    assert.equal(rec.network.items.length, 4);
  });

  test("while the document loads, requests are wrapped only at DOMContentLoaded, over later wrappers", async () => {
    const win = createWindow({ url: "vantrel://app/app.html", fetch: createFakeFetch({ "*": { ok: true } }, { base: "vantrel://app/" }) });
    Object.defineProperty(win.document, "readyState", { value: "loading", configurable: true });
    const rec = installRecorder(win, { isShellNoise, isShellIpcRequest });
    const store = win.fetch;
    const seen = [];
    win.fetch = (input, init) => {
      seen.push(String(input));
      return store(input, init);
    };
    win.document.dispatchEvent(new win.Event("DOMContentLoaded"));
    assert.equal(win.fetch.recorded, true);
    await win.fetch("/api/pages");
    assert.deepEqual(seen, ["/api/pages"]);
    assert.equal(rec.network.items.length, 1);
  });
});

describe("console prompt reads property paths, never code", () => {
  const win = { document: { title: "Vantrel", body: { children: [{ id: "first" }] } }, CV: { state: { view: "home", "odd key": 2 } }, localStorage: { length: 3 }, nothing: null };
  const table = [
    ["document.title", { ok: true, value: "Vantrel" }],
    ["window.document.title", { ok: true, value: "Vantrel" }],
    [" CV.state.view ; ", { ok: true, value: "home" }],
    ["CV.state['odd key']", { ok: true, value: 2 }],
    ['document.body.children[0].id', { ok: true, value: "first" }],
    ["localStorage.length", { ok: true, value: 3 }],
    ["nothing?.deeper", { ok: true, value: undefined }],
    ["nothing.deeper", { ok: false, error: 'Cannot read "deeper" of null.' }],
    ["missing", { ok: false, error: "missing is not defined." }],
  ];
  for (const [text, expected] of table) test(text, () => assert.deepEqual(readPath(win, text), expected));
  test("anything else is refused", () => {
    for (const text of ["alert(1)", "document.title = 'x'", "1 + 1", "CV.state[view]", "a.b()", "`x`", "document['title'] || 1", "x => x", ""]) {
      assert.deepEqual(readPath(win, text), { ok: false, error: "Only property paths can be read here, for example document.title." }, text);
    }
  });
});

describe("dock geometry", () => {
  test("width by window", () => {
    assert.deepEqual(dockLayout(1000, 0), { docked: true, width: 360 });
    assert.deepEqual(dockLayout(1600, 0), { docked: true, width: 560 });
    assert.deepEqual(dockLayout(1600, 500), { docked: true, width: 500 });
    assert.deepEqual(dockLayout(1600, 2000), { docked: true, width: 800 });
    assert.deepEqual(dockLayout(899, 500), { docked: false, width: 899 });
    assert.equal(clampDockWidth(900, 1600), 800);
    assert.equal(clampDockWidth(100, 1600), 360);
    assert.equal(clampDockWidth(500, 950), 430); // window − 520
  });
  test("tabs that do not fit", () => {
    assert.deepEqual(hiddenTabs(1600, 700), []);
    assert.deepEqual(hiddenTabs(1600, 600), ["performance", "memory", "application", "security"]);
    assert.deepEqual(hiddenTabs(1600, 520), ["performance", "memory", "application", "security", "sources", "network"]);
    assert.deepEqual(hiddenTabs(800, 400), []);
  });
  test("tooltip placement", () => {
    assert.deepEqual(tooltipPosition({ left: 100, top: 200, bottom: 240 }, 1200), { left: 100, top: 170 });
    assert.deepEqual(tooltipPosition({ left: -20, top: 10, bottom: 40 }, 1200), { left: 8, top: 46 });
    assert.deepEqual(tooltipPosition({ left: 1100, top: 200, bottom: 240 }, 1200), { left: 920, top: 170 });
  });
});

describe("naming and finding elements", () => {
  const win = createWindow();
  win.document.body.innerHTML = `
    <div id="app"><ul class="list is-open hidden extra"><li class="item">a</li><li class="item">b</li></ul>
    <section><p data-testid="intro">Hello <b>world</b> again</p><p>second</p></section></div>
    <!-- a note --><div class="row"><span>x</span></div>`;
  const $ = (sel) => win.document.querySelector(sel);
  test("selectors and labels", () => {
    const table = [
      [win.document.documentElement, "html"],
      [$("#app"), "#app"],
      [$("li:nth-child(2)"), "div:nth-of-type(1) > ul.list.extra > li.item:nth-of-type(2)"],
      [$("[data-testid=intro] b"), 'div:nth-of-type(1) > section > p[data-testid="intro"] > b'],
      [$(".row span"), "div.row:nth-of-type(2) > span"],
    ];
    for (const [el, expected] of table) assert.equal(workspaceSelector(el), expected);
    for (const [el] of table) if (el !== win.document.documentElement) assert.equal(win.document.querySelector(workspaceSelector(el)), el);
    assert.equal(elementLabel($("ul")), "ul.list.is-open.hidden");
  });
  test("search: a selector first, else the most specific element holding the text", () => {
    assert.equal(findElement(win.document, "li.item:last-child"), $("li:nth-child(2)"));
    assert.equal(findElement(win.document, "WORLD"), $("b"));
    assert.equal(findElement(win.document, "hello world"), $("[data-testid=intro]"));
    assert.equal(findElement(win.document, "no such words"), null);
  });
  test("tree rows: elements, comments and text, bounded", () => {
    const { rows, truncated } = treeRows(win.document);
    assert.equal(truncated, false);
    assert.ok(rows.some((r) => r.kind === "comment" && r.node.textContent.trim() === "a note"));
    assert.ok(rows.every((r) => r.kind !== "text" || r.node.textContent.trim()));
    const few = treeRows(win.document, 5);
    assert.equal(few.rows.length, 5);
    assert.equal(few.truncated, true);
  });
});

describe("the inspector in a workspace document", () => {
  function workspace({ width = 1600, language = "en" } = {}) {
    const { win, printed } = consoleWindow();
    win.happyDOM.setInnerWidth?.(width);
    if (win.innerWidth !== width) Object.defineProperty(win, "innerWidth", { value: width, configurable: true });
    win.document.body.innerHTML = '<div id="app"><main><h1 id="t">Title</h1><input id="field" value="ab"><div id="ed" contenteditable="true">x</div></main></div>';
    const layouts = [];
    win.addEventListener("corvella:inspector-layout", (e) => layouts.push(e.detail));
    const parts = installWorkspaceInspector(win, { language: () => language, isShellNoise, isShellIpcRequest });
    return { win, printed, layouts, ...parts, $: (id) => win.document.getElementById(id) };
  }
  const key = (win, k) => win.dispatchEvent(new win.KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true }));

  test("F12 docks it at the right and narrows the application; F12 again gives the width back", () => {
    const w = workspace({ width: 1600 });
    key(w.win, "F12");
    const panel = w.$("elementInspectorPanel");
    assert.ok(panel);
    assert.equal(panel.style.width, "560px");
    const root = w.win.document.documentElement;
    assert.ok(root.classList.contains("element-inspector-docked"));
    assert.equal(root.style.getPropertyValue("--element-inspector-dock-width"), "560px");
    assert.deepEqual(w.layouts, [{ open: true, width: 560 }]);
    assert.equal(w.win.localStorage.getItem("elementInspectorWidth"), null);
    assert.match(panel.textContent, /Use the picker or right-click → Inspect\./);
    key(w.win, "F12");
    assert.equal(w.$("elementInspectorPanel"), null);
    assert.ok(!root.classList.contains("element-inspector-docked"));
    assert.deepEqual(w.layouts.at(-1), { open: false, width: 0 });
  });

  test("the screen lock keeps it closed", () => {
    const w = workspace();
    w.win.CV = { isLocked: () => true };
    key(w.win, "F12");
    assert.equal(w.$("elementInspectorPanel"), null);
  });

  test("console tab: recorded lines drawn as text, the prompt reads paths and refuses code", async () => {
    const w = workspace();
    w.win.console.log("<img src=x onerror=alert(1)>");
    w.inspector.open();
    w.inspector.showTab("console");
    const panel = w.$("elementInspectorPanel");
    assert.equal(panel.querySelectorAll("img").length, 0);
    assert.ok([...panel.querySelectorAll(".ei-entry-text")].some((e) => e.textContent === "<img src=x onerror=alert(1)>"));
    const prompt = panel.querySelector(".ei-prompt");
    for (const line of ["document.getElementById", "alert(document.cookie)"]) {
      prompt.value = line;
      prompt.dispatchEvent(new w.win.KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    }
    await tick();
    const evals = w.recorder.console.items.filter((e) => e.category === "console-eval").map((e) => [e.type, e.text.split("\n")[0]]);
    assert.equal(evals.length, 4);
    assert.deepEqual(evals[0], ["log", "> document.getElementById"]);
    assert.equal(evals[1][0], "info");
    assert.deepEqual(evals.slice(2), [["log", "> alert(document.cookie)"], ["error", "Only property paths can be read here, for example document.title."]]);
  });

  test("Inspect selects the element; attributes edit in place", () => {
    const w = workspace();
    w.win.CV_DESKTOP_OPEN_INSPECTOR();
    assert.equal(w.inspector.state.target, w.win.document.querySelector("main"));
    w.inspector.select(w.$("t"));
    const panel = w.$("elementInspectorPanel");
    const row = panel.querySelector(".ei-row.selected");
    assert.match(row.textContent, /<h1 id="t">Title/);
    row.querySelector(".ei-attr-value").dispatchEvent(new w.win.MouseEvent("dblclick", { bubbles: true }));
    const edit = row.querySelector(".ei-edit");
    edit.value = "renamed";
    edit.dispatchEvent(new w.win.KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    assert.equal(w.win.document.querySelector("h1").id, "renamed");
    assert.match(panel.querySelector(".ei-summary").value, /^Element to change in Vantrel:\nURL: \/app\.html\nSelector: #renamed\nElement: h1#renamed\nText: Title\n/);
  });

  // A workspace whose clipboard holds markup; `menuFor(el)` right-clicks near the right edge.
  const contextMenus = () => {
    const w = workspace();
    const clip = { text: "<b>bold</b>" };
    Object.defineProperty(w.win.navigator, "clipboard", { value: { readText: async () => clip.text, writeText: async (t) => { clip.text = t; } }, configurable: true });
    const menuFor = (el) => {
      el.dispatchEvent(new w.win.MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 1590, clientY: 20 }));
      return w.$("elementInspectorMenu");
    };
    return { w, menuFor };
  };
  const actions = (menu) => [...menu.querySelectorAll("button")].map((b) => b.dataset.action);

  test("right-click menu: plain targets get copy and inspect, the menu kept inside the window", () => {
    const { w, menuFor } = contextMenus();
    const plain = menuFor(w.$("t"));
    assert.deepEqual(actions(plain), ["copy", "inspect"]);
    assert.equal(plain.style.left, `${1600 - 190}px`);
  });

  test("right-click menu: editable targets also get cut, paste and select all; paste inserts plain text once and closes the menu", async () => {
    const { w, menuFor } = contextMenus();
    const ed = w.$("ed");
    const menu = menuFor(ed);
    assert.deepEqual(actions(menu), ["cut", "copy", "paste", "selectAll", "inspect"]);
    let inputs = 0;
    ed.addEventListener("input", () => (inputs += 1));
    menu.querySelector('[data-action="paste"]').click();
    await tick();
    await tick();
    assert.equal(ed.querySelector("b"), null);
    assert.match(ed.textContent, /<b>bold<\/b>/);
    assert.equal(inputs, 1);
    assert.equal(w.$("elementInspectorMenu"), null);
  });

  test("right-click menu: another menu of the workspace keeps its own right-click", () => {
    const { w, menuFor } = contextMenus();
    const own = w.win.document.createElement("div");
    own.addEventListener("contextmenu", (e) => e.preventDefault());
    w.$("app").append(own);
    assert.equal(menuFor(own), null);
  });

  test("in German and Japanese every tab, the menu and the prompt's refusal speak that language", async () => {
    for (const language of ["de", "ja"]) {
      const w = workspace({ width: 2400, language });
      const english = englishOnly(INSPECTOR_STRINGS, language);
      // Labels of the panel, not the inspected document's own words drawn in the tree.
      const shown = (root) => shownTexts(root, { skip: ".hidden, .ei-tree" });
      w.inspector.open(w.$("t"));
      const panel = w.$("elementInspectorPanel");
      const seen = [];
      for (const tab of ["elements", "console", "network", "sources", "performance", "memory", "application", "accessibility", "security"]) {
        w.inspector.showTab(tab);
        const texts = shown(panel);
        assert.ok(texts.includes(INSPECTOR_STRINGS[language][`tab_${tab}`]), `${language} ${tab}`);
        seen.push(...texts.filter((text) => english.has(text)).map((text) => `${tab}: ${text}`));
      }
      w.$("t").dispatchEvent(new w.win.MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 20, clientY: 20 }));
      seen.push(...shown(w.$("elementInspectorMenu")).filter((text) => english.has(text)));
      assert.deepEqual(seen, [], `${language}: English left`);
      w.inspector.showTab("console");
      const prompt = panel.querySelector(".ei-prompt");
      prompt.value = "alert(1)";
      prompt.dispatchEvent(new w.win.KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
      await tick();
      assert.equal(w.recorder.console.items.at(-1).text, INSPECTOR_STRINGS[language].pathsOnly);
    }
  });
});
