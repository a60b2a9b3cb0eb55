import { test } from "node:test";
import assert from "node:assert/strict";
import { matchInputRule, inlineQuestion } from "../../src/editor/input-rules.js";
import { filterSlash, SLASH_ENTRIES, entryMeta, groupByCategory } from "../../src/editor/slash-catalog.js";
import { createUndo } from "../../src/editor/undo.js";
import { BLOCK_TABLE, sanitizeBlock, newBlock, HTML_FIELDS } from "../../src/editor/block-types.js";
import {
  sortByColumn, deleteRow, deleteColumn, mergeRight, totals, tableCsv, parseTsv, pasteCells, isChecked, visibleRows,
} from "../../src/editor/table-ops.js";
import { htmlToText } from "../../src/editor/html-text.js";
import { videoPlayerUrl } from "../../src/editor/video.js";
import { guessLanguage, isEditIntent, chatRequest } from "../../src/editor/ai-request.js";
import { markdownToBlocks } from "../../src/editor/markdown.js";
import { rewrittenPage } from "../../src/editor/ask-ai.js";
import { STRINGS } from "../../src/editor/editor-strings.js";

test("input rules: the first matching prefix converts a paragraph and keeps the rest", () => {
  const table = [
    ["# ", { type: "h1", rest: "" }],
    ["## ", { type: "h2", rest: "" }],
    ["### Plan", { type: "h3", rest: "Plan" }],
    ["#x", null],
    ["#", null],
    ["- [ ] milk", { type: "todo", rest: "milk", fields: { checked: false } }],
    ["* [] eggs", { type: "todo", rest: "eggs", fields: { checked: false } }],
    ["-\u00a0[ ]\u00a0", { type: "todo", rest: "" }],
    ["- item", { type: "bullet", rest: "item" }],
    ["* ", { type: "bullet", rest: "" }],
    ["1. first", { type: "numbered", rest: "first" }],
    ["1) ", { type: "numbered", rest: "" }],
    ["2. ", null],
    ["```", { type: "code", rest: "" }],
    ["---", { type: "divider", rest: "" }],
    ["--- more", null],
    ["> question", null],
    ["text", null],
  ];
  for (const [typed, want] of table) {
    const got = matchInputRule(typed);
    if (!want) assert.equal(got, null, typed);
    else {
      assert.equal(got?.type, want.type, typed);
      assert.equal(got.rest, want.rest, typed);
      if (want.fields) assert.deepEqual(got.fields, want.fields, typed);
    }
  }
  assert.equal(inlineQuestion("  > what is 2+2 ? "), "what is 2+2 ?");
  assert.equal(inlineQuestion("\u00a0>x"), "x");
  assert.equal(inlineQuestion("a > b"), null);
});

