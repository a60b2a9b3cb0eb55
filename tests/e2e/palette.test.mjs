// The command palette in the real program: real keys open it, a word of a page's body finds the
// page with its snippet, the arrows move the selection, Enter opens the page, Escape goes back.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { useWorkspace, waitUntil, recordProblems } from "./lib/app.mjs";

describe("command palette in the desktop program", () => {
  const running = useWorkspace();
  const key = async (key, code, vk, { text, modifiers = 0 } = {}) => {
    const { ws } = running;
    await ws.send("Input.dispatchKeyEvent", { type: "keyDown", key, code, windowsVirtualKeyCode: vk, nativeVirtualKeyCode: vk, modifiers, ...(text ? { text } : {}) });
    await ws.send("Input.dispatchKeyEvent", { type: "keyUp", key, code, windowsVirtualKeyCode: vk, nativeVirtualKeyCode: vk, modifiers });
  };
  const selected = () => running.ws.evaluate(`document.querySelector("#paletteList .palette-entry.selected .palette-label")?.textContent ?? null`);

  test("Ctrl+K, a body word, arrows and Enter open the page; Escape returns to the page before", async () => {
    const { ws } = running;
    const problems = recordProblems(ws);
    await ws.evaluate(`(async () => {
      const mk = (title, tags, text) => CV.api.create({ title, tags, content: JSON.stringify([{ type: "p", text }]) });
      await mk("Quarterly plan", "work", "Review the marketing budget with finance");
      await mk("Kyoto trip", "travel", "The budget ryokan near the station");
      const soup = await mk("Soup recipes", "", "Simmer the leeks slowly");
      await CV.loadTree();
      await CV.openPage(soup.id);
      document.getElementById("pageTitle").focus();
      return true;
    })()`);
    await key("k", "KeyK", 75, { modifiers: 2 });
    await waitUntil(() => ws.evaluate(`document.activeElement?.id === "paletteInput" && location.pathname === "/search"`), { what: "the palette" });
    assert.equal(await ws.evaluate(`document.querySelector("#toolView .tool-title").textContent`), "Search");

    await ws.send("Input.insertText", { text: "budget" });
    await waitUntil(() => ws.evaluate(`document.querySelectorAll("#paletteList .palette-snippet").length === 2`), { what: "two pages found" });
    assert.equal(await selected(), "Quarterly plan");
    assert.match(await ws.evaluate(`document.querySelector("#paletteList .palette-snippet").textContent`), /marketing budget/);
    await key("ArrowDown", "ArrowDown", 40);
    assert.equal(await selected(), "Kyoto trip");
    await key("ArrowDown", "ArrowDown", 40);
    await key("ArrowDown", "ArrowDown", 40);
    assert.equal(await selected(), "Save \"budget\"", "stops at the last entry");
    await key("ArrowUp", "ArrowUp", 38);
    await key("Enter", "Enter", 13, { text: "\r" });
    await waitUntil(() => ws.evaluate(`CV.state.view === "page" && CV.state.current?.title === "Kyoto trip"`), { what: "the page to open" });

    await key("k", "KeyK", 75, { modifiers: 2 });
    await waitUntil(() => ws.evaluate(`document.activeElement?.id === "paletteInput"`), { what: "the palette again" });
    await key("Escape", "Escape", 27);
    await waitUntil(() => ws.evaluate(`CV.state.view === "page" && CV.state.current?.title === "Kyoto trip"`), { what: "the page before" });
    assert.deepEqual(problems, []);
  });
});
