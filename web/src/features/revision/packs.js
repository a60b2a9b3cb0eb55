// The vendor's pack store: list, publish and install, each answer checked and bounded.
import { publishable } from "./model.js";

const MAX_PACKS = 60;

// Our own failure sentences, with the key of their words in the interface-language table; the
// service's own error text passes through as it is.
const FAILURES = {
  list: ["Revision store unavailable", "storeUnavailable"],
  publish: ["Publish failed", "publishFailed"],
  install: ["Install failed", "installFailed"],
};

async function call(fetchFn, path, init, failure) {
  const [fallback, errorKey] = FAILURES[failure];
  let res;
  let body = null;
  try {
    res = await fetchFn(path, init);
    body = await res.json().catch(() => null);
  } catch {
    return { error: fallback, errorKey };
  }
  const given = body && typeof body === "object" && typeof body.error === "string" && body.error.trim() ? body.error.trim().slice(0, 300) : "";
  if (given) return { error: given };
  if (!res.ok) return { error: fallback, errorKey };
  return { body: body && typeof body === "object" ? body : {} };
}

export function createPackStore(fetchFn) {
  return {
    /** → { packs } | { error, errorKey? } (errorKey: our own sentence's key in the table) */
    async list({ q = "", category = "", language = "" } = {}) {
      const params = new URLSearchParams({ q: String(q).trim(), category, language: language === "all" ? "" : language, limit: String(MAX_PACKS) });
      const answer = await call(fetchFn, `/api/revision-store?${params}`, { cache: "no-store" }, "list");
      if (answer.error) return answer;
      const packs = Array.isArray(answer.body.packs) ? answer.body.packs : [];
      return {
        packs: packs.filter((p) => p && typeof p === "object" && (typeof p.id === "string" || typeof p.id === "number")).slice(0, MAX_PACKS).map((p) => ({
          id: String(p.id).slice(0, 120),
          title: String(p.title ?? "").slice(0, 160),
          category: String(p.category ?? "").slice(0, 80),
          language: String(p.language ?? "").slice(0, 20),
          cardCount: Math.max(0, Math.floor(Number(p.card_count) || 0)),
          installs: Math.max(0, Math.floor(Number(p.install_count ?? p.installs) || 0)),
        })),
      };
    },
    /** → { ok } | { error } */
    async publish(cards, { title = "", category = "", language = "" } = {}) {
      const body = JSON.stringify({ title, category, language, cards: publishable(cards) });
      const answer = await call(fetchFn, "/api/revision-store", { method: "POST", headers: { "Content-Type": "application/json" }, body }, "publish");
      return answer.error ? answer : { ok: true };
    },
    /** → the install answer ({ cards, title, category, language }) | { error } */
    async install(id) {
      const answer = await call(fetchFn, `/api/revision-store/${encodeURIComponent(id)}/install`, { method: "POST", headers: { "Content-Type": "application/json" }, body: "{}" }, "install");
      return answer.error ? answer : answer.body;
    },
  };
}
