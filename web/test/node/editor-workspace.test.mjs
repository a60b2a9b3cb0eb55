// The block editor inside the whole workspace (happy-dom): typing, keys, paste, slash menu, export.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { loadWorkspace } from "../support/workspace.mjs";

let w;
before(async () => {
  w = await loadWorkspace();
});
after(() => w?.close());

async function openPage(blocks, title = "Editor test") {
  const page = await w.CV.api.create({ title, content: JSON.stringify(blocks) });
  await w.CV.openPage(page.id);
  return page;
}

const editable = (i) => w.$(`#blocks .block[data-index="${i}"] [contenteditable="true"]`);
const types = () => w.CV.state.blocks.map((b) => b.type);

function type(i, text) {
  const el = editable(i);
  el.focus();
  el.textContent = text;
  el.dispatchEvent(new w.win.Event("beforeinput", { bubbles: true }));
  el.dispatchEvent(new w.win.Event("input", { bubbles: true }));
  return el;
}

function key(el, name, init = {}) {
  const e = new w.win.KeyboardEvent("keydown", { key: name, bubbles: true, cancelable: true, ...init });
  el.dispatchEvent(e);
  return e;
}

function paste(el, data) {
  const e = new w.win.Event("paste", { bubbles: true, cancelable: true });
  e.clipboardData = { files: [], getData: (type) => data[type] || "" };
  el.dispatchEvent(e);
  return e;
}

test("typed prefixes convert paragraphs through the block table", async () => {
  const table = [
    ["## ", "h2", ""],
    ["# Title", "h1", "Title"],
    ["- [ ] milk", "todo", "milk"],
    ["1. first", "numbered", "first"],
    ["```", "code", ""],
    ["#x", "p", "#x"],
    ["- <b>", "bullet", "&lt;b&gt;"],
  ];
  for (const [typed, want, text] of table) {
    await openPage([{ type: "p", text: "" }]);
    type(0, typed);
    assert.equal(w.CV.state.blocks[0].type, want, typed);
    assert.equal(w.CV.state.blocks[0].text, text, typed);
  }
  await openPage([{ type: "p", text: "" }]);
  type(0, "---");
  assert.deepEqual(types(), ["divider", "p"]);
  assert.equal(w.win.document.activeElement, editable(1), "the caret moves into the new paragraph");
  await openPage([{ type: "bullet", text: "" }]);
  type(0, "[ ] eggs");
  assert.deepEqual([types()[0], w.CV.state.blocks[0].text], ["todo", "eggs"]);
});

test("Enter, Backspace and the inline question", async () => {
  await openPage([{ type: "todo", text: "", checked: false }, { type: "p", text: "x" }]);
  key(editable(0), "Enter");
  assert.deepEqual(types(), ["p", "p"], "Enter in an empty to-do makes it a paragraph");
  await openPage([{ type: "todo", text: "buy", checked: true }]);
  key(editable(0), "Enter");
  assert.deepEqual(types(), ["todo", "todo"]);
  assert.equal(w.CV.state.blocks[1].checked, false);
  await openPage([{ type: "p", text: "" }]);
  assert.equal(key(editable(0), "Backspace").defaultPrevented, false, "the only block stays");
  assert.deepEqual(types(), ["p"]);
  await openPage([{ type: "p", text: "a" }, { type: "h2", text: "" }, { type: "p", text: "" }]);
  key(editable(2), "Backspace");
  assert.deepEqual(types(), ["p", "h2"]);
  key(editable(1), "Backspace");
  assert.deepEqual(types(), ["p", "p"], "an empty non-paragraph becomes a paragraph first");
  await openPage([{ type: "p", text: "" }]);
  type(0, "  > what is the capital of France ?  ");
  const panel = w.$(".ask-inline .ask-question");
  assert.ok(panel, "the inline panel opens");
  assert.equal(panel.value, "what is the capital of France ?");
  type(0, "> other");
  assert.equal(w.win.document.querySelectorAll(".ask-inline").length, 1, "one panel per block");
});

