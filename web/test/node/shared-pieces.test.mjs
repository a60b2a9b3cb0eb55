// The pieces every workspace module builds on: storage helper, local dates, escaping and the
// sanitiser, string tables, the overlay hold, in-app dialogs, features and the router.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { Window } from "happy-dom";
import { memoryStorage } from "../support/harness.mjs";
import { createStorage, STORAGE_FULL, legacyKeyOf } from "../../src/shell/storage.js";
import { localDate, addDays } from "../../src/shell/dates.js";
import { editorClasses, textToBlockHtml, formatInline } from "../../src/shell/safe.js";
import { createStrings } from "../../src/shell/i18n.js";
import { createOverlayHold } from "../../src/shell/overlay.js";
import { createDialogs } from "../../src/shell/dialogs.js";
import { registerFeature, installFeatures } from "../../src/shell/features.js";
import { createRouter } from "../../src/shell/router.js";
import { parseAppRoute, slugForTitle } from "../../src/shell/routes.js";

const quotaError = () => Object.assign(new Error("The quota has been exceeded."), { name: "QuotaExceededError", code: 22 });

describe("storage helper", () => {
  test("reads fall back: absent, unreadable or refused JSON counts as absent and a V2 key falls back to V1", () => {
    const ls = memoryStorage({ good: '{"a":1}', broken: "{not json", nul: "null", cvThingV1: '{"tabs":[1]}', cvThingV2: "{oops", cvListV2: '{"x":1}', cvListV1: "[1,2]" });
    const s = createStorage(ls);
    const cases = [
      [["good", {}], { a: 1 }],
      [["missing", "fb"], "fb"],
      [["broken", "fb"], "fb"],
      [["nul", "fb"], "fb"],
      [["cvThingV2", null], { tabs: [1] }],
      [["cvListV2", [], { accept: Array.isArray }], [1, 2]],
      [["cvThingV2", "none", { legacy: "" }], "none"],
    ];
    for (const [args, expected] of cases) assert.deepEqual(s.readJson(...args), expected, JSON.stringify(args));
    assert.equal(legacyKeyOf("cvBrowserMemoryV2"), "cvBrowserMemoryV1");
    assert.equal(legacyKeyOf("cvBrowserClosedTabsV1"), "");
  });

  test("a full quota makes a write answer false and is reported once per burst; nothing throws", () => {
    const ls = memoryStorage();
    let full = true;
    const setItem = ls.setItem;
    ls.setItem = (k, v) => {
      if (full) throw quotaError();
      return setItem(k, v);
    };
    let t = 0;
    const reports = [];
    const s = createStorage(ls, { onError: (m) => reports.push(m), now: () => t });
    assert.equal(s.writeJson("a", { big: true }), false);
    assert.equal(s.writeText("b", "x"), false);
    assert.deepEqual(reports, [STORAGE_FULL], "a burst reports once");
    t += 5000;
    assert.equal(s.writeJson("a", 1), false);
    assert.equal(reports.length, 2);
    full = false;
    assert.equal(s.writeJson("a", [1]), true);
    assert.deepEqual(s.readJson("a", null), [1]);
    const cyclic = {};
    cyclic.self = cyclic;
    assert.equal(s.writeJson("c", cyclic), false, "a value that cannot be encoded is refused, not thrown");
  });
});

test("local dates follow the local calendar, not UTC", () => {
  const zone = process.env.TZ;
  process.env.TZ = "Pacific/Kiritimati"; // UTC+14
  try {
    const noonUtc = Date.UTC(2026, 6, 10, 12, 0, 0);
    assert.equal(new Date(noonUtc).toISOString().slice(0, 10), "2026-07-10");
    assert.equal(localDate(noonUtc), "2026-07-11");
    assert.equal(addDays("2026-02-28", 1), "2026-03-01");
    assert.equal(addDays("2026-03-01", -1), "2026-02-28");
  } finally {
    if (zone === undefined) delete process.env.TZ;
    else process.env.TZ = zone;
  }
});

describe("text that becomes block HTML", () => {
  test("is escaped first, then formatted", () => {
    const cases = [
      ["a < b", "a &lt; b"],
      ["<img src=x>", "&lt;img src=x&gt;"],
      ["**bold** and *it* ~~gone~~", "<strong>bold</strong> and <em>it</em> <s>gone</s>"],
      ["`<b>` stays **code**", "<code>&lt;b&gt;</code> stays <strong>code</strong>"],
      ["[site](https://a.test/?q=1&r=2)", '<a href="https://a.test/?q=1&amp;r=2">site</a>'],
      ["[x](javascript:alert(1))", "[x](javascript:alert(1))"],
      ['[x](https://a.test/"onmouseover="y)', '<a href="https://a.test/%22onmouseover=%22y">x</a>'],
      ["2*3*4 stays", "2*3*4 stays"],
    ];
    for (const [input, html] of cases) assert.equal(formatInline(input), html, input);
    assert.equal(textToBlockHtml("a <b>\nc"), "a &lt;b&gt;<br>c");
  });

  test("classes in block text are limited to the editor's own (the sanitiser's hook; its full table runs in Chromium)", () => {
    assert.equal(editorClasses("pin-lock modal hl-yellow  mention"), "hl-yellow mention");
    assert.equal(editorClasses("btn"), "");
  });
});

