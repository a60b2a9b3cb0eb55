// What the palette lists for a query: workspace actions, saved searches and pages, in that
// order. Entries are plain data; the feature maps each entry's `target` to what it runs.
import { visibleIds, contentText } from "../../store/model.js";
import { parseQuery, hasFilters, matchesFilters, pageTags } from "./query.js";

/**
 * Workspace actions in their order. `label` and `kind` are string keys. `route`: the view it opens.
 * `feature`: the id of a feature this version may not have (left out then). `needsPage`: acts on
 * the page that was open before the palette (offered only when there was one). `inPlace`: leaves
 * the view as it is (run once the palette is closed).
 */
export const ACTIONS = [
  { id: "new-page", label: "newPage", kind: "kindBlank", icon: "+" },
  { id: "blank-page", label: "blankPage", kind: "kindAction", icon: "📝" },
  { id: "templates", label: "templates", kind: "kindKnowledge", icon: "🧩", feature: "templates" },
  { id: "random-page", label: "randomPage", kind: "kindAction", icon: "🎲" },
  { id: "home", label: "home", kind: "kindAction", icon: "🏠", route: "home" },
  { id: "tasks", label: "myTasks", kind: "kindAction", icon: "☑", route: "tasks" },
  { id: "graph", label: "pageGraph", kind: "kindAction", icon: "🕸", route: "graph" },
  { id: "statistics", label: "statistics", kind: "kindAction", icon: "📊", route: "statistics" },
  { id: "trash", label: "trash", kind: "kindAction", icon: "🗑", route: "trash" },
  { id: "assistant", label: "aiAssistant", kind: "kindAction", icon: "✨", inPlace: true },
  { id: "friends", label: "friends", kind: "kindAction", icon: "👥", feature: "friends", route: "friends" },
  { id: "productivity", label: "productivity", kind: "kindWorkspace", icon: "🗂", feature: "productivity" },
  { id: "settings", label: "settings", kind: "kindAction", icon: "⚙", route: "settings" },
  { id: "reader", label: "readerMode", kind: "kindAction", icon: "📖", needsPage: true, inPlace: true },
  { id: "second-brain", label: "secondBrain", kind: "kindKnowledge", icon: "🧠", feature: "second-brain", route: "second-brain" },
  { id: "classification", label: "classification", kind: "kindKnowledge", icon: "🗃", feature: "classification", route: "classification" },
  { id: "relations", label: "relations", kind: "kindKnowledge", icon: "🔗", feature: "relations", route: "relations" },
  { id: "premium-reader", label: "premiumReader", kind: "kindKnowledge", icon: "📚", feature: "reader", route: "reader" },
  { id: "goals", label: "goals", kind: "kindKnowledge", icon: "🎯", feature: "goals", needsPage: true, route: "goals" },
  { id: "presentation", label: "presentation", kind: "kindKnowledge", icon: "🎞", feature: "presentation", route: "presentation" },
];

/** The actions on offer: those of features this version has, and those needing a page when one was open. */
export const offeredActions = ({ isAbsent = () => false, hasPage = false } = {}) =>
  ACTIONS.filter((a) => (!a.feature || !isAbsent(a.feature)) && (!a.needsPage || hasPage));

export const MAX_SAVED_SEARCHES = 50;
export const MAX_RECENTS = 12;
const PAGE_ICON = "📄";
const LOCK_ICON = "🔒";

/** Saved searches after saving `q`: trimmed, one of each (case aside, the newest spelling last), the newest 50. */
export function addSavedSearch(list, q, max = MAX_SAVED_SEARCHES) {
  const query = String(q ?? "").trim();
  const clean = (Array.isArray(list) ? list : []).filter((x) => typeof x === "string" && x.trim());
  if (!query) return clean.slice(-max);
  const lower = query.toLowerCase();
  return [...clean.filter((x) => x.trim().toLowerCase() !== lower), query].slice(-max);
}

export function removeSavedSearch(list, q) {
  const lower = String(q ?? "").trim().toLowerCase();
  return (Array.isArray(list) ? list : []).filter((x) => typeof x === "string" && x.trim().toLowerCase() !== lower);
}

/** The icon shown for a page: its own (text), a padlock when encrypted. */
export function pageIcon(page) {
  if (page?.encrypted) return LOCK_ICON;
  const icon = String(page?.icon ?? "").trim();
  return icon && !icon.startsWith("<") && icon.length <= 8 ? icon : PAGE_ICON;
}

/** Visible pages of a page list (no hidden page on their parent chain). */
export function visiblePages(pages) {
  const list = Array.isArray(pages) ? pages.filter((p) => p && !p.deleted_at) : [];
  const visible = visibleIds(list);
  return list.filter((p) => visible.has(p.id));
}

/**
 * The visible pages of `listPages()`, worked out once and kept until `drop()`: the parent walk
 * over every page is the costly part of a draw, and pages rarely change while the palette shows.
 */
export function visiblePagesOnce(listPages) {
  let pending = null;
  return {
    get() {
      if (!pending) {
        pending = Promise.resolve().then(listPages).then(visiblePages);
        pending.catch(() => {
          pending = null;
        });
      }
      return pending;
    },
    drop() {
      pending = null;
    },
  };
}

/** A page for "Random page": visible, not encrypted, in the active workspace ("all": any). */
export function pickRandomPage(pages, activeWorkspace = "all", random = Math.random) {
  const pool = visiblePages(pages).filter((p) => !p.encrypted && (activeWorkspace === "all" || workspaceOf(p) === activeWorkspace));
  return pool.length ? pool[Math.floor(random() * pool.length) % pool.length] : null;
}