test("slash menu: catalogue, filtering and scoring", () => {
  assert.equal(SLASH_ENTRIES.length, 130);
  assert.equal(new Set(SLASH_ENTRIES.map((e) => e.category)).size, 21);
  for (const e of SLASH_ENTRIES) {
    if (!e.kind.startsWith("_") && e.kind !== "ia") assert.ok(BLOCK_TABLE.has(e.kind), `${e.title} → ${e.kind}`);
  }
  const titles = (q) => filterSlash(q).map((e) => e.title);
  assert.deepEqual(titles("/").slice(0, 3), ["Text", "Heading 1", "Heading 2"], "catalogue order without a filter");
  assert.equal(titles("/tab")[0], "Table", "title start ranks above titles that contain it");
  assert.ok(titles("/tab").indexOf("CRM table") < titles("/tab").indexOf("Habit tracker"), "title contains (2) before description-only matches");
  assert.equal(titles("/table")[0], "Table", "exact title first");
  assert.equal(titles("/TO-DO")[0], "To-do", "case-insensitive");
  assert.deepEqual(titles("/todo").slice(0, 2), ["Checklist section", "To-do"], "a keyword start (3) ranks above a match on the kind alone (5)");
  assert.equal(titles("/latex")[0], "Equation", "keywords match");
  assert.deepEqual(titles("/zzqx"), []);
  assert.deepEqual(titles("/ code ").slice(0, 2), ["Code", "Bash code"], "trimmed filter; ties ordered by title");
  const groups = groupByCategory(filterSlash("/code"));
  assert.equal(groups[0].name, "Text");
  const s = (k, v) => STRINGS.en[k].replace(/\{(\w+)\}/g, (m, n) => v[n]);
  const meta = (title) => entryMeta(SLASH_ENTRIES.find((e) => e.title === title), s);
  assert.deepEqual(["Page outline", "Image", "Video", "Table", "Text", "Habit tracker"].map(meta), ["6 blocks", "File", "URL", "Interactive", "Block", "2 blocks"]);
  const outline = SLASH_ENTRIES.find((e) => e.title === "Page outline").build();
  assert.deepEqual(outline.map((b) => [b.type, b.text ?? ""]), [["h1", "Untitled"], ["callout", "Summary: "], ["h2", "Context"], ["p", ""], ["h2", "Next steps"], ["todo", ""]]);
  const meeting = SLASH_ENTRIES.find((e) => e.title === "Meeting notes").build();
  assert.deepEqual(meeting[1].rows.map((r) => r[0]), ["Field", "Date", "Attendees", "Goal"]);
  assert.match(meeting[1].rows[1][1], /^\d{2}\/\d{2}\/\d{4}$/);
  assert.deepEqual(SLASH_ENTRIES.find((e) => e.title === "JSON code").build(), [{ type: "code", lang: "json", text: "{}" }]);
});

test("slash catalogue in another language: titles, groups and template words come from the tables; every template word is in them", async () => {
  const { localizeSlash, templateWord, shortDate, typeLabel } = await import("../../src/editor/slash-catalog.js");
  const { SLASH_STRINGS } = await import("../../src/editor/slash-strings.js");
  const { TEMPLATE_STRINGS } = await import("../../src/editor/template-strings.js");
  const { createStrings } = await import("../../src/shell/i18n.js");
  const { escapeHtml } = await import("../../src/shell/safe.js");
  const words = createStrings(SLASH_STRINGS, () => "fr");
  const day = new Date(2026, 2, 7);
  const fr = localizeSlash(SLASH_ENTRIES, { s: words, word: templateWord("fr", escapeHtml), date: () => shortDate("fr", day) });
  const titles = (q) => filterSlash(q, fr).map((e) => e.title);
  assert.equal(titles("/tableau")[0], "Tableau");
  assert.equal(titles("/table")[0], "Tableau", "the English title still ranks as a keyword");
  assert.equal(titles("/heading 2")[0], "Titre 2", "English title words find the entry");
  assert.equal(groupByCategory(filterSlash("/code", fr))[0].name, "Texte");
  const built = (id) => fr.find((e) => e.id === id).build();
  assert.deepEqual(built("meetingNotes")[1].rows.map((r) => r[0]), ["Champ", "Date", "Participants", "Objectif"]);
  assert.equal(built("meetingNotes")[1].rows[1][1], "07/03/2026", "the date as French writes it");
  assert.equal(built("dailyJournal")[0].text, "Journal du 07/03/2026");
  assert.deepEqual([built("prosCons")[1].a, built("prosCons")[1].b], ["<b>Pour</b>", "<b>Contre</b>"]);
  assert.equal(built("dailyJournal")[3].text, "Aujourd&#39;hui", "template words are escaped for block HTML");
  assert.deepEqual(SLASH_ENTRIES.find((e) => e.id === "dailyJournal").build({ date: "03/07/2026" })[0].text, "Journal 03/07/2026", "English by default");
  assert.deepEqual(["p", "bookmark", "aiSummary", "nope"].map((type) => typeLabel(type, words)), ["Texte", "Capture web", "Résumé IA", "nope"]);
  // A template word missing from the table would reach a French page in English.
  const fixed = new Set(["GET"]);
  const untranslated = new Set();
  for (const e of SLASH_ENTRIES) {
    e.build?.({ word: (text) => { if (!Object.hasOwn(TEMPLATE_STRINGS.en, text) && !fixed.has(text) && /[a-z]{2}/i.test(text.replace("{date}", ""))) untranslated.add(text); return text; } });
  }
  assert.deepEqual([...untranslated], []);
});

