// The table of block types. The renderer, the slash menu, the input rules, the sanitiser and
// both exporters read it: a new block type is one entry.
//
// Entry: { type, placeholder, fields() (initial fields), plain (text fields that hold
// plain text, not HTML), render(block, env) → element, onKey?(event, block, env) → handled,
// toMarkdown(block, md) → string, toHtml(block, x) → string }.
// `env` is the editor's render context (editor.js); `md` and `x` come from export.js.
// A type is named in the slash menu's word table (typeLabel in slash-catalog.js).
import { totals, spanOf, visibleRows, isChecked } from "./table-ops.js";

export const HTML_FIELDS = ["text", "title", "caption", "author", "a", "b", "body", "desc", "label", "note"];

export const CODE_LANGUAGES = [
  ["", "txt"], ["js", "js"], ["ts", "ts"], ["python", "py"], ["html", "html"], ["css", "css"], ["sql", "sql"],
  ["bash", "sh"], ["json", "json"], ["markdown", "md"], ["java", "java"], ["c", "c"], ["cpp", "cpp"], ["go", "go"], ["rust", "rs"],
];
export const codeExtension = (lang) => CODE_LANGUAGES.find(([l]) => l === lang)?.[1] || "txt";

export const FONTS = [
  ["system", "System", "system-ui, sans-serif"], ["inter", "Inter", "Inter, system-ui, sans-serif"], ["serif", "Serif", "Literata, Georgia, serif"],
  ["mono", "Mono", "'JetBrains Mono', monospace"], ["rounded", "Rounded", "Nunito, system-ui, sans-serif"], ["editorial", "Editorial", "Georgia, 'Times New Roman', serif"],
  ["custom", "Imported", "CvUserFont, system-ui, sans-serif"],
];

const md = {
  text: (prefix) => (b, m) => `${prefix}${m.t(b)}\n\n`,
  line: (prefix) => (b, m) => `${prefix}${m.t(b)}\n`,
};
const html = {
  tag: (tag) => (b, x) => `<${tag}>${x.html(b.text)}</${tag}>`,
};

// Text-like blocks share one renderer: an editable `text` with a placeholder.
function textBlock(tag) {
  return (block, env) => env.text(block, "text", { tag, placeholder: env.placeholder(block) });
}

function numberedIndex(blocks, index) {
  let n = 1;
  for (let i = index - 1; i >= 0 && blocks[i]?.type === "numbered"; i -= 1) n += 1;
  return n;
}

