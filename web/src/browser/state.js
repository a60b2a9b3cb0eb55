// Browser panel state as plain data: tab records, the tab list, the browser memory, closed tabs,
// saved sessions, the toolbar order and visit sessions. Every function here is pure or works on a
// storage object passed in; rendering and native calls sit on top of it.
import { FAVICON_SERVICE } from "../shell/config.js";

export const KEYS = {
  tabs: "cvBrowserTabsV2",
  tabsV1: "cvBrowserTabsV1",
  memory: "cvBrowserMemoryV2",
  memoryV1: "cvBrowserMemoryV1",
  closed: "cvBrowserClosedTabsV1",
  sessions: "cvBrowserSavedSessionsV1",
  toolbar: "cvBrowserToolbarOrderV1",
  activity: "cvNativeBrowserActivityV1",
  homepage: "cvBrowserHomepageSettingsV1",
};

export const TAB_TYPES = ["start", "search", "url", "settings", "history", "downloads", "music", "extensions"];
export const INTERNAL_TYPES = ["settings", "history", "downloads", "music", "extensions"];
export const LIMITS = { tabs: 12, history: 60, closed: 30, sessions: 12, searches: 100, visits: 160, blocked: 30, music: 50, activity: 1000, topics: 500, domains: 500 };
export const NEW_TAB_TITLE = "Nouvel onglet";
export const INTERNAL_TITLES = {
  settings: "Paramètres",
  history: "Historique",
  downloads: "Téléchargements",
  music: "Reconnaître la musique",
  extensions: "Extensions",
};
export { FAVICON_SERVICE };
export const FALLBACK_ICON = "/icon.svg";
export const GROUP_COLORS = ["#7aa2f7", "#98c379", "#e5c07b", "#c678dd", "#56b6c2"];
export const AUTO_GROUP_COLOR = "#7aa2f7";

const str = (value) => (typeof value === "string" ? value : "");
const finite = (value, fallback) => (Number.isFinite(value) ? value : fallback);

