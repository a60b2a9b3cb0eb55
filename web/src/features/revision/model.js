// Revision cards: the card record, duplicates, the cap, review scheduling, due labels, category
// and language inference, web captures and proposals from pages. No DOM, no storage.
import { safeHttpUrl } from "../../shell/safe.js";
import { createStrings } from "../../shell/i18n.js";
import { STRINGS } from "./revision-strings.js";

// The words of made-up card text (captures, proposals): English unless the caller hands the
// interface language's `s`.
const ENGLISH = createStrings(STRINGS);

export const CARDS_KEY = "cvRevisionCards";
export const SEEN_KEY = "cvRevisionSeenSuggestionKeys";
export const NOTICE_KEY = "cvRevisionLastNotice";
export const MAX_CARDS = 5000;
export const MAX_SEEN = 2500;
export const DAY_MS = 86400000;
export const MINUTE_MS = 60000;
export const RATINGS = ["again", "hard", "good", "easy"];
export const LANGUAGES = ["all", "en", "fr", "es", "de", "ja", "other"];
export const STATES = ["new", "learning", "review"];

/** White space collapsed, trimmed, at most `max` characters. */
export const clip = (value, max) => String(value ?? "").replace(/\s+/g, " ").trim().slice(0, max);

const LANGUAGE_NAMES = {
  english: "en", anglais: "en", french: "fr", francais: "fr", "français": "fr", spanish: "es", espagnol: "es",
  german: "de", allemand: "de", japanese: "ja", japonais: "ja",
};

/** A language code from a stored or typed value; empty gives "en". */
export function languageValue(value) {
  const word = String(value ?? "").trim().toLowerCase();
  if (!word) return "en";
  return LANGUAGE_NAMES[word] || word.slice(0, 20);
}

const CATEGORY_WORDS = [
  ["Geography", ["paris", "france", "capitale", "capital", "country", "pays", "ville", "city", "river", "mountain", "continent", "geo"]],
  ["History", ["date", "century", "war", "empire", "revolution", "king", "queen", "history", "histoire"]],
  ["Math", ["equation", "math", "algebra", "geometry", "calculus", "probability", "nombre", "fonction"]],
  ["Science", ["biology", "physics", "chemistry", "science", "cell", "atom", "force", "energie", "energy", "molecule"]],
  ["Technology", ["javascript", "python", "code", "api", "database", "server", "css", "html", "react", "cloudflare"]],
  ["Languages", ["grammar", "vocabulary", "word", "phrase", "language", "anglais", "francais", "spanish", "traduction"]],
  ["Law", ["law", "legal", "contract", "droit", "regulation"]],
  ["Business", ["market", "business", "finance", "money", "revenue", "startup"]],
];

export const CATEGORIES = [...CATEGORY_WORDS.map(([name]) => name), "General"];

/** The first category whose words appear anywhere in the lower-cased text, else "General". */
export function inferCategory(text) {
  const hay = String(text ?? "").toLowerCase();
  for (const [category, words] of CATEGORY_WORDS) if (words.some((w) => hay.includes(w))) return category;
  return "General";
}

const LANGUAGE_HINTS = [
  ["ja", /[\u3040-\u30ff\u3400-\u4dbf\u4e00-\u9fff]/u, []],
  ["fr", /[éèêàùç]/iu, ["le", "la", "les", "des", "une", "est", "dans", "avec", "pour", "capitale"]],
  ["es", /[ñ¿¡]/iu, ["el", "los", "las", "una", "con", "para", "capital"]],
  ["de", /[äöüß]/iu, ["der", "die", "das", "und", "mit", "hauptstadt"]],
];

/** The language of a text: characters first, then whole words; English otherwise. */
export function inferLanguage(text) {
  const value = String(text ?? "");
  const words = new Set(value.toLowerCase().split(/[^\p{L}\p{N}]+/u).filter(Boolean));
  for (const [code, chars, list] of LANGUAGE_HINTS) {
    if (chars.test(value) || list.some((w) => words.has(w))) return code;
  }
  return "en";
}

const finite = (value, fallback) => {
  const n = Number(value);
  return Number.isFinite(n) ? n : fallback;
};
// Most cards have no address in most fields: those skip the parser (an empty value throws there).
const safeUrl = (value) => {
  const text = String(value ?? "").trim();
  return text ? safeHttpUrl(text) || "" : "";
};