test("pasting tab-separated lines into an empty paragraph makes a table; a video address a player", async () => {
  await openPage([{ type: "p", text: "" }]);
  paste(editable(0), { "text/plain": "Name\tQty\n<b>pear</b>\t3\n" });
  assert.equal(types()[0], "table");
  assert.deepEqual(w.CV.state.blocks[0].rows, [["Name", "Qty"], ["&lt;b&gt;pear&lt;/b&gt;", "3"]]);
  assert.ok(w.$("#blocks table.table-grid"));
  await openPage([{ type: "p", text: "" }]);
  paste(editable(0), { "text/plain": "https://youtu.be/dQw4w9WgXcQ" });
  assert.deepEqual(w.CV.state.blocks[0], { type: "video", url: "https://youtu.be/dQw4w9WgXcQ" });
  assert.match(w.$("#blocks iframe").getAttribute("src"), /youtube-nocookie\.com\/embed\/dQw4w9WgXcQ/);
  await openPage([{ type: "p", text: "" }, { type: "table", rows: [["a", "b"], ["", ""]], colTypes: ["text", "text"] }]);
  const cell = w.$('#blocks td[data-row="1"][data-col="1"] .cell-text');
  paste(cell, { "text/plain": "1\t2\n3\t4" });
  assert.deepEqual(w.CV.state.blocks[1].rows, [["a", "b", "Column 3"], ["", "1", "2"], ["", "3", "4"]]);
});

test("the slash menu filters as the block's text changes and inserts the chosen entry", async () => {
  await openPage([{ type: "p", text: "" }]);
  const el = editable(0);
  type(0, "/");
  assert.ok(w.$("#slash:not(.hidden)"), "menu open");
  type(0, "/tab");
  assert.equal(w.$("#slash:not(.hidden) .slash-item.active .slash-title").textContent, "Table");
  key(el, "ArrowDown");
  key(el, "ArrowUp");
  key(el, "Enter");
  assert.equal(w.$("#slash:not(.hidden)"), null);
  assert.equal(types()[0], "table");
  await openPage([{ type: "p", text: "a" }]);
  type(0, "a/");
  assert.equal(w.$("#slash:not(.hidden)"), null, "only an empty block opens the menu");
  await openPage([{ type: "p", text: "" }]);
  type(0, "/");
  type(0, "/tab");
  key(editable(0), "Enter");
  assert.deepEqual(w.CV.state.blocks[0].rows, [["Column 1", "Column 2", "Column 3"], ["", "", ""], ["", "", ""]]);
  assert.equal(w.CV.undoBlockEdit(), true);
  assert.deepEqual(w.CV.state.blocks, [{ type: "p", text: "" }], "one undo restores the paragraph");

  await openPage([{ type: "p", text: "" }]);
  type(0, "/");
  type(0, "/zzqx");
  assert.equal(w.$("#slash:not(.hidden) .slash-empty").textContent, "No results");
  key(editable(0), "Enter");
  assert.ok(w.$("#slash:not(.hidden)"), "Enter does nothing without a match");
  key(editable(0), "Escape");
  assert.equal(w.$("#slash:not(.hidden)"), null);
});

test("in French the slash menu lists and filters French titles, still finds English words, and inserts French text", async () => {
  w.CV.applyLanguage("fr");
  try {
    await openPage([{ type: "p", text: "" }]);
    type(0, "/");
    type(0, "/tableau");
    const active = () => w.$("#slash:not(.hidden) .slash-item.active .slash-title")?.textContent;
    assert.equal(active(), "Tableau");
    assert.equal(w.$("#slash:not(.hidden) .slash-group").textContent, "Listes et structure");
    key(editable(0), "Enter");
    assert.deepEqual(w.CV.state.blocks[0].rows[0], ["Colonne 1", "Colonne 2", "Colonne 3"]);
    const cases = [
      ["/meeting", "Notes de réunion"],
      ["/latex", "Équation"],
      ["/liste à", "Liste à puces"],
    ];
    for (const [typed, title] of cases) {
      await openPage([{ type: "p", text: "" }]);
      type(0, "/");
      type(0, typed);
      assert.equal(active(), title, typed);
    }
    await openPage([{ type: "p", text: "" }]);
    type(0, "/");
    type(0, "/plan de page");
    assert.equal(w.$("#slash:not(.hidden) .slash-item.active .slash-meta").textContent, "6 blocs");
    key(editable(0), "Enter");
    assert.deepEqual(w.CV.state.blocks.map((b) => b.text ?? ""), ["Sans titre", "Résumé : ", "Contexte", "", "Prochaines étapes", ""]);
    await openPage([{ type: "p", text: "" }]);
    type(0, "/");
    type(0, "/zzqx");
    assert.equal(w.$("#slash:not(.hidden) .slash-empty").textContent, "Aucun résultat");
    key(editable(0), "Escape");
  } finally {
    w.CV.applyLanguage("en");
  }
});