/** Undo over one empty paragraph with a hand-driven clock; `typeText` types with 300 ms gaps. */
function undoRig() {
  const timers = [];
  let now = 0;
  const fake = {
    setTimeout: (fn, ms) => { timers.push({ fn, at: now + ms, live: true }); return timers.length - 1; },
    clearTimeout: (id) => { if (timers[id]) timers[id].live = false; },
  };
  const advance = (ms) => {
    now += ms;
    for (const t of timers) if (t.live && t.at <= now) { t.live = false; t.fn(); }
  };
  const state = { blocks: [{ type: "p", text: "" }], undoStack: [], redoStack: [] };
  const undo = createUndo({ state, timers: fake });
  const typeText = (text) => {
    for (const ch of text) {
      undo.lazyUndo();
      state.blocks[0].text += ch;
      advance(300);
    }
  };
  return { state, undo, advance, typeText };
}

test("undo: a typing burst is one step pushed after 800 ms of quiet; a keystroke that changed nothing adds none", () => {
  const { state, undo, advance, typeText } = undoRig();
  typeText("hello");
  assert.equal(state.undoStack.length, 0, "still typing");
  advance(800);
  assert.equal(state.undoStack.length, 1, "one step for the burst");
  undo.lazyUndo();
  advance(900);
  assert.equal(state.undoStack.length, 1, "no step when nothing changed");
});

test("undo: a structural change right after typing pushes the burst first; undo and redo walk the steps back and forth", () => {
  const { state, undo, advance, typeText } = undoRig();
  typeText("hello");
  advance(800);
  undo.lazyUndo();
  state.blocks[0].text += "!";
  undo.pushUndo();
  state.blocks.push({ type: "divider" });
  assert.equal(state.undoStack.length, 3);
  assert.equal(undo.undo(), true);
  assert.deepEqual(state.blocks.map((b) => b.type), ["p"]);
  assert.equal(state.blocks[0].text, "hello!");
  assert.equal(undo.undo(), true);
  assert.equal(state.blocks[0].text, "hello");
  assert.equal(undo.undo(), true);
  assert.equal(state.blocks[0].text, "");
  assert.equal(undo.undo(), false);
  assert.equal(undo.redo(), true);
  assert.equal(state.blocks[0].text, "hello");
});

const grid = () => ({
  type: "table",
  rows: [["Name", "Qty"], ["pear", "10"], ["apple", "9"], ["fig", "apple"]],
  colTypes: ["text", "number"],
  cellBg: { "1,0": "red", "3,1": "blue" },
  spans: { "2,0": 2, "2,1": 0 },
});

test("tables: sorting and deleting move colours and spans with their rows and columns", () => {
  const sorted = sortByColumn(grid(), 1);
  assert.deepEqual(sorted.rows.slice(1).map((r) => r[0]), ["apple", "pear", "fig"], "9 before 10 (numeric); text compared as text");
  assert.deepEqual(sorted.cellBg, { "2,0": "red", "3,1": "blue" });
  assert.deepEqual(sorted.spans, { "1,0": 2, "1,1": 0 });
  assert.equal(sorted._sortAsc, true);
  const flipped = sortByColumn(sorted, 1);
  assert.equal(flipped._sortAsc, false);
  assert.deepEqual(flipped.rows.slice(1).map((r) => r[0]), ["fig", "pear", "apple"]);
  assert.deepEqual(flipped.cellBg, { "2,0": "red", "1,1": "blue" });

  const noPear = deleteRow(grid(), 1);
  assert.deepEqual(noPear.rows.map((r) => r[0]), ["Name", "apple", "fig"]);
  assert.deepEqual(noPear.cellBg, { "2,1": "blue" });
  assert.deepEqual(noPear.spans, { "1,0": 2, "1,1": 0 });
  assert.equal(deleteRow({ ...grid(), rows: grid().rows.slice(0, 2) }, 1).rows.length, 2, "never below two rows");

  const noName = deleteColumn(grid(), 0);
  assert.deepEqual(noName.rows, [["Qty"], ["10"], ["9"], ["apple"]]);
  assert.deepEqual(noName.colTypes, ["number"]);
  assert.deepEqual(noName.cellBg, { "3,0": "blue" });
  assert.deepEqual(noName.spans, {}, "the cell its span covered is shown again");
  const noQty = deleteColumn(grid(), 1);
  assert.deepEqual(noQty.spans, {}, "a span over the removed column shrinks back to one");
  assert.equal(deleteColumn({ ...grid(), rows: [["a"], ["b"]] }, 0).rows[0].length, 1, "the last column stays");
});

