// Activity events: the one normal form every event is stored and shown in, built from whatever
// shape a producer hands over (browser visits, workspace sessions, imported logs).
import { classify, canonicalCategory } from "./classify.js";

export const TEXT_MAX = 260;
export const NAME_MAX = 120;
export const META_MAX = 2000;
export const PLAUSIBLE_SECONDS = 604800;

/** Any value as one line of text: white space collapsed, trimmed, cut to `max` characters. */
export function clamp(value, max = TEXT_MAX) {
  if (value === undefined || value === null) return "";
  const text = typeof value === "object" ? "" : String(value);
  return text.replace(/\s+/g, " ").trim().slice(0, max);
}

/** Missing → now; a text that is not a number → its date parse (now when invalid); else the number. */
export function parseTime(value, now) {
  if (value === undefined || value === null || value === "") return now;
  if (typeof value === "number") return Number.isFinite(value) ? value : now;
  if (typeof value === "string") {
    const text = value.trim();
    if (text !== "" && Number.isFinite(Number(text))) return Number(text);
    const parsed = Date.parse(text);
    return Number.isFinite(parsed) ? parsed : now;
  }
  return now;
}

const firstText = (raw, keys, max = TEXT_MAX) => {
  for (const key of keys) {
    const text = clamp(raw[key], max);
    if (text) return text;
  }
  return "";
};

export const ADDRESS_KEYS = ["fullUrl", "url", "href", "pageUrl"];

/** The parsed address of an event, or null. */
export function addressOf(raw) {
  const text = firstText(raw, ADDRESS_KEYS);
  if (!text) return null;
  try {
    const url = new URL(text);
    return url.hostname ? url : null;
  } catch {
    return null;
  }
}

const titleCase = (text) => text.split(/[\s._-]+/).filter(Boolean).slice(0, 3)
  .map((part) => part.charAt(0).toUpperCase() + part.slice(1)).join(" ");

/** The activity's name: its own name, else the first label of its host, else its title. */
export function activityName(raw) {
  for (const key of ["activityName", "name", "app", "application", "process", "hostname"]) {
    const text = clamp(raw[key]);
    if (text && text.toLowerCase() !== "activity") return text.slice(0, NAME_MAX);
  }
  const url = addressOf(raw);
  if (url) {
    const label = url.hostname.replace(/^www\./i, "").split(".")[0];
    const name = titleCase(label);
    if (name) return name.slice(0, NAME_MAX);
  }
  return (firstText(raw, ["title", "windowTitle", "pageTitle", "type"]) || "Activity").slice(0, NAME_MAX);
}

const positive = (value) => {
  if (value === undefined || value === null || value === "" || typeof value === "boolean") return null;
  const n = Number(value);
  return Number.isFinite(n) && n > 0 ? n : null;
};

/** Duration in whole seconds (at least 1); large values and session producers count in ms. */
export function durationSeconds(raw) {
  const seconds = positive(raw.durationSeconds) ?? positive(raw.seconds);
  if (seconds !== null) return Math.max(1, Math.round(seconds));
  const ms = positive(raw.durationMs);
  if (ms !== null) return Math.max(1, Math.round(ms / 1000));
  let value = null;
  for (const key of ["duration", "elapsed", "activeTime"]) {
    value = positive(raw[key]);
    if (value !== null) break;
  }
  if (value === null) return 60;
  const producer = [raw.source, raw.origin, raw.type].map((x) => clamp(x).toLowerCase()).join(" ");
  const inMs = value > PLAUSIBLE_SECONDS || (value > 3600 && /corvella|session|browser/.test(producer));
  return Math.max(1, Math.round(inMs ? value / 1000 : value));
}

/** The producer of an event in a few fixed families. */
export function normalizeSource(raw) {
  const given = firstText(raw, ["source", "origin", "client", "type"]) || "manual";
  const text = given.toLowerCase().replace(/[^a-z0-9_-]/g, "_");
  if (/extension|browser|chrome|firefox|edge|tab/.test(text)) return "browser_extension";
  if (/desktop|native|software|window|process|electron/.test(text)) return "desktop_app";
  if (/corvella|web/.test(text)) return "corvella";
  return text || "manual";
}

const newId = (now) => {
  try {
    if (globalThis.crypto?.randomUUID) return globalThis.crypto.randomUUID();
  } catch {
    /* fall through */
  }
  return `${now}${Math.random()}`;
};

const plainMeta = (meta) => {
  if (!meta || typeof meta !== "object" || Array.isArray(meta)) return {};
  try {
    const text = JSON.stringify(meta);
    return text.length <= META_MAX ? JSON.parse(text) : {};
  } catch {
    return {};
  }
};

/** True when a raw event carries any text that identifies it. */
export function identifiable(raw) {
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) return false;
  return ["title", "windowTitle", "pageTitle", ...ADDRESS_KEYS, "app", "application", "process", "activityName", "name", "hostname"]
    .some((key) => clamp(raw[key]) !== "");
}

/**
 * The normal form of one raw event.
 * prefs: { autoCategorize: boolean, captureTitles: boolean }; now: ms.
 */
export function normalizeEvent(raw, { now = Date.now(), autoCategorize = true, captureTitles = true } = {}) {
  const source = raw && typeof raw === "object" ? raw : {};
  const at = parseTime(source.at ?? source.timestamp ?? source.time ?? source.lastUpdate, now);
  const name = activityName(source);
  const address = firstText(source, ADDRESS_KEYS);
  const url = addressOf(source);
  const hostname = (url ? url.hostname : clamp(source.hostname)).toLowerCase();
  const seconds = durationSeconds(source);
  const startGiven = source.startTime ?? source.startedAt;
  const startTime = startGiven === undefined || startGiven === null || startGiven === "" ? at - seconds * 1000 : parseTime(startGiven, now);
  const app = firstText(source, ["app", "application", "process"]);
  let category;
  if (autoCategorize) {
    category = classify(name, source);
  } else {
    category = { category: canonicalCategory(clamp(source.category)) || "uncategorized", confidence: 1, source: "manual" };
  }
  const ownTitle = firstText(source, ["title", "windowTitle", "pageTitle"]) || name;
  const title = captureTitles ? ownTitle : hostname || app || "Website";
  return {
    id: clamp(source.id) || newId(now),
    at,
    startTime,
    durationSeconds: seconds,
    source: normalizeSource(source),
    type: clamp(source.type) || (address ? "web" : "app"),
    title,
    name,
    activityName: name,
    url: address,
    fullUrl: address,
    hostname,
    app,
    category: category.category,
    categorySource: category.source,
    categoryConfidence: category.confidence,
    meta: plainMeta(source.meta),
  };
}
