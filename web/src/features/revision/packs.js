// The vendor's pack store: list, publish and install, each answer checked and bounded.
import { publishable } from "./model.js";

const MAX_PACKS = 60;

async function call(fetchFn, path, init, fallback) {
  let res;
  let body = null;
  try {
    res = await fetchFn(path, init);
    body = await res.json().catch(() => null);
  } catch {
    return { error: fallback };
  }
  const given = body && typeof body === "object" && typeof body.error === "string" && body.error.trim() ? body.error.trim().slice(0, 300) : "";
  if (!res.ok || given) return { error: given || fallback };
  return { body: body && typeof body === "object" ? body : {} };
}

export function createPackStore(fetchFn) {
  return {
    /** → { packs } | { error } */
    async list({ q = "", category = "", language = "" } = {}) {
      const params = new URLSearchParams({ q: String(q).trim(), category, language: language === "all" ? "" : language, limit: String(MAX_PACKS) });
      const answer = await call(fetchFn, `/api/revision-store?${params}`, { cache: "no-store" }, "Revision store unavailable");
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
      const answer = await call(fetchFn, "/api/revision-store", { method: "POST", headers: { "Content-Type": "application/json" }, body }, "Publish failed");
      return answer.error ? answer : { ok: true };
    },
    /** → the install answer ({ cards, title, category, language }) | { error } */
    async install(id) {
      const answer = await call(fetchFn, `/api/revision-store/${encodeURIComponent(id)}/install`, { method: "POST", headers: { "Content-Type": "application/json" }, body: "{}" }, "Install failed");
      return answer.error ? answer : answer.body;
    },
  };
}
