// Page model: defaults, block text, visibility, search, statistics and Markdown import.
import { META_FIELDS } from "./meta-buckets.js";
import { formatInline } from "../shell/safe.js";

export const PAGE_COLORS = ["#7aa2f7", "#98c379", "#e5c07b", "#e06c75", "#c678dd", "#56b6c2", "#d19a66"];
export const PAGE_STATUSES = ["", "brouillon", "en-cours", "fait", "archive"];
export const UPDATABLE_FIELDS = ["title", "icon", "category", "content", "parent_id", "sort", "encrypted", "tags", "status", "color", "font", "props", "cover"];
export const DAY_MS = 86400000;

const encodeValue = (value) => (typeof value === "string" ? value : JSON.stringify(value));

/** Completes a stored or given record with the page defaults. */
export function normalizePage(record, { now = Date.now(), uuid } = {}) {
  // `links` belongs to the metadata record only (pageMeta), never to a stored page.
  const { links, ...r } = record || {};
  const content = r.content === undefined || r.content === null ? "[]" : encodeValue(r.content);
  const props = r.props === undefined || r.props === null ? "{}" : encodeValue(r.props);
  return {
    ...r,
    id: r.id || (uuid ? uuid() : undefined),
    parent_id: r.parent_id ?? null,
    title: r.title ?? "",
    icon: r.icon ?? "",
    category: r.category ?? "",
    content,
    encrypted: r.encrypted ? 1 : 0,
    sort: Number.isFinite(Number(r.sort)) ? Number(r.sort) : 0,
    deleted_at: r.deleted_at ?? null,
    created_at: r.created_at ?? now,
    updated_at: r.updated_at ?? now,
    tags: r.tags ?? "",
    status: r.status ?? "",
    color: r.color ?? "",
    views: Number(r.views) || 0,
    font: r.font ?? "",
    props,
    cover: r.cover ?? "",
  };
}

/**
 * The metadata of a page: every field but its content and its cover image, plus `links`, the
 * ids of the pages its content links to.
 */
export function pageMeta(record, options) {
  const page = normalizePage(record, options);
  const meta = {};
  for (const field of META_FIELDS) if (field !== "links" && field !== "todos") meta[field] = page[field];
  meta.links = [...linkedIds(page)];
  meta.todos = openTodos(page);
  return meta;
}

/**
 * The open to-dos of a page as kept in its metadata (none for a trashed or encrypted page): the
 * task list and the overdue check read them without reading any page's content.
 */
export function openTodos(page) {
  if (page.deleted_at || page.encrypted) return [];
  const todos = [];
  blocksOf(page).forEach((block, blockIndex) => {
    if (!block || block.type !== "todo" || block.checked) return;
    todos.push({
      blockIndex,
      text: stripTags(block.text).replace(/\s+/g, " ").trim(),
      due: block.due || null,
      priority: block.priority || "normal",
      created_at: block.created_at ?? null,
      updated_at: block.updated_at ?? null,
      note: block.note ?? "",
      estimate: block.estimate ?? "",
    });
  });
  return todos;
}

export function parseJson(text, fallback) {
  if (typeof text !== "string") return text ?? fallback;
  try {
    const value = JSON.parse(text);
    return value ?? fallback;
  } catch {
    return fallback;
  }
}

/**
 * True for the content of an encrypted page (a payload object or its JSON text): { v: 2, salt,
 * iter, iv, ct }. Restoring an earlier state sets a page's `encrypted` flag from this shape.
 */
export function isEncryptedPayload(value) {
  const p = typeof value === "string" ? (value.startsWith("{") ? parseJson(value, null) : null) : value;
  return Boolean(p && typeof p === "object" && !Array.isArray(p) && p.v === 2
    && typeof p.salt === "string" && typeof p.iv === "string" && typeof p.ct === "string" && Number.isInteger(p.iter) && p.iter > 0);
}

/** Blocks of a page; unreadable content is an empty list. */
export function blocksOf(page) {
  if (!page || page.encrypted) return [];
  const value = parseJson(page.content, []);
  return Array.isArray(value) ? value : [];
}

export function propsOf(page) {
  const value = parseJson(page && page.props, {});
  return value && typeof value === "object" && !Array.isArray(value) ? value : {};
}

export const stripTags = (html) => String(html ?? "").replace(/<[^>]*>/g, " ");

function fieldText(value) {
  if (value == null) return "";
  if (Array.isArray(value)) return value.map(fieldText).join(" ");
  if (typeof value === "object") return fieldText(value.text ?? value.title ?? "");
  return String(value);
}

