// In-app routes: slugs of tool pages, page routes and the start-up view.
import { visibleIds } from "../store/model.js";

export const ROUTE_TABLE = [
  ["settings", "settings", ["Settings"]],
  ["trash", "trash", ["Trash"]],
  ["tasks", "tasks", ["Tasks"]],
  ["browser", "browser", ["Browser", "AI Web Search"]],
  ["friends", "friends", ["Friends"]],
  ["calls", "calls", ["Calls", "Video room"]],
  ["marketplace", "marketplace", ["Marketplace"]],
  ["apps", "marketplace", []],
  ["tools", "tools", ["Tools", "Outils"]],
  ["info", "info", ["Info"]],
  ["revision", "revision", ["Revision", "Revisions", "Révision"]],
  ["revisions", "revision", []],
  ["search", "search", ["Search"]],
  ["timer", "timer", ["Timer", "Pomodoro"]],
  ["calendar", "calendar", ["Calendar"]],
  ["statistics", "statistics", ["Statistics"]],
  ["stats", "statistics", []],
  ["habits", "habits", ["Habits"]],
  ["rss", "rss", ["RSS feeds"]],
  ["graph", "graph", ["Graph"]],
  ["app-studio", "app-studio", ["App Studio"]],
  ["figma", "figma", ["Figma-like"]],
  ["privacy", "privacy", ["Privacy Center"]],
  ["email-capture", "email-capture", ["Email capture"]],
  ["web-clipper", "web-clipper", ["Web Clipper"]],
  ["workspaces", "workspaces", ["Workspaces"]],
  ["inbox", "inbox", ["Inbox"]],
  ["smart-collections", "smart-collections", ["Smart Collections"]],
  ["encrypted-backup", "encrypted-backup", ["Encrypted backup"]],
  ["goals", "goals", ["Objectifs", "Goals"]],
  ["presentation", "presentation", ["Presentation"]],
  ["second-brain", "second-brain", ["Second Brain"]],
  ["classification", "classification", ["Classement", "Classification"]],
  ["relations", "relations", ["Relations"]],
  ["reader", "reader", ["Lecture premium", "Premium Reader"]],
  ["activity", "activity", ["Antrel", "Activity Tracker"]],
];

const SLUG_VIEW = new Map(ROUTE_TABLE.map(([slug, view]) => [slug, view]));
const TITLE_SLUG = new Map();
for (const [slug, , titles] of ROUTE_TABLE) for (const title of titles) TITLE_SLUG.set(title, slug);

/** Adds a route: its slug opens `view`; tool pages with one of `titles` push it. */
export function addRoute(slug, view = slug, titles = []) {
  const clean = String(slug ?? "").toLowerCase();
  if (!/^[a-z0-9][a-z0-9-]*$/.test(clean)) throw new Error(`Invalid route slug: ${slug}`);
  SLUG_VIEW.set(clean, view);
  for (const title of titles) TITLE_SLUG.set(title, clean);
}

/** Slug pushed by a tool page of this title, or "". */
export const slugForTitle = (title) => TITLE_SLUG.get(String(title ?? "")) || "";

export const pageRoute = (id) => `/page/${encodeURIComponent(id)}`;

/**
 * Reads an address path: { view: "home" } for "/app" and "/app.html", { view: "page", id },
 * { view, slug } for a slug of the table, or null when the path is no route.
 */
export function parseAppRoute(path) {
  let clean = String(path ?? "").replace(/\/+$/, "");
  if (!clean) clean = "/";
  if (clean === "/") return null;
  const lower = clean.toLowerCase();
  if (lower === "/app" || lower === "/app.html") return { view: "home" };
  const pageMatch = /^\/page\/(.+)$/i.exec(clean);
  if (pageMatch) {
    let id = pageMatch[1];
    try {
      id = decodeURIComponent(id);
    } catch {
      /* keep the raw id */
    }
    return { view: "page", id };
  }
  const slug = lower.slice(1);
  const view = SLUG_VIEW.get(slug);
  return view ? { view, slug } : null;
}

/** True when setAppRoute must push (or replace) a history entry. */
export function shouldSetRoute(path, { suppressed, location }) {
  if (suppressed || !path) return false;
  if (location && location.pathname === path && !location.search && !location.hash) return false;
  return true;
}

const HASH_VIEWS = {
  marketplace: "marketplace",
  figma: "figma", design: "figma", designstudio: "figma",
  clipper: "web-clipper", webclipper: "web-clipper",
  revision: "revision", revisions: "revision",
};
const QUERY_VIEWS = {
  home: "home", apps: "marketplace", tools: "tools", outils: "tools",
  info: "info", about: "info", help: "info", aide: "info",
  revision: "revision", revisions: "revision",
  figma: "figma", design: "figma", designstudio: "figma",
  friends: "friends", research: "research", projects: "projects",
};

/**
 * The view to open at start: { view, id?, source, clearHash? } from the route of the path,
 * then a hash target, then the `view` query parameter, then the last page, then Home.
 */
export function chooseStartView({ pathname, hash, search, lastPage, pages }) {
  // The document's own address ("/app.html", "/app") means Home only when navigating back to it;
  // at start it is where every session begins, so the later checks still apply.
  const route = parseAppRoute(pathname);
  if (route && route.view !== "home") return { ...route, source: "route" };
  const target = String(hash ?? "").replace(/^#/, "").trim().toLowerCase();
  if (HASH_VIEWS[target]) return { view: HASH_VIEWS[target], source: "hash", clearHash: true };
  const param = new URLSearchParams(search || "").get("view");
  const fromQuery = param && QUERY_VIEWS[param.trim().toLowerCase()];
  if (fromQuery) return { view: fromQuery, source: "query" };
  if (lastPage) {
    // A hidden page is not reopened unasked: its password prompt would greet every start.
    const page = (pages || []).find((p) => p.id === lastPage);
    if (page && !page.deleted_at && !page.encrypted && visibleIds(pages).has(page.id)) return { view: "page", id: page.id, source: "lastPage" };
  }
  return { view: "home", source: "default" };
}
