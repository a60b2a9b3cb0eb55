// The dashboard's day view: hours by category, top sites, categories and the week, from the
// events and the per-hour totals the tracker keeps.
import assert from "node:assert/strict";
import { test } from "node:test";
import { dayView, formatDuration } from "../../src/features/activity/dashboard/model.js";
import { buildDaily } from "../../src/features/activity/totals.js";

const local = (d, hh, mm = 0) => new Date(2026, 6, d, hh, mm).getTime();
const event = (id, start, seconds, extra) => ({ id, startTime: start, at: start + seconds * 1000, durationSeconds: seconds, ...extra });

test("one day: hours by category, top sites across visits, categories, the week", () => {
  const events = [
    event("a", local(10, 9, 50), 1200, { name: "GitHub", hostname: "github.com", category: "Work", title: "repo" }),
    event("b", local(10, 10, 30), 600, { name: "GitHub", hostname: "github.com", category: "Work", title: "pulls" }),
    event("c", local(10, 10, 40), 300, { name: "YouTube", hostname: "youtube.com", category: "Entertainment", title: "clip" }),
    event("d", local(9, 15), 900, { name: "Docs", hostname: "docs.test", category: "Learning", title: "old" }),
  ];
  const view = dayView({ events, daily: buildDaily(events), cache: {}, date: "2026-07-10" });
  assert.equal(view.total, 2100);
  assert.deepEqual(view.hours[9].byCategory, { Work: 600 });
  assert.deepEqual(view.hours[10].byCategory, { Work: 1200, Entertainment: 300 });
  assert.equal(view.peakHour, 10);
  assert.deepEqual(view.sites.map((s) => [s.site, s.seconds, s.visits]), [["github.com", 1800, 2], ["youtube.com", 300, 1]]);
  assert.deepEqual(view.categories, [{ category: "Work", seconds: 1800 }, { category: "Entertainment", seconds: 300 }]);
  assert.deepEqual(view.recent.map((e) => e.id), ["c", "b", "a"]);
  assert.deepEqual(view.week.slice(-2), [{ date: "2026-07-09", total: 900 }, { date: "2026-07-10", total: 2100 }]);
  assert.equal(view.week.length, 7);
});

test("names only in the totals take their category from the cache; an empty day is empty", () => {
  const daily = { "2026-07-10": { 8: { Mail: 120, Unknown: 60 } } };
  const view = dayView({ events: [], daily, cache: { Mail: "Communication", Unknown: "bogus" }, date: "2026-07-10" });
  assert.deepEqual(view.hours[8].byCategory, { Communication: 120, uncategorized: 60 });
  const empty = dayView({ events: "nope", daily: null, date: "2026-07-11" });
  assert.deepEqual([empty.total, empty.sites, empty.recent, empty.peakHour], [0, [], [], null]);
});

test("durations read as people say them", () => {
  const cases = [[0, "0 s"], [45, "45 s"], [60, "1 min"], [719, "12 min"], [3600, "1 h"], [7500, "2 h 05 min"]];
  for (const [seconds, text] of cases) assert.equal(formatDuration(seconds), text);
});

test("the dashboard frame speaks the workspace's stored language and redraws when it changes", async () => {
  const { createWindow } = await import("../support/harness.mjs");
  const win = createWindow({ url: "https://app.test/activity-tracker/vantrel/index.html?embedded=1" });
  const now = new Date();
  const start = new Date(now.getFullYear(), now.getMonth(), now.getDate(), 10, 20).getTime();
  win.localStorage.setItem("cvInterfaceLanguage", "ja");
  win.localStorage.setItem("cvActivityTrackerEnabled", "1");
  const events = [event("a", start, 900, { name: "GitHub", hostname: "github.com", category: "Work", title: "repo" })];
  win.localStorage.setItem("cvActivityEvents", JSON.stringify(events));
  win.localStorage.setItem("vantrel_activity_data_1", JSON.stringify({ dailyActivity: buildDaily(events) }));
  const saved = { window: globalThis.window, document: globalThis.document };
  Object.assign(globalThis, { window: win, document: win.document });
  try {
    await import("../../src/features/activity/dashboard/main.js");
    const text = (sel) => win.document.querySelector(sel)?.textContent;
    const cards = () => Object.fromEntries([...win.document.querySelectorAll(".card")].map((c) => [c.querySelector(".card-label").textContent, c.querySelector(".card-value").textContent]));
    const cases = [
      ["ja", "アクティビティ", { 主なカテゴリ: "仕事", 最も忙しい時間帯: "10:00–11:00", 記録した時間: "15 分" }],
      ["de", "Aktivität", { Hauptkategorie: "Arbeit", "Aktivste Stunde": "10–11 Uhr", "Aufgezeichnete Zeit": "15 Min." }],
      ["fr", "Activité", { "Catégorie principale": "Travail", "Heure la plus chargée": "10 h – 11 h" }],
      ["es", "Actividad", { "Categoría principal": "Trabajo", "Hora de más actividad": "10:00–11:00" }],
    ];
    for (const [lang, title, shown] of cases) {
      if (lang !== "ja") {
        win.localStorage.setItem("cvInterfaceLanguage", lang);
        win.dispatchEvent(new win.StorageEvent("storage", { key: "cvInterfaceLanguage" }));
      }
      assert.equal(text("h1"), title, lang);
      const day = new Date().toLocaleDateString(lang, { weekday: "long", day: "numeric", month: "long" });
      assert.equal(text(".day-label"), day.charAt(0).toLocaleUpperCase(lang) + day.slice(1), `${lang}: only the first letter raised`);
      assert.equal(win.document.documentElement.lang, lang);
      assert.equal(win.document.title, title, lang);
      const all = cards();
      for (const [label, value] of Object.entries(shown)) assert.equal(all[label], value, `${lang} ${label}`);
    }
  } finally {
    Object.assign(globalThis, saved);
    await win.happyDOM.close();
  }
});
