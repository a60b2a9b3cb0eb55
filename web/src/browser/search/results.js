// Web search as plain data: the vendor request, merging raw results, pagination, the answer's
// fallback text and its Markdown subset. Nothing here touches the DOM or the network.
import { escapeHtml } from "../../shell/safe.js";
import { topicWords, LIMITS } from "../state.js";

export const RESULT_TYPES = ["web", "news", "images", "videos"];
export const RESULT_COUNTS = { web: 20, images: 60, news: 40, videos: 40 };
export const SUGGESTION_COUNT = 10;
export const MAX_RESULTS = 100;
export const MAX_PAGES = 10;
export const CLIENT_ID_KEY = "cvBrowserClientId";
export const SEARCH_PATH = "/api/browser/search";
// Bounds on what the service may hand over.
export const MAX_ANSWER_CHARS = 4_000_000;
const MAX_TITLE = 400;
const MAX_SNIPPET = 2000;

const str = (value) => (typeof value === "string" ? value : "");
const cut = (text, max) => (text.length > max ? text.slice(0, max) : text);
const num = (value) => (Number.isFinite(Number(value)) && value !== null && value !== "" ? Number(value) : 0);

/** The stored search client id, created once from a random UUID (only A–Z, a–z, 0–9, "_" and "-" kept). */
export function clientId(json, randomUUID) {
  const stored = str(json.readText(CLIENT_ID_KEY, "")).replace(/[^A-Za-z0-9_-]/g, "");
  if (stored) return stored;
  const made = str(randomUUID()).replace(/[^A-Za-z0-9_-]/g, "");
  json.writeText(CLIENT_ID_KEY, made);
  return made;
}

/** "en-US" → { lang: "en", country: "US" }; a missing part takes "fr" / "FR". */
export function searchLocale(tag) {
  const [lang, country] = str(tag).split("-");
  return { lang: lang || "fr", country: country || "FR" };
}

/** The query string of one vendor search. `page` from 1; the offset stops at 9. */
export function searchQuery({ query, type = "web", page = 1, count, locale = "" }) {
  const kind = RESULT_TYPES.includes(type) ? type : "web";
  const { lang, country } = searchLocale(locale);
  const offset = Math.min(Math.max(Math.floor(num(page)) - 1, 0), MAX_PAGES - 1);
  const params = new URLSearchParams({ q: str(query), type: kind, count: String(count ?? RESULT_COUNTS[kind]), offset: String(offset), lang, country });
  return `${SEARCH_PATH}?${params}`;
}

/** Where the request goes: the vendor origin in the desktop shell or on a loopback host, else this document's origin. */
export function searchAddress(path, { isDesktop, apiOrigin, location }) {
  const host = str(location?.hostname);
  const local = host === "127.0.0.1" || host === "localhost";
  return (isDesktop || local) && apiOrigin ? `${apiOrigin.replace(/\/+$/, "")}${path}` : path;
}

const httpUrl = (value) => {
  try {
    const url = new URL(str(value).trim());
    return url.protocol === "http:" || url.protocol === "https:" ? url : null;
  } catch {
    return null;
  }
};

/** The advertising redirects of the fallback engine. */
export function isEngineAd(url) {
  const parsed = httpUrl(url);
  if (!parsed) return false;
  const host = parsed.hostname.toLowerCase();
  const engine = host === "duckduckgo.com" || host.endsWith(".duckduckgo.com");
  return engine && (parsed.pathname.startsWith("/y.js") || parsed.pathname.includes("/ads-"));
}

/** One raw result in the merged shape, or null when it has no title or no http(s) address. */
export function normalizeResult(raw) {
  if (!raw || typeof raw !== "object") return null;
  const title = cut(str(raw.title).trim(), MAX_TITLE);
  const url = httpUrl(raw.url);
  if (!title || !url) return null;
  const media = (value) => (httpUrl(value) ? httpUrl(value).href : "");
  return {
    title,
    url: url.href,
    snippet: cut(str(raw.snippet), MAX_SNIPPET),
    siteName: str(raw.siteName) || str(raw.site_name),
    source: str(raw.source) || "search",
    type: str(raw.type) || "web",
    thumbnail: media(raw.thumbnail),
    mediaUrl: media(raw.mediaUrl),
    age: str(raw.age),
    duration: str(raw.duration),
    width: num(raw.width),
    height: num(raw.height),
  };
}

/** Titled http(s) results, engine ads and repeated addresses dropped, at most 100. */
export function mergeResults(raw) {
  const out = [];
  const seen = new Set();
  for (const item of Array.isArray(raw) ? raw : []) {
    const result = normalizeResult(item);
    if (!result || isEngineAd(result.url) || seen.has(result.url)) continue;
    seen.add(result.url);
    out.push(result);
    if (out.length >= MAX_RESULTS) break;
  }
  return out;
}

/**
 * The vendor's answer as { results, provider, moreResults, maxPages, availableResults, error }.
 * A failed exchange, an unreadable body or a non-success status gives no results and the error.
 */