const TYPES = [
  { type: "p", placeholder: "placeholderP", fields: () => ({ text: "" }),
    render: textBlock("div"), toMarkdown: md.text(""), toHtml: html.tag("p") },
  { type: "h1", placeholder: "placeholderH1", fields: () => ({ text: "" }),
    render: (b, env) => env.heading(b, "h1"), toMarkdown: md.text("# "), toHtml: html.tag("h1") },
  { type: "h2", placeholder: "placeholderH2", fields: () => ({ text: "" }),
    render: (b, env) => env.heading(b, "h2"), toMarkdown: md.text("## "), toHtml: html.tag("h2") },
  { type: "h3", placeholder: "placeholderH3", fields: () => ({ text: "" }),
    render: (b, env) => env.heading(b, "h3"), toMarkdown: md.text("### "), toHtml: html.tag("h3") },
  { type: "quote", placeholder: "placeholderP", fields: () => ({ text: "", author: "" }),
    render: (b, env) => env.h("blockquote", { className: "quote-body" },
      env.text(b, "text", { placeholder: env.placeholder(b) }),
      env.text(b, "author", { className: "quote-author", placeholder: env.s("placeholderAuthor") })),
    toMarkdown: (b, m) => `> ${m.t(b)}${b.author && m.inline(b.author) ? `\n> - ${m.inline(b.author)}` : ""}\n\n`,
    toHtml: (b, x) => `<blockquote>${x.html(b.text)}${b.author ? `<footer>${x.html(b.author)}</footer>` : ""}</blockquote>` },
  { type: "callout", placeholder: "placeholderNote", fields: () => ({ text: "" }),
    render: (b, env) => env.h("div", { className: "callout-body" }, env.h("span", { className: "callout-icon", text: "💡", attrs: { "aria-hidden": "true" } }), env.text(b, "text", { placeholder: env.placeholder(b) })),
    toMarkdown: md.text("> "), toHtml: (b, x) => `<aside class="callout">💡 ${x.html(b.text)}</aside>` },
  { type: "bullet", placeholder: "placeholderItem", fields: () => ({ text: "" }), continues: true,
    render: (b, env) => env.h("div", { className: "list-row" }, env.h("span", { className: "list-mark", text: "•", attrs: { "aria-hidden": "true" } }), env.text(b, "text", { placeholder: env.placeholder(b) })),
    toMarkdown: md.line("- "), toHtml: (b, x) => `<ul><li>${x.html(b.text)}</li></ul>` },
  { type: "numbered", placeholder: "placeholderItem", fields: () => ({ text: "" }), continues: true,
    render: (b, env) => env.h("div", { className: "list-row" }, env.h("span", { className: "list-mark", text: `${numberedIndex(env.blocks, env.index)}.` }), env.text(b, "text", { placeholder: env.placeholder(b) })),
    toMarkdown: md.line("1. "), toHtml: (b, x) => `<ol start="${x.number}"><li>${x.html(b.text)}</li></ol>` },
  { type: "todo", placeholder: "placeholderItem", fields: () => ({ text: "", checked: false }), continues: true,
    render: (block, env) => {
      const late = !block.checked && /^\d{4}-\d{2}-\d{2}$/.test(block.due || "") && block.due < env.today();
      const row = env.h("div", { className: `todo-row${block.checked ? " checked" : ""}${late ? " late" : ""}` },
        env.h("input", { type: "checkbox", checked: Boolean(block.checked), attrs: { "aria-label": env.s("todoDone") },
          on: { change: (e) => env.change(() => { block.checked = e.target.checked; }) } }),
        env.text(block, "text", { placeholder: env.placeholder(block) }),
        env.h("input", { type: "date", className: `todo-due${block.due ? " has-due" : ""}`, value: block.due || "", title: env.s("dueDate"), attrs: { "aria-label": env.s("dueDate") },
          on: { change: (e) => env.change(() => { if (e.target.value) block.due = e.target.value; else delete block.due; }) } }));
      if (late) row.append(env.h("span", { className: "todo-late", text: env.s("late") }));
      return row;
    },
    toMarkdown: (b, m) => `- [${b.checked ? "x" : " "}] ${m.t(b)}${b.due ? ` (${m.s("exportDue", { date: b.due })})` : ""}\n`,
    toHtml: (b, x) => `<p class="todo"><input type="checkbox" disabled${b.checked ? " checked" : ""}> ${x.html(b.text)}${b.due ? ` <small>(${x.esc(x.s("exportDue", { date: b.due }))})</small>` : ""}</p>` },
  { type: "code", placeholder: "placeholderCode", fields: () => ({ text: "", lang: "" }), plain: ["text"],
    render: (b, env) => env.code(b), keepsEnter: true,
    toMarkdown: (b) => `\`\`\`${b.lang || ""}\n${String(b.text ?? "")}\n\`\`\`\n\n`,
    toHtml: (b, x) => `<pre><code>${x.esc(b.text)}</code></pre>` },
  { type: "math", placeholder: "placeholderFormula", fields: () => ({ text: "" }), plain: ["text"],
    render: (b, env) => env.h("div", { className: "math-body" },
      env.text(b, "text", { plain: true, className: "math-source", placeholder: env.s("placeholderFormula") }),
      env.h("small", { className: "block-note", text: env.s("mathNote") })),
    toMarkdown: (b) => `$${String(b.text ?? "")}$\n\n`, toHtml: (b, x) => `<pre class="math">${x.esc(b.text)}</pre>` },
  { type: "divider", fields: () => ({}),
    render: (b, env) => env.h("hr"), toMarkdown: () => "---\n\n", toHtml: () => "<hr>" },
  { type: "image", fields: () => ({ url: "", caption: "", w: 100 }),
    render: (b, env) => env.image(b), toMarkdown: (b) => `![](${b.url || ""})\n\n`,
    toHtml: (b, x) => (x.url(b.url) ? `<figure><img src="${x.esc(x.url(b.url))}" alt="" style="width:${Math.min(100, Math.max(10, Number(b.w) || 100))}%">${b.caption ? `<figcaption>${x.html(b.caption)}</figcaption>` : ""}</figure>` : "") },
  { type: "gallery", fields: () => ({ urls: [] }),
    render: (b, env) => env.gallery(b), toMarkdown: (b) => ((b.urls || []).length ? `${b.urls.map((u) => `![](${u})\n`).join("")}\n` : ""),
    toHtml: (b, x) => `<div class="gallery">${(b.urls || []).map((u) => x.url(u)).filter(Boolean).map((u) => `<img src="${x.esc(u)}" alt="">`).join("")}</div>` },
  { type: "video", fields: () => ({ url: "" }),
    render: (b, env) => env.video(b), toMarkdown: (b) => `[video](${b.url || ""})\n\n`,
    toHtml: (b, x) => `<p><a href="${x.esc(x.url(b.url))}">${x.esc(b.url)}</a></p>` },
  { type: "audio", fields: () => ({ url: "" }),
    render: (b, env) => env.media(b, "audio"), toMarkdown: (b, m) => `[audio](${b.url || ""})\n\n`,
    toHtml: (b, x) => (x.url(b.url) ? `<audio controls src="${x.esc(x.url(b.url))}"></audio>` : "") },
  { type: "file", fields: () => ({ url: "", name: "" }),
    render: (b, env) => env.fileLink(b, ""), toMarkdown: (b) => `[${b.name || "file"}](${b.url || ""})\n\n`,
    toHtml: (b, x) => `<p><a href="${x.esc(x.url(b.url))}">${x.esc(b.name || "file")}</a></p>` },
  { type: "pdf", fields: () => ({ url: "", name: "" }),
    render: (b, env) => env.fileLink(b, "pdfNote"), toMarkdown: (b) => `[${b.name || "pdf"}](${b.url || ""})\n\n`,
    toHtml: (b, x) => `<p><a href="${x.esc(x.url(b.url))}">${x.esc(b.name || "PDF")}</a></p>` },
  { type: "model3d", fields: () => ({ url: "", name: "" }),
    render: (b, env) => env.fileLink(b, "modelNote"), toMarkdown: (b) => `[${b.name || "model"}](${b.url || ""})\n\n`,
    toHtml: (b, x) => `<p><a href="${x.esc(x.url(b.url))}">${x.esc(b.name || "3D model")}</a></p>` },
  { type: "embed", fields: () => ({ url: "" }),
    render: (b, env) => env.embed(b), toMarkdown: (b) => `[embed](${b.url || ""})\n\n`,
    toHtml: (b, x) => (x.url(b.url) ? `<p><a href="${x.esc(x.url(b.url))}">${x.esc(b.url)}</a></p>` : "") },
  { type: "bookmark", fields: () => ({ url: "", title: "", desc: "" }),
    render: (b, env) => env.bookmark(b), toMarkdown: (b, m) => `[${m.inline(b.title) || b.url || ""}](${b.url || ""})\n\n`,
    toHtml: (b, x) => `<p class="bookmark"><a href="${x.esc(x.url(b.url))}">${x.html(b.title) || x.esc(b.url)}</a>${b.desc ? `<br><small>${x.html(b.desc)}</small>` : ""}</p>` },
  { type: "table", fields: () => ({ rows: [["Column 1", "Column 2", "Column 3"], ["", "", ""], ["", "", ""]], colTypes: ["text", "text", "text"], cellBg: {}, spans: {} }),
    render: (b, env) => env.table(b),
    toMarkdown: (b, m) => {
      const rows = Array.isArray(b.rows) ? b.rows : [];
      // A blank line ends the table: a following paragraph would otherwise read as one more row.
      return rows.length ? `${rows.map((r, i) => `| ${r.map(m.cell).join(" | ")} |\n${i === 0 ? `|${r.map(() => "---").join("|")}|\n` : ""}`).join("")}\n` : "";
    },
    toHtml: (b, x) => tableHtml(b, x) },
  { type: "cols", fields: () => ({ a: "", b: "" }),
    render: (b, env) => env.h("div", { className: "cols-body" }, env.text(b, "a", { className: "col-a" }), env.text(b, "b", { className: "col-b" })),
    toMarkdown: (b, m) => [m.inline(b.a), m.inline(b.b)].filter(Boolean).map((t) => `${t}\n\n`).join(""),
    toHtml: (b, x) => `<div class="cols"><div>${x.html(b.a)}</div><div>${x.html(b.b)}</div></div>` },
  { type: "toggle", placeholder: "placeholderToggle", fields: () => ({ text: "", body: "", open: true }), keepsEnter: true,
    render: (b, env) => env.toggle(b),
    toMarkdown: (b, m) => `**${m.t(b)}**\n${m.inline(b.body)}\n\n`,
    toHtml: (b, x) => `<details${b.open ? " open" : ""}><summary>${x.html(b.text)}</summary><div>${x.html(b.body)}</div></details>` },
  { type: "spoiler", placeholder: "placeholderSpoiler", fields: () => ({ text: "" }),
    render: (b, env) => env.spoiler(b), toMarkdown: md.text(""), toHtml: (b, x) => `<details><summary>…</summary>${x.html(b.text)}</details>` },
  { type: "progress", fields: () => ({ value: 0 }),
    render: (b, env) => env.progress(b), toMarkdown: (b, m) => `${m.s("exportProgress", { n: Number(b.value) || 0 })}\n\n`,
    toHtml: (b) => `<p><progress max="100" value="${Number(b.value) || 0}"></progress> ${Number(b.value) || 0}%</p>` },
  { type: "goal", fields: () => ({ label: "", cur: 0, target: 10 }),
    render: (b, env) => env.goal(b), toMarkdown: (b, m) => `${m.s("exportGoal", { label: m.inline(b.label), cur: Number(b.cur) || 0, target: Number(b.target) || 0 })}\n\n`,
    toHtml: (b, x) => `<p class="goal">${x.html(b.label)} : ${Number(b.cur) || 0}/${Number(b.target) || 0}</p>` },
  { type: "draw", fields: () => ({ strokes: [], _edit: true }),
    render: (b, env) => env.drawing(b), toMarkdown: (b) => (b.data ? `![](${b.data})\n\n` : ""),
    toHtml: (b, x) => (x.url(b.data) ? `<img src="${x.esc(x.url(b.data))}" alt="">` : "") },
  { type: "mindmap", fields: () => ({ tree: { t: "Central idea", kids: [] } }),
    render: (b, env) => env.mindmap(b),
    toMarkdown: (b) => `${treeLines(b.tree, 0).join("\n")}\n\n`,
    toHtml: (b, x) => treeHtml(b.tree, x) },
  { type: "sync", fields: () => ({ key: "" }),
    render: (b, env) => env.synced(b), toMarkdown: (b, m) => { const t = m.inline(m.sync(b.key)); return t ? `${t}\n\n` : ""; },
    toHtml: (b, x) => `<div class="synced">${x.html(x.sync(b.key))}</div>` },
  { type: "secret", secret: true, fields: () => ({ value: "" }),
    render: (b, env) => env.secret(b), toMarkdown: () => "", toHtml: () => "" },
  { type: "cred", secret: true, fields: () => ({ site: "", user: "", pass: "", url: "", notes: "" }),
    render: (b, env) => env.cred(b), toMarkdown: () => "", toHtml: () => "" },
  { type: "aiSummary", fields: () => ({ text: "", label: "" }),
    render: (b, env) => env.aiSummary(b), toMarkdown: md.text(""), toHtml: (b, x) => `<aside class="ai-summary">${x.html(b.text)}</aside>` },
];