/** A card as stored: every field bounded and defaulted. */
export function normalizeCard(raw, { now = Date.now(), uuid = () => crypto.randomUUID() } = {}) {
  const r = raw && typeof raw === "object" ? raw : {};
  const front = clip(r.front ?? r.question, 500);
  const back = clip(r.back ?? r.answer ?? r.text, 4000);
  const tags = clip(r.tags, 140);
  const createdAt = finite(r.createdAt, now);
  const card = {
    id: typeof r.id === "string" && r.id ? r.id.slice(0, 80) : uuid(),
    front,
    back,
    deck: clip(r.deck, 80) || "General",
    tags,
    category: clip(r.category, 80) || inferCategory(`${front} ${back} ${tags}`),
    language: r.language ? languageValue(r.language) : inferLanguage(`${front} ${back}`),
    source: clip(r.source, 60) || "manual",
    sourceTitle: clip(r.sourceTitle, 180),
    sourceUrl: safeUrl(r.sourceUrl),
    mediaUrl: safeUrl(r.mediaUrl),
    videoUrl: safeUrl(r.videoUrl),
    linkUrl: safeUrl(r.linkUrl),
    createdAt,
    updatedAt: finite(r.updatedAt, now),
    dueAt: finite(r.dueAt, createdAt),
    intervalDays: Math.max(0, finite(r.intervalDays, 0)),
    ease: Math.min(3.4, Math.max(1.3, finite(r.ease, 2.5))),
    reviews: Math.max(0, Math.floor(finite(r.reviews, 0))),
    lapses: Math.max(0, Math.floor(finite(r.lapses, 0))),
    state: STATES.includes(r.state) ? r.state : "new",
    suspended: r.suspended === true,
  };
  if (RATINGS.includes(r.lastRating)) card.lastRating = r.lastRating;
  if (Number.isFinite(Number(r.lastReviewedAt)) && r.lastReviewedAt !== null) card.lastReviewedAt = Number(r.lastReviewedAt);
  return card;
}

/** A card needs a front and something to show on its back. */
export const usableCard = (card) => Boolean(card.front && (card.back || card.mediaUrl || card.videoUrl || card.linkUrl));

/** Stored cards, normalised, unusable ones dropped. */
export function readCards(value, options) {
  if (!Array.isArray(value)) return [];
  return value.map((raw) => normalizeCard(raw, options)).filter(usableCard);
}

/** The duplicate key: front, back and first address, lower-cased and bounded. */
export function cardKey(card) {
  const part = (v, n) => String(v ?? "").replace(/\s+/g, " ").trim().toLowerCase().slice(0, n);
  return `${part(card.front, 260)}|${part(card.back, 520)}|${part(card.mediaUrl || card.videoUrl || card.linkUrl, 260)}`;
}

/**
 * New cards put in front of the existing ones. Duplicates (of a stored card or of one another)
 * are skipped; cards beyond the cap are refused, never made room for by dropping old ones.
 * → { cards, added: [cards], skipped, refused }
 */
export function addCards(existing, incoming, options) {
  const keys = new Set(existing.map(cardKey));
  const added = [];
  let skipped = 0;
  let refused = 0;
  for (const raw of incoming) {
    const card = normalizeCard(raw, options);
    if (!usableCard(card)) {
      skipped += 1;
      continue;
    }
    const key = cardKey(card);
    if (keys.has(key)) {
      skipped += 1;
      continue;
    }
    if (existing.length + added.length >= MAX_CARDS) {
      refused += 1;
      continue;
    }
    keys.add(key);
    added.push(card);
  }
  return { cards: [...added.reverse(), ...existing], added, skipped, refused };
}

/** Interval fuzz: up to 2 days as they are, longer ones by a factor of 0.85 to 1.15. */
export function fuzz(days, random = Math.random) {
  const d = Math.max(1, Math.round(days));
  if (d <= 2) return d;
  return Math.max(1, Math.round(d * (0.85 + random() * 0.3)));
}

/** The card after a review with `rating` at `now`. */
export function schedule(card, rating, now, random = Math.random) {
  const i = Math.max(0, finite(card.intervalDays, 0));
  const e = finite(card.ease, 2.5);
  const next = { ...card, reviews: (card.reviews || 0) + 1, lastReviewedAt: now, updatedAt: now };
  if (rating === "again") {
    return { ...next, ease: Math.max(1.3, round2(e - 0.2)), intervalDays: 0, dueAt: now + 10 * MINUTE_MS, state: "learning", lapses: (card.lapses || 0) + 1, lastRating: "again" };
  }
  let ease = e;
  let interval;
  let name = "good";
  if (rating === "hard") {
    ease = Math.max(1.3, round2(e - 0.15));
    interval = i === 0 ? 1 : Math.max(1, Math.ceil(i * 1.2));
    name = "hard";
  } else if (rating === "easy") {
    ease = Math.min(3.4, round2(e + 0.15));
    interval = Math.max(4, Math.ceil(Math.max(i, 1) * ease * 1.35));
    name = "easy";
  } else {
    interval = i < 1 ? 1 : Math.ceil(i * e);
  }
  return { ...next, ease, intervalDays: interval, dueAt: now + fuzz(interval, random) * DAY_MS, state: "review", lastRating: name };
}

