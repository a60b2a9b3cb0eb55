// Activity events: the normal form and the local classifier, as tables of cases.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { activityName, clamp, durationSeconds, normalizeEvent, normalizeSource, parseTime } from "../../src/features/activity/events.js";
import { canonicalCategory, categoryText, classify } from "../../src/features/activity/classify.js";

const NOW = Date.UTC(2026, 6, 10, 12, 0, 0);

describe("activity event normal form", () => {
  test("text is collapsed, trimmed and cut; times parse with now as the fallback", () => {
    assert.equal(clamp("  a \n\t b  "), "a b");
    assert.equal(clamp(null), "");
    assert.equal(clamp("x".repeat(300)).length, 260);
    const cases = [[undefined, NOW], ["", NOW], ["not a date", NOW], ["2026-07-01T00:00:00Z", Date.UTC(2026, 6, 1)], ["1500", 1500], [1234, 1234], [{}, NOW]];
    for (const [value, expected] of cases) assert.equal(parseTime(value, NOW), expected, String(value));
  });

  test("names come from the event, the first label of its host, or its title", () => {
    const cases = [
      [{ activityName: "Deep work", name: "other" }, "Deep work"],
      [{ name: "activity", app: "Editor" }, "Editor"],
      [{ url: "https://docs.acme-widgets.test/guide" }, "Docs"],
      [{ url: "https://www.my-cool_site.example.org/" }, "My Cool Site"],
      [{ url: "not an address", title: "Quarterly plan" }, "Quarterly plan"],
      [{ type: "meeting" }, "meeting"],
      [{}, "Activity"],
      [{ name: "n".repeat(200) }, "n".repeat(120)],
    ];
    for (const [raw, expected] of cases) assert.equal(activityName(raw), expected, JSON.stringify(raw));
  });

  test("durations: seconds, milliseconds, and the producer decides large values", () => {
    const cases = [
      [{ durationSeconds: 12.6 }, 13],
      [{ durationSeconds: 0.2 }, 1],
      [{ seconds: 45 }, 45],
      [{ durationMs: 2500 }, 3],
      [{ duration: 5400000, source: "browser" }, 5400],
      [{ duration: 5400000 }, 5400],
      [{ duration: 900 }, 900],
      [{ duration: 7200, type: "session" }, 7],
      [{ duration: 7200 }, 7200],
      [{ elapsed: 0, activeTime: 30 }, 30],
      [{}, 60],
      [{ duration: 0 }, 60],
    ];
    for (const [raw, expected] of cases) assert.equal(durationSeconds(raw), expected, JSON.stringify(raw));
  });

  test("sources fall into a few families", () => {
    const cases = [
      [{ source: "desktop_browser" }, "browser_extension"],
      [{ origin: "Chrome Tab" }, "browser_extension"],
      [{ client: "Electron shell" }, "desktop_app"],
      [{ type: "native-process" }, "desktop_app"],
      [{ source: "corvella" }, "corvella"],
      [{ source: "WEB" }, "corvella"],
      [{ source: "Import Tool" }, "import_tool"],
      [{}, "manual"],
    ];
    for (const [raw, expected] of cases) assert.equal(normalizeSource(raw), expected, JSON.stringify(raw));
  });

  test("a browser visit becomes a full normalised event", () => {
    const raw = {
      id: "native-t1-1000-4000", at: 4000, startTime: 1000, durationSeconds: 3, source: "desktop_browser", type: "web", app: "Vantrel Browser",
      title: "Docs  home", name: "Docs home", activityName: "Docs home", url: "https://docs.acme-widgets.test/", fullUrl: "https://docs.acme-widgets.test/",
      hostname: "docs.acme-widgets.test", meta: { reason: "tab_switch", tabId: "t1" },
    };
    const event = normalizeEvent(raw, { now: NOW });
    assert.deepEqual({ ...event, categoryConfidence: undefined, category: undefined, categorySource: undefined }, {
      id: "native-t1-1000-4000", at: 4000, startTime: 1000, durationSeconds: 3, source: "browser_extension", type: "web", title: "Docs home",
      name: "Docs home", activityName: "Docs home", url: "https://docs.acme-widgets.test/", fullUrl: "https://docs.acme-widgets.test/",
      hostname: "docs.acme-widgets.test", app: "Vantrel Browser", meta: { reason: "tab_switch", tabId: "t1" },
      category: undefined, categorySource: undefined, categoryConfidence: undefined,
    });
    assert.equal(event.categorySource, "local_ai");
  });

  test("preferences: no classifier keeps the given category; no titles shows the host, app or Website", () => {
    const given = normalizeEvent({ title: "Budget", category: "finance", url: "https://bank.test/x" }, { now: NOW, autoCategorize: false });
    assert.deepEqual([given.category, given.categorySource, given.categoryConfidence], ["Utilities", "manual", 1]);
    const unknown = normalizeEvent({ title: "x", category: "whatever" }, { now: NOW, autoCategorize: false });
    assert.equal(unknown.category, "uncategorized");
    const cases = [
      [{ title: "Secret plans", url: "https://intranet.test/p" }, "intranet.test"],
      [{ title: "Secret plans", app: "Editor" }, "Editor"],
      [{ title: "Secret plans" }, "Website"],
    ];
    for (const [raw, expected] of cases) assert.equal(normalizeEvent(raw, { now: NOW, captureTitles: false }).title, expected);
  });

  test("missing fields get defaults: id, type, start from the end minus the duration, empty meta", () => {
    const event = normalizeEvent({ title: "Notes", at: 100000, seconds: 30, meta: [1, 2] }, { now: NOW });
    assert.ok(event.id.length > 8);
    assert.equal(event.type, "app");
    assert.equal(event.startTime, 70000);
    assert.deepEqual(event.meta, {});
    assert.equal(normalizeEvent({ url: "https://a.test/" }, { now: NOW }).type, "web");
    assert.equal(normalizeEvent({ title: "x", meta: { big: "y".repeat(5000) } }, { now: NOW }).meta.big, undefined);
  });
});