test("every block type renders; stored markup is cleaned on the way in", async () => {
  const { BLOCK_TABLE, newBlock } = await import("../../src/editor/block-types.js");
  const blocks = [...BLOCK_TABLE.keys()].map((type) => newBlock(type));
  await openPage(blocks);
  assert.equal(w.win.document.querySelectorAll("#blocks > .block").length, blocks.length);
  assert.equal(w.win.document.querySelectorAll("#blocks .block-error").length, 0);
  for (const type of BLOCK_TABLE.keys()) assert.ok(w.$(`#blocks .block-${type}`), type);
  await openPage([{ type: "embed", srcdoc: "<script>parent.CV</script>", app: "Calc" }, { type: "image", url: "javascript:alert(1)" }, { type: "audio", url: "file:///C:/x.mp3?token=abc" }]);
  assert.equal(w.$("#blocks iframe").getAttribute("sandbox"), "allow-scripts", "an embedded app has an opaque origin");
  const cards = [...w.win.document.querySelectorAll("#blocks .media-failure")].map((c) => c.textContent);
  assert.match(cards[0], /Image file unavailable/);
  assert.match(cards[1], /Audio file unavailable.*token=\*\*\*/);
});

test("in French or Japanese every block type and the block menu show none of the editor's English words", async () => {
  const { BLOCK_TABLE, newBlock } = await import("../../src/editor/block-types.js");
  const { STRINGS } = await import("../../src/editor/editor-strings.js");
  const { SLASH_STRINGS } = await import("../../src/editor/slash-strings.js");
  const { shownTexts, englishOnly } = await import("../support/shown-texts.mjs");
  for (const lang of ["fr", "ja"]) {
    // Words spelt alike in English and the language ("Code", "Image", "Date"…) are not English left over.
    const english = englishOnly([STRINGS, SLASH_STRINGS], lang);
    w.CV.applyLanguage(lang);
    try {
      const blocks = [...BLOCK_TABLE.keys()].map((type) => newBlock(type));
      blocks.find((b) => b.type === "table").colTypes = ["number", "text", "text"];
      await openPage(blocks);
      const left = () => shownTexts(w.$("#blocks")).filter((text) => english.has(text));
      assert.deepEqual(left(), [], `${lang}: blocks`);
      w.$("#blocks .block-grip").click();
      assert.deepEqual(shownTexts(w.$("#blockmenu")).filter((text) => english.has(text)), [], `${lang}: block menu`);
      key(w.win.document.body, "Escape");
    } finally {
      w.CV.applyLanguage("en");
    }
  }
});

test("dragging a block's grip moves it; dropping on its own place does nothing", async () => {
  await openPage([{ type: "p", text: "a" }, { type: "p", text: "b" }, { type: "p", text: "c" }]);
  const grip = w.$('#blocks .block[data-index="0"] .block-grip');
  grip.dispatchEvent(new w.win.Event("dragstart", { bubbles: true }));
  const target = w.$('#blocks .block[data-index="2"]');
  const drop = new w.win.Event("drop", { bubbles: true, cancelable: true });
  drop.clientY = 1e6; // lower half: below the last block
  target.dispatchEvent(drop);
  assert.deepEqual(w.CV.state.blocks.map((b) => b.text), ["b", "c", "a"]);
  const undoDepth = w.CV.state.undoStack.length;
  w.$('#blocks .block[data-index="1"] .block-grip').dispatchEvent(new w.win.Event("dragstart", { bubbles: true }));
  const self = new w.win.Event("drop", { bubbles: true, cancelable: true });
  self.clientY = -1e6;
  w.$('#blocks .block[data-index="1"]').dispatchEvent(self);
  assert.deepEqual(w.CV.state.blocks.map((b) => b.text), ["b", "c", "a"]);
  assert.equal(w.CV.state.undoStack.length, undoDepth);
});