test("tables: merge right refuses the last column and absorbed cells; totals; check cells; filter", () => {
  const t = grid();
  assert.equal(mergeRight(t, 1, 1), null, "last column");
  assert.equal(mergeRight(t, 2, 1), null, "an absorbed cell");
  assert.equal(mergeRight(t, 2, 0), null, "already spans to the end");
  assert.deepEqual(mergeRight(t, 1, 0).spans, { "2,0": 2, "2,1": 0, "1,0": 2, "1,1": 0 });
  const wide = { rows: [["a", "b", "c"], ["1", "2", "3"]], spans: { "1,0": 2, "1,1": 0 } };
  assert.deepEqual(mergeRight(wide, 1, 0).spans, { "1,0": 3, "1,1": 0, "1,2": 0 });
  assert.deepEqual(totals({ rows: [["n"], ["3"], ["4.5"], ["x"]], colTypes: ["number"] }), [{ sum: 7.5, avg: 3.75 }]);
  assert.equal(totals({ rows: [["n"], ["3"]], colTypes: ["text"] }), null);
  for (const [cell, want] of [["x", true], ["YES", true], [" done ", true], ["1", true], ["<b>true</b>", true], ["no", false], ["", false]]) assert.equal(isChecked(cell), want, cell);
  assert.deepEqual(visibleRows(grid(), "APP"), [2, 3]);
});

test("tables: CSV cells are plain text, quoted, formula-safe; TSV parses and pastes", () => {
  const csv = tableCsv({ rows: [["A &amp; B", 'say "hi"'], ["=1+2", "<b>bold</b>&lt;tag&gt;"], ["-3", "@x"], ["&amp;lt;", "a&nbsp;b&#39;"]] });
  assert.equal(csv, '\uFEFF"A & B";"say ""hi"""\n"\'=1+2";"bold<tag>"\n"\'-3";"\'@x"\n"&lt;";"a\u00a0b\'"');
  assert.deepEqual(parseTsv("a\tb\nc\td\n"), [["a", "b"], ["c", "d"]]);
  assert.deepEqual(parseTsv("a\tb\r\nc"), [["a", "b"], ["c", ""]]);
  assert.equal(parseTsv("no tabs\nhere"), null);
  assert.equal(parseTsv("a\tb"), null);
  const pasted = pasteCells({ rows: [["h1", "h2"], ["", ""]], colTypes: ["text", "text"] }, 1, 1, [["<x>", "y"], ["z", "w"]]);
  assert.deepEqual(pasted.rows, [["h1", "h2", "Column 3"], ["", "&lt;x&gt;", "y"], ["", "z", "w"]]);
  assert.deepEqual(pasted.colTypes, ["text", "text", "text"]);
});

test("every HTML field of every block type is sanitised; plain-text fields are not", () => {
  const mark = (html) => `[${html}]`;
  for (const [type] of BLOCK_TABLE) {
    const block = { ...newBlock(type) };
    for (const f of HTML_FIELDS) block[f] = `<i>${f}</i>`;
    block.rows = [["<b>h</b>"], ["<img src=x onerror=1>"]];
    block.c = [{ text: "<b>c</b>", resolved: false }];
    const clean = sanitizeBlock(block, mark);
    const plain = BLOCK_TABLE.get(type).plain || [];
    for (const f of HTML_FIELDS) assert.equal(clean[f], plain.includes(f) ? `<i>${f}</i>` : `[<i>${f}</i>]`, `${type}.${f}`);
    assert.deepEqual(clean.rows, [["[<b>h</b>]"], ["[<img src=x onerror=1>]"]], `${type} cells`);
    assert.equal(clean.c[0].text, "[<b>c</b>]");
    assert.equal(block.text, "<i>text</i>", "the original is left alone");
  }
});