/** Stored JSON, or null when absent or unreadable. */
export function parseJson(text) {
  if (text === null || text === undefined) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

export function newTabId(now = Date.now(), random = Math.random) {
  let tail = "";
  for (let i = 0; i < 6; i += 1) tail += Math.floor(random() * 36).toString(36);
  return `tab_${now.toString(36)}_${tail}`;
}

/** The host of an http(s) address, else "". */
export function hostOf(url) {
  try {
    const parsed = new URL(String(url ?? ""));
    return parsed.protocol === "http:" || parsed.protocol === "https:" ? parsed.hostname : "";
  } catch {
    return "";
  }
}

export function faviconFor(url) {
  const host = hostOf(url);
  return host ? `${FAVICON_SERVICE}?domain=${encodeURIComponent(host)}&sz=64` : FALLBACK_ICON;
}

/** Tab title rule: trimmed, without a leading "http://" or "https://", at most 42 characters. */
export function tabTitle(text, type) {
  const clean = [...str(text).trim().replace(/^https?:\/\//i, "")].slice(0, 42).join("");
  if (clean) return clean;
  return INTERNAL_TITLES[type] || NEW_TAB_TITLE;
}

export const internalAddress = (type) => (INTERNAL_TYPES.includes(type) ? `vantrel://${type}` : "");

/** "vantrel://history/" (any case) → "history"; anything else → "". */
export function internalTypeOf(text) {
  const match = /^vantrel:\/\/([a-z]+)\/?$/i.exec(str(text).trim());
  const type = match ? match[1].toLowerCase() : "";
  return INTERNAL_TYPES.includes(type) ? type : "";
}

export const isHttpUrl = (text) => /^https?:\/\//i.test(str(text).trim());
/** Starts with http(s):// or holds a "." and no white space. */
export const looksLikeAddress = (text) => {
  const t = str(text).trim();
  return Boolean(t) && (isHttpUrl(t) || (t.includes(".") && !/\s/.test(t)));
};

/** What the address field does with submitted text. */
export function classifyInput(text) {
  const t = str(text).trim();
  if (!t) return { kind: "none" };
  const internal = internalTypeOf(t);
  if (internal) return { kind: "internal", type: internal };
  if (looksLikeAddress(t)) return { kind: "url", url: toAddress(t) };
  return { kind: "search", query: t };
}

/** An absolute http(s) address as it is; address-like text gets "https://"; other text trimmed. */
export function toAddress(text) {
  const t = str(text).trim();
  if (isHttpUrl(t)) return t;
  if (looksLikeAddress(t)) return `https://${t}`;
  return t;
}

function normalizeEntry(entry) {
  if (!entry || typeof entry !== "object" || !TAB_TYPES.includes(entry.type)) return null;
  if (entry.type === "url") return { type: "url", url: str(entry.url) };
  if (entry.type === "search") return { type: "search", query: str(entry.query) };
  return { type: entry.type };
}

export const entryOf = (tab) => normalizeEntry({ type: tab.type, url: tab.url, query: tab.query });

/** A tab record with every field in its place (see the tab fields of the panel). */
export function normalizeTab(raw, { now = Date.now(), random = Math.random } = {}) {
  const r = raw && typeof raw === "object" ? raw : {};
  const url = str(r.url);
  const query = str(r.query);
  const type = TAB_TYPES.includes(r.type) ? r.type : url ? "url" : query ? "search" : "start";
  let history = (Array.isArray(r.history) ? r.history : []).map(normalizeEntry).filter(Boolean).slice(-LIMITS.history);
  if (!history.length) history = [entryOf({ type, url, query })];
  const index = Number.isInteger(r.historyIndex) ? Math.min(Math.max(r.historyIndex, 0), history.length - 1) : history.length - 1;
  const titleSource = str(r.title).trim() ? r.title : type === "url" ? url : type === "search" ? query : "";
  return {
    id: str(r.id) || newTabId(now, random),
    type,
    query,
    url,
    title: tabTitle(titleSource, type),
    private: r.private === true,
    pinned: r.pinned === true,
    muted: r.muted === true,
    group: str(r.group),
    groupColor: str(r.groupColor),
    hibernated: r.hibernated === true,
    shieldMode: r.shieldMode === "off" || r.shieldMode === "strict" ? r.shieldMode : "standard",
    workspace: str(r.workspace).trim() || "Default",
    // Fixed once: later navigations keep the first icon.
    favicon: str(r.favicon) || faviconFor(url),
    history,
    historyIndex: index,
    createdAt: finite(r.createdAt, now),
    updatedAt: finite(r.updatedAt, now),
  };
}

export const newTab = (fields = {}, opts = {}) => normalizeTab({ ...fields, id: undefined, createdAt: undefined, updatedAt: undefined, history: undefined }, opts);

/** { activeId, tabs }: at most 12 tabs, at least one, unique ids, a valid active id. */
export function normalizeTabList(raw, opts = {}) {
  const seen = new Set();
  const tabs = [];
  for (const item of Array.isArray(raw?.tabs) ? raw.tabs : []) {
    if (!item || typeof item !== "object") continue;
    const tab = normalizeTab(item, opts);
    if (seen.has(tab.id)) continue;
    seen.add(tab.id);
    tabs.push(tab);
    if (tabs.length === LIMITS.tabs) break;
  }
  if (!tabs.length) tabs.push(newTab({ type: "start" }, opts));
  const activeId = tabs.some((t) => t.id === raw?.activeId) ? raw.activeId : tabs[0].id;
  return { activeId, tabs };
}

export function readTabs(storage, opts) {
  let raw = parseJson(storage.getItem(KEYS.tabs));
  if (!Array.isArray(raw?.tabs)) raw = parseJson(storage.getItem(KEYS.tabsV1));
  return normalizeTabList(raw, opts);
}


// ---------- memory ----------

const objectOr = (value) => (value && typeof value === "object" && !Array.isArray(value) ? { ...value } : {});
/** A map word → count kept to its `max` highest counts (ties: the older entries stay). */
export function topCounts(value, max) {
  const entries = Object.entries(objectOr(value)).filter(([, n]) => Number.isFinite(n));
  if (entries.length <= max) return Object.fromEntries(entries);
  return Object.fromEntries(entries.map((e, i) => [e, i]).sort((a, b) => b[0][1] - a[0][1] || a[1] - b[1]).slice(0, max).map(([e]) => e));
}
const listOf = (value, max) => (Array.isArray(value) ? value.filter((x) => x && typeof x === "object").slice(0, max) : []);

export function normalizeMemory(raw) {
  const r = objectOr(raw);
  return {
    ...r,
    searches: listOf(r.searches, LIMITS.searches).filter((s) => typeof s.q === "string"),
    topics: topCounts(r.topics, LIMITS.topics),
    visits: listOf(r.visits, LIMITS.visits).filter((v) => typeof v.url === "string"),
    domains: topCounts(r.domains, LIMITS.domains),
    blocked: listOf(r.blocked, LIMITS.blocked),
    music: listOf(r.music, LIMITS.music),
    updated_at: finite(r.updated_at, 0),
  };
}

export function readMemory(storage) {
  let raw = parseJson(storage.getItem(KEYS.memory));
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) raw = parseJson(storage.getItem(KEYS.memoryV1));
  return normalizeMemory(raw);
}


const STOP_WORDS = new Set(["https", "http", "avec", "dans", "pour", "from", "this", "that", "page", "www"]);
/** Topic words: lower case, Latin letters and digits, longer than 3 characters, at most 18. */
export function topicWords(text) {
  return str(text).toLowerCase().split(/[^a-z0-9\u00c0-\u017f]+/)
    .filter((w) => w.length > 3 && !STOP_WORDS.has(w))
    .slice(0, 18);
}

/** Remembers a visit of a non-private tab; returns the memory unchanged when nothing applies. */
export function rememberVisit(memory, { url, title, private: isPrivate }, now) {
  const host = hostOf(url);
  if (isPrivate || !host) return memory;
  const topics = { ...memory.topics };
  for (const word of topicWords(`${str(title)} ${host}`)) topics[word] = (topics[word] || 0) + 1;
  const domains = { ...memory.domains };
  if (!memory.visits.some((v) => v.url === url)) domains[host] = (domains[host] || 0) + 1;
  const visit = { url, host, title: [...str(title)].slice(0, 180).join(""), at: now };
  const visits = [visit, ...memory.visits.filter((v) => v.url !== url)].slice(0, LIMITS.visits);
  return { ...memory, topics, domains, visits, updated_at: now };
}

/** Remembers a search (newest first, counted). */
export function rememberSearch(memory, query, now) {
  const q = str(query).trim();
  if (!q) return memory;
  const old = memory.searches.find((s) => s.q === q);
  const searches = [{ q, at: now, count: (old?.count || 0) + 1 }, ...memory.searches.filter((s) => s.q !== q)].slice(0, LIMITS.searches);
  return { ...memory, searches, updated_at: now };
}

// ---------- navigation and history ----------

/** "browser-tab-navigated": the tab becomes a web tab at that address; a new address is a new entry. */
export function applyNavigation(tab, url, now) {
  const current = tab.history[tab.historyIndex];
  let { history, historyIndex } = tab;
  if (!current || current.type !== "url" || current.url !== url) {
    history = [...history.slice(0, historyIndex + 1), { type: "url", url }].slice(-LIMITS.history);
    historyIndex = history.length - 1;
  }
  return { ...tab, type: "url", url, query: "", history, historyIndex, updatedAt: now };
}

/** A new entry pushed by the panel itself (opening an address, a search, an internal page). */
export function pushEntry(tab, entry, now) {
  const e = normalizeEntry(entry);
  const history = [...tab.history.slice(0, tab.historyIndex + 1), e].slice(-LIMITS.history);
  const source = e.type === "url" ? e.url : e.type === "search" ? e.query : "";
  return {
    ...tab,
    type: e.type,
    url: e.type === "url" ? e.url : "",
    query: e.type === "search" ? e.query : "",
    title: tabTitle(source, e.type),
    history,
    historyIndex: history.length - 1,
    updatedAt: now,
  };
}

/**
 * Back (-1) or forward (+1). At the edge of a web tab's own history the native view is asked to
 * move: { native: "back" | "forward" }. Otherwise { tab } at the new entry, or {} for nothing.
 */
export function historyMove(tab, step) {
  const target = Math.min(Math.max(tab.historyIndex + step, 0), tab.history.length - 1);
  if (target === tab.historyIndex) return tab.type === "url" ? { native: step < 0 ? "back" : "forward" } : {};
  const e = tab.history[target];
  const source = e.type === "url" ? e.url : e.type === "search" ? e.query : "";
  return {
    tab: { ...tab, type: e.type, url: e.type === "url" ? e.url : "", query: e.type === "search" ? e.query : "", title: tabTitle(source, e.type), historyIndex: target },
  };
}

/** Which of back and forward are disabled: only for non-web tabs at the ends. */
export function historyButtons(tab) {
  const web = tab.type === "url";
  return {
    backDisabled: !web && tab.historyIndex <= 0,
    forwardDisabled: !web && tab.historyIndex >= tab.history.length - 1,
  };
}

// ---------- adding and closing tabs ----------

export const canAddTab = (list) => list.tabs.length < LIMITS.tabs;

/** Inserts a tab after the given one (else at the end) and makes it active. Null at the limit. */
export function insertTab(list, tab, afterId = list.activeId) {
  if (!canAddTab(list)) return null;
  const at = list.tabs.findIndex((t) => t.id === afterId);
  const tabs = [...list.tabs];
  tabs.splice(at < 0 ? tabs.length : at + 1, 0, tab);
  return { activeId: tab.id, tabs };
}

const GROUP_RULES = [
  ["Media", /youtube|vimeo|twitch|netflix|spotify|soundcloud/i],
  ["Development", /github|gitlab|stackoverflow|developer|docs\.|documentation/i],
  ["News", /news|actualit|lemonde|reuters|bbc|nytimes/i],
  ["Shopping", /amazon|ebay|shop|store|boutique/i],
];

/** The automatic group of a new tab when at least 3 tabs exist and it is not a start tab; else null. */
export function autoGroup(existingCount, type, text) {
  if (existingCount < 3 || type === "start") return null;
  const colour = AUTO_GROUP_COLOR;
  if (type === "search") return { group: "Research", groupColor: colour };
  const value = str(text);
  for (const [name, pattern] of GROUP_RULES) if (pattern.test(value)) return { group: name, groupColor: colour };
  const labels = hostOf(value).split(".").filter(Boolean);
  const label = labels.length >= 2 ? labels[labels.length - 2] : "";
  return { group: label ? label[0].toUpperCase() + label.slice(1) : "Research", groupColor: colour };
}

export const groupColor = (name) => GROUP_COLORS[str(name).length % GROUP_COLORS.length];

/** Closing a tab: the list without it (one new start tab when it was the last), the first tab active when it was. */
export function removeTab(list, id, opts) {
  const tabs = list.tabs.filter((t) => t.id !== id);
  if (!tabs.length) tabs.push(newTab({ type: "start" }, opts));
  const activeId = list.activeId === id || !tabs.some((t) => t.id === list.activeId) ? tabs[0].id : list.activeId;
  return { activeId, tabs };
}

/** Closed tabs, newest first, at most 30. Private tabs are never kept. */
export function rememberClosed(closed, tab, now) {
  if (tab.private) return closed;
  return [{ ...tab, closedAt: now }, ...closed].slice(0, LIMITS.closed);
}

export function readList(storage, key, max) {
  const raw = parseJson(storage.getItem(key));
  return Array.isArray(raw) ? raw.filter((x) => x && typeof x === "object").slice(0, max) : [];
}

/** The newest closed tab back after the active one with a new id, awake; null when none or at the limit. */
export function reopenClosed(list, closed, opts = {}) {
  if (!closed.length || !canAddTab(list)) return null;
  const [last, ...rest] = closed;
  const { closedAt, ...record } = last;
  const now = opts.now ?? Date.now();
  const tab = normalizeTab({ ...record, id: newTabId(now, opts.random), hibernated: false }, opts);
  return { list: insertTab(list, tab), closed: rest };
}

export function saveSession(sessions, name, list, now, id = `session_${now.toString(36)}`) {
  const data = { activeId: list.activeId, tabs: list.tabs.filter((t) => !t.private) };
  return [{ id, name: str(name).trim() || "Session", at: now, data }, ...sessions].slice(0, LIMITS.sessions);
}

/** Tabs to close as duplicates of an earlier tab (address or query, lower case, without a trailing "/"). */
export function duplicateIds(tabs) {
  const seen = new Set();
  const out = [];
  for (const tab of tabs) {
    const key = (tab.url || tab.query).replace(/\/$/, "").toLowerCase();
    if (!key) continue;
    if (seen.has(key)) out.push(tab.id);
    else seen.add(key);
  }
  return out;
}

/** Idle web tabs to hibernate: not active, not pinned, not hibernated, idle for max(5, minutes) minutes. */
export function tabsToHibernate(list, now, minutes = 20) {
  const idle = Math.max(5, Number(minutes) || 20) * 60000;
  return list.tabs.filter((t) => t.type === "url" && t.id !== list.activeId && !t.pinned && !t.hibernated &&
    now - (t.updatedAt || t.createdAt) > idle).map((t) => t.id);
}

// ---------- toolbar ----------

/** The toolbar's buttons in their default order: id, key of its title in the panel's table, icon. */
export const TOOLBAR_BUTTONS = [
  ["summarize", "tb_summarize", "✦"],
  ["savepage", "tb_savepage", "⤓"],
  ["translate", "tb_translate", "🔤"],
  ["autofill", "tb_autofill", "🔑"],
  ["copy", "tb_copy", "📋"],
  ["inspect", "tb_inspect", "🔍"],
  ["extensions", "tb_extensions", "🧩"],
  ["downloads", "tb_downloads", "↓"],
  ["history", "tb_history", "🕘"],
  ["private", "tb_private", "🕶"],
  ["music", "tb_music", "♪"],
  ["settings", "tb_settings", "⚙"],
];

/** Stored order with unknown ids dropped and missing ids appended in the default order. */
export function mergeToolbarOrder(stored) {
  const known = TOOLBAR_BUTTONS.map(([id]) => id);
  const order = [];
  for (const id of Array.isArray(stored) ? stored : []) if (known.includes(id) && !order.includes(id)) order.push(id);
  for (const id of known) if (!order.includes(id)) order.push(id);
  return order;
}

export function moveInOrder(order, id, toIndex) {
  const rest = order.filter((x) => x !== id);
  rest.splice(Math.min(Math.max(toIndex, 0), rest.length), 0, id);
  return rest;
}

// ---------- visit sessions ----------

/** A closed visit session as an activity record, or null when shorter than 2 seconds. */
export function visitRecord(tabId, session, end, reason) {
  const seconds = Math.max(1, Math.floor((end - session.startedAt) / 1000));
  if (seconds < 2) return null;
  const host = hostOf(session.url);
  const name = str(session.title).trim() || host;
  return {
    id: `native-${tabId}-${session.startedAt}-${end}`,
    at: end,
    startTime: session.startedAt,
    durationSeconds: seconds,
    source: "desktop_browser",
    type: "web",
    app: "Vantrel Browser",
    title: name,
    name,
    activityName: name,
    url: session.url,
    fullUrl: session.url,
    hostname: host.replace(/^www\./, ""),
    meta: { reason, tabId },
  };
}

/** The waiting queue with the record first, unless a record of that id is already there. */
export function queueActivity(queue, record) {
  if (queue.some((r) => r.id === record.id)) return queue;
  return [record, ...queue].slice(0, LIMITS.activity);
}

// ---------- address suggestions ----------

/** Keys of the nine refinements offered under the search row, in their order. */
export const REFINEMENTS = ["refineOfficial", "refineDefinition", "refineDocumentation", "refineGuide", "refineTutorial", "refineNews", "refineReviews", "refineImages", "refineVideos"];
export const fold = (text) => str(text).normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase().trim();

export function scoreRow(row, text) {
  const q = fold(text);
  if (!q) return 0;
  const fields = [fold(row.value), fold(row.title)];
  if (fields.some((f) => f === q)) return 100;
  if (fields.some((f) => f.startsWith(q))) return 80;
  if (fields.some((f) => f.includes(q))) return 60;
  let score = 0;
  for (const word of q.split(/\s+/).filter(Boolean)) if (fields.some((f) => f.includes(word))) score += 8;
  return score;
}

/**
 * The local suggestion rows for a text, before scoring. Kinds: "url" opens an address, "search"
 * searches. `s(key, vars)` gives the rows' words (and the refinements) in the interface's language.
 */
export function localSuggestionRows(text, { visits = [], searches = [], tabs = [], favourites = [] } = {}, s) {
  const t = str(text).trim();
  if (!t) return [];
  const rows = [];
  if (looksLikeAddress(t)) rows.push({ kind: "url", value: toAddress(t), title: t, meta: s("suggestOpen") });
  rows.push({ kind: "search", value: t, title: s("suggestSearch", { text: t }), meta: s("suggestEngine") });
  for (const key of REFINEMENTS) {
    const label = s(key);
    rows.push({ kind: "search", value: `${t} ${label}`, title: `${t} — ${label}`, meta: s("suggestRefinement") });
  }
  for (const v of visits) rows.push({ kind: "url", value: v.url, title: str(v.title) || v.url, meta: v.host || hostOf(v.url) });
  for (const q of searches) rows.push({ kind: "search", value: q.q, title: q.q, meta: s("suggestRecent") });
  for (const tab of tabs) {
    if (tab.type === "url" && tab.url) rows.push({ kind: "url", value: tab.url, title: tab.title, meta: s("suggestOpenTab") });
    else if (tab.type === "search" && tab.query) rows.push({ kind: "search", value: tab.query, title: tab.title, meta: s("suggestOpenTab") });
  }
  for (const f of favourites) if (f && f.url) rows.push({ kind: "url", value: f.url, title: str(f.title) || f.url, meta: s("suggestFavourite") });
  const seen = new Set();
  return rows.filter((row) => {
    const key = `${row.kind}\u0000${row.value}`;
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

/** Scored, rows at 0 dropped, highest first (stable), at most `limit`. */
export function bestRows(rows, text, limit = 10) {
  return rows.map((row, i) => ({ row: { ...row, score: scoreRow(row, text) }, i }))
    .filter((x) => x.row.score > 0)
    .sort((a, b) => b.row.score - a.row.score || a.i - b.i)
    .slice(0, limit)
    .map((x) => x.row);
}

/** Local rows merged with remote results ({ url, title }), duplicates of the same value dropped, best 10. */
export function mergeRemoteRows(localRows, results, text) {
  const remote = (Array.isArray(results) ? results : []).filter((r) => r && typeof r.url === "string")
    .map((r) => ({ kind: "url", value: r.url, title: str(r.title) || r.url, meta: hostOf(r.url) }));
  const seen = new Set();
  const merged = [...localRows, ...remote].filter((row) => {
    if (seen.has(row.value)) return false;
    seen.add(row.value);
    return true;
  });
  return bestRows(merged, text);
}

/** Start-page settings that the panel reads, with their defaults. */
export function panelSettings(storage) {
  const raw = parseJson(storage.getItem(KEYS.homepage));
  const r = raw && typeof raw === "object" ? raw : {};
  const minutes = Number(r.autoHibernateMinutes);
  return {
    tabsLayout: r.tabsLayout === "vertical" ? "vertical" : "horizontal",
    autoHibernate: r.autoHibernate !== false,
    autoHibernateMinutes: Number.isFinite(minutes) ? Math.min(Math.max(minutes, 5), 120) : 20,
  };
}