/** Runs `body` with downloads caught: `saved` gets the blobs, `names` the file names. */
async function withDownloads(body) {
  const saved = [];
  const names = [];
  const { createObjectURL, revokeObjectURL } = w.win.URL;
  w.win.URL.createObjectURL = (blob) => { saved.push(blob); return `blob:test/${saved.length}`; };
  w.win.URL.revokeObjectURL = () => {};
  const click = w.win.HTMLAnchorElement.prototype.click;
  w.win.HTMLAnchorElement.prototype.click = function clickAnchor() { names.push(this.download); };
  try {
    await body({ saved, names });
  } finally {
    w.win.HTMLAnchorElement.prototype.click = click;
    Object.assign(w.win.URL, { createObjectURL, revokeObjectURL });
  }
}

test("Markdown and HTML export of the open page, named after its title; secrets never leave", async () => {
  await withDownloads(async ({ saved, names }) => {
    await openPage([{ type: "h2", text: "Shopping" }, { type: "secret", value: "hunter2" }, { type: "cred", user: "bob", pass: "pw-9" }, { type: "todo", text: "milk", checked: false }], "Notes: 2026/07");
    assert.equal(w.CV.exportMarkdown(), "Notes_2026_07.md");
    assert.equal(w.CV.exportHtml(), "Notes_2026_07.html");
    assert.deepEqual(names, ["Notes_2026_07.md", "Notes_2026_07.html"]);
    const [md, html] = await Promise.all(saved.map((b) => b.text()));
    assert.equal(md, "# Notes: 2026/07\n\n## Shopping\n\n- [ ] milk\n");
    assert.equal(saved[0].type, "text/markdown");
    assert.match(html, /<h2>Shopping<\/h2>/);
    for (const out of [md, html]) assert.doesNotMatch(out, /hunter2|bob|pw-9/);
  });
});

test("the page menu offers both exports", async () => {
  await openPage([{ type: "p", text: "x" }], "Menu");
  const labels = [];
  const show = w.CV.showModal;
  w.CV.showModal = (node) => { labels.push(...[...node.querySelectorAll(".menu-item")].map((b) => b.textContent)); };
  try {
    w.CV.openPageMenu();
  } finally {
    w.CV.showModal = show;
  }
  assert.ok(labels.includes("Markdown") && labels.includes("HTML"), labels.join());
});

test("without an open page nothing is exported and the notice asks for one", async () => {
  await withDownloads(async ({ names }) => {
    await openPage([{ type: "p", text: "x" }], "Closed");
    w.CV.clearEditor();
    assert.equal(w.CV.exportMarkdown(), null);
    assert.deepEqual(names, []);
    assert.ok([...w.win.document.querySelectorAll(".toast")].some((t) => t.textContent === "Open a page."));
  });
});

/** A page of headings A (h1), B (h2), C (h3), D (h1) and a paragraph; `menuItem` picks from a block's grip menu. */
async function gripPage() {
  const page = await openPage([{ type: "h1", text: "A" }, { type: "h2", text: "B" }, { type: "h3", text: "C" }, { type: "h1", text: "D" }, { type: "p", text: "note" }]);
  const menuItem = (i, label) => {
    w.$(`#blocks .block[data-index="${i}"] .block-grip`).dispatchEvent(new w.win.MouseEvent("click", { bubbles: true }));
    const item = [...w.win.document.querySelectorAll("#blockmenu:not(.hidden) .block-menu-item")].find((b) => b.textContent === label);
    assert.ok(item, label);
    item.click();
  };
  return { page, menuItem };
}
const listed = (selector) => [...w.win.document.querySelectorAll(selector)].map((b) => b.textContent);

test("the page's contents list its headings", async () => {
  await gripPage();
  assert.deepEqual(listed(".page-toc .toc-item"), ["A", "B", "C", "D"]);
});

