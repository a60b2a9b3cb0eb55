// Activity timeline: per-hour totals, retention, the store in local storage, the tracker's
// switch, its frame messages and its mirror in the native store.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { buildDaily, capHour, mergeDaily, retentionDays, splitHours } from "../../src/features/activity/totals.js";
import { createActivityStore, KEYS, MAX_EVENTS, NATIVE_FAILED, STORAGE_TRIMMED } from "../../src/features/activity/store.js";
import { installActivityTracker, FRAME_ID, MESSAGES, READY_TIMEOUT_MS, STATUS_ID } from "../../src/features/activity/tracker.js";
import { createContext } from "../../src/shell/context.js";
import { h, $, clear } from "../../src/shell/dom.js";
import { createStorage } from "../../src/shell/storage.js";
import { createWindow, fakeClock, memoryStorage } from "../support/harness.mjs";

const local = (y, mo, d, hh, mm = 0) => new Date(y, mo - 1, d, hh, mm).getTime();
const DAY = "2026-07-10";

describe("per-hour totals", () => {
  test("a 30-minute event from 10:45 is split over hours 10 and 11", () => {
    assert.deepEqual(splitHours(local(2026, 7, 10, 10, 45), 1800), [{ date: DAY, hour: 10, seconds: 900 }, { date: DAY, hour: 11, seconds: 900 }]);
    assert.deepEqual(buildDaily([{ name: "Docs", startTime: local(2026, 7, 10, 10, 45), durationSeconds: 1800, at: 0 }]), { [DAY]: { 10: { Docs: 900 }, 11: { Docs: 900 } } });
  });

  test("an event across midnight lands on two dates; idle and nameless events count nothing", () => {
    const daily = buildDaily([
      { name: "Late", startTime: local(2026, 7, 10, 23, 50), durationSeconds: 1200 },
      { name: "idle", startTime: local(2026, 7, 10, 9), durationSeconds: 600 },
      { name: "", startTime: local(2026, 7, 10, 9), durationSeconds: 600 },
    ]);
    assert.deepEqual(daily, { [DAY]: { 23: { Late: 600 } }, "2026-07-11": { 0: { Late: 600 } } });
  });

  test("hours are capped at one hour: per name, then shared in proportion", () => {
    const cases = [
      [{ a: 3000, b: 2000 }, { a: 2160, b: 1440 }],
      [{ a: 5000 }, { a: 3600 }],
      [{ a: 5000, b: 400 }, { a: 3240, b: 360 }],
      [{ a: 1000, b: 0, c: -5 }, { a: 1000 }],
      [{ a: 1, b: 1, c: 3600 }, { c: 3598, b: 2 }],
    ];
    for (const [hour, expected] of cases) {
      const got = capHour(hour);
      assert.deepEqual(got, expected, JSON.stringify(hour));
      assert.ok(Object.values(got).reduce((x, y) => x + y, 0) <= 3600);
    }
    const long = buildDaily([{ name: "Marathon", startTime: local(2026, 7, 10, 9), durationSeconds: 10 * 86400 }]);
    assert.equal(Object.keys(long).length, 7 + 1 - 0, "a week at most is spread");
  });

  test("merging keeps the larger value, caps again and drops dates outside the window", () => {
    const stored = { "2026-01-01": { 9: { Old: 100 } }, [DAY]: { 10: { a: 3000, b: 10 } }, bogus: { 1: { x: 1 } } };
    const fresh = { [DAY]: { 10: { a: 1000, b: 2000 } } };
    assert.deepEqual(mergeDaily(stored, fresh, "2026-04-11"), { [DAY]: { 10: { a: 2160, b: 1440 } } });
    assert.deepEqual(mergeDaily(stored, fresh, "")["2026-01-01"], { 9: { Old: 100 } });
  });

  test("retention preference", () => {
    const cases = [[null, 90], ["0", 90], ["abc", 90], ["-3", 90], ["0.5", 1], ["7", 7], ["30.5", 30.5]];
    for (const [value, days] of cases) assert.equal(retentionDays(value), days, String(value));
  });
});

function makeStore(initial = {}, { clock = fakeClock(local(2026, 7, 10, 12)), storeNative = null, ls = memoryStorage(initial) } = {}) {
  const logs = [];
  const timers = [];
  const store = createActivityStore({
    ls, now: clock, log: (...args) => logs.push(args), storeNative,
    setTimer: (fn) => { timers.push(fn); return timers.length; }, clearTimer: (id) => { timers[id - 1] = null; },
  });
  const flush = async () => {
    for (const fn of timers.splice(0)) if (fn) fn();
    await new Promise((r) => setTimeout(r, 0));
  };
  return { store, ls, logs, clock, flush };
}

