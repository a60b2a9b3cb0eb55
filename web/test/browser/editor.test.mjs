// The block editor in a real engine: real keys, selection, drag and the bundled sanitiser.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { startWorkspace } from "../support/browser.mjs";

async function freshPage(page, blocks = [{ type: "p", text: "" }]) {
  await page.evaluate(async (content) => {
    const created = await window.CV.api.create({ title: "Editor", content: JSON.stringify(content) });
    await window.CV.openPage(created.id);
  }, blocks);
  await page.waitForSelector("#blocks .block");
}

describe("block editor in a real browser", () => {
  let ws;
  before(async () => {
    ws = await startWorkspace({ mode: "web" });
    await ws.open();
  });
  after(() => ws?.close());

  test('typing "## " makes a heading; "---" a divider and a new paragraph', async () => {
    const { page } = ws;
    await freshPage(page);
    await page.click("#blocks .block-text");
    await page.keyboard.type("## Plan");
    await page.waitForSelector("#blocks .block-h2");
    assert.deepEqual(await page.evaluate(() => window.CV.state.blocks), [{ type: "h2", text: "Plan" }]);
    await page.keyboard.press("Enter");
    await page.keyboard.type("---");
    await page.waitForSelector("#blocks .block-divider");
    await page.keyboard.type("after");
    assert.deepEqual(await page.evaluate(() => window.CV.state.blocks.map((b) => [b.type, b.text ?? ""])), [["h2", "Plan"], ["divider", ""], ["p", "after"]]);
    await page.keyboard.press("Control+Z");
    assert.deepEqual(await page.evaluate(() => window.CV.state.blocks.map((b) => b.type)), ["h2", "divider", "p"], "undo takes back the typing burst");
    assert.equal(await page.evaluate(() => window.CV.state.blocks[2].text), "");
    assert.deepEqual(ws.problems, []);
  });

  test('"/tab" and Enter insert a table that takes typing and sorts', async () => {
    const { page } = ws;
    await freshPage(page);
    await page.click("#blocks .block-text");
    await page.keyboard.type("/tab");
    await page.waitForSelector("#slash:not(.hidden) .slash-item.active:has-text('Table')");
    await page.keyboard.press("Enter");
    await page.waitForSelector("#blocks table.table-grid");
    assert.equal(await page.isVisible("#slash"), false);
    await page.click('#blocks td[data-row="1"][data-col="0"] .cell-text');
    await page.keyboard.type("10");
    await page.click('#blocks td[data-row="2"][data-col="0"] .cell-text');
    await page.keyboard.type("9");
    await page.dblclick('#blocks th[data-col="0"]');
    await page.waitForFunction(() => window.CV.state.blocks[0].rows[1][0] === "9");
    assert.deepEqual(await page.evaluate(() => window.CV.state.blocks[0].rows.map((r) => r[0])), ["Column 1", "9", "10"]);
    assert.deepEqual(ws.problems, []);
  });

  test("selecting text shows the format bar with counts; Bold formats the selection", async () => {
    const { page } = ws;
    await freshPage(page, [{ type: "p", text: "hello big world" }]);
    const box = await page.locator("#blocks .block-text").boundingBox();
    await page.mouse.dblclick(box.x + 40, box.y + box.height / 2);
    await page.waitForSelector("#fmtbar:not(.hidden)");
    const counts = await page.textContent("#fmtbar .format-count");
    assert.match(counts, /^1w - \dc$/);
    const bar = await page.locator("#fmtbar").boundingBox();
    assert.ok(bar.y >= 8 && bar.x >= 8, "inside the window");
    await page.click("#fmtbar button[title='Bold']");
    await page.waitForFunction(() => /<b>\w+<\/b>/.test(window.CV.state.blocks[0].text));
    await page.click("#fmtbar button[title='#e06c75']");
    await page.waitForFunction(() => window.CV.state.blocks[0].text.includes('class="tc-red"'));
    assert.deepEqual(ws.problems, []);
  });

  test("dragging a block by its grip moves it", async () => {
    const { page } = ws;
    await freshPage(page, [{ type: "p", text: "first" }, { type: "p", text: "second" }, { type: "p", text: "third" }]);
    await page.hover('#blocks .block[data-index="0"]');
    await page.locator('#blocks .block[data-index="0"] .block-grip').dragTo(page.locator('#blocks .block[data-index="2"]'), { targetPosition: { x: 40, y: 18 } });
    await page.waitForFunction(() => window.CV.state.blocks.map((b) => b.text).join() === "second,third,first");
    assert.equal(await page.locator(".drop-above, .drop-below").count(), 0);
    assert.deepEqual(ws.problems, []);
  });

  test('"@" and a few letters link a page', async () => {
    const { page } = ws;
    await page.evaluate(async () => {
      await window.CV.api.create({ title: "Garden plan" });
      await window.CV.loadTree();
    });
    await freshPage(page);
    await page.click("#blocks .block-text");
    await page.keyboard.type("see @gard");
    await page.waitForSelector("#mention:not(.hidden) .slash-item:has-text('Garden plan')");
    await page.keyboard.press("Enter");
    await page.keyboard.type("now");
    await page.waitForFunction(() => /^see <a [^>]*>Garden plan<\/a>(&nbsp;|\u00a0)now$/.test(window.CV.state.blocks[0].text));
    assert.equal(await page.isVisible("#mention"), false);
    assert.deepEqual(ws.problems, []);
  });

  test("saving cleans every HTML field with the bundled sanitiser; code stays plain text", async () => {
    const { page } = ws;
    const out = await page.evaluate(() => {
      const bad = '<img src=x onerror="window.__pwned=1"><b onclick="x()">ok</b><span style="position:fixed" class="tc-red modal">c</span>';
      const block = { type: "quote", text: bad, author: bad, a: bad, b: bad, body: bad, title: bad, caption: bad, desc: bad, label: bad, note: bad, rows: [[bad]] };
      const [clean] = window.CV.safeBlocks([block]);
      const [code] = window.CV.safeBlocks([{ type: "code", text: "<b>x</b> && y" }]);
      return { clean, code };
    });
    for (const field of ["text", "author", "a", "b", "body", "title", "caption", "desc", "label", "note"]) {
      assert.equal(out.clean[field], '<b>ok</b><span class="tc-red">c</span>', field);
    }
    assert.equal(out.clean.rows[0][0], '<b>ok</b><span class="tc-red">c</span>');
    assert.equal(out.code.text, "<b>x</b> && y");
  });
});
