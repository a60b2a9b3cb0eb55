// What web pages and scripts must never do to the program, through the real program: a
// page's alert, confirm and prompt boxes (a hidden tab looping on them included) and the
// workspace's own never stop the program, and no page of another origin loads anything
// from the app origin, whether it frames, embeds or fetches it.
import assert from "node:assert/strict";
import http from "node:http";
import { after, before, describe, test } from "node:test";
import { useWorkspace, waitUntil, shellInvoke, shellOk, recordEvents } from "./lib/app.mjs";

const PAGES = {
  // Boxes forever: the page's own thread never leaves the loop.
  "/alert-loop": `<script>for (;;) { alert("looping box"); confirm("again?"); prompt("name?", "x"); }</script>`,
  // Each box once, the answers kept for the test.
  "/answers": `<script>window.__answers = [typeof alert("one"), confirm("two"), prompt("three", "default")];</script>`,
  // The app origin framed, embedded as an image, fetched and used as a script.
  "/embed-app": `<iframe id="f" src="vantrel://app/app.html"></iframe>
<img id="i" src="vantrel://app/corvella-app-icon-192.png"
     onload="window.__img = 'loaded'" onerror="window.__img = 'failed'">
<script>
  window.__script = "pending";
  const s = document.createElement("script");
  s.src = "vantrel://app/app.html";
  s.onload = () => { window.__script = "loaded"; };
  s.onerror = () => { window.__script = "failed"; };
  document.head.append(s);
  window.__fetch = "pending";
  fetch("vantrel://app/app.html").then((r) => r.text()).then((t) => { window.__fetch = "read " + t.length; },
    (e) => { window.__fetch = "failed"; });
</script>`,
};

function fixtureServer() {
  return http.createServer((req, res) => {
    const body = PAGES[new URL(req.url, "http://x").pathname];
    res.writeHead(body ? 200 : 404, { "content-type": "text/html; charset=utf-8" });
    res.end(`<!doctype html><meta charset="utf-8"><title>fixture</title>${body ?? "none"}`);
  });
}

describe("page isolation", () => {
  let server, site;
  const running = useWorkspace({ ready: false });

  before(async () => {
    server = fixtureServer();
    await new Promise((r) => server.listen(0, "127.0.0.1", r));
    site = `http://127.0.0.1:${server.address().port}`;
    await recordEvents(running.ws, ["browser-page-dialog"]);
  });
  after(() => server?.close());

  const invoke = (command, args) => shellInvoke(running.ws, command, args);
  const ok = (command, args) => shellOk(running.ws, command, args);
  const bounds = { x: 0, y: 0, width: 400, height: 300 };
  const boxesOf = async (tabId) => (await running.ws.evaluate("window.__events")).filter((e) => e.tab_id === tabId);
  // The round trip of a command that does nothing but answer, in milliseconds.
  async function versionRoundTrip() {
    const started = Date.now();
    assert.deepEqual(await invoke("installed_app_version"), { ok: true, value: "0.1.75" });
    return Date.now() - started;
  }

  test("a hidden tab that loops on alert() leaves the program answering", async () => {
    await ok("browser_create_tab", { tabId: "boxes", input: `${site}/alert-loop`, bounds, visible: false });
    await waitUntil(() => running.app.output.includes("Further dialogs from tab boxes"), { what: "the looping boxes" });
    const times = [];
    for (let i = 0; i < 5; ++i) times.push(await versionRoundTrip());
    assert.ok(Math.max(...times) < 1000, `round trips ${times.join(", ")} ms`);
    // Two lines and one notice for the whole loop, not one line per box.
    assert.equal(running.app.output.split("\n").filter((l) => l.includes("in tab boxes:")).length, 2, running.app.output);
    assert.match(running.app.output, /Page alert answered without a window \(dismissed\) in tab boxes: "looping box"/);
    // The panel is told of the document's first twenty boxes only.
    await waitUntil(async () => (await boxesOf("boxes")).length >= 20, { what: "twenty boxes told" });
    await new Promise((r) => setTimeout(r, 500));
    const told = await boxesOf("boxes");
    assert.equal(told.length, 20);
    assert.deepEqual(told.slice(0, 3).map((e) => [e.kind, e.message, e.number]),
      [["alert", "looping box", 1], ["confirm", "again?", 2], ["prompt", "name?", 3]]);
    await ok("browser_close_tab", { tabId: "boxes" });
  });

  test("a tab's boxes are answered at once: dismissed, no, null", async () => {
    const url = `${site}/answers`;
    await ok("browser_create_tab", { tabId: "answers", input: url, bounds, visible: true });
    const tab = await running.app.page((u) => u === url);
    const answers = await waitUntil(async () => tab.evaluate("window.__answers"), { what: "the answers" });
    assert.deepEqual(answers, ["undefined", false, null]);
    // ... and told to the panel, to be shown there.
    await waitUntil(async () => (await boxesOf("answers")).length === 3, { what: "the three boxes" });
    assert.deepEqual(await boxesOf("answers"), [
      { event: "browser-page-dialog", tab_id: "answers", kind: "alert", message: "one", number: 1 },
      { event: "browser-page-dialog", tab_id: "answers", kind: "confirm", message: "two", number: 2 },
      { event: "browser-page-dialog", tab_id: "answers", kind: "prompt", message: "three", number: 3 },
    ]);
    tab.close();
    await ok("browser_close_tab", { tabId: "answers" });
  });

  test("the workspace's own boxes are answered at once and logged", async () => {
    const { ws } = running;
    const answers = await ws.evaluate(`[typeof alert("x"), confirm("y"), prompt("z", "d")]`);
    assert.deepEqual(answers, ["undefined", false, null]);
    assert.ok(await versionRoundTrip() < 1000);
    assert.match(running.app.output, /Page alert answered without a window \(dismissed\) in the workspace: "x"/);
  });

  test("no page of another origin loads anything from the app origin", async () => {
    const url = `${site}/embed-app`;
    await ok("browser_create_tab", { tabId: "embed", input: url, bounds, visible: true });
    const tab = await running.app.page((u) => u === url);
    await waitUntil(async () => (await tab.evaluate("[window.__img, window.__script, window.__fetch]"))
      .every((v) => v && v !== "pending"), { what: "the embedded app addresses to settle" });
    assert.deepEqual(await tab.evaluate("[window.__img, window.__script, window.__fetch]"), ["failed", "failed", "failed"]);
    // The frame shows no app document: it stays empty or shows the engine's error page.
    const { frameTree } = await tab.send("Page.getFrameTree");
    const frames = frameTree.childFrames ?? [];
    assert.equal(frames.length, 1);
    const framed = frames[0].frame;
    assert.ok(!framed.url.startsWith("vantrel:") || framed.unreachableUrl, JSON.stringify(framed));
    const frameText = await tab.evaluate(`(() => {
      try { return document.getElementById("f").contentDocument?.body?.innerText ?? "no access"; }
      catch { return "no access"; }
    })()`);
    assert.ok(!/vantrel|workspace/i.test(frameText), frameText);
    // A top-level move of the tab to the app origin is refused as well.
    await tab.evaluate(`location.href = "vantrel://app/app.html"; true`).catch(() => {});
    await new Promise((r) => setTimeout(r, 500));
    // Only the workspace itself shows an app document; a framed one would be a target of its own.
    const targets = (await running.app.targets()).filter((t) => t.url.startsWith("vantrel:"));
    assert.deepEqual(targets.map((t) => t.type), ["page"], JSON.stringify(targets.map((t) => [t.type, t.url])));
    tab.close();
    await ok("browser_close_tab", { tabId: "embed" });
  });
});
