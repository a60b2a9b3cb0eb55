// Page export as Markdown or as a standalone HTML file. Both are built from the stored block
// list with password and credential blocks filtered out first, never from the live editor.
import { BLOCK_TABLE, blockType, numberedIndex } from "./block-types.js";
import { inlineToMarkdown, cellToMarkdown } from "./markdown.js";
import { escapeHtml, safeHttpUrl } from "../shell/safe.js";
import { createStrings } from "../shell/i18n.js";
import { STRINGS } from "./editor-strings.js";
import { TEXT_COLOURS, HIGHLIGHTS } from "./format-bar.js";

const MAX_NAME = 120;
// The words an export writes (totals, progress, goals): English unless the caller gives its table.
const ENGLISH = createStrings(STRINGS);

/** File name of an export: runs of anything but letters, digits, "_" and "-" become "_". */
export function exportFileName(title, extension) {
  const base = String(title ?? "").replace(/[^\p{L}\p{N}_-]+/gu, "_");
  const capped = [...base].slice(0, MAX_NAME).join("");
  return `${capped || "page"}.${extension}`;
}

/** The blocks an export may contain: never a password or credential block. */
export const exportableBlocks = (blocks) => (Array.isArray(blocks) ? blocks : []).filter((b) => b && typeof b === "object" && !BLOCK_TABLE.get(b.type)?.secret);

/** Markdown of a page. `sync(key)` gives a synced block's text; `s` the words, in the interface language. */
export function pageToMarkdown(title, blocks, { sync = () => "", s = ENGLISH } = {}) {
  const m = {
    s,
    t: (b) => inlineToMarkdown(b.text),
    inline: inlineToMarkdown,
    cell: cellToMarkdown,
    sync,
  };
  let out = String(title ?? "").trim() ? `# ${String(title).trim()}\n\n` : "";
  for (const block of exportableBlocks(blocks)) out += blockType(block.type).toMarkdown(block, m);
  return out;
}

const EXPORT_STYLE = [
  "body{font-family:system-ui,-apple-system,'Segoe UI',sans-serif;max-width:720px;margin:40px auto;padding:0 16px;line-height:1.6;color:#1f1f1f}",
  "img{max-width:100%}",
  "table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:4px 8px}",
  "blockquote{border-left:3px solid #ccc;margin:0;padding-left:12px}",
  ".callout,.ai-summary{background:#f4f4f2;padding:8px 12px;border-radius:6px}",
  "pre{background:#f4f4f2;padding:8px;overflow:auto}",
  ".cols{display:grid;grid-template-columns:1fr 1fr;gap:16px}",
  ".gallery{display:grid;grid-template-columns:repeat(auto-fill,minmax(160px,1fr));gap:8px}",
  ".bg-red{background:#fde2e1}.bg-yellow{background:#fff3bf}.bg-green{background:#d3f9d8}.bg-blue{background:#d0ebff}",
  TEXT_COLOURS.map(([colour, cls]) => `.${cls}{color:${colour}}`).join(""),
  HIGHLIGHTS.filter(([, cls]) => cls).map(([colour, cls]) => `mark.${cls}{background:${colour}}`).join(""),
  ".block-grip,.comment-badge,.table-bar,.code-bar,.draw-bar,.todo-due,.resize-handle{display:none}",
].join("\n");

/**
 * A standalone HTML document of a page. `sanitize` cleans every HTML field again (stored text
 * is not trusted at export either); addresses are kept only when http(s), same-origin uploads or
 * data images.
 */
export function pageToHtml(title, blocks, { sanitize, sync = () => "", s = ENGLISH }) {
  const list = exportableBlocks(blocks);
  const x = {
    s,
    esc: escapeHtml,
    html: (value) => sanitize(String(value ?? "")),
    url: exportUrl,
    sync,
    number: 1,
  };
  const body = list.map((block, i) => {
    x.number = numberedIndex(list, i);
    return blockType(block.type).toHtml(block, x);
  }).filter(Boolean).join("\n");
  const name = escapeHtml(String(title ?? ""));
  return `<!doctype html>\n<html>\n<head>\n<meta charset="utf-8">\n<title>${name}</title>\n<style>\n${EXPORT_STYLE}\n</style>\n</head>\n<body>\n<h1>${name}</h1>\n${body}\n</body>\n</html>\n`;
}

/** An address fit for an exported file: http(s), or an embedded image. */
export function exportUrl(value) {
  const text = String(value ?? "").trim();
  if (/^data:image\/(png|jpeg|gif|webp);base64,[a-z0-9+/=]+$/i.test(text)) return text;
  return safeHttpUrl(text);
}
