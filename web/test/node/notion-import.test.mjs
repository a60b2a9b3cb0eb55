// The Notion connector: block mapping as a table, page titles, and the import in the workspace
// (order, progress, re-import updating the same page, a failure stopping the run).
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { notionBlock, notionBlocks, notionTitle, hostedImage } from "../../src/features/notion/mapping.js";
import { loadWorkspace, settle } from "../support/workspace.mjs";

const rich = (text) => [{ plain_text: text.slice(0, 3) }, { plain_text: text.slice(3) }];
const block = (type, body = {}, depth = 0) => ({ type, [type]: body, corvella_depth: depth });

describe("mapping", () => {
  test("each Notion block type becomes its workspace block, text escaped", () => {
    const cases = [
      [block("heading_1", { rich_text: rich("Title <b>") }), { type: "h1", text: "Title &lt;b&gt;" }],
      [block("heading_2", { rich_text: rich("Two") }), { type: "h2", text: "Two" }],
      [block("heading_3", { rich_text: rich("Three") }), { type: "h3", text: "Three" }],
      [block("bulleted_list_item", { rich_text: rich("Item & co") }, 1), { type: "bullet", text: "Item &amp; co", level: 1 }],
      [block("numbered_list_item", { rich_text: rich("First") }, 3), { type: "numbered", text: "First", level: 3 }],
      [block("to_do", { rich_text: rich("Task"), checked: true }, 2), { type: "todo", text: "Task", checked: true, level: 2 }],
      [block("to_do", { rich_text: rich("Open"), checked: "yes" }), { type: "todo", text: "Open", checked: false, level: 0 }],
      [block("quote", { rich_text: rich("Said\nagain") }), { type: "quote", text: "Said<br>again" }],
      [block("code", { rich_text: rich("if (a < b) {}"), language: "javascript" }), { type: "code", text: "if (a < b) {}", lang: "javascript" }],
      [block("code", { rich_text: rich("x") }), { type: "code", text: "x", lang: "plain text" }],
      [block("divider"), { type: "divider" }],
      [block("image", { type: "external", external: { url: "https://img.test/a.png" }, caption: rich("Cap <i>") }), { type: "image", url: "https://img.test/a.png", caption: "Cap &lt;i&gt;" }],
      [block("image", { type: "file", file: { url: "https://s3.test/b.png?sig=1" } }), { type: "image", url: "https://s3.test/b.png?sig=1", caption: "" }],
      [block("image", { external: { url: "javascript:alert(1)" } }), null],
      [block("paragraph", { rich_text: rich("Para") }), { type: "p", text: "Para" }],
      [block("paragraph", { rich_text: [] }), { type: "p", text: "" }],
      [block("callout", { rich_text: rich("Note") }), { type: "p", text: "Note" }],
      [block("toggle", { rich_text: rich("Fold") }), { type: "p", text: "Fold" }],
      [block("synced_block", { rich_text: rich("Other") }), { type: "p", text: "Other" }],
      [block("child_database", {}), null],
      [null, null],
    ];
    for (const [input, expected] of cases) assert.deepEqual(notionBlock(input), expected, JSON.stringify(input));
    assert.deepEqual(notionBlocks([block("child_database", {})], "Imported from Notion."), [{ type: "p", text: "Imported from Notion." }]);
    assert.equal(hostedImage(block("image", { file: { url: "https://s3.test/x" } })), true);
    assert.equal(hostedImage(block("image", { external: { url: "https://a.test/x" } })), false);
  });

  test("page titles: the title property, else the address without its id, else a default", () => {
    const cases = [
      [{ properties: { Name: { type: "title", title: rich("Road map") }, Tag: { type: "select" } } }, "Road map"],
      [{ properties: { Name: { type: "title", title: [] } }, url: "https://www.notion.so/team/Weekly-Notes-0123456789abcdef0123456789abcdef" }, "Weekly Notes"],
      [{ url: "https://www.notion.so/0123456789abcdef0123456789abcdef" }, "Notion page"],
      [{ url: "not an address" }, "Notion page"],
      [null, "Notion page"],
    ];
    for (const [page, expected] of cases) assert.equal(notionTitle(page), expected);
  });
});

