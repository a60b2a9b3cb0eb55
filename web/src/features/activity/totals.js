// Per-hour totals: date (local "YYYY-MM-DD") → hour (0-23) → activity name → seconds, at most
// one hour of seconds in every hour.
import { localDate } from "../../shell/dates.js";

export const HOUR_SECONDS = 3600;
export const DAY_MS = 86400000;
export const DEFAULT_RETENTION_DAYS = 90;
/** Longest stretch one event may fill in the totals: a week (longer ones are bad data). */
export const MAX_SPAN_SECONDS = 604800;

/** The retention preference as days: a positive number, at least 1; anything else is 90. */
export function retentionDays(value) {
  const n = Number(value);
  if (value === null || value === undefined || value === "" || !Number.isFinite(n) || n <= 0) return DEFAULT_RETENTION_DAYS;
  return Math.max(1, n);
}

/** The oldest time kept: now minus the retention window. */
export const retentionCutoff = (now, days) => now - retentionDays(days) * DAY_MS;

const nextHour = (t) => {
  const d = new Date(t);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate(), d.getHours() + 1).getTime();
};

/** An event's duration cut along local clock hours: [{ date, hour, seconds }]. */
export function splitHours(startMs, seconds) {
  const pieces = [];
  let t = startMs;
  let remaining = Math.min(Math.max(0, seconds), MAX_SPAN_SECONDS) * 1000;
  while (remaining > 0) {
    const boundary = nextHour(t);
    const span = Math.min(remaining, Math.max(1000, boundary - t));
    const d = new Date(t);
    pieces.push({ date: localDate(d), hour: d.getHours(), seconds: Math.max(1, Math.round(span / 1000)) });
    t += span;
    remaining -= span;
  }
  return pieces;
}

/** One hour's names → seconds, each at most an hour and all together at most an hour. */
export function capHour(hour) {
  const entries = Object.entries(hour || {})
    .map(([name, s]) => [name, Math.min(HOUR_SECONDS, Math.max(0, Math.round(Number(s) || 0)))])
    .filter(([, s]) => s > 0);
  const total = entries.reduce((sum, [, s]) => sum + s, 0);
  if (total <= HOUR_SECONDS) return Object.fromEntries(entries);
  entries.sort((a, b) => b[1] - a[1]);
  const out = {};
  let given = 0;
  entries.forEach(([name, s], i) => {
    const share = i === entries.length - 1 ? HOUR_SECONDS - given : Math.floor((s / total) * HOUR_SECONDS);
    given += share;
    if (share > 0) out[name] = share;
  });
  return out;
}

const isName = (name) => typeof name === "string" && name !== "" && name.toLowerCase() !== "idle";

/** Totals built from normalised events, every hour capped. */
export function buildDaily(events) {
  const daily = {};
  for (const event of events || []) {
    if (!event || !isName(event.name)) continue;
    const seconds = Number(event.durationSeconds) || 0;
    const start = Number.isFinite(event.startTime) ? event.startTime : event.at - seconds * 1000;
    if (!Number.isFinite(start)) continue;
    for (const piece of splitHours(start, seconds)) {
      const hours = (daily[piece.date] ||= {});
      const names = (hours[piece.hour] ||= {});
      names[event.name] = (names[event.name] || 0) + piece.seconds;
    }
  }
  return capDaily(daily);
}

/** Every hour of a totals map capped; empty hours and dates dropped. */
export function capDaily(daily) {
  const out = {};
  for (const [date, hours] of Object.entries(daily || {})) {
    if (!hours || typeof hours !== "object") continue;
    for (const [hour, names] of Object.entries(hours)) {
      const h = Number(hour);
      if (!Number.isInteger(h) || h < 0 || h > 23 || !names || typeof names !== "object") continue;
      const capped = capHour(names);
      if (Object.keys(capped).length) (out[date] ||= {})[h] = capped;
    }
  }
  return out;
}

/**
 * Stored totals merged with fresh ones: the larger value per date, hour and name (never summed),
 * capped again; dates before `oldestDate` (local "YYYY-MM-DD") are dropped.
 */
export function mergeDaily(stored, fresh, oldestDate = "") {
  const merged = {};
  for (const source of [stored, fresh]) {
    if (!source || typeof source !== "object" || Array.isArray(source)) continue;
    for (const [date, hours] of Object.entries(source)) {
      if (!/^\d{4}-\d{2}-\d{2}$/.test(date) || date < oldestDate || !hours || typeof hours !== "object") continue;
      for (const [hour, names] of Object.entries(hours)) {
        if (!names || typeof names !== "object") continue;
        const target = ((merged[date] ||= {})[hour] ||= {});
        for (const [name, value] of Object.entries(names)) {
          const s = Number(value);
          if (isName(name) && Number.isFinite(s) && s > (target[name] || 0)) target[name] = s;
        }
      }
    }
  }
  return capDaily(merged);
}

/** The totals of one date: { hours: [24 × { name → seconds }], total }. */
export function dayTotals(daily, date) {
  const hours = Array.from({ length: 24 }, (_, h) => ({ ...(daily?.[date]?.[h] || {}) }));
  const total = hours.reduce((sum, names) => sum + Object.values(names).reduce((a, b) => a + b, 0), 0);
  return { hours, total };
}
