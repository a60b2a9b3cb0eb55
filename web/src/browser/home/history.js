// The rows of the history page and the ranking of its filter.
import { hostOf, fold } from "../state.js";

const STOP_WORDS = new Set(["je", "veux", "retrouver", "trouve", "une", "un", "des", "les", "le", "la", "de", "du", "sur", "dans", "que", "qui", "avec", "page", "site"]);
const RECENT_WORDS = ["hier", "recent", "derniere", "aujourdhui"];
const DAY = 24 * 3600 * 1000;

/** Visits and searches as one list, newest first: `{ kind, key, title, detail, url, query, at }`. */
export function historyRows(memory) {
  const visits = (memory.visits || []).map((v) => ({ kind: "visit", key: `v:${v.url}`, title: v.title || v.host || hostOf(v.url) || "", detail: v.url, url: v.url, query: "", at: Number(v.at) || 0 }));
  const searches = (memory.searches || []).map((s) => ({ kind: "search", key: `s:${s.q}`, title: s.q, detail: "", url: "", query: s.q, at: Number(s.at) || 0 }));
  return [...visits, ...searches].sort((a, b) => b.at - a.at);
}

/** The filter's words: without accents, lower case, longer than one character, not a stop word. */
export function filterTokens(text) {
  const folded = fold(text).replace(/[’']/g, "");
  const tokens = folded.split(/[^a-z0-9]+/).filter((w) => w.length > 1 && !STOP_WORDS.has(w));
  const recent = RECENT_WORDS.some((w) => folded.replace(/[^a-z0-9]+/g, "").includes(w));
  return { tokens, recent };
}

/** Rows scored by the filter, zero scores hidden, best first (ties keep their order). */
export function rankRows(rows, text, now) {
  const { tokens, recent } = filterTokens(text);
  if (!tokens.length && !recent) return rows;
  const scored = rows.map((row, i) => {
    const hay = fold(`${row.title} ${row.url || row.query}`);
    let score = 0;
    for (const token of tokens) if (hay.includes(token)) score += 4;
    if (recent && now - row.at < 2 * DAY) score += 3;
    return { row, score, i };
  });
  return scored.filter((x) => x.score > 0).sort((a, b) => b.score - a.score || a.i - b.i).map((x) => x.row);
}

/** Memory without one history row. */
export function withoutRow(memory, row) {
  if (row.kind === "visit") return { ...memory, visits: memory.visits.filter((v) => !(v.url === row.url)) };
  return { ...memory, searches: memory.searches.filter((s) => s.q !== row.query) };
}
