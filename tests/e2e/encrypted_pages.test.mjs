// Encrypted pages in the real program: a page encrypted through the page menu and written with
// real keys never reaches the disk in the clear, and after a restart it opens with its password.
import assert from "node:assert/strict";
import { Buffer } from "node:buffer";
import fs from "node:fs";
import path from "node:path";
import { before, describe, test } from "node:test";
import { useWorkspace, waitUntil, recordProblems } from "./lib/app.mjs";

const WORDS = ["quetzal", "lagoon", "harbour"];
const PASSWORD = "violet-anchor-42";

/** Files under `dir` whose bytes hold `word` in UTF-8 or UTF-16. */
function filesHolding(dir, word) {
  const needles = [Buffer.from(word, "utf8"), Buffer.from(word, "utf16le")];
  const hits = [];
  const walk = (d) => {
    for (const entry of fs.readdirSync(d, { withFileTypes: true })) {
      const p = path.join(d, entry.name);
      if (entry.isDirectory()) walk(p);
      else if (entry.isFile()) {
        const bytes = fs.readFileSync(p);
        if (needles.some((n) => bytes.includes(n))) hits.push(p);
      }
    }
  };
  walk(dir);
  return hits;
}

function indexedDbFolders(home) {
  const found = [];
  const walk = (d) => {
    for (const entry of fs.readdirSync(d, { withFileTypes: true })) {
      if (!entry.isDirectory()) continue;
      const p = path.join(d, entry.name);
      if (entry.name === "IndexedDB") found.push(p);
      else walk(p);
    }
  };
  walk(home);
  return found;
}

describe("encrypted pages in the desktop program", () => {
  const running = useWorkspace({ ready: false });
  let problems;

  const key = async (key, code, vk, { text } = {}) => {
    const { ws } = running;
    await ws.send("Input.dispatchKeyEvent", { type: "keyDown", key, code, windowsVirtualKeyCode: vk, nativeVirtualKeyCode: vk, ...(text ? { text } : {}) });
    await ws.send("Input.dispatchKeyEvent", { type: "keyUp", key, code, windowsVirtualKeyCode: vk, nativeVirtualKeyCode: vk });
  };
  const enter = () => key("Enter", "Enter", 13, { text: "\r" });
  const type = (text) => running.ws.send("Input.insertText", { text });
  const click = async (selector, text = null) => {
    const { ws } = running;
    const box = await waitUntil(() => ws.evaluate(`(() => {
      const all = [...document.querySelectorAll(${JSON.stringify(selector)})];
      const el = ${JSON.stringify(text)} === null ? all[0] : all.find((e) => e.textContent.trim() === ${JSON.stringify(text)});
      if (!el) return null;
      el.scrollIntoView({ block: "center" });
      const r = el.getBoundingClientRect();
      return r.width ? { x: r.left + Math.min(r.width / 2, 20), y: r.top + r.height / 2 } : null;
    })()`), { what: `${selector} ${text ?? ""}` });
    for (const type of ["mousePressed", "mouseReleased"]) {
      await ws.send("Input.dispatchMouseEvent", { type, x: box.x, y: box.y, button: "left", clickCount: 1 });
    }
  };
  /** Types into the password prompt that is showing, then Enter. */
  const answerPrompt = async (value) => {
    const { ws } = running;
    await waitUntil(() => ws.evaluate(`document.activeElement?.matches?.("#modal:not(.hidden) input[type=password]")`), { what: "the password prompt" });
    await type(value);
    await enter();
    await waitUntil(() => ws.evaluate(`!document.activeElement?.matches?.("#modal:not(.hidden) input[type=password]") || document.activeElement.value === ""`), { what: "the prompt to be answered" });
  };
  // Problems are recorded from before the workspace is ready.
  const recordUntilReady = async (ws) => {
    problems = recordProblems(ws);
    await waitUntil(() => ws.evaluate(`document.documentElement.classList.contains("cv-ready")`), { what: "the workspace to be ready" });
    return ws;
  };
  before(() => recordUntilReady(running.ws));

  test("a page encrypted before its words are typed keeps them off the disk, and opens after a restart with the password", async () => {
    let { ws } = running;
    await click("#newPage");
    await waitUntil(() => ws.evaluate(`Boolean(window.CV.state.current) && document.getElementById("pageTitle").value === ""`), { what: "a new page" });
    await click("#pageTitle");
    await type("Travel journal");
    await click('#breadcrumbActions button[aria-label="Page menu"]');
    await click("#modalCard .menu-item", "Encrypt");
    // The workspace's first master password: asked twice.
    await answerPrompt(PASSWORD);
    await answerPrompt(PASSWORD);
    await waitUntil(() => ws.evaluate(`window.CV.state.current?.encrypted === 1`), { what: "the page to be encrypted" });
    await click("#blocks .block-text");
    await type(WORDS.join(" "));
    const id = await ws.evaluate("window.CV.state.current.id");
    await waitUntil(() => ws.evaluate(`window.CV.localStore.record(${JSON.stringify(id)}).then((r) => r.encrypted === 1 && r.content.includes('"ct"') && r.updated_at > r.created_at)`), { what: "the encrypted save" });
    await waitUntil(async () => (await ws.evaluate(`window.CV.decryptBlocks({ id: ${JSON.stringify(id)} }).then((b) => JSON.stringify(b))`)).includes(WORDS[2]), { what: "the typed words saved" });
    assert.deepEqual(problems, []);
    await running.stop();

    const folders = indexedDbFolders(running.app.home);
    assert.ok(folders.length > 0, "the profile has an IndexedDB folder");
    for (const word of WORDS) for (const folder of folders) assert.deepEqual(filesHolding(folder, word), [], `${word} in ${folder}`);
    // The scan does see stored text: the title stays in the clear by design.
    assert.ok(folders.some((folder) => filesHolding(folder, "Travel journal").length > 0), "the title is found on disk");

    ws = await recordUntilReady(await running.start({ ready: false }));
    // The last page was encrypted: start-up does not reopen it.
    assert.equal(await ws.evaluate("window.CV.state.current?.id ?? null"), null);
    await click("#tree .tree-link", `${await ws.evaluate("window.CV.icons.lock")}Travel journal`);
    await answerPrompt(PASSWORD);
    await waitUntil(() => ws.evaluate(`document.getElementById("blocks").textContent.includes(${JSON.stringify(WORDS.join(" "))})`), { what: "the decrypted text" });
    assert.equal(await ws.evaluate("window.CV.state.current.title"), "Travel journal");
    assert.deepEqual(problems, []);
  });
});