// Ease steps are hundredths: keep them from drifting (2.5 + 0.15 must be 2.65, not 2.6500000000000004).
const round2 = (n) => Math.round(n * 100) / 100;

export const isDue = (card, now) => !card.suspended && card.dueAt <= now;

/** Due cards, oldest due first. */
export const dueCards = (cards, now) => cards.filter((c) => isDue(c, now)).sort((a, b) => a.dueAt - b.dueAt);

/** The due label as a string key and number: paused, dueNow, inMin, inHours, inDays. */
export function dueLabel(card, now) {
  if (card.suspended) return { key: "paused" };
  const wait = card.dueAt - now;
  if (wait <= 0) return { key: "dueNow" };
  if (wait < 90 * MINUTE_MS) return { key: "inMin", n: Math.ceil(wait / MINUTE_MS) };
  if (wait < 36 * 60 * MINUTE_MS) return { key: "inHours", n: Math.ceil(wait / (60 * MINUTE_MS)) };
  return { key: "inDays", n: Math.ceil(wait / DAY_MS) };
}

/** Cards that pass the library's filters. */
export function filterCards(cards, { deck = "", category = "", language = "all", query = "" } = {}) {
  const q = String(query ?? "").trim().toLowerCase();
  return cards.filter((c) => {
    if (deck && c.deck !== deck) return false;
    if (category && c.category !== category) return false;
    if (language && language !== "all" && (language === "other" ? ["en", "fr", "es", "de", "ja"].includes(c.language) : c.language !== language)) return false;
    if (!q) return true;
    return [c.front, c.back, c.deck, c.tags, c.category, c.language, c.sourceTitle, c.sourceUrl, c.mediaUrl, c.videoUrl, c.linkUrl]
      .some((v) => String(v ?? "").toLowerCase().includes(q));
  });
}

// Captures: bounded before anything is decoded or kept.
export const MAX_CAPTURE_HASH = 64 * 1024;
export const CAPTURE_PREFIX = "#revision-capture=";

/** The capture object of a capture-link hash, or null when it cannot be read. */
export function decodeCaptureHash(hash) {
  const text = String(hash ?? "");
  if (!text.startsWith(CAPTURE_PREFIX) || text.length > MAX_CAPTURE_HASH) return null;
  try {
    const b64 = decodeURIComponent(text.slice(CAPTURE_PREFIX.length)).replace(/-/g, "+").replace(/_/g, "/").replace(/\s+/g, "");
    const binary = atob(b64);
    const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
    const value = JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(bytes));
    return value && typeof value === "object" && !Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}

/** The capture-link hash of a capture (for the bookmarklet and tests). */
export function encodeCaptureHash(capture) {
  const bytes = new TextEncoder().encode(JSON.stringify(capture));
  let binary = "";
  for (const b of bytes) binary += String.fromCharCode(b);
  return CAPTURE_PREFIX + encodeURIComponent(btoa(binary));
}

/** A card from a web capture (extension message, capture link or bookmarklet); null when empty. */
export function captureToCard(capture, say = ENGLISH) {
  const c = capture && typeof capture === "object" ? capture : {};
  const title = clip(c.title, 160) || say("capturedPage");
  const selection = String(c.selection ?? c.text ?? "").trim().slice(0, 3500);
  const imageUrl = safeUrl(c.imageUrl ?? c.image ?? c.mediaUrl);
  const linkUrl = safeUrl(c.linkUrl ?? c.link);
  const videoUrl = safeUrl(c.videoUrl ?? c.video);
  const pageUrl = safeUrl(c.url ?? c.pageUrl ?? c.sourceUrl);
  const alt = clip(c.imageAlt ?? c.alt, 300);
  const answer = String(c.answer ?? "").trim().slice(0, 3500);
  const lines = [];
  if (answer || selection) lines.push(answer || selection);
  if (alt) lines.push(say("lineAlt", { text: alt }));
  if (imageUrl) lines.push(say("lineImage", { url: imageUrl }));
  if (linkUrl) lines.push(say("lineLink", { url: linkUrl }));
  if (videoUrl) lines.push(say("lineVideo", { url: videoUrl }));
  let back = lines.join("\n");
  if (!back) back = clip(c.description, 900) || pageUrl || title;
  let front = clip(c.question, 500);
  if (!front) {
    if (selection) front = say("bookmarkletSelection");
    else if (imageUrl) front = say("captureImage");
    else if (linkUrl) front = say("captureLink");
    else front = say("captureFrom", { title });
  }
  return {
    front,
    back,
    deck: "Web",
    tags: imageUrl ? "capture,image" : linkUrl ? "capture,link" : "capture",
    source: clip(c.kind ?? c.source, 60) || "extension",
    sourceTitle: title,
    sourceUrl: pageUrl,
    mediaUrl: imageUrl,
    videoUrl,
    linkUrl,
  };
}