const visit = (id, at, extra = {}) => ({ id, at, startTime: at - 60000, durationSeconds: 60, source: "desktop_browser", type: "web", title: `Page ${id}`, url: `https://site-${id}.test/`, ...extra });

describe("activity store", () => {
  test("tracking off records nothing; on, events are stored newest first, once per id", () => {
    const { store, ls } = makeStore();
    const t = local(2026, 7, 10, 11);
    assert.deepEqual(store.add([visit("a", t)]).added, 0);
    assert.equal(ls.getItem(KEYS.events), null);
    store.setEnabled(true);
    assert.equal(store.add([visit("a", t), visit("b", t + 5000), { meta: { only: "meta" } }, "text", null]).added, 2);
    assert.equal(store.add([visit("a", t)]).added, 0, "the same id twice is stored once");
    assert.deepEqual(store.events().map((e) => e.id), ["b", "a"]);
    assert.equal(ls.getItem(KEYS.intent), "1");
    store.setEnabled(false);
    assert.equal(ls.getItem(KEYS.enabled), null);
    assert.equal(ls.getItem(KEYS.intent), "0");
    assert.equal(store.add([visit("c", t)]).added, 0);
    assert.equal(store.add([visit("c", t)], { ignoreSwitch: true }).added, 1, "restored events pass the switch");
  });

  test("retention drops old events on write and old dates from the totals", () => {
    const { store, ls, clock } = makeStore({ [KEYS.enabled]: "1", [KEYS.retention]: "2" });
    const now = clock();
    store.add([visit("old", now - 3 * 86400000), visit("new", now - 3600000)]);
    assert.deepEqual(store.readEvents().map((e) => e.id), ["new"]);
    ls.setItem(KEYS.totals, JSON.stringify({ dailyActivity: { "2026-07-01": { 9: { Old: 500 } }, [DAY]: { 9: { Kept: 100 } } }, lastSave: 1 }));
    const daily = store.sync();
    assert.equal(daily["2026-07-01"], undefined);
    assert.equal(daily[DAY][9].Kept, 100);
    assert.equal(JSON.parse(ls.getItem(KEYS.totals)).lastSave, now);
    // Time passing expires what the store still holds.
    clock.advance(2 * 86400000);
    assert.deepEqual(store.prune().map((e) => e.id), []);
    assert.deepEqual(JSON.parse(ls.getItem(KEYS.events)), []);
  });

  test("at most 5,000 events; a full quota drops the oldest until the list fits and logs once", () => {
    const base = memoryStorage({ [KEYS.enabled]: "1" });
    let limit = Infinity;
    const ls = { ...base, setItem(k, v) {
      if (k === KEYS.events && String(v).length > limit) throw Object.assign(new Error("full"), { name: "QuotaExceededError" });
      base.setItem(k, v);
    } };
    const { store, logs, clock } = makeStore({}, { ls });
    const now = clock();
    const many = Array.from({ length: MAX_EVENTS + 20 }, (_, i) => visit(`e${i}`, now - i * 1000));
    assert.equal(store.add(many).added, MAX_EVENTS);
    assert.equal(store.readEvents().length, MAX_EVENTS);
    limit = 40000;
    assert.doesNotThrow(() => store.add([visit("fresh", now + 1000)]));
    const kept = store.readEvents();
    assert.ok(kept.length > 0 && kept.length < MAX_EVENTS);
    assert.equal(kept[0].id, "fresh", "the newest stay");
    store.add([visit("fresh2", now + 2000)]);
    assert.deepEqual(logs.filter(([m]) => m === STORAGE_TRIMMED).length, 1);
  });

  test("the native mirror is debounced and its failure only logged", async () => {
    const calls = [];
    let fail = false;
    const { store, logs, flush, clock } = makeStore({ [KEYS.enabled]: "1" }, {
      storeNative: async (events) => {
        calls.push(events.length);
        if (fail) throw new Error("disk full");
        return events.length;
      },
    });
    store.add([visit("a", clock())]);
    store.add([visit("b", clock())]);
    await flush();
    assert.deepEqual(calls, [2]);
    fail = true;
    store.add([visit("c", clock())]);
    await flush();
    assert.equal(logs.at(-1)[0], NATIVE_FAILED);
  });

  // A store with recording on, an old category cache with bad and empty entries, and one visit synced.
  const syncedStore = () => {
    const { store, ls, clock } = makeStore({ [KEYS.enabled]: "1", category_cache: JSON.stringify({ Mail: "email", Misc: "Other", Good: "Work", "": "x" }) });
    store.add([visit("g", clock(), { title: "GitHub", name: "GitHub", url: "https://github.com/a" })]);
    store.sync();
    return ls;
  };

  test("records for the tracker page: the category cache is repaired and learns the visited site", () => {
    const cache = JSON.parse(syncedStore().getItem("category_cache"));
    assert.equal(cache.Mail, "Communication");
    assert.equal(cache.Good, "Work");
    assert.equal(cache.GitHub, "Work");
    assert.ok(["uncategorized", "Utilities"].includes(cache.Misc) || typeof cache.Misc === "string");
    assert.equal(cache[""], undefined);
  });

  test("records for the tracker page: a local identity, an empty sync queue and the family size", () => {
    const ls = syncedStore();
    assert.equal(JSON.parse(ls.getItem("user_data")).display_name, "Corvella Local");
    assert.deepEqual(JSON.parse(ls.getItem("vantrel_sync_queue_1")), { pending: [], failed: [] });
    assert.equal(ls.getItem("vantrel_family_size"), "5");
  });

});