function workspaceOf(page) {
  let props = page?.props;
  if (typeof props === "string") {
    try {
      props = JSON.parse(props);
    } catch {
      props = null;
    }
  }
  return (props && typeof props === "object" && typeof props.workspace === "string" && props.workspace) || "personal";
}

/** Text of decrypted blocks, as the search sees a page's content (never the JSON itself). */
export const blocksText = (blocks) => (Array.isArray(blocks) ? contentText({ content: blocks }).replace(/\s+/g, " ").trim() : "");

const snippetAt = (body, at) => `...${body.slice(Math.max(0, at - 42), at + 80).trim()}...`;

function pageEntry(page, s, kind, snippet = "") {
  const tag = pageTags(page)[0];
  return {
    key: `page:${page.id}`,
    label: page.title || s("untitled"),
    sub: kind ?? (tag ? s("kindTag", { tag }) : s("kindPage")),
    icon: pageIcon(page),
    snippet: snippet || "",
    target: { type: "page", id: page.id },
  };
}

/**
 * The entries for a query. deps:
 *   s(key, vars)                 the palette's strings
 *   actions                      the actions on offer now (a sublist of ACTIONS)
 *   saved                        saved searches
 *   recents                      recently opened page ids, newest first
 *   visiblePages()               → the visible live pages' metadata (see visiblePagesOnce)
 *   search(text)                 → the store's full-text results (visible pages, with `snippet`)
 *   vault                        { unlocked() → boolean, text(page) → Promise<string | null> }
 *   statuses                     [{ id, label, aliases }]
 *   stale()                      optional: true once the answer is no longer wanted
 * → { entries, failed } (failed: the page search threw; its message is in an "Info" entry).
 */
export async function buildEntries(q, deps) {
  const { s } = deps;
  const raw = String(q ?? "");
  const lower = raw.trim().toLowerCase();
  const entries = [];

  for (const action of deps.actions || []) {
    const label = s(action.label);
    if (!lower || label.toLowerCase().includes(lower)) {
      entries.push({ key: `action:${action.id}`, label, sub: s(action.kind), icon: action.icon, snippet: "", target: { type: "action", id: action.id } });
    }
  }
  for (const query of deps.saved || []) {
    if (!lower || query.toLowerCase().includes(lower)) {
      entries.push({ key: `saved:${query}`, label: query, sub: s("kindSaved"), icon: "⌕", snippet: "", target: { type: "saved", query } });
    }
  }

  const trimmed = raw.trim();
  if (trimmed.startsWith("~") && trimmed.length > 3) {
    // No semantic back end in this version: say so once instead of ranking anything.
    entries.push({ key: "info:semantic", label: s("semanticOff"), sub: s("kindInfo"), icon: "ℹ", snippet: "", target: { type: "info" } });
    return { entries };
  }

  if (!trimmed) {
    const byId = new Map((await deps.visiblePages()).map((p) => [p.id, p]));
    const seen = new Set();
    for (const id of deps.recents || []) {
      const page = byId.get(id);
      if (!page || seen.has(id)) continue;
      seen.add(id);
      entries.push(pageEntry(page, s, s("kindRecent")));
      if (seen.size >= MAX_RECENTS) break;
    }
    return { entries };
  }

  try {
    await addPages(trimmed, deps, entries);
  } catch (error) {
    entries.push({ key: "info:failed", label: s("searchFailed", { message: error?.message || String(error) }), sub: s("kindInfo"), icon: "ℹ", snippet: "", target: { type: "info" } });
  }

  if (trimmed.length > 2) {
    entries.push({ key: "save", label: s("save", { q: trimmed }), sub: s("kindSearch"), icon: "☆", snippet: "", target: { type: "save", query: trimmed } });
  }
  return { entries };
}

/** Pages found for a non-blank query (full text, filters, decrypted text), appended to `entries`. */
async function addPages(trimmed, deps, entries) {
  const { s } = deps;
  const query = parseQuery(trimmed);
  const filtered = hasFilters(query);
  const text = query.text.toLowerCase();
  const listed = new Set();
  const add = (entry) => {
    if (listed.has(entry.target.id)) return;
    listed.add(entry.target.id);
    entries.push(entry);
  };
  const livePages = () => deps.visiblePages();

  if (text) {
    for (const page of await deps.search(query.text)) {
      if (!filtered || matchesFilters(page, query, deps.statuses)) add(pageEntry(page, s, null, page.snippet));
    }
  } else {
    // Filters alone: the visible pages that pass them, most recently changed first.
    const matching = (await livePages()).filter((p) => matchesFilters(p, query, deps.statuses));
    matching.sort((a, b) => (Number(b.updated_at) || 0) - (Number(a.updated_at) || 0));
    for (const page of matching.slice(0, 80)) add(pageEntry(page, s, null));
  }

  // While the master key is held, encrypted pages match on their decrypted text.
  if (text && deps.vault?.unlocked()) {
    for (const page of await livePages()) {
      // A later query was typed: its own draw takes over.
      if (deps.stale?.()) return;
      if (!page.encrypted || listed.has(page.id)) continue;
      if (filtered && !matchesFilters(page, query, deps.statuses)) continue;
      const body = await deps.vault.text(page);
      if (body === null || body === undefined) continue;
      const at = body.toLowerCase().indexOf(text);
      if (at < 0 && !String(page.title ?? "").toLowerCase().includes(text)) continue;
      add(pageEntry(page, s, s("kindEncrypted"), at < 0 ? "" : snippetAt(body, at)));
    }
  }
}