test("grip menu: a pinned block shows in the pinned panel and keeps its pin when turned into a heading", async () => {
  const { menuItem } = await gripPage();
  menuItem(4, "Pin");
  assert.equal(w.CV.state.blocks[4].pin, true);
  assert.deepEqual(listed(".page-pinned .toc-item"), ["note"]);
  menuItem(4, "Heading 2");
  assert.deepEqual(w.CV.state.blocks[4], { type: "h2", text: "note", pin: true });
});

test("grip menu: alignment and font are the block's own", async () => {
  const { menuItem } = await gripPage();
  menuItem(4, "Center");
  menuItem(4, "Serif");
  assert.equal(w.$('#blocks .block[data-index="4"]').getAttribute("align"), "center");
  assert.equal(w.CV.state.blocks[4].font, "serif");
});

test("heading numbers, when the page has them on, follow the heading levels", async () => {
  const { page, menuItem } = await gripPage();
  menuItem(4, "Heading 2");
  w.CV.storage.writeText(`num_${page.id}`, "1");
  try {
    w.CV.renderBlocks();
    assert.deepEqual(listed("#blocks .heading-number"), ["1. ", "1.1 ", "1.1.1 ", "2. ", "2.1 "]);
  } finally {
    w.CV.storage.remove(`num_${page.id}`);
  }
});

test("grip menu: Delete removes the block", async () => {
  const { menuItem } = await gripPage();
  menuItem(0, "Delete");
  assert.equal(w.CV.state.blocks[0].text, "B");
  assert.deepEqual(listed(".page-toc .toc-item"), ["B", "C", "D"]);
});

/**
 * Runs `body` with one model listed and the chat endpoint answering `reply()`; `sent` collects
 * the requests. Puts the workspace's own fetch and model list back afterwards.
 */
async function withModel(body) {
  const fetch = w.win.fetch;
  const models = w.CV.api.models;
  const chat = { sent: [], reply: () => new w.win.Response("") };
  w.CV.api.models = async () => ({ models: [{ id: "m1", name: "Model one" }], active: "m1" });
  w.win.fetch = async (url, init) => {
    if (String(url).endsWith("/api/ai/chat")) {
      chat.sent.push(JSON.parse(init.body));
      return chat.reply();
    }
    return fetch(url, init);
  };
  try {
    await body(chat);
  } finally {
    w.win.fetch = fetch;
    w.CV.api.models = models;
  }
}
const until = async (fn) => {
  for (let i = 0; i < 200 && !fn(); i += 1) await new Promise((r) => setTimeout(r, 5));
  assert.ok(fn());
};
/** Types "> question" into block `i` and sends it once the model list is there. */
async function askInline(i, question) {
  type(i, `> ${question}`);
  await until(() => w.$(".ask-inline .ask-model option[value='m1']"));
  w.$(".ask-inline .btn.primary").click();
}

test("Ask AI inline: the answer replaces the asking block, escaped, and an empty title takes the question", async () => {
  await withModel(async (chat) => {
    chat.reply = () => new w.win.Response("## Rain\n- umbrella <script>x</script>\n");
    await openPage([{ type: "p", text: "" }, { type: "p", text: "keep" }], "");
    w.$("#pageTitle").value = "";
    await askInline(0, "what to pack for rain?");
    await until(() => types().join() === "h2,bullet,p");
    assert.deepEqual(chat.sent[0].messages.map((m) => m.role), ["system", "user"]);
    assert.equal(chat.sent[0].purpose, "answer");
    assert.equal(chat.sent[0].model, "m1");
    assert.equal(w.CV.state.blocks[1].text, "umbrella &lt;script&gt;x&lt;/script&gt;");
    assert.equal(w.CV.state.blocks[2].text, "keep");
    assert.equal(w.$("#pageTitle").value, "what to pack for rain?", "an empty title takes the question");
  });
});

