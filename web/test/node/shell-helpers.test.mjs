import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { hashPin, verifyPin, isValidPin, legacyPinDigest, isLegacyPinRecord } from "../../src/shell/pin.js";
import { nextTheme, lookSettings, clampZoom } from "../../src/shell/theme.js";
import { translate, normalizeLanguage } from "../../src/shell/i18n.js";
import { clampSideWidth, swipeAction } from "../../src/shell/sidebar.js";
import { computeZones, moveButton, readLayout, MOVABLE_BUTTONS } from "../../src/shell/layout.js";
import { overdueNotice } from "../../src/shell/reminders.js";
import { capturePage } from "../../src/shell/capture.js";
import { escapeHtml, safeHttpUrl, defuseHandlers } from "../../src/shell/safe.js";
import { isTrustedExtensionMessage, hashImportKind } from "../../src/shell/messages.js";
import { installStubs, STUBS } from "../../src/shell/lazy-modules.js";
import { drawInSlices } from "../../src/shell/slices.js";
import { createWindow } from "../support/harness.mjs";

const prefix = "vantrel";

describe("PIN", () => {
  test("only 4 to 8 digits are accepted", () => {
    const table = { "123": false, "1234": true, "12345678": true, "123456789": false, "12a4": false, " 1234": false, "": false };
    for (const [pin, ok] of Object.entries(table)) assert.equal(isValidPin(pin), ok, pin);
  });

  test("salted hash verifies the right code only, with a fresh salt each time", async () => {
    const a = await hashPin("2468", { prefix, iterations: 1000 });
    const b = await hashPin("2468", { prefix, iterations: 1000 });
    assert.notEqual(a, b);
    assert.match(a, /^pbkdf2\$1000\$[A-Za-z0-9+/=]+\$[A-Za-z0-9+/=]+$/);
    assert.equal(await verifyPin("2468", a, { prefix }), true);
    assert.equal(await verifyPin("2469", a, { prefix }), false);
    assert.equal(await verifyPin("246", a, { prefix }), false);
    assert.equal(await verifyPin("2468", a, { prefix: "other77" }), false);
    assert.equal(await hashPin("123", { prefix }), null);
    assert.equal(await verifyPin("2468", "pbkdf2$x$y$z", { prefix }), false);
  });

  test("an older unsalted record still opens and is recognised for upgrade", async () => {
    const legacy = await legacyPinDigest("1234", { prefix });
    assert.equal(isLegacyPinRecord(legacy), true);
    assert.equal(await verifyPin("1234", legacy, { prefix }), true);
    assert.equal(await verifyPin("4321", legacy, { prefix }), false);
  });
});

test("theme cycle; unknown themes count as dark", () => {
  const seen = [];
  let theme = "dark";
  for (let i = 0; i < 6; i += 1) seen.push((theme = nextTheme(theme)));
  assert.deepEqual(seen, ["light", "nord", "dracula", "sepia", "amoled", "dark"]);
  assert.equal(nextTheme("neon"), "light");
  assert.equal(nextTheme(null), "light");
});

test("look settings from storage", () => {
  const get = (values) => (key) => values[key] ?? null;
  const dflt = lookSettings(get({}));
  assert.deepEqual([dflt.theme, dflt.accent, dflt.accentDim, dflt.zoom, dflt.density, dflt.motion], ["dark", "#7aa2f7", "#7aa2f724", 100, "normal", "on"]);
  const custom = lookSettings(get({ theme: "neon", accent: "#112233", zoom: "250", baseFont: "custom", density: "compact", motion: "off" }));
  assert.deepEqual([custom.theme, custom.accentDim, custom.zoom, custom.density, custom.motion], ["dark", "#11223324", 130, "compact", "off"]);
  assert.match(custom.fontUi, /^system-ui/, "custom font without an imported file falls back to system");
  assert.match(lookSettings(get({ baseFont: "custom", userFontUrl: "data:font/woff2;base64,AA" })).fontUi, /^UserFont/);
  assert.deepEqual([clampZoom("50"), clampZoom("abc"), clampZoom(115)], [80, 100, 115]);
});