const STARTERS = 10; // starterQ1/starterA1 … of the table

/**
 * Up to `limit` proposals: sentences of the user's recent pages, theme questions, then the
 * starter cards, leaving out what is already a card or was shown before.
 * pages: [{ title, tags, text, updated_at }] already limited to visible, unencrypted, live pages;
 * `text` holds one line per block.
 */
export function proposeCards(pages, { theme = "", mode = "pages", existingKeys = new Set(), seenKeys = new Set(), limit = 8, say = ENGLISH } = {}) {
  const out = [];
  const keys = new Set();
  const push = (card) => {
    if (out.length >= limit) return;
    const key = cardKey(card);
    if (existingKeys.has(key) || seenKeys.has(key) || keys.has(key)) return;
    keys.add(key);
    out.push(card);
  };
  const topic = clip(theme, 120);
  const needle = topic.toLowerCase();
  const recent = [...pages].sort((a, b) => (b.updated_at || 0) - (a.updated_at || 0)).slice(0, 80);
  for (const page of recent) {
    const title = clip(page.title, 160) || say("propUntitled");
    const text = String(page.text ?? "");
    if (needle && ![title, page.tags, text].some((v) => String(v ?? "").toLowerCase().includes(needle))) continue;
    // Lines (blocks) never run into each other: a heading and the list under it are no sentence.
    const sentences = text.split(/\n+/).flatMap((line) => line.replace(/\s+/g, " ").split(/(?<=[.!?])\s+/))
      .map((s) => s.trim()).filter((s) => s.length >= 55 && s.length <= 220);
    for (const sentence of sentences.slice(0, 2)) {
      push({ front: say("propFromPage", { title }), back: sentence, deck: title.slice(0, 80), source: "page", sourceTitle: title });
    }
  }
  if (topic && (mode === "theme" || mode === "mixed")) {
    push({ front: say("propIdeas", { topic }), back: say("propIdeasBack", { topic }), deck: topic.slice(0, 80), source: "assistant" });
    push({ front: say("propMistake", { topic }), back: say("propMistakeBack", { topic }), deck: topic.slice(0, 80), source: "assistant" });
  }
  for (let n = 1; n <= STARTERS; n += 1) push({ front: say(`starterQ${n}`), back: say(`starterA${n}`), deck: say("propStudyDeck"), source: "assistant" });
  return out;
}

/** Cards for publishing: the visible ones, at most 200, only the shareable fields. */
export const publishable = (cards) => cards.slice(0, 200).map((c) => ({
  front: c.front, back: c.back, deck: c.deck, tags: c.tags, category: c.category, language: c.language,
  sourceTitle: c.sourceTitle, sourceUrl: c.sourceUrl, mediaUrl: c.mediaUrl, videoUrl: c.videoUrl, linkUrl: c.linkUrl,
}));

/** Cards of an installed pack, as new cards due now. */
export function packCards(answer, now) {
  const list = Array.isArray(answer?.cards) ? answer.cards.slice(0, MAX_CARDS) : [];
  const title = clip(answer?.title, 80);
  return list.filter((c) => c && typeof c === "object").map((c) => ({
    ...c,
    id: undefined,
    deck: clip(c.deck, 80) || title || "General",
    category: c.category || answer?.category,
    language: c.language || answer?.language,
    source: "store",
    createdAt: now,
    updatedAt: now,
    dueAt: now,
    intervalDays: 0,
    ease: 2.5,
    reviews: 0,
    lapses: 0,
    state: "new",
    suspended: false,
    lastRating: undefined,
    lastReviewedAt: undefined,
  }));
}
