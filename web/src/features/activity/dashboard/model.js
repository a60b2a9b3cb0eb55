// What the dashboard shows for one day, computed from the events and the per-hour totals.
import { addDays, localDate } from "../../../shell/dates.js";
import { CATEGORIES } from "../classify.js";
import { splitHours } from "../totals.js";

export const MAX_EVENTS = 5000;

const categoryOf = (name, cache, byName) => {
  const own = byName.get(name);
  if (own && CATEGORIES.includes(own)) return own;
  const cached = cache?.[name];
  return typeof cached === "string" && CATEGORIES.includes(cached) ? cached : "uncategorized";
};

const siteOf = (event) => event.hostname || event.app || event.name || "";

/** Seconds of one date's totals, per hour and category. */
function hoursOf(daily, date, cache, byName) {
  return Array.from({ length: 24 }, (_, hour) => {
    const names = daily?.[date]?.[hour] || {};
    const byCategory = {};
    let total = 0;
    for (const [name, seconds] of Object.entries(names)) {
      const s = Number(seconds) || 0;
      if (s <= 0) continue;
      const category = categoryOf(name, cache, byName);
      byCategory[category] = (byCategory[category] || 0) + s;
      total += s;
    }
    return { hour, total, byCategory };
  });
}

/**
 * dayView({ events, daily, cache, date, days }) → {
 *   date, total, hours: [24 × { hour, total, byCategory }], categories: [{ category, seconds }],
 *   sites: [{ site, seconds, category, visits }], recent: [event], week: [{ date, total }], peakHour
 * }
 */
export function dayView({ events = [], daily = {}, cache = {}, date, days = 7 }) {
  const list = (Array.isArray(events) ? events : []).filter((e) => e && typeof e === "object").slice(0, MAX_EVENTS);
  const byName = new Map();
  for (const e of list) if (typeof e.name === "string" && !byName.has(e.name) && e.category) byName.set(e.name, e.category);

  const hours = hoursOf(daily, date, cache, byName);
  const total = hours.reduce((sum, h) => sum + h.total, 0);

  const categoryTotals = {};
  for (const h of hours) for (const [c, s] of Object.entries(h.byCategory)) categoryTotals[c] = (categoryTotals[c] || 0) + s;
  const categories = Object.entries(categoryTotals).map(([category, seconds]) => ({ category, seconds })).sort((a, b) => b.seconds - a.seconds);

  const sites = new Map();
  const recent = [];
  for (const e of list) {
    const seconds = Number(e.durationSeconds) || 0;
    const start = Number.isFinite(e.startTime) ? e.startTime : Number(e.at) - seconds * 1000;
    if (!Number.isFinite(start)) continue;
    const onDay = splitHours(start, seconds).filter((p) => p.date === date).reduce((sum, p) => sum + p.seconds, 0);
    if (!onDay) continue;
    recent.push(e);
    const site = siteOf(e);
    if (!site || String(e.name).toLowerCase() === "idle") continue;
    const entry = sites.get(site) || { site, seconds: 0, visits: 0, category: e.category || "uncategorized", title: e.title || "" };
    entry.seconds += onDay;
    entry.visits += 1;
    sites.set(site, entry);
  }
  recent.sort((a, b) => b.at - a.at);

  const week = [];
  for (let i = days - 1; i >= 0; i -= 1) {
    const day = addDays(date, -i);
    const dayHours = daily?.[day] || {};
    let sum = 0;
    for (const names of Object.values(dayHours)) for (const s of Object.values(names || {})) sum += Number(s) || 0;
    week.push({ date: day, total: sum });
  }

  let peakHour = null;
  for (const h of hours) if (h.total > 0 && (!peakHour || h.total > peakHour.total)) peakHour = h;

  return {
    date,
    total,
    hours,
    categories,
    sites: [...sites.values()].sort((a, b) => b.seconds - a.seconds),
    recent,
    week,
    peakHour: peakHour ? peakHour.hour : null,
  };
}

const UNITS = { seconds: "{n} s", minutes: "{n} min", hours: "{h} h", hoursMinutes: "{h} h {m} min" };
const englishUnits = (key, vars) => UNITS[key].replace(/\{(\w)\}/g, (_, name) => String(vars[name]));

/** "2 h 05 min", "12 min", "45 s"; `say(key, vars)` words the units (keys of UNITS) in another language. */
export function formatDuration(seconds, say = englishUnits) {
  const s = Math.max(0, Math.round(Number(seconds) || 0));
  if (s < 60) return say("seconds", { n: s });
  const minutes = Math.round(s / 60);
  if (minutes < 60) return say("minutes", { n: minutes });
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  return m ? say("hoursMinutes", { h, m: String(m).padStart(2, "0") }) : say("hours", { h });
}

export const todayOf = (now = Date.now()) => localDate(now);
