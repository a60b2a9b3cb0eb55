// Password blocks and the generator in a real browser: inserted from the slash menu, unlocked with
// a first master password, typed with real keys, stored encrypted.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { startWorkspace, withSnapshot } from "../support/browser.mjs";

describe("password blocks in a real browser", () => {
  let ws;
  before(async () => {
    ws = await startWorkspace({ mode: "web" });
  });
  after(() => ws?.close());

  const answerPrompt = async (page, value) => {
    await page.waitForSelector("#modal:not(.hidden) input[type=password]");
    await page.fill("#modal input[type=password]", value);
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => !document.querySelector("#modal:not(.hidden) input[type=password]") || document.querySelector("#modal input[type=password]").value === "");
  };

  test("a password block offers a master password, then keeps what is typed encrypted", async () => {
    await ws.open();
    const { page } = ws;
    await withSnapshot(page, async () => {
      await page.click("#newPage");
      await page.waitForFunction(() => window.CV.state.current && document.getElementById("pageTitle").value === "");
      await page.click("#pageTitle");
      await page.keyboard.type("Home network");
      await page.click("#blocks .block-text");
      await page.keyboard.type("/password");
      await page.waitForSelector("#slash:not(.hidden) .slash-item.active");
      await page.keyboard.press("Enter");
      await page.waitForSelector("#blocks .vault-locked button:text('Set master password')");
      await page.click("#blocks .vault-locked button");
      await answerPrompt(page, "first master pw");
      await answerPrompt(page, "first master pw");
      await page.click("#blocks .vault-secret-input");
      await page.keyboard.type("Wifi-Pass-2026!");
      assert.equal(await page.getAttribute("#blocks .vault-strength", "data-score"), "5");
      const id = await page.evaluate(() => window.CV.state.current.id);
      await page.waitForFunction(async (pid) => {
        const record = await window.CV.localStore.record(pid);
        return record.content.includes('"ct"') && record.updated_at > record.created_at;
      }, id);
      await page.evaluate(() => window.CV.saveNow());
      const stored = await page.evaluate((pid) => window.CV.localStore.record(pid).then((r) => r.content), id);
      assert.doesNotMatch(stored, /Wifi-Pass/);
      await page.click("#blocks .vault-secret-input + button");
      assert.equal(await page.getAttribute("#blocks .vault-secret-input", "type"), "text");
      if (process.env.VANTREL_SHOT_DIR) await page.screenshot({ path: `${process.env.VANTREL_SHOT_DIR}/vault-block.png` });

      await page.click("#openSettings");
      await page.click(".settings-vault button:text('Password generator')");
      await page.waitForSelector("#modal:not(.hidden) .vault-generated");
      const generated = await page.inputValue(".vault-generated");
      assert.equal(generated.length, 18);
      await page.fill(".vault-generator input[type=range]", "30");
      await page.dispatchEvent(".vault-generator input[type=range]", "input");
      assert.equal((await page.inputValue(".vault-generated")).length, 30);
      if (process.env.VANTREL_SHOT_DIR) await page.screenshot({ path: `${process.env.VANTREL_SHOT_DIR}/vault-generator.png` });
    });
    assert.deepEqual(ws.problems, []);
  });
});
