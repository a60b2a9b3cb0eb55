// Searching from the browser panel in the real program: the query typed in the address field
// reaches the stand-in vendor's search operation, the results are drawn as text, and the
// answer of a loopback OpenAI-compatible provider cites a result that opens in the tab. The
// provider's key lives in the private keyring of scripts/with-keyring.sh.
import assert from "node:assert/strict";
import http from "node:http";
import { after, before, describe, test } from "node:test";
import { startFakeVendor } from "../../web/test/support/fake-vendor.mjs";
import { useWorkspace, shellOk, waitUntil } from "./lib/app.mjs";
import { startVendorFront, vendorEnv, FAVICON_HOST } from "./lib/vendor-front.mjs";

const privateKeyring = Boolean(process.env.VANTREL_PRIVATE_KEYRING);
// The stand-in's results point at example.test; the engine sends that name to the front too.
const RESULT_HOST = "example.test";

describe("AI search in the browser panel", { skip: !privateKeyring && "needs the private keyring of scripts/with-keyring.sh" }, () => {
  let vendor, front, provider;
  const asked = [];

  before(async () => {
    vendor = await startFakeVendor({ allowOrigins: ["vantrel://app"] });
    front = await startVendorFront(vendor);
    provider = http.createServer((req, res) => {
      let body = "";
      req.on("data", (d) => (body += d));
      req.on("end", () => {
        asked.push({ url: req.url, authorization: req.headers.authorization, body: JSON.parse(body || "{}") });
        res.writeHead(200, { "content-type": "application/json" });
        res.end(JSON.stringify({ choices: [{ message: { role: "assistant", content: "## Short answer\n- The second source says so [2].\n- **Markup** <b>stays</b> text." } }] }));
      });
    });
    await new Promise((r) => provider.listen(0, "127.0.0.1", r));
  });
  const running = useWorkspace(() => ({ extraEnv: vendorEnv(front, [RESULT_HOST, FAVICON_HOST]) }));
  before(async () => {
    const { ws } = running;
    await shellOk(ws, "browser_ai_save_secret", { provider: "openai-compatible", secret: "sk-loopback-test" });
    await ws.evaluate(`localStorage.setItem("cvBrowserAiConfigV1", ${JSON.stringify(JSON.stringify({
      provider: "openai-compatible", endpoint: `http://127.0.0.1:${provider.address().port}/v1`, model: "loop-model", temperature: 0.3,
    }))}); window.CV.openBrowser(); true`);
    await waitUntil(() => ws.evaluate("Boolean(document.getElementById('browserAddress'))"), { what: "the browser panel" });
  });

  after(async () => {
    provider?.close();
    front?.close();
    await vendor?.close();
  });

  const js = (expression) => running.ws.evaluate(expression);
  async function key(keyName, code, vk, text) {
    const { ws } = running;
    await ws.send("Input.dispatchKeyEvent", { type: "keyDown", key: keyName, code, windowsVirtualKeyCode: vk, ...(text ? { text } : {}) });
    await ws.send("Input.dispatchKeyEvent", { type: "keyUp", key: keyName, code, windowsVirtualKeyCode: vk });
  }
  async function clickAt(selector) {
    const { ws } = running;
    const [x, y] = await js(`(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()`);
    for (const type of ["mousePressed", "mouseReleased"]) await ws.send("Input.dispatchMouseEvent", { type, x, y, button: "left", clickCount: 1 });
  }

  test("a typed query shows the results as text and an answer whose citation opens its result in the tab", async () => {
    const { ws } = running;
    const before = vendor.state.requests.length;
    await js(`(() => { const a = document.getElementById("browserAddress"); a.focus(); a.select(); return true; })()`);
    await ws.send("Input.insertText", { text: "kiwi harvest" });
    await key("Escape", "Escape", 27); // the suggestion list closes; Enter then submits the field
    await key("Enter", "Enter", 13, "\r");

    await waitUntil(() => js(`document.querySelectorAll(".browser-result-title").length === 2`), { what: "the results" });
    assert.deepEqual(await js(`[...document.querySelectorAll(".browser-result-title")].map((a) => a.textContent)`), ["First <b>result</b>", "Second result"]);
    assert.equal(await js(`document.querySelectorAll(".browser-search-page b").length`), 0, "the title's markup is text");
    const search = vendor.state.requests.slice(before).find((r) => r.method === "GET" && r.path === "/api/browser/search" && new URLSearchParams(r.search).get("q") === "kiwi harvest");
    assert.ok(search, "the vendor was asked");
    assert.match(search.headers["x-vantrel-client-id"], /^[A-Za-z0-9_-]{16,}$/);
    assert.equal(new URLSearchParams(search.search).get("type"), "web");

    await waitUntil(() => js(`document.querySelector(".browser-answer h3")?.textContent === "AI answer"`), { what: "the AI answer" });
    // The panel shows "Writing the answer…" under the heading until the answer is in.
    await waitUntil(() => js(`document.querySelector(".browser-answer-head .muted").textContent === "Generated with openai-compatible · loop-model"`), { what: "the answer's provider line" });
    assert.equal(await js(`document.querySelector(".browser-answer-text h4").textContent`), "Short answer");
    assert.match(await js(`document.querySelector(".browser-answer-text").textContent`), /<b>stays<\/b> text\./);
    const sent = asked.at(-1);
    assert.equal(sent.url, "/v1/chat/completions");
    assert.equal(sent.authorization, "Bearer sk-loopback-test");
    assert.equal(sent.body.model, "loop-model");
    assert.match(sent.body.messages[1].content, /\[2\] Second result\nURL: https:\/\/example\.test\/two/);

    await clickAt(".browser-answer-text button[data-cite='2']");
    await waitUntil(() => js(`(() => { const p = window.CV.browserPanel(); const t = p.state.list.tabs.find((x) => x.id === p.state.list.activeId); return t.type === "url" && t.url === "https://example.test/two"; })()`), { what: "the cited result in the tab" });
    const view = await running.app.page((u) => u.startsWith("https://example.test/two"));
    view.close();
    assert.equal(await js(`document.getElementById("browserAddress").value`), "https://example.test/two");
  });
});
