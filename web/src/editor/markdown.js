// Inline HTML of a block to Markdown, and the small Markdown-to-blocks reader used for
// assistant answers.
import { decodeEntities } from "./html-text.js";
import { formatInline, textToBlockHtml } from "../shell/safe.js";

const attr = (tag, name) => {
  const m = new RegExp(`\\s${name}\\s*=\\s*("([^"]*)"|'([^']*)'|([^\\s>]+))`, "i").exec(tag);
  return m ? decodeEntities(m[2] ?? m[3] ?? m[4] ?? "") : "";
};

/** A block's text (inline HTML) as Markdown: formatting kept, other tags dropped, entities decoded once. */
export function inlineToMarkdown(html) {
  let out = String(html ?? "").replace(/<br\s*\/?>/gi, "\n");
  out = out.replace(/<\/?(strong|b)(\s[^>]*)?>/gi, "**");
  out = out.replace(/<\/?(em|i)(\s[^>]*)?>/gi, "*");
  out = out.replace(/<\/?code(\s[^>]*)?>/gi, "`");
  out = out.replace(/(<a\b[^>]*>)([\s\S]*?)<\/a>/gi, (m, open, text) => `[${text}](${attr(open, "href").replace(/\)/g, "%29")})`);
  out = out.replace(/<[^>]*>/g, "");
  return decodeEntities(out).trim();
}

/** A table cell for a Markdown table: pipes escaped, line breaks kept as <br>. */
export function cellToMarkdown(html) {
  return inlineToMarkdown(html).replace(/\|/g, "\\|").replace(/\r?\n/g, "<br>");
}

/**
 * Markdown (an assistant's answer) as blocks. Every text is escaped before inline formatting
 * turns into markup, so the answer can never inject HTML into the page.
 */
export function markdownToBlocks(markdown) {
  const blocks = [];
  const lines = String(markdown ?? "").replace(/\r\n?/g, "\n").split("\n");
  let i = 0;
  while (i < lines.length) {
    const line = lines[i];
    const fence = /^```\s*([\w+-]*)\s*$/.exec(line);
    if (fence) {
      const code = [];
      i += 1;
      while (i < lines.length && !/^```\s*$/.test(lines[i])) code.push(lines[i++]);
      i += 1;
      blocks.push({ type: "code", lang: fence[1] || "", text: code.join("\n") });
      continue;
    }
    if (/^\|.*\|\s*$/.test(line)) {
      const rows = [];
      while (i < lines.length && /^\|.*\|\s*$/.test(lines[i])) {
        const row = lines[i++].trim().slice(1, -1);
        if (/^\s*:?-{3,}:?\s*(\|\s*:?-{3,}:?\s*)*$/.test(row)) continue;
        rows.push(row.split(/(?<!\\)\|/).map((c) => formatInline(c.trim().replace(/\\\|/g, "|"))));
      }
      const width = Math.max(...rows.map((r) => r.length));
      for (const r of rows) while (r.length < width) r.push("");
      blocks.push({ type: "table", rows, colTypes: Array(width).fill("text"), cellBg: {}, spans: {} });
      continue;
    }
    i += 1;
    let m;
    if ((m = /^(#{1,3})\s+(.*)$/.exec(line))) blocks.push({ type: `h${m[1].length}`, text: formatInline(m[2]) });
    else if ((m = /^\s*[-*]\s+\[([ xX])\]\s*(.*)$/.exec(line))) blocks.push({ type: "todo", checked: m[1] !== " ", text: formatInline(m[2]) });
    else if ((m = /^\s*[-*+]\s+(.*)$/.exec(line))) blocks.push({ type: "bullet", text: formatInline(m[1]) });
    else if ((m = /^\s*\d+[.)]\s+(.*)$/.exec(line))) blocks.push({ type: "numbered", text: formatInline(m[1]) });
    else if ((m = /^>\s?(.*)$/.exec(line))) blocks.push({ type: "quote", text: formatInline(m[1]) });
    else if (/^(-{3,}|\*{3,})\s*$/.test(line)) blocks.push({ type: "divider" });
    else if (line.trim()) blocks.push({ type: "p", text: formatInline(line) });
  }
  if (!blocks.length && String(markdown ?? "").trim()) blocks.push({ type: "p", text: textToBlockHtml(String(markdown).trim()) });
  return blocks;
}
