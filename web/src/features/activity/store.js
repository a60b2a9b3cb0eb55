// The activity timeline kept in the workspace's local storage: normalised events newest first,
// the tracker page's per-hour totals and records, and a debounced mirror in the native store.
import { createStorage } from "../../shell/storage.js";
import { localDate } from "../../shell/dates.js";
import { CATEGORIES, canonicalCategory, classify, isGenericCategory } from "./classify.js";
import { identifiable, normalizeEvent } from "./events.js";
import { buildDaily, mergeDaily, retentionCutoff } from "./totals.js";

export const KEYS = {
  events: "cvActivityEvents",
  enabled: "cvActivityTrackerEnabled",
  intent: "cvInstallActivityTrackerIntent",
  retention: "cvActivityRetentionDays",
  autoCategorize: "cvActivityAutoCategorize",
  captureTitles: "cvActivityCaptureTitles",
  queue: "cvNativeBrowserActivityV1",
  totals: "vantrel_activity_data_1",
  categories: "category_cache",
};

export const MAX_EVENTS = 5000;
export const MAX_QUEUE = 1000;
export const MAX_CACHE = 10000;
export const MIRROR_DELAY_MS = 120;
export const NATIVE_FAILED = "Activity native persistence failed";
export const STORAGE_TRIMMED = "Activity storage is full: the oldest events were dropped.";

export const LOCAL_USER = {
  id: 1,
  user_id: 1,
  username: "Corvella Local",
  display_name: "Corvella Local",
  email: "local@corvella.invalid",
  role: "admin",
  family_id: 1,
  family_name: "Corvella",
};
export const LOCAL_TOKEN = "corvella-local-session";
export const LOCAL_FAMILY_KEY = "CORVELLA-LOCAL";

/**
 * createActivityStore({ ls, now, log, storeNative, setTimeout, clearTimeout })
 *   ls           the window's localStorage
 *   storeNative  (events) → Promise, or null outside the desktop shell
 *   log          (message, detail) for the console
 */
