import { test } from "node:test";
import assert from "node:assert/strict";
import { readFile, writeFile } from "node:fs/promises";
import { BLOCK_TABLE } from "../../src/editor/block-types.js";
import { pageToMarkdown, pageToHtml, exportFileName, exportUrl } from "../../src/editor/export.js";
import { inlineToMarkdown, cellToMarkdown } from "../../src/editor/markdown.js";

const golden = (name) => new URL(`../golden/${name}`, import.meta.url);

// One page holding every block type, with the awkward cases the converters must get right.
const PAGE = [
  { type: "h1", text: "Plan &amp; <b>goals</b>" },
  { type: "h2", text: "Week 28" },
  { type: "h3", text: "Monday" },
  { type: "p", text: "First line<br>second line with <strong>bold</strong>, <em>italic</em>, <code>x &lt; y</code> and <a href=\"https://example.com/a?b=1&amp;c=2\">a link</a>" },
  { type: "p", text: "Entities: &amp;lt; stays, &nbsp;space, &#39;quote&#39;" },
  { type: "quote", text: "Simplicity is prerequisite", author: "Edsger" },
  { type: "callout", text: "Note this" },
  { type: "bullet", text: "apples" },
  { type: "bullet", text: "pears" },
  { type: "numbered", text: "one" },
  { type: "numbered", text: "two" },
  { type: "todo", text: "text", checked: true, due: "2026-07-11" },
  { type: "todo", text: "open item", checked: false },
  { type: "code", lang: "js", text: "if (a < b && c) {\n  run();\n}" },
  { type: "math", text: "e^{i\\pi} + 1 = 0" },
  { type: "divider" },
  { type: "image", url: "https://img.example/cat.png", caption: "A cat", w: 50 },
  { type: "gallery", urls: ["https://img.example/1.png", "https://img.example/2.png"] },
  { type: "video", url: "https://www.youtube.com/watch?v=dQw4w9WgXcQ" },
  { type: "audio", url: "https://media.example/song.mp3" },
  { type: "file", url: "https://files.example/report.pdf", name: "report.pdf" },
  { type: "pdf", url: "https://files.example/paper.pdf", name: "paper.pdf" },
  { type: "model3d", url: "https://files.example/cube.glb", name: "cube.glb" },
  { type: "embed", url: "https://maps.example/embed" },
  { type: "bookmark", url: "https://news.example/story", title: "A story", desc: "What happened" },
  { type: "table", rows: [["Item", "Price"], ["pipe | fitting", "3"], ["two<br>lines", "4.5"]], colTypes: ["text", "number"], cellBg: { "1,0": "red" }, spans: {} },
  { type: "cols", a: "Left side", b: "Right side" },
  { type: "toggle", text: "Details", body: "Hidden body", open: false },
  { type: "spoiler", text: "The butler" },
  { type: "progress", value: 40 },
  { type: "goal", label: "Pages", cur: 3, target: 10 },
  { type: "draw", strokes: [[1, 2, 3, 4]], data: "data:image/png;base64,iVBORw0KGgo=" },
  { type: "mindmap", tree: { t: "Central idea", kids: [{ t: "Branch", kids: [{ t: "Leaf", kids: [] }] }] } },
  { type: "sync", key: "abcd1234" },
  { type: "secret", value: "hunter2-SECRET" },
  { type: "cred", site: "Bank", url: "https://bank.example", user: "alice", pass: "pa55-SECRET", notes: "pin SECRET" },
  { type: "aiSummary", text: "Summary text", label: "" },
];

const sync = (key) => (key === "abcd1234" ? "Synced <b>words</b>" : "");

test("the golden page holds every block type", () => {
  assert.deepEqual(new Set(PAGE.map((b) => b.type)), new Set(BLOCK_TABLE.keys()));
  assert.equal(BLOCK_TABLE.size, 33);
});

test("both exporters match their golden files; secrets never appear", async () => {
  const md = pageToMarkdown("Notes: 2026/07", PAGE, { sync });
  const html = pageToHtml("Notes: 2026/07 <draft>", PAGE, { sanitize: (x) => x, sync });
  if (process.env.UPDATE_GOLDEN) {
    await writeFile(golden("every-block.md"), md);
    await writeFile(golden("every-block.html"), html);
  }
  assert.equal(md, await readFile(golden("every-block.md"), "utf8"));
  assert.equal(html, await readFile(golden("every-block.html"), "utf8"));
  for (const out of [md, html]) {
    assert.doesNotMatch(out, /SECRET|hunter2|alice|Bank/);
  }
});

test("Markdown lines of the awkward cases", () => {
  const md = pageToMarkdown("", PAGE, { sync }).split("\n");
  for (const line of [
    "- [x] text (Due 2026-07-11)",
    "First line",
    "second line with **bold**, *italic*, `x < y` and [a link](https://example.com/a?b=1&c=2)",
    "Entities: &lt; stays, \u00a0space, 'quote'",
    "| Item | Price |",
    "|---|---|",
    "| pipe \\| fitting | 3 |",
    "| two<br>lines | 4.5 |",
    "> Simplicity is prerequisite",
    "> - Edsger",
    "Goal Pages : 3/10",
    "Progress : 40%",
    "$e^{i\\pi} + 1 = 0$",
    "```js",
  ]) assert.ok(md.includes(line), line);
  assert.equal(md[0], "# Plan & **goals**", "no title line without a title");
  const twoCols = pageToMarkdown("T", [{ type: "table", rows: [["a", "b"], ["1", "2"]] }]);
  assert.equal(twoCols, "# T\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n");
});

test("exports write their own words in the language they are given; user text is never filled in", async () => {
  const { createStrings } = await import("../../src/shell/i18n.js");
  const { STRINGS } = await import("../../src/editor/editor-strings.js");
  const s = createStrings(STRINGS, () => "fr");
  const md = pageToMarkdown("", [...PAGE, { type: "goal", label: "{cur} {target}", cur: 1, target: 2 }], { sync, s }).split("\n");
  for (const line of ["- [x] text (Échéance 2026-07-11)", "Objectif Pages : 3/10", "Progression : 40 %", "Objectif {cur} {target} : 1/2"]) assert.ok(md.includes(line), line);
  const html = pageToHtml("", PAGE, { sanitize: (x) => x, sync, s });
  assert.match(html, /<td>Somme 7\.5 - Moy 3\.75<\/td>/);
  assert.match(html, /<small>\(Échéance 2026-07-11\)<\/small>/);
});

test("export file names and addresses", () => {
  const table = [
    ["Notes: 2026/07", "md", "Notes_2026_07.md"],
    ["", "md", "page.md"],
    ["Café déjà-vu_1", "html", "Café_déjà-vu_1.html"],
    ["日本語 ノート", "md", "日本語_ノート.md"],
    ["../../etc/passwd", "md", "_etc_passwd.md"],
    ["x".repeat(300), "md", `${"x".repeat(120)}.md`],
  ];
  for (const [title, ext, want] of table) assert.equal(exportFileName(title, ext), want, title);
  assert.equal(exportUrl("javascript:alert(1)"), "");
  assert.equal(exportUrl("data:image/svg+xml;base64,PHN2Zz4="), "");
  assert.equal(exportUrl("data:image/png;base64,iVBOR="), "data:image/png;base64,iVBOR=");
  assert.equal(inlineToMarkdown("<span class=\"tc-red\">red</span> <u>u</u>"), "red u");
  assert.equal(cellToMarkdown("a|b<br>c"), "a\\|b<br>c");
});
