// Quick capture: a note becomes a page with one paragraph per non-empty line.
import { escapeHtml } from "./safe.js";

export function capturePage(title, note) {
  const lines = String(note ?? "").split(/\r?\n/).map((l) => l.trim()).filter(Boolean);
  if (!lines.length) return null;
  const text = String(note).trim();
  return {
    title: String(title ?? "").trim() || text.slice(0, 50),
    content: JSON.stringify(lines.map((line) => ({ type: "p", text: escapeHtml(line) }))),
  };
}