test("text of stored HTML: tags removed first, entities decoded once", () => {
  assert.equal(htmlToText("a&amp;lt;b &nbsp;&#39;&#x41;<br>c"), "a&lt;b \u00a0'A c");
  assert.equal(htmlToText("x<br>y", { breaks: true }), "x\ny");
  assert.equal(htmlToText("&lt;b&gt;"), "<b>");
});

test("video addresses: YouTube and Vimeo only", () => {
  const table = [
    ["https://www.youtube.com/watch?v=dQw4w9WgXcQ", "https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ"],
    ["https://youtu.be/dQw4w9WgXcQ", "https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ"],
    ["https://vimeo.com/76979871", "https://player.vimeo.com/video/76979871"],
    ["https://vimeo.com/about", ""],
    ["https://www.youtube.com/watch?v=a\"><script>", ""],
    ["https://example.com/watch?v=dQw4w9WgXcQ", ""],
    ["javascript:alert(1)", ""],
  ];
  for (const [url, want] of table) assert.equal(videoPlayerUrl(url), want, url);
});

test("Ask AI: the question's language is guessed, else the answer follows the question's", () => {
  const table = [
    ["Qu'est-ce que la photosynthèse ?", "French"],
    ["comment faire pour la page", "French"],
    ["What is the tallest tree?", "English"],
    ["warum ist der Himmel blau", "German"],
    ["zzz", "the same language as the user's question"],
  ];
  for (const [question, language] of table) assert.equal(guessLanguage(question), language, question);
});

test("Ask AI: an instruction to rewrite is told from a question", () => {
  for (const [question, edit] of [["Corrige les fautes", true], ["please rewrite this page", true], ["what is an editorial?", false]]) {
    assert.equal(isEditIntent(question), edit, question);
  }
});

test("Ask AI: a rewrite request carries the language override, the instruction and the page, without outside context", () => {
  const req = chatRequest({ question: "Résume la page", model: "m", pageId: "p1", title: "T", bodyMarkdown: "", edit: true });
  assert.equal(req.purpose, "editPage");
  assert.equal(req.useContext, false);
  assert.match(req.messages[0].content, /^LANGUAGE OVERRIDE: Answer only in French\./);
  assert.match(req.messages[2].content, /^Instruction: Résume la page\n\nTitle: T\n\n\(empty page\)$/);
  assert.equal(chatRequest({ question: "hi", model: "m", edit: false }).purpose, "answer");
});

test("Ask AI: answers become blocks with their text escaped and only Markdown's own formatting", () => {
  const blocks = markdownToBlocks("# Title\n<img src=x onerror=alert(1)> **bold**\n- [x] done\n| a | b |\n|---|---|\n| 1 | <i>2</i> |");
  assert.deepEqual(blocks.map((b) => b.type), ["h1", "p", "todo", "table"]);
  assert.equal(blocks[1].text, "&lt;img src=x onerror=alert(1)&gt; <strong>bold</strong>");
  assert.deepEqual(blocks[3].rows, [["a", "b"], ["1", "&lt;i&gt;2&lt;/i&gt;"]]);
});

test("Ask AI: a rewrite keeps what Markdown cannot carry (tables, secrets, due dates) and drops the asking block", () => {
  const table = { type: "table", rows: [["a"]] };
  const secret = { type: "secret", value: "s3" };
  const asking = { type: "p", text: "&gt; fix" };
  const due = { type: "todo", text: "pay", due: "2026-07-11" };
  const out = rewrittenPage([{ type: "p", text: "old" }, table, secret, due, asking], [{ type: "p", text: "new" }, { type: "todo", text: "pay", checked: false }], asking);
  assert.deepEqual(out.map((b) => b.type), ["p", "todo", "table", "secret"]);
  assert.equal(out[1].due, "2026-07-11");
});
