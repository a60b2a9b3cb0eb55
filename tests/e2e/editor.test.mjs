// The block editor in the real program: a page written with real keys, exported with Ctrl+E into
// the Downloads folder.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { describe, test } from "node:test";
import { useWorkspace, waitUntil, sleep } from "./lib/app.mjs";

describe("block editor in the desktop program", () => {
  const running = useWorkspace();

  const key = async (key, code, vk, { text, modifiers = 0 } = {}) => {
    const { ws } = running;
    await ws.send("Input.dispatchKeyEvent", { type: "keyDown", key, code, windowsVirtualKeyCode: vk, nativeVirtualKeyCode: vk, modifiers, ...(text ? { text } : {}) });
    await ws.send("Input.dispatchKeyEvent", { type: "keyUp", key, code, windowsVirtualKeyCode: vk, nativeVirtualKeyCode: vk, modifiers });
  };
  const enter = () => key("Enter", "Enter", 13, { text: "\r" });
  const type = (text) => running.ws.send("Input.insertText", { text });
  const click = async (selector) => {
    const { ws } = running;
    const box = await waitUntil(() => ws.evaluate(`(() => {
      const el = document.querySelector(${JSON.stringify(selector)});
      if (!el) return null;
      el.scrollIntoView({ block: "center" });
      const r = el.getBoundingClientRect();
      return r.width ? { x: r.left + Math.min(r.width / 2, 20), y: r.top + r.height / 2 } : null;
    })()`), { what: selector });
    for (const type of ["mousePressed", "mouseReleased"]) {
      await ws.send("Input.dispatchMouseEvent", { type, x: box.x, y: box.y, button: "left", clickCount: 1 });
    }
  };
  const blockTypes = () => running.ws.evaluate("window.CV.state.blocks.map((b) => b.type).join()");

  test("a page with a heading, a list, a to-do and a table exports as Markdown with Ctrl+E", async () => {
    const { ws } = running;
    await click("#newPage");
    await waitUntil(() => ws.evaluate(`Boolean(window.CV.state.current) && document.getElementById("pageTitle").value === ""`), { what: "a new page" });
    await click("#pageTitle");
    await type("Trip: plan/2026");
    await click("#blocks .block-text");
    await type("## ");
    await waitUntil(async () => (await blockTypes()) === "h2", { what: "the heading" });
    await type("Packing");
    await enter();
    await type("- ");
    await type("socks");
    await enter();
    await type("shoes & <boots>");
    await enter();
    await enter(); // an empty item ends the list
    await type("- [ ] ");
    await type("passport");
    await enter();
    await enter();
    await type("/");
    await type("table");
    await waitUntil(() => ws.evaluate(`Boolean(document.querySelector("#slash:not(.hidden) .slash-item.active"))`), { what: "the slash menu" });
    await enter();
    await waitUntil(async () => (await blockTypes()) === "h2,bullet,bullet,todo,table", { what: "the blocks", timeoutMs: 10000 }).catch(async (e) => {
      throw new Error(`${e.message}: ${await blockTypes()}`);
    });
    await click('#blocks td[data-row="1"][data-col="0"] .cell-text');
    await type("Tent");
    await click('#blocks td[data-row="1"][data-col="1"] .cell-text');
    await type("2 | big");
    await key("Escape", "Escape", 27);
    await waitUntil(() => ws.evaluate(`!document.activeElement || !document.activeElement.isContentEditable`), { what: "focus out of the text" });
    await key("e", "KeyE", 69, { modifiers: 2 });
    const saved = path.join(running.app.home, "Downloads", "Trip_plan_2026.md");
    await waitUntil(() => fs.existsSync(saved) && fs.readFileSync(saved, "utf8").includes("|---|"), { what: "the exported file", timeoutMs: 20000 });
    await sleep(200);
    assert.equal(fs.readFileSync(saved, "utf8"), [
      "# Trip: plan/2026",
      "",
      "## Packing",
      "",
      "- socks",
      "- shoes & <boots>",
      "- [ ] passport",
      "| Column 1 | Column 2 | Column 3 |",
      "|---|---|---|",
      "| Tent | 2 \\| big |  |",
      "|  |  |  |",
      "",
      "",
    ].join("\n"));
    // The page itself was saved with the same content.
    await waitUntil(() => ws.evaluate(`(async () => (await window.CV.api.page(window.CV.state.current.id)).content.includes("Tent"))()`), { what: "the save" });
  });
});