/** Searchable text of the content: text, title, caption and items of each block, tags replaced by spaces. */
export function contentText(page) {
  if (!page) return "";
  const parsed = page.encrypted ? null : parseJson(page.content, null);
  if (!Array.isArray(parsed)) return stripTags(page.encrypted ? "" : page.content || "");
  return parsed
    .map((b) => (b && typeof b === "object" ? [b.text, b.title, b.caption, b.items].map(fieldText).join(" ") : ""))
    .map(stripTags)
    .join(" ");
}

const WORD_FIELDS = ["text", "body", "a", "b", "caption", "title", "desc"];

export function wordCount(page) {
  let total = 0;
  for (const block of blocksOf(page)) {
    if (!block || typeof block !== "object") continue;
    for (const field of WORD_FIELDS) {
      const words = stripTags(fieldText(block[field])).split(/\s+/).filter(Boolean);
      total += words.length;
    }
  }
  return total;
}

/** Page ids linked from a page: data-page="<id>" or page:<id> anywhere in its content. */
export function linkedIds(page) {
  // Metadata carries the links already read from the content.
  if (page && Array.isArray(page.links)) return new Set(page.links);
  const text = page && !page.encrypted ? String(page.content || "") : "";
  const ids = new Set();
  for (const m of text.matchAll(/data-page=\\?"([^"\\]+)\\?"/g)) ids.add(m[1]);
  for (const m of text.matchAll(/page:([A-Za-z0-9_-]+)/g)) ids.add(m[1]);
  return ids;
}

export function isHiddenPage(page) {
  const hidden = propsOf(page)._hidden;
  return hidden === true || Boolean(hidden && typeof hidden === "object" && hidden.enabled === true);
}

/** Ids of pages with no hidden page on their parent chain (the walk stops at a repeated id). */
export function visibleIds(pages) {
  const byId = new Map();
  for (const p of pages) byId.set(p.id, p);
  // Per id: true or false once known; WALKING while its own walk is under way.
  const WALKING = 0;
  const memo = new Map();
  const visible = new Set();
  const chain = [];
  for (const page of pages) {
    chain.length = 0;
    let node = page;
    let result = true;
    while (node) {
      const known = memo.get(node.id);
      if (known === WALKING) break;
      if (known !== undefined) {
        result = known;
        break;
      }
      memo.set(node.id, WALKING);
      chain.push(node.id);
      if (isHiddenPage(node)) {
        result = false;
        break;
      }
      node = node.parent_id ? byId.get(node.parent_id) : null;
    }
    for (const id of chain) memo.set(id, result);
    if (result) visible.add(page.id);
  }
  return visible;
}

/** Days of trash retention: whole part of a finite number ≥ 1, capped at 3650, else 30. */
export function retentionDays(value) {
  if (value === null || value === undefined || value === "") return 30;
  const n = Number(value);
  if (!Number.isFinite(n) || n < 1) return 30;
  return Math.min(3650, Math.floor(n));
}

/** Search snippet: "..." + 42 characters before to 80 after the match, trimmed, + "...". */
export function searchMatch(page, query) {
  const text = contentText(page);
  const head = [page.title, page.tags, page.status, page.category].map((v) => String(v ?? "")).join(" ").toLowerCase();
  const body = text.toLowerCase();
  const hay = `${head} ${body}`;
  if (!hay.includes(query)) return null;
  const at = body.indexOf(query);
  if (at < 0) return "";
  return `...${text.slice(Math.max(0, at - 42), at + 80).trim()}...`;
}

export function searchPages(pages, q, limit = 80) {
  const query = String(q ?? "").trim().toLowerCase();
  if (!query) return [];
  const results = [];
  for (const page of pages) {
    const snippet = searchMatch(page, query);
    if (snippet === null) continue;
    results.push({ ...page, snippet });
    if (results.length >= limit) break;
  }
  return results;
}

/** Open to-dos by due date, the undated last; the order within a day is kept. */
export function sortTasks(tasks) {
  return tasks.sort((a, b) => {
    if (!a.due && !b.due) return 0;
    if (!a.due) return 1;
    if (!b.due) return -1;
    return a.due < b.due ? -1 : a.due > b.due ? 1 : 0;
  });
}

export function buildGraph(pages) {
  const ids = new Set(pages.map((p) => p.id));
  const nodes = pages.map(({ id, parent_id, title, icon, category, tags, status, color, views, created_at, updated_at }) => ({
    id, parent_id, title, icon, category, tags, status, color, views, created_at, updated_at,
  }));
  const edges = [];
  const seen = new Set();
  const add = (from, to, kind) => {
    if (from === to || !ids.has(from) || !ids.has(to)) return;
    const key = `${from}\u0000${to}\u0000${kind}`;
    if (seen.has(key)) return;
    seen.add(key);
    edges.push({ from, to, kind });
  };
  for (const page of pages) {
    if (page.parent_id) add(page.parent_id, page.id, "parent");
    for (const target of linkedIds(page)) add(page.id, target, "lien");
  }
  return { nodes, edges };
}