test("Ask AI inline: a failed answer stays in the status line and leaves the page as it was", async () => {
  await withModel(async (chat) => {
    chat.reply = () => new w.win.Response(new w.win.ReadableStream({ start(c) { c.error(new Error("Model crashed.")); } }));
    await openPage([{ type: "h2", text: "Rain" }, { type: "bullet", text: "umbrella" }, { type: "p", text: "" }], "Packing");
    await askInline(2, "and for snow?");
    await until(() => w.$(".ask-inline .ask-status").textContent === "Model crashed.");
    assert.deepEqual(types(), ["h2", "bullet", "p"], "the page is unchanged");
    assert.equal(w.$("#pageTitle").value, "Packing");
  });
});

test("Ask AI inline: a rewrite of the page waits for the user's word, and one undo brings the page back", async () => {
  await withModel(async (chat) => {
    chat.reply = () => new w.win.Response("# Better\nrewritten");
    await openPage([{ type: "h2", text: "Rain" }, { type: "bullet", text: "umbrella" }, { type: "p", text: "" }], "Packing");
    type(2, "> x");
    await until(() => w.$(".ask-inline .ask-model option[value='m1']"));
    w.$(".ask-inline .ask-question").value = "rewrite this page";
    w.$(".ask-inline .btn.primary").click();
    await until(() => w.$(".ask-inline .btn.danger"));
    assert.equal(chat.sent.at(-1).purpose, "editPage");
    assert.deepEqual(types(), ["h2", "bullet", "p"], "nothing replaced before the user says so");
    w.$(".ask-inline .btn.danger").click();
    assert.deepEqual(types(), ["h1", "p"]);
    assert.equal(w.CV.undoBlockEdit(), true);
    assert.deepEqual(types(), ["h2", "bullet", "p"], "one undo brings the page back");
  });
});

test("the assistant's chat ends its stream with an error when the model fails, never with the error as text", async () => {
  await w.CV.api.setSetting("aicfg", { localEndpoint: "http://127.0.0.1:9/v1", localModel: "m" });
  const res = await w.win.fetch("/api/ai/chat", { method: "POST", body: JSON.stringify({ messages: [{ role: "user", content: "hi" }] }) });
  assert.equal(res.status, 200);
  await assert.rejects(res.text());
});

test('"@" links a page: the menu filters visible pages and Enter inserts the link', async () => {
  await w.CV.api.create({ title: "Garden plan" });
  await w.CV.api.create({ title: "Garage" });
  await w.CV.loadTree();
  await openPage([{ type: "p", text: "" }], "Mentions");
  const el = editable(0);
  const caretAtEnd = () => {
    const range = w.win.document.createRange();
    range.selectNodeContents(el);
    range.collapse(false);
    w.win.getSelection().removeAllRanges();
    w.win.getSelection().addRange(range);
  };
  el.focus();
  el.textContent = "see @";
  caretAtEnd();
  key(el, "@");
  await new Promise((r) => setTimeout(r, 5));
  el.textContent = "see @gard";
  caretAtEnd();
  el.dispatchEvent(new w.win.Event("input", { bubbles: true }));
  const items = () => [...w.win.document.querySelectorAll("#mention:not(.hidden) .slash-title")].map((x) => x.textContent);
  assert.deepEqual(items(), ["Garden plan"]);
  key(el, "Enter");
  const link = el.querySelector("a.mention");
  assert.equal(link?.textContent, "Garden plan");
  assert.equal(el.textContent, "see Garden plan\u00a0");
  assert.match(w.CV.state.blocks[0].text, /Garden plan/);
  assert.equal(w.$("#mention:not(.hidden)"), null);
});

test("the meta line's block count and the window title follow the page as it is edited", async () => {
  await openPage([{ type: "p", text: "" }], "");
  const frame = () => new Promise((r) => setTimeout(r, 40));
  assert.match(w.$("#pageMeta").textContent, /^1 block/);
  key(type(0, "first"), "Enter");
  await frame();
  assert.equal(w.CV.state.blocks.length, 2);
  assert.match(w.$("#pageMeta").textContent, /^2 block/, "the count follows a new block");
  assert.equal(w.win.document.title, "Untitled - Vantrel");
  const title = w.$("#pageTitle");
  title.value = "Trip notes";
  title.dispatchEvent(new w.win.Event("input", { bubbles: true }));
  await frame();
  assert.equal(w.win.document.title, "Trip notes - Vantrel");
});
