// The stored cards: read normalised, written whole, with the cap and a full store reported.
import { CARDS_KEY, MAX_CARDS, readCards, addCards, schedule, normalizeCard } from "./model.js";

/**
 * The number of due cards, read straight from storage for the badge before the module loads.
 * It looks only at what decides "due" (a question, something to answer with, the due time, the
 * pause), without normalising every card: start-up stays fast with thousands of cards.
 */
export function countDue(storage, now) {
  const list = storage.readJson(CARDS_KEY, [], { legacy: "", accept: Array.isArray });
  let n = 0;
  for (const c of list) {
    if (!c || typeof c !== "object" || c.suspended === true) continue;
    const front = c.front ?? c.question;
    if (typeof front !== "string" || !front.trim()) continue;
    const back = c.back ?? c.answer ?? c.text;
    const filled = (v) => typeof v === "string" && v.trim() !== "";
    if (!filled(back) && ![c.mediaUrl, c.videoUrl, c.linkUrl].some((v) => filled(v) && /^https?:\/\//i.test(v.trim()))) continue;
    const created = Number.isFinite(Number(c.createdAt)) ? Number(c.createdAt) : now;
    const due = Number.isFinite(Number(c.dueAt)) ? Number(c.dueAt) : created;
    if (due <= now) n += 1;
  }
  return n;
}

/**
 * storage: the workspace storage helper (writeJson answers false on a full store).
 * Every change answers { ok } first; callers tell the user only after it is written.
 */
export function createCardStore({ storage, now = () => Date.now(), uuid, random = Math.random, onChange = () => {} }) {
  const options = () => ({ now: now(), uuid });
  let cards = null;

  function load() {
    const raw = storage.readJson(CARDS_KEY, [], { legacy: "", accept: Array.isArray });
    cards = readCards(raw, options());
    return cards;
  }
  const list = () => cards || load();

  function save(next) {
    const kept = next.slice(0, MAX_CARDS);
    if (!storage.writeJson(CARDS_KEY, kept)) return { ok: false, full: true };
    cards = kept;
    onChange(cards);
    return { ok: true };
  }

  /** → { ok, added, skipped, refused, full } (nothing is written when nothing is added). */
  function add(incoming) {
    const result = addCards(list(), incoming, options());
    const answer = { added: result.added.length, skipped: result.skipped, refused: result.refused, cards: result.added };
    if (!result.added.length) return { ok: true, ...answer };
    const saved = save(result.cards);
    return saved.ok ? { ok: true, ...answer } : { ok: false, full: true, ...answer, added: 0 };
  }

  function change(id, fn) {
    const at = list().findIndex((c) => c.id === id);
    if (at < 0) return { ok: false };
    const next = [...cards];
    next[at] = { ...fn(cards[at]), id };
    return save(next);
  }

  return {
    load,
    list,
    add,
    review: (id, rating) => change(id, (card) => schedule(card, rating, now(), random)),
    update: (id, fields) => change(id, (card) => normalizeCard({ ...card, ...fields, updatedAt: now() }, options())),
    makeDue: (id) => change(id, (card) => ({ ...card, dueAt: now(), suspended: false, updatedAt: now() })),
    togglePause: (id) => change(id, (card) => ({ ...card, suspended: !card.suspended, updatedAt: now() })),
    remove(id) {
      const next = list().filter((c) => c.id !== id);
      return next.length === cards.length ? { ok: false } : save(next);
    },
  };
}
