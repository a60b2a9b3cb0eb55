// Pure operations on block lists: find and replace in inline HTML, multi-selection actions.
import { escapeHtml } from "../shell/safe.js";

const TAG_SPLIT = /(<[^>]*>)/;

/** Counts case-insensitive matches of `query` in the text (not the markup) of inline HTML. */
export function countInHtml(html, query) {
  if (!query) return 0;
  const needle = escapeHtml(query).toLowerCase();
  let n = 0;
  for (const part of String(html ?? "").split(TAG_SPLIT)) {
    if (part.startsWith("<")) continue;
    let at = part.toLowerCase().indexOf(needle);
    while (at >= 0) {
      n += 1;
      at = part.toLowerCase().indexOf(needle, at + needle.length);
    }
  }
  return n;
}

/** Replaces every case-insensitive match in the text parts of inline HTML; markup is left alone. */
export function replaceInHtml(html, query, replacement) {
  if (!query) return String(html ?? "");
  const needle = escapeHtml(query);
  const re = new RegExp(needle.replace(/[.*+?^${}()|[\]\\]/g, "\\$&"), "gi");
  const safe = escapeHtml(replacement).replace(/\$/g, "$$$$");
  return String(html ?? "")
    .split(TAG_SPLIT)
    .map((part) => (part.startsWith("<") ? part : part.replace(re, safe)))
    .join("");
}

/** Applies a multi-selection action; returns the new block list. */
export function applyMultiAction(blocks, selected, action) {
  const picked = new Set(selected);
  if (action === "delete") return blocks.filter((_, i) => !picked.has(i));
  if (action === "duplicate") {
    const out = [];
    blocks.forEach((b, i) => {
      out.push(b);
      if (picked.has(i)) out.push(JSON.parse(JSON.stringify(b)));
    });
    return out;
  }
  if (["p", "bullet", "todo"].includes(action)) {
    return blocks.map((b, i) => {
      if (!picked.has(i) || b.type === "divider") return b;
      const next = { ...b, type: action };
      if (action === "todo") next.checked = Boolean(b.checked);
      else delete next.checked;
      return next;
    });
  }
  return blocks;
}
