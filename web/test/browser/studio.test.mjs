import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { tmpdir } from "node:os";
import { startWorkspace, withSnapshot } from "../support/browser.mjs";

const layerX = (page, id) => page.evaluate((layerId) => JSON.parse(localStorage.getItem("cvDesignStudioDocV1")).layers.find((l) => l.id === layerId)?.x, id);

describe("design studio in a real browser", () => {
  let ws;
  before(async () => {
    ws = await startWorkspace({ mode: "web" });
    await ws.page.setViewportSize({ width: 1440, height: 900 });
  });
  after(() => ws?.close());

  test("opens from its route with the starter document; a drag of 13 px lands on the grid", async () => {
    const { page } = ws;
    await ws.open("/figma");
    await withSnapshot(page, () => page.waitForSelector(".ds-root .ds-layer[data-id='frame-1']"));
    assert.equal(await page.textContent(".ds-status"), "4 layers - 100% - snap - Desktop frame");
    assert.equal(await page.locator(".ds-add button").count(), 13);
    assert.equal(new URL(page.url()).pathname, "/figma");
    const box = await page.locator(".ds-layer[data-id='rect-1']").boundingBox();
    await page.mouse.move(box.x + 30, box.y + 30);
    await page.mouse.down();
    await page.mouse.move(box.x + 37, box.y + 36, { steps: 3 });
    await page.mouse.move(box.x + 43, box.y + 30, { steps: 3 });
    await page.mouse.up();
    const x = await layerX(page, "rect-1");
    assert.notEqual(x, 328);
    assert.equal(x % 8, 0, `x = ${x}`);
    assert.equal(x, 344, "328 + 13 snaps to 344");
    assert.match(await page.textContent(".ds-status"), / - Hero card$/);
    assert.deepEqual(ws.problems, []);
  });

  test("Delete while typing in a field changes nothing; outside fields it deletes; Ctrl+Z brings it back", async () => {
    const { page } = ws;
    await page.click(".ds-layer[data-id='text-1']");
    await page.fill("#ds-field-name", "Title");
    await page.focus("#ds-field-name");
    await page.keyboard.press("End");
    await page.keyboard.press("Delete");
    await page.keyboard.press("Backspace");
    assert.equal(await page.inputValue("#ds-field-name"), "Titl", "the key edited the field");
    assert.equal(await page.locator(".ds-layer[data-id='text-1']").count(), 1);
    await page.fill(".ds-search", "title");
    await page.focus(".ds-search");
    await page.keyboard.press("Delete");
    await page.keyboard.press("Control+d");
    assert.equal(await page.locator(".ds-layer").count(), 4, "no layer deleted or duplicated from the search field");
    await page.fill(".ds-search", "");
    await page.click(".ds-layer[data-id='text-1']");
    await page.keyboard.press("Delete");
    assert.equal(await page.locator(".ds-layer[data-id='text-1']").count(), 0);
    await page.keyboard.press("Control+z");
    assert.equal(await page.locator(".ds-layer[data-id='text-1']").count(), 1);
    assert.deepEqual(ws.problems, []);
  });

  test("the SVG export parses as image/svg+xml with escaped text; screenshot", async () => {
    const { page } = ws;
    await page.click(".ds-layer[data-id='text-1']");
    await page.fill("#ds-field-text", "Fish & <Chips>");
    await page.press("#ds-field-text", "Tab");
    await page.waitForFunction(() => document.querySelector(".ds-layer[data-id='text-1']")?.textContent.includes("Fish"));
    assert.equal(await page.evaluate(() => document.activeElement?.dataset.key), "textColor", "Tab moves on to the next field after the edit");
    await page.click("[data-template='dashboard']");
    await page.click(".ds-toolbar [data-action='fit']");
    const result = await page.evaluate(async () => {
      const text = await new Promise((resolve) => {
        const real = navigator.clipboard.writeText.bind(navigator.clipboard);
        navigator.clipboard.writeText = (value) => {
          resolve(value);
          navigator.clipboard.writeText = real;
          return Promise.resolve();
        };
        document.querySelector(".ds-toolbar [data-action='copySvg']").click();
      });
      const parsed = new DOMParser().parseFromString(text, "image/svg+xml");
      return {
        errors: parsed.getElementsByTagName("parsererror").length,
        texts: [...parsed.getElementsByTagName("text")].map((t) => t.textContent),
        groups: parsed.documentElement.children.length,
      };
    });
    assert.equal(result.errors, 0);
    assert.ok(result.texts.includes("Fish & <Chips>"), JSON.stringify(result.texts));
    assert.equal(result.groups, 11);
    assert.equal(await page.textContent(".ds-status"), "SVG copied");
    const dir = join(tmpdir(), "vantrel-shots");
    await mkdir(dir, { recursive: true });
    await page.screenshot({ path: join(dir, "studio.png") });
    assert.deepEqual(ws.problems, []);
  });
  test("an image layer takes a picked image as its background through a style property", async () => {
    const { page } = ws;
    await page.click("[data-add='image']");
    const png = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==", "base64");
    await page.setInputFiles(".ds-right input[type='file']", { name: "dot.png", mimeType: "image/png", buffer: png });
    await page.waitForFunction(() => document.querySelector(".ds-layer.ds-selected")?.style.background.includes("data:image/png;base64,"));
    const id = await page.evaluate(() => document.querySelector(".ds-layer.ds-selected").dataset.id);
    const stored = await page.evaluate((layerId) => JSON.parse(localStorage.getItem("cvDesignStudioDocV1")).layers.find((l) => l.id === layerId).imageData, id);
    assert.match(stored, /^data:image\/png;base64,/);
    await page.setInputFiles(".ds-right input[type='file']", { name: "big.png", mimeType: "image/png", buffer: Buffer.alloc(1_200_000) });
    await page.waitForSelector(".toast:text('This image is too large (at most 1098 KB).')");
    assert.deepEqual(ws.problems, []);
  });
});