test("string tables: current language, then the English column, then the key; {names} are filled", () => {
  let lang = "fr";
  const s = createStrings({ en: { hello: "Hello {who}", only: "Only English" }, fr: { hello: "Bonjour {who}" } }, () => lang);
  assert.equal(s("hello", { who: "Ana" }), "Bonjour Ana");
  assert.equal(s("only"), "Only English");
  assert.equal(s("unknown.key"), "unknown.key");
  lang = "de";
  assert.equal(s("hello", { who: "Bo" }), "Hello Bo");
  assert.equal(s("hello", {}), "Hello {who}");
});

test("overlay holds: nested, released once each, announced on every change", () => {
  const win = new Window();
  const counts = [];
  win.document.addEventListener("cv:overlay-change", (e) => counts.push(e.detail.count));
  const overlays = createOverlayHold(win.document);
  const a = overlays.hold();
  const b = overlays.hold();
  a();
  a();
  assert.equal(overlays.count, 1);
  b();
  assert.equal(overlays.count, 0);
  assert.deepEqual(counts, [1, 2, 1, 0]);
  win.close();
});

describe("in-app dialogs", () => {
  const setup = () => {
    const win = new Window();
    globalThis.document = win.document;
    win.document.body.innerHTML = '<div id="modal" class="hidden"><div id="modalCard"></div></div>';
    const d = createDialogs({ doc: win.document });
    const buttons = () => [...win.document.querySelectorAll("#modalCard button")];
    const press = (text) => buttons().find((b) => b.textContent === text).click();
    return { win, d, press, modal: win.document.getElementById("modal") };
  };

  test("the confirm panel answers true or false, shows each line, and a new modal answers the old one", async () => {
    const { win, d, press, modal } = setup();
    const first = d.confirmPanel("Line one.\nLine two.", { okText: "Go" });
    assert.deepEqual([...modal.querySelectorAll("p")].map((p) => p.textContent), ["Line one.", "Line two."]);
    press("Go");
    assert.equal(await first, true);
    assert.ok(modal.classList.contains("hidden"));
    const second = d.confirmPanel("Sure?");
    press("Cancel");
    assert.equal(await second, false);
    const third = d.confirmPanel("Pending?");
    const prompt = d.modalPrompt("Name", "", { value: "x" });
    assert.equal(await third, false, "replaced by a newer dialog: answered, never left hanging");
    press("OK");
    assert.equal(await prompt, "x");
    const fourth = d.confirmPanel("Closed?");
    d.closeModal();
    assert.equal(await fourth, false);
    win.close();
  });

  test("a toast is shown and announced", () => {
    const { win, d } = setup();
    const heard = [];
    win.document.addEventListener("cv:toast", (e) => heard.push(e.detail.message));
    d.toast("Saved.");
    assert.equal(win.document.querySelector(".toasts .toast").textContent, "Saved.");
    assert.deepEqual(heard, ["Saved."]);
    win.happyDOM.abort();
    win.close();
  });
});

test("features install in order with their context; one that fails is reported and skipped", () => {
  const seen = [];
  const errors = [];
  const ctx = { reportError: (m) => errors.push(m) };
  const a = registerFeature({ name: "test-a", install: (c) => seen.push(["a", c === ctx]) });
  const b = registerFeature({ name: "test-b", install: () => { throw new Error("broken"); } });
  const c = registerFeature({ name: "test-c", install: () => seen.push(["c", true]) });
  assert.throws(() => registerFeature({ name: "test-a", install() {} }), /twice/);
  assert.throws(() => registerFeature({ name: "nameless" }), TypeError);
  assert.deepEqual(installFeatures(ctx, [a, b, c]), ["test-b"]);
  assert.deepEqual(seen, [["a", true], ["c", true]]);
  assert.deepEqual(errors, ["test-b: broken"]);
});

test("the router: a feature sets the opener of its view or adds a route; paths open without a history entry", async () => {
  const win = { CV_SUPPRESS_ROUTE: false };
  const router = createRouter(win);
  const opened = [];
  router.set("timer", (route) => opened.push(["timer", route.slug, win.CV_SUPPRESS_ROUTE]));
  router.add({ slug: "focus-board", titles: ["Focus board"], open: () => opened.push(["board"]) });
  assert.equal(await router.openPath("/Timer/"), true);
  assert.equal(await router.openPath("/focus-board"), true);
  assert.equal(await router.openPath("/nowhere"), false);
  assert.deepEqual(opened, [["timer", "timer", true], ["board"]]);
  assert.equal(win.CV_SUPPRESS_ROUTE, false);
  assert.deepEqual(parseAppRoute("/focus-board"), { view: "focus-board", slug: "focus-board" });
  assert.equal(slugForTitle("Focus board"), "focus-board");
  assert.throws(() => router.add({ slug: "../x" }), /Invalid route slug/);
});

test("the router: a view without an opener yet asks for what brings it, once it is needed, then opens it", async () => {
  const win = { CV_SUPPRESS_ROUTE: false };
  const router = createRouter(win);
  const opened = [];
  const asked = [];
  router.set("home", () => opened.push("home"));
  // The later script registers the timer when it is loaded; it has nothing for "rss".
  router.whenMissing(async (view) => {
    asked.push(view);
    router.set("timer", (route) => opened.push(["timer", route.slug ?? null, win.CV_SUPPRESS_ROUTE]));
  });
  router.open("home");
  assert.deepEqual(asked, [], "a view with an opener asks for nothing");
  await router.open("timer");
  assert.equal(await router.openPath("/timer"), true);
  assert.equal(await router.open("rss"), undefined);
  assert.deepEqual(asked, ["timer", "rss"], "asked only while the view had no opener");
  assert.deepEqual(opened, ["home", ["timer", null, false], ["timer", "timer", true]]);
  assert.equal(win.CV_SUPPRESS_ROUTE, false);
});