test("language fallback: the language, then English, then the key", () => {
  assert.equal(translate("fr", "New page"), "Nouvelle page");
  assert.equal(translate("ja", "Quick capture"), "クイックキャプチャ");
  assert.equal(translate("ja", "No such text"), "No such text");
  assert.equal(translate("xx", "New page"), "New page");
  assert.equal(translate("de", "No such text"), "No such text");
  assert.equal(normalizeLanguage("pt"), "en");
  assert.equal(normalizeLanguage(null), "en");
});

test("sidebar width clamps to 180-560; swipes only on narrow screens", () => {
  assert.deepEqual([100, 180, 333.4, 560, 900, "x"].map(clampSideWidth), [180, 180, 333, 560, 560, 180]);
  const table = [
    [{ startX: 20, endX: 120, width: 600 }, "open"],
    [{ startX: 60, endX: 160, width: 600 }, null],
    [{ startX: 300, endX: 200, width: 600 }, "close"],
    [{ startX: 20, endX: 90, width: 600 }, null],
    [{ startX: 20, endX: 120, width: 1024 }, null],
    [{ startX: 20, endX: 120, startY: 0, endY: 300, width: 600 }, null],
  ];
  for (const [input, expected] of table) assert.equal(swipeAction(input), expected, JSON.stringify(input));
});

test("button layout zones: defaults, moves, hidden, unreadable record", () => {
  const dflt = computeZones(readLayout(null));
  assert.equal(dflt.top.length + dflt.side.length, MOVABLE_BUTTONS.length);
  assert.deepEqual(dflt.hidden, []);
  assert.equal(dflt.top[0], "cmdBtn");
  let layout = moveButton(readLayout("{}"), "openTrash", "top", 0);
  layout = moveButton(layout, "topOpenRSS", "hidden");
  const zones = computeZones(readLayout(JSON.stringify(layout)));
  assert.equal(zones.top[0], "openTrash");
  assert.deepEqual(zones.hidden, ["topOpenRSS"]);
  assert.ok(!zones.side.includes("openTrash"));
  assert.ok(!zones.top.includes("aiToggle"), "the assistant button is not movable");
  assert.deepEqual(computeZones(readLayout("{not json")), dflt);
});

test("overdue notice: once per distinct set per day, three texts of 50 characters", () => {
  const task = (i, due) => ({ pageId: "p", blockIndex: i, text: `${"x".repeat(60)}${i}`, due });
  const tasks = [task(0, "2026-07-01"), task(1, "2026-07-09"), task(2, null), task(3, "2026-07-10"), task(4, "2026-06-01"), task(5, "2026-06-02")];
  const notice = overdueNotice(tasks, "2026-07-10", null);
  assert.equal(notice.title, "4 overdue tasks");
  assert.deepEqual(notice.body.split("\n").map((l) => l.length), [50, 50, 50]);
  assert.equal(overdueNotice(tasks, "2026-07-10", notice.key), null);
  assert.notEqual(overdueNotice(tasks, "2026-07-11", notice.key), null);
  assert.equal(overdueNotice([task(0, "2026-07-01")], "2026-07-10", null).title, "1 overdue task");
  assert.equal(overdueNotice([task(0, "2026-07-10")], "2026-07-10", null), null);
});

test("quick capture: escaped paragraphs per non-empty line, title from the text", () => {
  const note = `  <img src=x onerror=alert(1)>\n\n${"long ".repeat(20)}`;
  const page = capturePage("  ", note);
  assert.equal(page.title, note.trim().slice(0, 50));
  assert.deepEqual(JSON.parse(page.content).map((b) => b.text), ["&lt;img src=x onerror=alert(1)&gt;", "long ".repeat(20).trim()]);
  assert.equal(capturePage("Title", "  \n \n"), null);
  assert.equal(capturePage("Title", "note").title, "Title");
});