describe("activity classifier", () => {
  test("category text and canonical categories", () => {
    assert.equal(categoryText("  Éducation & Vidéo! "), "education video");
    const cases = [["", "uncategorized"], ["WORK", "Work"], ["e-commerce", null], ["ecommerce", "Shopping"], ["AI and automation", "Productivity"], ["AI & automation", null],
      ["Idle", "Inactive"], ["Public services", "Utilities"], ["Général", "uncategorized"], ["banana", null]];
    for (const [text, expected] of cases) assert.equal(canonicalCategory(text), expected, text);
  });

  const cases = [
    // [what, name, raw, category, confidence, source]
    ["an unknown host whose first label is docs", "Docs", { url: "https://docs.acme-widgets.test/" }, "Learning", 0.5625, "local_ai"],
    ["a declared manual category is kept", "Deep work", { category: "Work", categorySource: "manual" }, "Work", 1, "manual"],
    ["a declared category from the classifier is classified again", "YouTube", { category: "Work", categorySource: "local_ai", url: "https://www.youtube.com/watch?v=1" },
      "Entertainment", 0.5 + 36 / 80, "local_ai"],
    ["idle alone is inactive", "idle", {}, "Inactive", 1, "local_ai"],
    ["a known host scores 30 plus its words", "GitHub", { url: "https://github.com/acme/app", hostname: "github.com" }, "Work", 0.5 + 35 / 80, "local_ai"],
    ["khan is a whole word only", "Khanate history", {}, "uncategorized", 0.2, "local_ai"],
    ["khan as a word is learning", "Khan lesson", {}, "Learning", 0.5 + 10 / 80, "local_ai"],
    ["tutorials contain tutorial", "Tutorials", {}, "Learning", 0.5 + 6 / 80, "local_ai"],
    ["a loopback page is work", "Test page", { url: "http://127.0.0.1:8123/page" }, "Work", 0.5 + 30 / 80, "local_ai"],
    ["a legacy category migrates", "Zzz", { category: "finance" }, "Utilities", 0.35, "category_migration"],
    ["a smart rule: forum", "Forum", {}, "Communication", 0.48, "local_ai"],
    ["a smart rule: bug", "Bug 12", {}, "Work", 0.45, "local_ai"],
    ["a .edu host", "Campus", { url: "https://campus.state.edu/" }, "Learning", 0.48, "local_ai"],
    ["a .gov host", "Portal", { url: "https://portal.state.gov/" }, "Utilities", 0.5 + 30 / 80, "local_ai"],
    ["pricing falls back to shopping", "Pricing plans", {}, "Shopping", 0.45, "local_ai"],
    ["a desktop app without words", "Qzx", { type: "desktop" }, "Utilities", 0.3, "local_ai"],
    ["nothing known", "Qzx", { type: "web" }, "uncategorized", 0.2, "local_ai"],
  ];
  for (const [what, name, raw, category, confidence, source] of cases) {
    test(what, () => {
      const got = classify(name, raw);
      assert.equal(got.category, category);
      assert.ok(Math.abs(got.confidence - confidence) < 1e-9, `${got.confidence} ≠ ${confidence}`);
      assert.equal(got.source, source);
    });
  }

  test("a migrated category stays stable when classified again", () => {
    const first = normalizeEvent({ name: "Zzz", category: "finance" }, { now: NOW });
    const again = normalizeEvent(first, { now: NOW });
    assert.deepEqual([again.category, again.categoryConfidence, again.categorySource], ["Utilities", 0.35, "category_migration"]);
  });
});