export function createActivityStore({ ls, now = () => Date.now(), log = () => {}, storeNative = null, setTimer = setTimeout, clearTimer = clearTimeout }) {
  const storage = createStorage(ls, { now });
  let mirrorTimer = null;
  let trimmedLogged = false;

  const prefs = () => ({
    autoCategorize: storage.readText(KEYS.autoCategorize) !== "0",
    captureTitles: storage.readText(KEYS.captureTitles) !== "0",
    retention: storage.readText(KEYS.retention),
  });
  const isEnabled = () => storage.readText(KEYS.enabled) === "1";
  const readList = (key, max) => {
    const list = storage.readJson(key, [], { legacy: "", accept: Array.isArray });
    return list.filter((e) => e && typeof e === "object" && !Array.isArray(e)).slice(0, max);
  };
  const readEvents = () => {
    const text = storage.readText(KEYS.events);
    return text !== null && text === known.text ? known.list.slice() : readList(KEYS.events, MAX_EVENTS);
  };
  const newestFirst = (a, b) => b.at - a.at;

  // The last list read or written with the stored text it came from: re-normalising 5,000
  // events is only needed when the text or the preferences changed behind our back.
  let known = { text: null, prefs: "", list: [] };
  const prefsKey = (p) => `${p.autoCategorize}|${p.captureTitles}`;

  /** Saves the list, dropping the oldest events until it fits the quota (told once). */
  function save(list) {
    let kept = list;
    for (;;) {
      const text = JSON.stringify(kept);
      if (storage.writeText(KEYS.events, text)) {
        known = { text, prefs: prefsKey(prefs()), list: kept };
        return kept;
      }
      if (!kept.length) return kept;
      kept = kept.slice(0, Math.max(0, kept.length - Math.max(1, Math.ceil(kept.length / 10))));
      if (!trimmedLogged) {
        trimmedLogged = true;
        log(STORAGE_TRIMMED);
      }
    }
  }

  function mirror(list) {
    if (!storeNative) return;
    if (mirrorTimer !== null) clearTimer(mirrorTimer);
    mirrorTimer = setTimer(() => {
      mirrorTimer = null;
      Promise.resolve()
        .then(() => storeNative(list.slice(0, MAX_EVENTS)))
        .catch((error) => log(NATIVE_FAILED, error));
    }, MIRROR_DELAY_MS);
  }

  /** Writes the list: retention applied, newest 5,000 kept, saved, mirrored. */
  function write(list) {
    const cutoff = retentionCutoff(now(), prefs().retention);
    const kept = save(list.filter((e) => e.at >= cutoff).slice(0, MAX_EVENTS));
    mirror(kept);
    return kept;
  }

  /** The stored events normalised again (ids kept), newest first; written back when a category moved. */
  function events() {
    const p = prefs();
    const text = storage.readText(KEYS.events);
    if (text !== null && text === known.text && prefsKey(p) === known.prefs) return known.list.slice();
    const t = now();
    const stored = readEvents();
    let changed = false;
    const list = stored.map((old) => {
      const fresh = normalizeEvent(old, { now: t, ...p });
      if (fresh.category !== old.category || fresh.categorySource !== old.categorySource || fresh.categoryConfidence !== old.categoryConfidence
        || old.activityName === undefined || old.startTime === undefined) changed = true;
      return fresh;
    }).sort(newestFirst);
    if (changed) return write(list).slice();
    known = { text, prefs: prefsKey(p), list };
    return list.slice();
  }

  /** Adds raw events; → how many were new. Nothing happens while tracking is off unless `ignoreSwitch`. */
  function add(raws, { ignoreSwitch = false } = {}) {
    if (!ignoreSwitch && !isEnabled()) return { added: 0, list: null };
    if (!Array.isArray(raws)) return { added: 0, list: null };
    const p = prefs();
    const t = now();
    const current = events();
    const known = new Set(current.map((e) => e.id));
    const fresh = [];
    for (const raw of raws.slice(0, MAX_EVENTS)) {
      if (!identifiable(raw)) continue;
      const event = normalizeEvent(raw, { now: t, ...p });
      if (known.has(event.id)) continue;
      known.add(event.id);
      fresh.push(event);
    }
    if (!fresh.length) return { added: 0, list: current };
    const list = write([...fresh, ...current].sort(newestFirst));
    const stored = new Set(list.map((e) => e.id));
    return { added: fresh.filter((e) => stored.has(e.id)).length, list };
  }

  function repairCategories(list, daily) {
    const stored = storage.readJson(KEYS.categories, {}, { legacy: "", accept: (v) => v && typeof v === "object" && !Array.isArray(v) });
    const cache = {};
    const valid = (value) => typeof value === "string" && CATEGORIES.includes(value) && canonicalCategory(value) === value && !isGenericCategory(value);
    const answer = (name, own) => {
      const canon = own === undefined ? null : canonicalCategory(own);
      if (canon && !isGenericCategory(canon)) return canon;
      return classify(name, { name }).category;
    };
    let count = 0;
    const put = (name, value) => {
      if (count >= MAX_CACHE || typeof name !== "string" || !name) return;
      cache[name] = value;
      count += 1;
    };
    for (const event of list) {
      if (event.name in cache) continue;
      const existing = stored[event.name];
      put(event.name, valid(existing) ? existing : answer(event.name, event.category));
    }
    for (const hours of Object.values(daily)) {
      for (const names of Object.values(hours)) {
        for (const name of Object.keys(names)) {
          if (name in cache) continue;
          const existing = stored[name];
          put(name, valid(existing) ? existing : answer(name, existing));
        }
      }
    }
    for (const [name, value] of Object.entries(stored)) {
      if (!(name in cache)) put(name, valid(value) ? value : answer(name, value));
    }
    storage.writeJson(KEYS.categories, cache);
  }

  function writeIdentity() {
    storage.writeText("user_token", LOCAL_TOKEN);
    storage.writeJson("user_data", LOCAL_USER);
    storage.writeText("family_key", LOCAL_FAMILY_KEY);
    if (storage.readText("vantrel_family_size") === null) storage.writeText("vantrel_family_size", "5");
    if (storage.readText("vantrel_rules") === null) storage.writeJson("vantrel_rules", []);
    if (storage.readText("vantrel_sync_queue_1") === null) storage.writeJson("vantrel_sync_queue_1", { pending: [], failed: [] });
  }

  /** Rebuilds the tracker page's records from the events; → dailyActivity. */
  function sync(list = readEvents()) {
    const t = now();
    const stored = storage.readJson(KEYS.totals, {}, { legacy: "", accept: (v) => v && typeof v === "object" && !Array.isArray(v) });
    const oldest = localDate(retentionCutoff(t, prefs().retention));
    const daily = mergeDaily(stored.dailyActivity, buildDaily(list), oldest);
    storage.writeJson(KEYS.totals, { dailyActivity: daily, lastSave: t });
    writeIdentity();
    repairCategories(list, daily);
    return daily;
  }

  /** The stored events with expired ones dropped (written back only when some expired). */
  function prune() {
    const list = readEvents();
    const cutoff = retentionCutoff(now(), prefs().retention);
    return list.some((e) => !(e.at >= cutoff)) ? write(list) : list;
  }

  /** Queued browser visits (written while this module was not loaded), emptied. */
  function takeQueue() {
    const queue = readList(KEYS.queue, MAX_QUEUE);
    if (queue.length) storage.remove(KEYS.queue);
    return queue;
  }

  function setEnabled(on) {
    if (on) {
      storage.writeText(KEYS.enabled, "1");
      storage.writeText(KEYS.intent, "1");
    } else {
      storage.remove(KEYS.enabled);
      storage.writeText(KEYS.intent, "0");
    }
  }

  /** Forgets every event, the totals and the category cache. */
  function clear() {
    if (mirrorTimer !== null) clearTimer(mirrorTimer);
    mirrorTimer = null;
    storage.remove(KEYS.events);
    known = { text: null, prefs: "", list: [] };
    storage.remove(KEYS.totals);
    storage.remove(KEYS.categories);
    storage.remove(KEYS.queue);
  }

  return { KEYS, storage, prefs, isEnabled, readEvents, events, add, sync, prune, takeQueue, setEnabled, clear, write, intent: () => storage.readText(KEYS.intent) };
}