export async function readSearchResponse(response) {
  let body = null;
  try {
    const text = await response.text();
    body = text.length <= MAX_ANSWER_CHARS ? JSON.parse(text) : null;
  } catch {
    body = null;
  }
  const data = body && typeof body === "object" && !Array.isArray(body) ? body : {};
  const failed = !response.ok || body === null;
  const error = str(data.error) || (failed ? `HTTP ${response.status}` : "");
  if (failed) return { results: [], provider: "", moreResults: false, maxPages: 0, availableResults: 0, error };
  return {
    results: mergeResults(data.results),
    provider: str(data.provider),
    moreResults: Boolean(data.moreResults),
    maxPages: num(data.maxPages),
    availableResults: num(data.availableResults),
    error,
  };
}

/** The number of result pages to offer, 1 to 10. */
export function pageCount(data, page) {
  const known = num(data?.maxPages);
  const count = known > 0 ? known : data?.moreResults ? MAX_PAGES : num(page) || 1;
  return Math.min(Math.max(Math.floor(count), 1), MAX_PAGES);
}

/** Pagination buttons: previous, the pages, next. */
export function pagination(data, page) {
  const count = pageCount(data, page);
  return {
    pages: Array.from({ length: count }, (_, i) => i + 1),
    previousDisabled: page <= 1,
    nextDisabled: page >= count || !data?.moreResults,
  };
}

/** The provider's display name key. */
export const providerLabel = (provider) => (provider === "brave-web" ? "providerBrave" : provider === "duckduckgo" ? "providerDuck" : "providerDefault");

/** Sources sent to the model: the first ten results. */
export const answerSources = (results) => results.slice(0, 10).map((r) => ({ title: r.title, url: r.url, snippet: r.snippet }));

/** The answer without a model: one line per titled result among the first six. */
export function fallbackText(query, results, s) {
  const titled = results.slice(0, 6).filter((r) => r.title);
  if (!titled.length) return s("noSources", { query });
  return titled.map((r, i) => `${i + 1}. ${r.title} — ${[...r.snippet].slice(0, 220).join("")}`).join("\n");
}

/** Remembers a web search: topic words of the query and of the first five results, then the entry first. */
export function rememberSearch(memory, query, results, now) {
  const q = str(query).trim();
  if (!q) return memory;
  const topics = { ...memory.topics };
  const texts = [q, ...results.slice(0, 5).flatMap((r) => [r.title, r.snippet])];
  for (const text of texts) for (const word of topicWords(text)) topics[word] = (topics[word] || 0) + 1;
  const old = memory.searches.find((e) => e.q === q);
  const searches = [{ q, at: now, count: (old?.count || 0) + 1 }, ...memory.searches.filter((e) => e.q !== q)].slice(0, LIMITS.searches);
  return { ...memory, topics, searches, updated_at: now };
}

// ---------- the answer's Markdown subset ----------

/**
 * One line of an answer as HTML: escaped first, then **bold**, then "[n]" citations as buttons.
 * A citation beyond the results is drawn disabled.
 */
export function answerLineHtml(text, resultCount) {
  return escapeHtml(text)
    .replace(/\*\*(.+?)\*\*/g, "<strong>$1</strong>")
    .replace(/\[(\d{1,2})\]/g, (m, n) => {
      const index = Number(n);
      const live = index >= 1 && index <= resultCount;
      return `<button type="button" class="browser-cite" data-cite="${index}"${live ? "" : " disabled"}>[${index}]</button>`;
    });
}

/**
 * The answer's blocks: trimmed lines; "- " items grouped into one list; empty lines skipped;
 * "# ", "## ", "### " headings of levels 3, 4, 4; other lines paragraphs.
 */
export function answerBlocks(text, resultCount) {
  const blocks = [];
  for (const raw of str(text).split(/\r?\n/)) {
    const line = raw.trim();
    if (!line) continue;
    if (line.startsWith("- ")) {
      const last = blocks.at(-1);
      const item = answerLineHtml(line.slice(2), resultCount);
      if (last?.tag === "ul") last.items.push(item);
      else blocks.push({ tag: "ul", items: [item] });
      continue;
    }
    const heading = /^(#{1,3}) (.*)$/.exec(line);
    if (heading) blocks.push({ tag: heading[1].length === 1 ? "h3" : "h4", html: answerLineHtml(heading[2], resultCount) });
    else blocks.push({ tag: "p", html: answerLineHtml(line, resultCount) });
  }
  return blocks;
}

/** The answer's blocks as one HTML string (every piece of it escaped before any markup). */
export function answerHtml(text, resultCount) {
  return answerBlocks(text, resultCount)
    .map((b) => (b.tag === "ul" ? `<ul>${b.items.map((i) => `<li>${i}</li>`).join("")}</ul>` : `<${b.tag}>${b.html}</${b.tag}>`))
    .join("");
}