describe("safety helpers", () => {
  test("escaping and address checks", () => {
    assert.equal(escapeHtml(`<a href="x">'&'</a>`), "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
    const table = [
      ["https://example.test/a?b#c", "https://example.test/a?b#c"],
      ["http://127.0.0.1:8080", "http://127.0.0.1:8080/"],
      ["javascript:alert(1)", ""],
      [" JAVASCRIPT:alert(1)", ""],
      ["data:text/html,x", ""],
      ["vantrel://app/app.html", ""],
      ["not a url", ""],
    ];
    for (const [input, expected] of table) assert.equal(safeHttpUrl(input), expected, input);
  });

  test("handler attributes are renamed before parsing; text is left alone", () => {
    const table = [
      ['<img src=x onerror="a()">', '<img src=x data-defused-onerror="a()">'],
      ["<img/onerror=a() onload = b()>", "<img/data-defused-onerror=a() data-defused-onload = b()>"],
      ["1 < 2 onload=3 and a onclick=b", "1 < 2 onload=3 and a onclick=b"],
      ["<b>one</b>", "<b>one</b>"],
    ];
    for (const [input, expected] of table) assert.equal(defuseHandlers(input), expected, input);
  });
});

test("outside messages count only from this window and origin, with the extension's source", () => {
  const win = { location: { origin: "vantrel://app" } };
  const ok = { source: win, origin: "vantrel://app", data: { source: "corvella-extension", type: "clip" } };
  assert.equal(isTrustedExtensionMessage(ok, win), true);
  assert.equal(isTrustedExtensionMessage({ ...ok, source: {} }, win), false);
  assert.equal(isTrustedExtensionMessage({ ...ok, origin: "https://evil.test" }, win), false);
  assert.equal(isTrustedExtensionMessage({ ...ok, data: { source: "other" } }, win), false);
  assert.equal(isTrustedExtensionMessage({ ...ok, data: "corvella-extension" }, win), false);
  assert.deepEqual(["#revision-capture=abc", "#x&clip=1", "#revision", ""].map(hashImportKind), ["revision", "clip", null, null]);
});

test("lazy stubs load their module, hand over to the module's function, and survive a failure", async () => {
  const CV = {};
  const loads = [];
  const failures = [];
  let fail = true;
  installStubs(CV, async (flag) => {
    loads.push(flag);
    if (fail) throw new Error(`Unable to load ${flag}`);
    if (flag === "CV_TASKS_MODULE") CV.openTasks = (...args) => ["real", ...args];
  }, { onFailure: (name, error) => failures.push([name, error.message]) });
  assert.equal(Object.keys(STUBS).length, 23);
  assert.equal(await CV.openTasks(1), undefined);
  assert.deepEqual(failures, [["openTasks", "Unable to load CV_TASKS_MODULE"]]);
  fail = false;
  assert.deepEqual(await CV.openTasks(1, 2), ["real", 1, 2]);
  assert.equal(await CV.openAmbient(), undefined, "a module that leaves the stub in place resolves to nothing");
  assert.equal(loads.at(-1), "CV_AMBIENT_MODULE");
  assert.equal(CV.openDesignStudio.isLazyStub, true);
});

describe("lists drawn in slices", () => {
  const setUp = (extra = {}) => {
    const win = createWindow({ url: "https://app.test/app.html" });
    delete win.IntersectionObserver;
    const idle = [];
    win.requestIdleCallback = (fn) => idle.push(fn);
    const container = win.document.createElement("div");
    const end = win.document.createElement("button");
    container.append(end);
    const rows = Array.from({ length: 25 }, (_, i) => () => Object.assign(win.document.createElement("p"), { textContent: `row ${i}` }));
    let drawings = 0;
    const handle = drawInSlices(win, { container, before: end, rows, first: 10, slice: 7, onDrawn: () => (drawings += 1), ...extra });
    const texts = () => [...container.querySelectorAll("p")].map((p) => p.textContent);
    return { idle, handle, texts, container, end, drawings: () => drawings };
  };

  test("without an observer the rest follows in order when idle, before the end element", () => {
    const { idle, texts, container, end, drawings } = setUp();
    assert.equal(texts().length, 10);
    while (idle.length) idle.shift()();
    assert.deepEqual(texts(), Array.from({ length: 25 }, (_, i) => `row ${i}`));
    assert.equal(container.lastElementChild, end);
    assert.equal(drawings(), 4, "first, then three slices of at most 7");
  });

  test("a stopped list draws nothing more", () => {
    const { idle, handle, texts } = setUp();
    handle.stop();
    while (idle.length) idle.shift()();
    assert.equal(texts().length, 10);
  });
});