function treeLines(node, depth) {
  if (!node || typeof node !== "object" || depth > 20) return [];
  const kids = Array.isArray(node.kids) ? node.kids : [];
  return [`${"  ".repeat(depth)}- ${String(node.t ?? "").replace(/\s+/g, " ")}`, ...kids.flatMap((k) => treeLines(k, depth + 1))];
}

function treeHtml(node, x, depth = 0) {
  if (!node || typeof node !== "object" || depth > 20) return "";
  const kids = Array.isArray(node.kids) ? node.kids : [];
  return `<ul><li>${x.esc(node.t)}${kids.map((k) => treeHtml(k, x, depth + 1)).join("")}</li></ul>`;
}

function tableHtml(b, x) {
  const rows = Array.isArray(b.rows) ? b.rows : [];
  const types = b.colTypes || [];
  const sums = totals(b);
  const out = ["<table>"];
  rows.forEach((r, ri) => {
    out.push("<tr>");
    r.forEach((cell, ci) => {
      const span = spanOf(b, ri, ci);
      if (span === 0) return;
      const tag = ri === 0 ? "th" : "td";
      const attrs = [span > 1 ? ` colspan="${span}"` : "", b.cellBg?.[`${ri},${ci}`] ? ` class="bg-${x.esc(b.cellBg[`${ri},${ci}`])}"` : "", types[ci] === "number" ? ' style="text-align:right"' : ""].join("");
      const content = ri > 0 && types[ci] === "check" ? (isChecked(cell) ? "☑" : "☐") : x.html(cell);
      out.push(`<${tag}${attrs}>${content}</${tag}>`);
    });
    out.push("</tr>");
  });
  if (sums) out.push(`<tr class="totals">${sums.map((t) => `<td>${t ? x.esc(x.s("totals", { sum: t.sum, avg: t.avg })) : ""}</td>`).join("")}</tr>`);
  out.push("</table>");
  return out.join("");
}

