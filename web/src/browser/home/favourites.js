// Favourites: the custom list, the homepage state (profiles of sites and groups), the groups the
// start page shows, the smart favourite (a site filed in a group by its category) and the moves
// of the group overlay. Pure functions over plain records; the views store what they return.
import { hostOf, tabTitle } from "../state.js";
import { plainLine } from "./settings.js";

export const CUSTOM_KEY = "cvBrowserCustomFavorites";
export const STATE_KEY = "cvBrowserHomepageStateV1";
export const MAX_FAVOURITES = 500;
const MAX_ITEMS = 2000;
const MAX_PROFILES = 50;
const MAX_TEXT = 300;

const str = (v) => (typeof v === "string" ? v : "");
const cut = (v, n = MAX_TEXT) => plainLine(v, n);
const isObject = (v) => v && typeof v === "object" && !Array.isArray(v);

/** The trimmed text when it is an absolute http(s) address, else "https://" + text when valid, else "". */
export function favouriteAddress(text) {
  const v = str(text).trim();
  if (!v || v.length > 4096) return "";
  const parse = (candidate) => {
    try {
      const url = new URL(candidate);
      return /^https?:$/.test(url.protocol) && url.hostname ? url : null;
    } catch {
      return null;
    }
  };
  if (/^https?:\/\//i.test(v)) return parse(v) ? v : "";
  if (/\s/.test(v) || /^[a-z][a-z0-9+.-]*:/i.test(v) && !/^[^:]+:\d/.test(v)) return "";
  return parse(`https://${v}`) ? `https://${v}` : "";
}

/** Addresses compared without a trailing "/" and case. */
export const addressKey = (url) => str(url).trim().replace(/\/+$/, "").toLowerCase();

export function newItemId(kind, now = Date.now(), random = Math.random) {
  let tail = "";
  for (let i = 0; i < 4; i += 1) tail += Math.floor(random() * 36).toString(36);
  return `${kind}-${now}-${tail}`;
}

/** The custom list as stored: entries with an address and a title or name, at most 500. */
export function normalizeCustom(raw) {
  if (!Array.isArray(raw)) return [];
  const out = [];
  for (const f of raw) {
    if (!isObject(f)) continue;
    const url = favouriteAddress(f.url);
    const title = cut(f.title) || cut(f.name);
    if (!url || !title) continue;
    out.push({ title, url });
    if (out.length >= MAX_FAVOURITES) break;
  }
  return out;
}

function normalizeItem(raw) {
  if (!isObject(raw)) return null;
  const id = cut(raw.id, 120);
  if (!id) return null;
  if (raw.type === "group") {
    const children = Array.isArray(raw.children) ? [...new Set(raw.children.filter((c) => typeof c === "string").map((c) => c.slice(0, 120)))] : [];
    return { id, type: "group", name: cut(raw.name), title: cut(raw.title), children };
  }
  const icon = safeIcon(raw.customIcon) || safeIcon(raw.icon);
  return { id, type: "site", name: cut(raw.name), title: cut(raw.title), url: favouriteAddress(raw.url), icon, customIcon: safeIcon(raw.customIcon) };
}

/** An icon address drawn in an <img>: https or an image data address, else "". */
function safeIcon(value) {
  const v = str(value).trim();
  if (/^https:\/\/[^\s"'<>]+$/i.test(v) && v.length < 2048) return v;
  if (/^data:image\/(png|jpeg|gif|webp|x-icon|vnd\.microsoft\.icon);base64,[a-z0-9+/=]+$/i.test(v) && v.length < 200_000) return v;
  return "";
}

function normalizeHolder(raw) {
  const items = Array.isArray(raw.items) ? raw.items.slice(0, MAX_ITEMS).map(normalizeItem).filter(Boolean) : [];
  const seen = new Set();
  const unique = items.filter((i) => (seen.has(i.id) ? false : seen.add(i.id)));
  const order = Array.isArray(raw.order) ? [...new Set(raw.order.filter((o) => typeof o === "string"))].slice(0, MAX_ITEMS) : null;
  return { items: unique, order };
}

/** A homepage state with every part checked; null when `raw` is not a state. */
export function normalizeState(raw) {
  if (!isObject(raw)) return null;
  const top = normalizeHolder(raw);
  const profiles = Array.isArray(raw.profiles)
    ? raw.profiles.filter(isObject).slice(0, MAX_PROFILES).map((pr, i) => {
      const h = normalizeHolder(pr);
      return { id: cut(pr.id, 120) || `profile-${i}`, name: cut(pr.name, 80), items: h.items, order: h.order || [] };
    })
    : [];
  return {
    activeProfileId: cut(raw.activeProfileId, 120),
    profiles,
    items: top.items,
    order: top.order || [],
    settings: isObject(raw.settings) ? raw.settings : {},
    todos: Array.isArray(raw.todos) ? raw.todos.slice(0, 500) : [],
  };
}

/** The active profile: the one named by `activeProfileId`, else the first, else the state itself. */
export function activeHolder(state) {
  if (!state) return null;
  return state.profiles.find((p) => p.id === state.activeProfileId) || state.profiles[0] || state;
}

/** The display order of the active profile: its own, else the state's. */
const holderOrder = (state, holder) => (holder.order && holder.order.length ? holder.order : state.order || []);

export const isSite = (item) => item?.type === "site";
export const siteName = (site) => site.name || site.title || hostOf(site.url) || site.url;

/** The panel's favourites: the custom list, then the active profile's sites, no repeated address, at most 500. */
export function panelFavourites(custom, state) {
  const out = [];
  const seen = new Set();
  const add = (title, url) => {
    const key = addressKey(url);
    if (!url || seen.has(key) || out.length >= MAX_FAVOURITES) return;
    seen.add(key);
    out.push({ title, url });
  };
  for (const f of custom) add(f.title, f.url);
  const holder = activeHolder(state);
  if (holder) for (const item of holder.items) if (isSite(item) && item.url) add(siteName(item), item.url);
  return out;
}

/** Default groups shown while no homepage state exists: names are string keys, addresses settings. */
export const DEFAULT_GROUPS = [
  { key: "groupSocial", sites: [["YouTube", "https://www.youtube.com/"], ["X", "https://x.com/"], ["Discord", "https://discord.com/"], ["Reddit", "https://www.reddit.com/"]] },
  { key: "groupMySites", sites: [["Figma", "https://www.figma.com/"], ["Vercel", "https://vercel.com/"], ["Cloudflare", "https://www.cloudflare.com/"], ["GitHub", "https://github.com/"], ["MDN", "https://developer.mozilla.org/"]] },
  { key: "groupAi", sites: [["ChatGPT", "https://chatgpt.com/"], ["Gemini", "https://gemini.google.com/"], ["Claude", "https://claude.ai/"], ["Perplexity", "https://www.perplexity.ai/"]] },
];

/**
 * The groups the start page shows: `[{ id, name, real, sites: [{ id, name, url, icon }] }]`.
 * `name` is null for "my favourites" and `nameKey` names a default group's string.
 */
export function displayGroups(custom, state) {
  const holder = activeHolder(state);
  if (holder && holder.items.length) {
    const byId = new Map(holder.items.map((i) => [i.id, i]));
    const groups = holder.items.filter((i) => i.type === "group");
    const order = holderOrder(state, holder);
    const rank = (g) => {
      const at = order.indexOf(g.id);
      return at < 0 ? order.length + groups.indexOf(g) : at;
    };
    const sorted = [...groups].sort((a, b) => rank(a) - rank(b));
    const grouped = new Set(groups.flatMap((g) => g.children));
    const siteRow = (s) => ({ id: s.id, name: siteName(s), url: s.url, icon: s.customIcon || s.icon || "" });
    const loose = holder.items.filter((i) => isSite(i) && i.url && !grouped.has(i.id)).map(siteRow);
    // Favourites saved from the panel's form live in the custom list: they stay in view beside the profile's own.
    const known = new Set(holder.items.filter((i) => isSite(i) && i.url).map((i) => addressKey(i.url)));
    const extra = custom.filter((f) => !known.has(addressKey(f.url))).map((f, i) => ({ id: `custom-${i}`, name: f.title, url: f.url, icon: "", fixed: true }));
    const out = [{ id: "", name: null, real: false, sites: [...extra, ...loose] }];
    for (const g of sorted) {
      const sites = g.children.map((id) => byId.get(id)).filter((s) => isSite(s) && s.url).map(siteRow);
      out.push({ id: g.id, name: g.name || g.title, real: true, sites });
    }
    return out.filter((g) => g.sites.length);
  }
  const mine = { id: "", name: null, real: false, sites: custom.map((f, i) => ({ id: `custom-${i}`, name: f.title, url: f.url, icon: "", fixed: true })) };
  const defaults = DEFAULT_GROUPS.map((g) => ({ id: "", nameKey: g.key, name: null, real: false, sites: g.sites.map(([name, url], i) => ({ id: `${g.key}-${i}`, name, url, icon: "" })) }));
  return [mine, ...defaults].filter((g) => g.sites.length);
}

// ---------- categories ----------

/** Category rules, first match wins: [category key, pattern over "host title" in lower case]. */
export const CATEGORY_RULES = [
  ["streaming", /youtube|netflix|disney|primevideo|twitch|vimeo|canalplus|crunchyroll|stream|video|film|série|serie/],
  ["music", /spotify|deezer|soundcloud|music|bandcamp|audio/],
  ["social", /facebook|instagram|twitter|\bx\.com\b|reddit|discord|tiktok|mastodon|linkedin/],
  ["ai", /chatgpt|openai|claude|anthropic|gemini|perplexity|copilot|mistral|huggingface|artificial intelligence/],
  ["dev", /github|gitlab|stackoverflow|developer|vercel|cloudflare|npmjs|docker|code|program/],
  ["work", /notion|slack|teams|trello|asana|figma|office|docs\.google|drive\.google|productiv/],
  ["shopping", /amazon|ebay|etsy|aliexpress|shop|store|boutique|commerce/],
  ["news", /news|actualit|lemonde|figaro|bbc|cnn|reuters|journal/],
  ["learning", /wikipedia|coursera|udemy|openclassrooms|khanacademy|school|learn|formation|tutorial/],
  ["travel", /booking|airbnb|tripadvisor|maps\.google|trainline|sncf|travel|voyage|hotel/],
  ["finance", /bank|banque|paypal|stripe|bours|finance|crypto|coinbase/],
  ["communication", /gmail|mail|outlook|proton|meet|zoom|whatsapp|telegram/],
];

/** The category names as the product gives them, by key ("other" when no rule matches). */
export const CATEGORY_NAMES = {
  streaming: "Streaming", music: "Musique", social: "Réseaux sociaux", ai: "IA", dev: "Développement", work: "Travail",
  shopping: "Shopping", news: "Actualités", learning: "Apprentissage", travel: "Voyage", finance: "Finance",
  communication: "Communication", other: "Autres",
};

/** The category key of an address and title. */
export function categoryOf(url, title = "") {
  const host = (hostOf(url) || "").replace(/^www\./, "");
  const text = `${host} ${str(title)}`.toLowerCase();
  const rule = CATEGORY_RULES.find(([, pattern]) => pattern.test(text));
  return rule ? rule[0] : "other";
}

// Names that mean the same group. The English names of the categories join their French ones.
const ALIASES = {
  "films series": "streaming", video: "streaming", videos: "streaming",
  "reseau social": "reseaux sociaux", social: "reseaux sociaux", "social networks": "reseaux sociaux", "social media": "reseaux sociaux",
  dev: "developpement", development: "developpement",
  productivite: "travail", work: "travail",
  "intelligence artificielle": "ia", ai: "ia",
  music: "musique", news: "actualites", learning: "apprentissage", travel: "voyage", other: "autres", others: "autres",
};

/** The canonical name of a group: accents removed, lower case, other characters as spaces, aliases joined. */
export function canonicalName(name) {
  const base = str(name).normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase().replace(/[^a-z0-9]+/g, " ").trim();
  if (!base) return "autres";
  return ALIASES[base] || base;
}

// ---------- changes of the state ----------

const clone = (state) => JSON.parse(JSON.stringify(state));

/** A state built from the custom list (what the star creates when there is none). */
export function stateFromCustom(custom, settings, { now = Date.now(), name = "Default", idOf = (i) => `site-${now}-${i}` } = {}) {
  const items = custom.map((f, i) => ({ id: idOf(i), type: "site", name: f.title, title: f.title, url: f.url, icon: "", customIcon: "" }));
  return { activeProfileId: "default", profiles: [{ id: "default", name, items, order: [] }], items: [], order: [], settings: { ...settings }, todos: [] };
}

/** Groups with the same canonical name become one: children united, later groups removed. */
export function mergeGroups(state) {
  const next = clone(state);
  const holder = activeHolder(next);
  const first = new Map();
  const gone = new Set();
  for (const item of holder.items) {
    if (item.type !== "group") continue;
    const key = canonicalName(item.name || item.title);
    const keep = first.get(key);
    if (!keep) first.set(key, item);
    else {
      keep.children = [...new Set([...keep.children, ...item.children])];
      gone.add(item.id);
    }
  }
  if (!gone.size) return next;
  holder.items = holder.items.filter((i) => !gone.has(i.id));
  holder.order = (holder.order || []).filter((id) => !gone.has(id));
  next.order = next.order.filter((id) => !gone.has(id));
  return next;
}

const hasAddress = (holder, custom, url) => {
  const key = addressKey(url);
  return custom.some((f) => addressKey(f.url) === key) || holder.items.some((i) => isSite(i) && addressKey(i.url) === key);
};

/**
 * The smart favourite. `url` already normalised (or ""). `categoryName(key)` gives the category
 * in the interface language. Answers `{ result: "none" | "exists" | "added", state, category }`.
 */
export function addSmartFavourite({ state, custom, settings, url, title = "", now = Date.now(), random = Math.random, categoryName = (k) => CATEGORY_NAMES[k] }) {
  if (!url) return { result: "none", state };
  let next = state ? clone(state) : stateFromCustom(custom, settings, { now });
  if (hasAddress(activeHolder(next), custom, url)) return { result: "exists", state: next };
  next = mergeGroups(next);
  const holder = activeHolder(next);
  const category = categoryName(categoryOf(url, title));
  const group = groupNamed(next, holder, category, { now, random });
  const siteTitle = tabTitle(title || hostOf(url) || url, "url");
  const site = { id: newItemId("site", now, random), type: "site", name: siteTitle, title: siteTitle, url, icon: "", customIcon: "" };
  holder.items.push(site);
  group.children.push(site.id);
  return { result: "added", state: next, category: group.name || category };
}

/**
 * The group of the holder whose canonical name is the name's; a new group named so (appended to
 * the order) when there is none. Changes `state` and `holder` in place.
 */
function groupNamed(state, holder, name, { now, random }) {
  const wanted = canonicalName(name);
  let group = holder.items.find((i) => i.type === "group" && canonicalName(i.name || i.title) === wanted);
  if (!group) {
    group = { id: newItemId("group", now, random), type: "group", name, title: name, children: [] };
    holder.items.push(group);
    holder.order = [...holderOrder(state, holder), group.id];
  }
  return group;
}

/** The dragged group takes the target's place in the active profile's order; other ids keep theirs. */
export function moveGroup(state, draggedId, targetId) {
  if (!state || draggedId === targetId) return state;
  const next = clone(state);
  const holder = activeHolder(next);
  const groups = holder.items.filter((i) => i.type === "group").map((g) => g.id);
  if (!groups.includes(draggedId) || !groups.includes(targetId)) return state;
  const order = [...holderOrder(next, holder)];
  for (const id of groups) if (!order.includes(id)) order.push(id);
  const at = order.indexOf(targetId);
  const without = order.filter((id) => id !== draggedId);
  without.splice(at, 0, draggedId);
  holder.order = without;
  return next;
}

/**
 * Moves a site: out of every group, then before `beforeId` in group `groupId`, or at its end.
 * `groupId` "" means no group (the site stays among the loose favourites, placed before `beforeId`).
 */
export function moveSite(state, siteId, { groupId = "", beforeId = "" } = {}) {
  if (!state || siteId === beforeId) return state;
  const next = clone(state);
  const holder = activeHolder(next);
  const site = holder.items.find((i) => i.id === siteId && isSite(i));
  if (!site) return state;
  const target = groupId ? holder.items.find((i) => i.id === groupId && i.type === "group") : null;
  if (groupId && !target) return state;
  for (const g of holder.items) if (g.type === "group") g.children = g.children.filter((c) => c !== siteId);
  if (target) {
    const at = beforeId ? target.children.indexOf(beforeId) : -1;
    if (at < 0) target.children.push(siteId);
    else target.children.splice(at, 0, siteId);
  } else if (beforeId) {
    const rest = holder.items.filter((i) => i !== site);
    const at = rest.findIndex((i) => i.id === beforeId);
    rest.splice(at < 0 ? rest.length : at, 0, site);
    holder.items = rest;
  }
  return next;
}

/** A named group in the homepage state (created when there is none); answers the new state. */
export function createGroup(state, custom, settings, name, { now = Date.now(), random = Math.random } = {}) {
  const title = cut(name, 80);
  if (!title) return state;
  const next = state ? clone(state) : stateFromCustom(custom, settings, { now });
  groupNamed(next, activeHolder(next), title, { now, random });
  return next;
}

/** The custom list with a favourite put first, replacing an entry with the same address. */
export function addCustom(custom, { name, url }) {
  const address = favouriteAddress(url);
  if (!address) return null;
  const title = cut(name) || hostOf(address) || address;
  const key = addressKey(address);
  return [{ title, url: address }, ...custom.filter((f) => addressKey(f.url) !== key)].slice(0, MAX_FAVOURITES);
}

/** Empties the active profile (items and order). */
export function emptyActiveProfile(state) {
  if (!state) return state;
  const next = clone(state);
  const holder = activeHolder(next);
  holder.items = [];
  holder.order = [];
  return next;
}

/** Sites of groups whose rules no longer match are filed again by the local rules. */
export function reclassify(state, { categoryName = (k) => CATEGORY_NAMES[k], now = Date.now(), random = Math.random } = {}) {
  if (!state) return state;
  const next = mergeGroups(state);
  const holder = activeHolder(next);
  const sites = holder.items.filter((i) => isSite(i) && i.url);
  for (const g of holder.items) if (g.type === "group") g.children = [];
  for (const site of sites) {
    const category = categoryName(categoryOf(site.url, site.title || site.name));
    groupNamed(next, holder, category, { now, random }).children.push(site.id);
  }
  return next;
}