export function pageStats(pages) {
  const linked = new Set();
  for (const page of pages) for (const id of linkedIds(page)) if (id !== page.id) linked.add(id);
  const brief = ({ id, title, icon, views, updated_at, created_at }) => ({ id, title, icon, views, updated_at, created_at });
  const words = pages.reduce((sum, p) => sum + wordCount(p), 0);
  const byUpdate = [...pages].sort((a, b) => b.updated_at - a.updated_at);
  return {
    pages: pages.length,
    words,
    top: [...pages].sort((a, b) => b.views - a.views).slice(0, 10).map(brief),
    recent: byUpdate.slice(0, 10).map(brief),
    orphans: pages.filter((p) => !p.parent_id && !linked.has(p.id)).map(brief),
    stale: [...byUpdate].reverse().slice(0, 10).map(brief),
    audit: [],
  };
}

export const utcDay = (ms) => new Date(ms).toISOString().slice(0, 10);

export function writingStats(pages, now = Date.now()) {
  const perDay = new Map();
  for (const page of pages) {
    if (page.encrypted) continue;
    const day = utcDay(page.updated_at || page.created_at || now);
    perDay.set(day, (perDay.get(day) || 0) + wordCount(page));
  }
  const days = [];
  for (let i = 29; i >= 0; i -= 1) {
    const day = utcDay(now - i * DAY_MS);
    days.push({ day, words: perDay.get(day) || 0 });
  }
  let streak = 0;
  for (let i = days.length - 1; i >= 0 && days[i].words > 0; i -= 1) streak += 1;
  return { days, streak };
}

/** One block per Markdown line; the text is escaped, then its inline Markdown becomes markup. */
export function markdownToBlocks(markdown) {
  const blocks = [];
  for (const line of String(markdown ?? "").split(/\r?\n/)) {
    let m;
    let block;
    if ((m = /^### (.*)$/.exec(line))) block = { type: "h3", text: m[1] };
    else if ((m = /^## (.*)$/.exec(line))) block = { type: "h2", text: m[1] };
    else if ((m = /^# (.*)$/.exec(line))) block = { type: "h1", text: m[1] };
    else if ((m = /^[-*] \[([ xX])\] (.*)$/.exec(line))) block = { type: "todo", text: m[2], checked: m[1] !== " " };
    else if ((m = /^[-*] (.*)$/.exec(line))) block = { type: "bullet", text: m[1] };
    else block = { type: "p", text: line };
    if (block.type !== "p" && !block.text.trim()) continue;
    blocks.push({ ...block, text: formatInline(block.text) });
  }
  return blocks;
}

export function importTitle(name) {
  const base = String(name ?? "").replace(/\.(md|markdown|html|htm|txt)$/i, "");
  return base || "Importe";
}

/** Category key of a section name: no accents, lower case, other runs to "-". */
export function categoryKey(name) {
  const key = String(name ?? "")
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "");
  return key || "uncategorized";
}

const TEXT_EXTENSIONS = new Set(["txt", "md", "markdown", "csv", "tsv", "json", "html", "htm", "xml", "svg", "css", "js", "ts", "py", "yml", "yaml", "log"]);

export function isTextLike(name, type) {
  if (String(type || "").startsWith("text/")) return true;
  const ext = String(name || "").split(".").pop().toLowerCase();
  return TEXT_EXTENSIONS.has(ext);
}

const CAPTURE_STATUS = /^\s*Captured locally from .+ on .+ - \d+ structured block\(s\)\s*$/;

/** True for the capture-status paragraph that a save drops. */
export function isCaptureStatusBlock(block) {
  return Boolean(block && block.type === "p" && CAPTURE_STATUS.test(stripTags(block.text).replace(/\s+/g, " ")));
}

const STRUCTURAL_FIELDS = new Set(["id", "type", "checked", "done", "collapsed", "level"]);

/** True when any non-structural field holds a non-empty string, at any depth. */
export function hasMeaningfulContent(value, key = "") {
  if (STRUCTURAL_FIELDS.has(key)) return false;
  if (typeof value === "string") return stripTags(value).trim() !== "";
  if (Array.isArray(value)) return value.some((v) => hasMeaningfulContent(v));
  if (value && typeof value === "object") return Object.entries(value).some(([k, v]) => hasMeaningfulContent(v, k));
  return false;
}