export const BLOCK_TABLE = new Map(TYPES.map((entry) => [entry.type, entry]));
export const blockType = (type) => BLOCK_TABLE.get(type) || BLOCK_TABLE.get("p");

/** A new block of a type with its initial fields. */
export function newBlock(type, extra = {}) {
  const entry = BLOCK_TABLE.get(type) || BLOCK_TABLE.get("p");
  return { type: entry.type, ...entry.fields(), ...extra };
}

/**
 * A copy of a block whose every HTML field (and table cell) went through `sanitize`. Fields a
 * type keeps as plain text (code, formulas) are left as typed: they are only ever shown as text.
 */
export function sanitizeBlock(block, sanitize) {
  const copy = { ...block };
  const plain = BLOCK_TABLE.get(copy.type)?.plain || [];
  for (const field of HTML_FIELDS) {
    if (typeof copy[field] === "string" && !plain.includes(field)) copy[field] = sanitize(copy[field]);
  }
  if (Array.isArray(copy.rows)) copy.rows = copy.rows.map((r) => (Array.isArray(r) ? r.map((cell) => sanitize(String(cell ?? ""))) : []));
  if (Array.isArray(copy.c)) copy.c = copy.c.map((comment) => (comment && typeof comment === "object" && typeof comment.text === "string" ? { ...comment, text: sanitize(comment.text) } : comment));
  return copy;
}

export { visibleRows, numberedIndex };