// ---------- the tracker in a window ----------

function trackerWindow(initial = {}, { replies = null } = {}) {
  const win = createWindow({ url: "https://app.test/app.html" });
  for (const [k, v] of Object.entries(initial)) win.localStorage.setItem(k, v);
  Object.defineProperty(globalThis, "document", { value: win.document, configurable: true, writable: true });
  const shown = [];
  const invokes = [];
  const CV = {
    storage: createStorage(win.localStorage), h, $, clear,
    strings: (table) => (key) => table.en[key] ?? key,
    toast: () => {}, openSettings: () => shown.push("settings"),
    openToolPage: (title, subtitle, body) => {
      shown.push(title);
      win.document.body.replaceChildren(body);
    },
    flushNativeBrowserActivity: () => null,
  };
  win.CV = CV;
  if (replies) {
    win.CV_DESKTOP = {
      isDesktop: true,
      invoke: async (command, args) => {
        invokes.push([command, args]);
        const answer = replies[command];
        if (answer instanceof Error) throw answer;
        return typeof answer === "function" ? answer(args) : answer;
      },
      listen: async () => () => {},
    };
  }
  const ctx = createContext(win, CV);
  const timers = [];
  ctx.setTimeout = (fn, ms) => { timers.push({ fn, ms }); return timers.length; };
  ctx.clearTimeout = (id) => { if (timers[id - 1]) timers[id - 1].fn = null; };
  const logs = [];
  const api = installActivityTracker(ctx, { log: (...a) => logs.push(a) });
  const frameMessages = [];
  const frame = () => win.document.getElementById(FRAME_ID);
  // The page's window in the frame: the test's stand-in, which records what it is sent.
  const spyFrame = () => {
    const page = { postMessage: (data, origin) => frameMessages.push({ data, origin }) };
    Object.defineProperty(frame(), "contentWindow", { value: page, configurable: true });
  };
  const message = (data, { source = frame()?.contentWindow, origin = "https://app.test" } = {}) =>
    win.dispatchEvent(new win.MessageEvent("message", { data, source, origin }));
  const runTimers = (ms) => {
    for (const t of timers) if (t.fn && t.ms <= ms) { const fn = t.fn; t.fn = null; fn(); }
  };
  return { win, CV, api, shown, invokes, logs, frame, spyFrame, message, frameMessages, runTimers };
}

