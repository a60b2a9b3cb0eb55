// The search field's small query language: tag:x, status:x and since:YYYY-MM-DD filter the
// pages; every other word stays text for the full-text search.

const DATE = /^(\d{4})-(\d{2})-(\d{2})$/;

/** Local midnight of a "YYYY-MM-DD" day in ms, or null when it is no real date. */
export function dayStart(day) {
  const m = DATE.exec(String(day ?? ""));
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const date = new Date(y, mo - 1, d);
  if (date.getFullYear() !== y || date.getMonth() !== mo - 1 || date.getDate() !== d) return null;
  return date.getTime();
}

/**
 * Reads a query: { text, tags, statuses, since } where `since` is the ms of a local midnight or
 * null. A filter word with an empty or unreadable value stays text.
 */
export function parseQuery(q) {
  const raw = String(q ?? "").trim();
  const tags = [];
  const statuses = [];
  let since = null;
  const rest = [];
  for (const word of raw.split(/\s+/).filter(Boolean)) {
    const m = /^(tag|status|since):(.+)$/i.exec(word);
    const key = m ? m[1].toLowerCase() : "";
    const value = m ? m[2] : "";
    if (key === "tag" && value.replace(/^#/, "")) tags.push(value.replace(/^#/, "").toLowerCase());
    else if (key === "status") statuses.push(value.toLowerCase());
    else if (key === "since" && dayStart(value) !== null) since = Math.max(since ?? -Infinity, dayStart(value));
    else rest.push(word);
  }
  const filtered = tags.length > 0 || statuses.length > 0 || since !== null;
  return { text: filtered ? rest.join(" ") : raw, tags, statuses, since };
}

export const hasFilters = (query) => query.tags.length > 0 || query.statuses.length > 0 || query.since !== null;

/** The page's tags: comma-separated, trimmed, lower-cased, without a leading "#". */
export const pageTags = (page) => String(page?.tags ?? "").split(",").map((t) => t.trim().replace(/^#/, "").toLowerCase()).filter(Boolean);

const squash = (text) => String(text ?? "").toLowerCase().replace(/[\s_-]+/g, "");

/**
 * Whether a page passes the filters: every tag among its tags, its status named by id or label
 * (any of the statuses given; "in progress", "in-progress" and "inprogress" are one), updated
 * on or after `since`. `statuses` is the list of { id, label } (labels in any language).
 */
export function matchesFilters(page, query, statuses = []) {
  if (query.tags.length) {
    const own = new Set(pageTags(page));
    if (!query.tags.every((t) => own.has(t))) return false;
  }
  if (query.statuses.length) {
    const id = String(page?.status ?? "");
    const names = [id, ...statuses.filter((st) => st.id === id).flatMap((st) => [st.label, ...(st.aliases || [])])].map(squash).filter(Boolean);
    if (!id || !query.statuses.some((v) => names.includes(squash(v)))) return false;
  }
  if (query.since !== null && !(Number(page?.updated_at) >= query.since)) return false;
  return true;
}