describe("importing in the workspace", () => {
  let w;
  let failOn = "";
  const answers = {
    p1: { page: { id: "p1", url: "https://www.notion.so/Alpha-11111111111111111111111111111111", properties: {} }, blocks: [block("heading_1", { rich_text: rich("Hello <x>") }), block("image", { file: { url: "https://s3.test/i.png" } })], truncated: false },
    p2: { page: { id: "p2", properties: { T: { type: "title", title: rich("Beta") } } }, blocks: [], truncated: true },
  };
  before(async () => {
    w = await loadWorkspace({
      replies: {
        browser_notion_secret_status: { present: true },
        browser_notion_search: () => ({ results: [{ object: "page", id: "p1", url: answers.p1.page.url }, { object: "database", id: "d1" }, { object: "page", id: "p2" }] }),
        browser_notion_page: (a) => {
          if (a.pageId === failOn) throw new Error("Notion page is unavailable or not shared with this integration.");
          return answers[a.pageId];
        },
      },
    });
  });
  after(() => w?.close());

  const $ = (sel) => w.win.document.querySelector(sel);
  const button = (text) => [...w.win.document.querySelectorAll("#modal button")].find((b) => b.textContent === text || b.querySelector("strong")?.textContent === text);
  async function loadAndTick(ids) {
    w.CV.openImportHub();
    button("Notion workspace").click();
    await settle();
    button("Load pages").click();
    await settle();
    const rows = [...w.win.document.querySelectorAll(".notion-row")];
    assert.deepEqual(rows.map((r) => r.querySelector("strong").textContent), [notionTitle(answers.p1.page), "Notion page"]);
    assert.equal($(".notion-status").textContent, "2 shared page(s) found.");
    assert.equal(button("Import selected").disabled, true);
    rows.forEach((row, i) => {
      const box = row.querySelector("input");
      box.checked = ids.includes(["p1", "p2"][i]);
      box.dispatchEvent(new w.win.Event("change", { bubbles: true }));
    });
  }
  const imported = async () => (await w.CV.api.pages()).filter((p) => JSON.parse(p.props || "{}").notionId);

  test("pages are imported in order, mapped and escaped; the tree shows them; the message names the limits", async () => {
    const toasts = [];
    w.win.document.addEventListener("cv:toast", (e) => toasts.push(e.detail.message));
    await loadAndTick(["p1", "p2"]);
    button("Import selected").click();
    await settle(20);
    const pages = await imported();
    assert.deepEqual(pages.map((p) => [p.title, p.category]), [["Alpha", "Imported"], ["Beta", "Imported"]]);
    const alpha = await w.CV.api.page(pages[0].id);
    assert.deepEqual(JSON.parse(alpha.content), [{ type: "h1", text: "Hello &lt;x&gt;" }, { type: "image", url: "https://s3.test/i.png", caption: "" }]);
    assert.deepEqual(JSON.parse((await w.CV.api.page(pages[1].id)).content), [{ type: "p", text: "Imported from Notion." }]);
    assert.match(toasts.at(-1), /^2 Notion page\(s\) imported successfully\. 1 very large page\(s\) reached the 1,500-block safety limit\. Images stored by Notion/);
    assert.ok(w.win.document.getElementById("tree").textContent.includes("Alpha"));
  });

  test("importing again updates the same pages instead of doubling them", async () => {
    await loadAndTick(["p1", "p2"]);
    button("Import selected").click();
    await settle(20);
    assert.equal((await imported()).length, 2);
    answers.p1.blocks = [block("paragraph", { rich_text: rich("Changed") })];
    await loadAndTick(["p1"]);
    button("Import selected").click();
    await settle(20);
    const again = await imported();
    assert.equal(again.length, 2);
    assert.deepEqual(JSON.parse((await w.CV.api.page(again[0].id)).content), [{ type: "p", text: "Changed" }]);
  });

  test("the first failure stops the run, keeps the pages made so far and reloads the tree", async () => {
    failOn = "p2";
    answers.p1.page.url = "https://www.notion.so/Gamma-22222222222222222222222222222222";
    answers.p1.page.id = "p1";
    await loadAndTick(["p1", "p2"]);
    button("Import selected").click();
    await settle(20);
    assert.equal($(".notion-status").textContent, "Stopped after 1: Notion page is unavailable or not shared with this integration.");
    assert.equal(button("Import selected").disabled, false);
    assert.ok(w.win.document.getElementById("tree").textContent.includes("Gamma"));
  });
});