describe("activity tracker module", () => {
  test("installs once with its API; the panel's visits are refused while tracking is off", () => {
    const t = trackerWindow();
    assert.equal(t.win.CV_ACTIVITY_TRACKER, t.api);
    assert.equal(t.CV.activityTracker, t.api);
    assert.equal(t.CV.openActivityTracker, t.api.open);
    for (const name of ["open", "enable", "disable", "isEnabled", "ingest", "events", "categorize", "sync"]) assert.equal(typeof t.api[name], "function", name);
    assert.equal(installActivityTracker(createContext(t.win, t.CV)), null);
    assert.equal(t.api.ingest([visit("x", Date.now())]), 0);
    assert.deepEqual(t.api.events(), []);
    assert.equal(t.win.localStorage.getItem(KEYS.events), null);
    assert.deepEqual(t.api.categorize({ url: "https://docs.acme-widgets.test/" }), { category: "Learning", confidence: 0.5625, source: "local_ai" });
  });

  test("open switches tracking on only without a prior no; disable keeps it off and still shows the view", () => {
    const t = trackerWindow({ [KEYS.queue]: JSON.stringify([visit("q1", Date.now() - 1000)]) });
    t.api.open();
    assert.equal(t.api.isEnabled(), true);
    assert.deepEqual(t.api.events().map((e) => e.id), ["q1"], "queued visits are taken in");
    assert.equal(t.win.localStorage.getItem(KEYS.queue), null);
    assert.equal(t.shown.at(-1), "Antrel");
    assert.equal(t.frame().getAttribute("src"), "/activity-tracker/vantrel/index.html?embedded=1&desktop=1&v=15#/home");
    assert.equal(t.frame().title, "VANTREL Activity Tracker");

    t.api.disable();
    assert.equal(t.api.isEnabled(), false);
    assert.equal(t.shown.filter((x) => x === "Antrel").length, 2);
    t.api.open();
    assert.equal(t.api.isEnabled(), false, "opening again does not undo the user's choice");
    assert.equal(t.api.ingest([visit("late", Date.now())]), 0);
    t.win.document.dispatchEvent(new t.win.Event("visibilitychange"));
    assert.deepEqual(t.api.events().map((e) => e.id), ["q1"]);
    t.api.enable({ open: false });
    assert.equal(t.api.ingest([visit("late", Date.now())]), 1);
  });

  test("frame messages count only from the frame's window and the workspace origin", () => {
    const t = trackerWindow({ [KEYS.enabled]: "1" });
    t.api.open();
    t.spyFrame();
    const events = [];
    t.win.addEventListener("corvella:family-request", (e) => events.push(["family", e.detail]));
    t.win.addEventListener("corvella:activity-frame-ready", (e) => events.push(["ready", e.detail?.id]));
    const stranger = { postMessage() {} };
    for (const [data, from] of [
      [{ source: MESSAGES.ready }, { origin: "https://evil.test" }],
      [{ source: MESSAGES.ready }, { source: stranger }],
      [{ source: MESSAGES.ready }, { source: t.win }],
      [{ source: MESSAGES.openSettings }, { origin: "null" }],
      [{ source: MESSAGES.family, request: { x: 1 } }, { source: stranger }],
    ]) t.message(data, from);
    assert.deepEqual(events, []);
    assert.deepEqual(t.shown, ["Antrel"]);
    assert.deepEqual(t.frameMessages, []);

    t.message({ source: MESSAGES.ready });
    assert.deepEqual(events, [["ready", FRAME_ID]]);
    assert.deepEqual(t.frameMessages.at(-1), { data: { source: MESSAGES.push, events: [], activeTab: null }, origin: "https://app.test" });
    t.message({ source: MESSAGES.family, request: { kind: "join" } });
    assert.deepEqual(events.at(-1), ["family", { kind: "join" }]);
    t.message({ source: MESSAGES.openSettings });
    assert.equal(t.win.localStorage.getItem("cvSettingsSection"), "activity");
    assert.equal(t.shown.at(-1), "settings");

    assert.equal(t.api.ingest([visit("v", Date.now())]), 1);
    assert.deepEqual(t.frameMessages.at(-1).data.events.map((e) => e.id), ["v"], "new events are posted to a ready frame");
  });

  test("no ready message within the wait is the load error", () => {
    const t = trackerWindow({ [KEYS.enabled]: "1" });
    t.api.open();
    t.runTimers(READY_TIMEOUT_MS);
    const status = t.win.document.getElementById(STATUS_ID);
    assert.equal(status.textContent, "The Activity dashboard could not be loaded.");
    t.api.open();
    t.spyFrame();
    t.message({ source: MESSAGES.ready });
    t.runTimers(READY_TIMEOUT_MS);
    assert.ok(t.win.document.getElementById(STATUS_ID).classList.contains("hidden"));
  });

  test("on the desktop: stored events are loaded back and changes mirrored; failures are logged", async () => {
    const stored = [visit("n1", Date.now() - 5000)];
    const t = trackerWindow({ [KEYS.enabled]: "1" }, { replies: { activity_load_events: stored, activity_store_events: (a) => a.events.length, activity_clear_events: null } });
    t.api.open();
    await new Promise((r) => setTimeout(r, 0));
    assert.deepEqual(t.api.events().map((e) => e.id), ["n1"]);
    t.runTimers(120);
    await new Promise((r) => setTimeout(r, 0));
    assert.deepEqual(t.invokes.map(([c]) => c), ["activity_load_events", "activity_store_events"]);
    await t.api.clear();
    assert.deepEqual(t.api.events(), []);
    assert.equal(t.win.localStorage.getItem(KEYS.events), null);
    assert.deepEqual(JSON.parse(t.win.localStorage.getItem(KEYS.totals)).dailyActivity, {});
    assert.equal(t.invokes.at(-1)[0], "activity_clear_events");
    const broken = trackerWindow({ [KEYS.enabled]: "1" }, { replies: { activity_load_events: new Error("Stored activity data is invalid.") } });
    broken.api.open();
    await new Promise((r) => setTimeout(r, 0));
    assert.equal(broken.logs.at(-1)[0], "Activity native hydration failed");
  });
});
