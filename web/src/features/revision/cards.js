// The stored cards: read normalised, written whole, with the cap and a full store reported.
import { CARDS_KEY, MAX_CARDS, readCards, addCards, schedule, isDue, normalizeCard } from "./model.js";

/** The number of due cards, read straight from storage (for the badge before the module loads). */
export function countDue(storage, now) {
  const cards = readCards(storage.readJson(CARDS_KEY, [], { legacy: "", accept: Array.isArray }), { now, uuid: () => "" });
  return cards.filter((c) => isDue(c, now)).length;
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
