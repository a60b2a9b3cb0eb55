// Activity in the real program: with recording on, a page kept open in a tab for a few seconds
// becomes an event in the native store and on the Activity dashboard; a private tab leaves
// nothing. The page is served on 127.0.0.1.
// Set VANTREL_E2E_SHOTS to a folder to keep a picture of the dashboard.
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { useWorkspace, shellInvoke, sleep, waitUntil } from "./lib/app.mjs";

function serve(req, res) {
  const name = new URL(req.url, "http://x").pathname.slice(1) || "home";
  res.writeHead(200, { "content-type": "text/html; charset=utf-8" });
  res.end(`<!doctype html><meta charset="utf-8"><title>Loopback ${name}</title><body style="font:24px sans-serif"><h1>Loopback ${name}</h1></body>`);
}

describe("activity tracker", () => {
  let server, base;
  const shots = process.env.VANTREL_E2E_SHOTS;
  const running = useWorkspace();

  before(async () => {
    server = http.createServer(serve);
    await new Promise((r) => server.listen(0, "127.0.0.1", r));
    base = `http://127.0.0.1:${server.address().port}`;
    await running.ws.send("Page.enable");
  });
  after(() => server?.close());

  const js = (expression) => running.ws.evaluate(expression);
  const invoke = (command, args) => shellInvoke(running.ws, command, args);
  const stored = async () => {
    const reply = await invoke("activity_load_events");
    assert.equal(reply.ok, true, JSON.stringify(reply));
    return reply.value;
  };
  const activeUrl = () => js("(() => { const s = window.CV.browserPanel().state.list; const t = s.tabs.find((x) => x.id === s.activeId); return t ? t.url : ''; })()");

  async function typeAddress(text) {
    await js(`(() => { const a = document.getElementById("browserAddress"); a.focus(); a.select(); return true; })()`);
    const { ws } = running;
    await ws.send("Input.insertText", { text });
    await ws.send("Input.dispatchKeyEvent", { type: "keyDown", key: "Enter", code: "Enter", windowsVirtualKeyCode: 13, text: "\r" });
    await ws.send("Input.dispatchKeyEvent", { type: "keyUp", key: "Enter", code: "Enter", windowsVirtualKeyCode: 13 });
  }

  /** A plain-HTTP address asks once per host; the user goes on. */
  async function acceptPlainHttp() {
    const asked = await waitUntil(() => js(`(() => { const m = document.getElementById("modal");
      return Boolean(m && !m.classList.contains("hidden") && m.querySelector(".btn.primary")); })()`), { timeoutMs: 3000, what: "the plain HTTP question" }).catch(() => false);
    if (asked) await js(`document.querySelector("#modal .btn.primary").click(); true`);
  }

  /** Shows the page in the active tab for 3 s, then opens a new tab, which closes its visit. */
  async function visitFor3s(url) {
    await typeAddress(url);
    await acceptPlainHttp();
    const view = await running.app.page((u) => u === url);
    await waitUntil(async () => (await view.evaluate("document.visibilityState")) === "visible", { what: `${url} shown` });
    view.close();
    assert.equal(await activeUrl(), url);
    await sleep(3000);
    await js(`document.querySelector(".browser-new-tab").click(); true`);
  }

  const dashboard = (expression) => js(`(() => { const f = document.getElementById("vantrelActivityFrame");
    const d = f && f.contentDocument; return d ? (${expression}) : null; })()`);

  test("with recording on, a page seen for 3 s is stored natively and shown on the dashboard", async () => {
    const { ws } = running;
    await js("window.CV.loadActivityTracker().then(() => { window.CV.activityTracker.enable({ open: false }); return true; })");
    assert.equal(await js("window.CV.activityTracker.isEnabled()"), true);
    await js("window.CV.openBrowser(); true");
    await waitUntil(() => js("Boolean(document.getElementById('browserNativeHost'))"), { what: "the browser panel" });

    const url = `${base}/visit`;
    await visitFor3s(url);
    await js("window.CV.openActivity(); true");

    const event = await waitUntil(async () => (await stored()).find((e) => e.url === url), { what: "the visit in the native store" });
    assert.ok(event.durationSeconds >= 3 && event.durationSeconds < 60, `duration ${event.durationSeconds}`);
    assert.equal(event.hostname, "127.0.0.1");
    assert.equal(event.category, "Work");
    assert.match(event.title, /Loopback visit|127\.0\.0\.1/);

    await waitUntil(() => js(`document.getElementById("activityStatus")?.classList.contains("hidden")`), { what: "the dashboard to announce itself" });
    const sites = await waitUntil(async () => {
      const labels = await dashboard(`[...d.querySelectorAll(".bar-label")].map((x) => x.textContent)`);
      return labels && labels.includes("127.0.0.1") && labels;
    }, { what: "the site on the dashboard" });
    assert.ok(sites.includes("127.0.0.1"));
    const recent = await dashboard(`[...d.querySelectorAll(".recent-title")].map((x) => x.textContent)`);
    assert.ok(recent.includes(event.title), JSON.stringify(recent));
    assert.notEqual(await dashboard(`d.querySelector(".card-value").textContent`), "0 s");
    if (shots) {
      fs.mkdirSync(shots, { recursive: true });
      const { data } = await ws.send("Page.captureScreenshot", { format: "png" });
      fs.writeFileSync(path.join(shots, "activity-dashboard.png"), Buffer.from(data, "base64"));
    }
  });

  test("a private tab leaves no event", async () => {
    await js("window.CV.openBrowser(); true");
    await waitUntil(() => js("Boolean(document.getElementById('browserNativeHost'))"), { what: "the browser panel" });
    await js(`document.querySelector('[data-action="private"]').click(); true`);
    await waitUntil(() => js("(() => { const s = window.CV.browserPanel().state.list; return Boolean(s.tabs.find((x) => x.id === s.activeId)?.private); })()"),
      { what: "a private tab" });
    const url = `${base}/secret`;
    await visitFor3s(url);
    await js("window.CV.openActivity(); true");
    await waitUntil(() => js(`document.getElementById("activityStatus")?.classList.contains("hidden")`), { what: "the dashboard" });
    await sleep(1000); // past the store's debounce
    const events = await stored();
    assert.ok(events.some((e) => e.url === `${base}/visit`), "the earlier visit is still there");
    assert.equal(events.filter((e) => String(e.url).includes("/secret")).length, 0);
    assert.equal(await js(`JSON.parse(localStorage.getItem("cvActivityEvents")).filter((e) => e.url.includes("/secret")).length`), 0);
    const recent = await dashboard(`[...d.querySelectorAll(".recent-title")].map((x) => x.title)`);
    assert.ok(!recent.some((x) => x.includes("/secret")));
  });
});
