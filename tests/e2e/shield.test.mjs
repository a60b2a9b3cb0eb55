// The shield through the real program: tab pages load a fixture that asks for a built-in
// tracker domain, a host from the stored host list and a third-party host; the request
// filter refuses them by mode, the status commands count and list them, and the page
// runtime's effects are visible in the page. Test host names resolve to the loopback
// fixture server through the engine's host-resolver rules.
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { App, useWorkspace, environmentFor, makeProfile, sleep, waitUntil, shellInvoke, shellOk } from "./lib/app.mjs";

const RESOURCES = {
  builtin: "ads.doubleclick.net",
  listed: "listed.test",
  third: "third.test",
};

// `suffix` follows every resource host: "." writes each one with a final dot.
function fixturePage(port, tag, suffix = "") {
  const tags = Object.entries(RESOURCES).map(([name, host]) =>
    `<script src="http://${host}${suffix}:${port}/${name}.js?tag=${tag}"
       onload="__r.${name}='loaded'" onerror="__r.${name}='failed'"></script>`).join("\n");
  return `<!doctype html><meta charset="utf-8"><title>Shield ${tag}</title>
<script>window.__r = {};</script>
${tags}
<body>shield fixture</body>`;
}

// Every request that reaches the server, as "host path?query".
function fixtureServer(seen) {
  return http.createServer((req, res) => {
    const host = (req.headers.host ?? "").replace(/:\d+$/, "");
    const url = new URL(req.url, "http://x");
    seen.push(`${host} ${url.pathname}${url.search}`);
    if (url.pathname === "/page" || url.pathname === "/other") {
      res.writeHead(200, { "content-type": "text/html; charset=utf-8" });
      res.end(fixturePage(req.socket.localPort, url.searchParams.get("tag") ?? "none", url.searchParams.get("dot") ? "." : ""));
    } else if (url.pathname.endsWith(".js")) {
      res.writeHead(200, { "content-type": "text/javascript" });
      res.end("void 0;");
    } else {
      res.writeHead(404, { "content-type": "text/plain" });
      res.end("none");
    }
  });
}

describe("shield", () => {
  const seen = [];
  let server, port, home, extraEnv;

  before(async () => {
    server = fixtureServer(seen);
    port = await new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server.address().port)));
    home = makeProfile();
    // A hand-edited stored list in hosts format: the status command loads it.
    const folder = path.join(home, "data", "com.corvella.browser");
    fs.mkdirSync(folder, { recursive: true });
    fs.writeFileSync(path.join(folder, "browser-shield-hosts.txt"),
      "# mine\n0.0.0.0 listed.test\n0.0.0.0 other-listed.example # x\n127.0.0.1 localhost\n");
    const base = environmentFor(home, 0).QTWEBENGINE_CHROMIUM_FLAGS;
    extraEnv = {
      QTWEBENGINE_CHROMIUM_FLAGS: `${base} --host-resolver-rules="MAP *.test 127.0.0.1,MAP *.doubleclick.net 127.0.0.1,` +
        `MAP *.test. 127.0.0.1,MAP *.doubleclick.net. 127.0.0.1"`,
    };
  });
  const running = useWorkspace(() => ({ home, extraEnv, ready: false }));
  after(() => server?.close());

  const invoke = (command, args) => shellInvoke(running.ws, command, args);
  const ok = (command, args) => shellOk(running.ws, command, args);
  const bounds = { x: 0, y: 0, width: 400, height: 300 };
  const reached = (tag) => seen.filter((s) => s.includes(`tag=${tag}`) && !s.includes("/page"))
    .map((s) => s.split(" ")[1].split(".js")[0].slice(1)).sort();
  const pageOf = (url) => running.app.page((u) => u.startsWith(url));
  // Opens a tab in `mode` (stored before the tab exists, so its first requests see it) and
  // waits for the page's three resources to settle.
  async function openTab(tabId, mode, tag, query = "") {
    if (mode) await ok("browser_set_shield_mode", { tabId, mode });
    const url = `http://site.test:${port}/page?tag=${tag}${query}`;
    await ok("browser_create_tab", { tabId, input: url, bounds, visible: true });
    const tab = await pageOf(url);
    await waitUntil(async () => Object.keys(await tab.evaluate("window.__r ?? {}")).length === 3,
      { what: `the resources of ${tag}` });
    return tab;
  }

  test("the stored list is loaded by the status command", async () => {
    const status = await ok("browser_shield_list_status");
    assert.equal(status.domains, 2);
    assert.equal(status.source, "Grayfield unified hosts");
    assert.ok(status.updated_at > 0);
  });

  test("standard blocks the built-in tracker and the listed host", async () => {
    const tab = await openTab("std", null, "std");
    assert.deepEqual(await tab.evaluate("window.__r"), { builtin: "failed", listed: "failed", third: "loaded" });
    assert.deepEqual(reached("std"), ["third"]);
    const status = await ok("browser_shield_status", { tabId: "std" });
    assert.equal(status.mode, "standard");
    assert.equal(status.blocked, 2);
    assert.deepEqual([...status.recent].sort(), ["ads.doubleclick.net", "listed.test"]);
    tab.close();
  });

  test("strict blocks every outside host, top-level loads included", async () => {
    const tab = await openTab("str", "strict", "str");
    assert.deepEqual(await tab.evaluate("window.__r"), { builtin: "failed", listed: "failed", third: "failed" });
    assert.deepEqual(reached("str"), []);
    let status = await ok("browser_shield_status", { tabId: "str" });
    assert.deepEqual([status.mode, status.blocked], ["strict", 3]);
    assert.deepEqual([...status.recent].sort(), ["ads.doubleclick.net", "listed.test", "third.test"]);
    tab.close();

    // The first-party host stays the one the tab was created with: another site's page is
    // refused before it reaches the server, and the engine shows its error page.
    const other = `http://other.test:${port}/other?tag=str-nav`;
    await ok("browser_navigate_tab", { tabId: "str", input: other });
    await waitUntil(async () => (await ok("browser_shield_status", { tabId: "str" })).blocked === 4,
      { what: "the refused top-level load" });
    status = await ok("browser_shield_status", { tabId: "str" });
    assert.equal(status.recent[0], "other.test");
    const shown = await pageOf(other);
    await waitUntil(async () => (await shown.evaluate("document.body?.innerText ?? ''")).includes("ERR_BLOCKED_BY_CLIENT"),
      { what: "the engine's error page" });
    shown.close();
    await sleep(300);
    assert.ok(!seen.some((s) => s.startsWith("other.test")), seen.join("\n"));
  });

  test("a final dot does not make another host", async () => {
    const tab = await openTab("dot", null, "dot", "&dot=1");
    assert.deepEqual(await tab.evaluate("window.__r"), { builtin: "failed", listed: "failed", third: "loaded" });
    assert.deepEqual(reached("dot"), ["third"]);
    const status = await ok("browser_shield_status", { tabId: "dot" });
    assert.equal(status.blocked, 2);
    assert.deepEqual([...status.recent].sort(), ["ads.doubleclick.net", "listed.test"]);
    tab.close();
    // The same page with the shield off: every host with a final dot resolves and loads.
    const open = await openTab("dot-off", "off", "dot-off", "&dot=1");
    assert.deepEqual(await open.evaluate("window.__r"), { builtin: "loaded", listed: "loaded", third: "loaded" });
    open.close();
  });

  test("off blocks nothing and counts nothing", async () => {
    const tab = await openTab("off", "off", "off");
    assert.deepEqual(await tab.evaluate("window.__r"), { builtin: "loaded", listed: "loaded", third: "loaded" });
    assert.deepEqual(reached("off"), ["builtin", "listed", "third"]);
    assert.deepEqual(await ok("browser_shield_status", { tabId: "off" }), { mode: "off", blocked: 0, recent: [] });
    tab.close();
  });

  // A tab on an address with tracking parameters, its page loaded; `mode(m)` sets the shield's
  // mode and waits for the page's runtime to take it.
  async function runtimeTab(tabId) {
    const url = `http://site.test:${port}/page?tag=${tabId}&utm_source=news&keep=1&gclid=abc`;
    await ok("browser_create_tab", { tabId, input: url, bounds, visible: true });
    const tab = await pageOf(`http://site.test:${port}/page?tag=${tabId}`);
    await waitUntil(async () => Object.keys(await tab.evaluate("window.__r ?? {}")).length === 3, { what: "the page" });
    const mode = async (m) => {
      const status = await ok("browser_set_shield_mode", { tabId, mode: m });
      assert.equal(status.mode, m);
      await waitUntil(async () => (await tab.evaluate("window.__corvellaShieldMode")) === m, { what: `the runtime in ${m}` });
    };
    const tryWorker = (src) => tab.evaluate(`(() => {
      try { const w = new Worker(${JSON.stringify(src)}); w.terminate(); return "created"; }
      catch (e) { return e.name + ": " + e.message; }
    })()`);
    return { tab, mode, tryWorker };
  }

  test("the page runtime in standard mode: do-not-track, the address cleaned in place, mining workers refused", async () => {
    const { tab, mode, tryWorker } = await runtimeTab("rt-standard");
    const historyLength = await tab.evaluate("history.length");
    await tab.evaluate("history.replaceState({ kept: 1 }, '')");
    await mode("standard");
    assert.equal(await tab.evaluate("location.href"), `http://site.test:${port}/page?tag=rt-standard&keep=1`);
    assert.equal(await tab.evaluate("history.length"), historyLength);
    assert.deepEqual(await tab.evaluate("history.state"), { kept: 1 });
    assert.equal(await tab.evaluate("navigator.doNotTrack"), "1");
    assert.equal(await tryWorker("/coinhive-miner.js"), "SecurityError: Cryptomining worker blocked by Corvella Shield.");
    assert.equal(await tryWorker("/plain-worker.js"), "created");
    tab.close();
  });

  test("the page runtime in strict mode: common hardware figures and a protected GPU name", async () => {
    const { tab, mode } = await runtimeTab("rt-strict");
    await mode("strict");
    assert.deepEqual(await tab.evaluate("[navigator.hardwareConcurrency, navigator.deviceMemory, navigator.doNotTrack]"),
      [4, 8, "1"]);
    const gpu = await tab.evaluate(`(() => {
      const gl = document.createElement("canvas").getContext("webgl");
      return gl ? [gl.getParameter(37445), gl.getParameter(37446)] : "no webgl";
    })()`);
    if (gpu !== "no webgl") assert.deepEqual(gpu, ["Corvella", "Protected GPU"]);
    tab.close();
  });

  test("the page runtime switched off after strict: installed once, it answers \"0\", gives the real figures and lets workers through", async () => {
    const { tab, mode, tryWorker } = await runtimeTab("rt-off");
    await mode("standard");
    const cores = await tab.evaluate("navigator.hardwareConcurrency");
    await mode("strict");
    await mode("off");
    assert.equal(await tab.evaluate("navigator.doNotTrack"), "0");
    assert.equal(await tab.evaluate("navigator.hardwareConcurrency"), cores);
    assert.equal(await tryWorker("/coinhive-miner.js"), "created");
    tab.close();
  });

  test("an invalid identifier keeps its stored mode", async () => {
    assert.deepEqual(await invoke("browser_set_shield_mode", { tabId: "", mode: "off" }),
      { ok: false, error: "Invalid browser tab identifier." });
    assert.deepEqual(await ok("browser_shield_status", { tabId: "" }), { mode: "off", blocked: 0, recent: [] });
  });
});

// The stored list is active from start-up: no status query, no open panel, and the first
// tab's requests to a listed host are refused.
test("a stored list blocks its hosts from the first tab on, with no panel opened", async () => {
  const seen = [];
  const server = fixtureServer(seen);
  const port = await new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server.address().port)));
  const home = makeProfile();
  const folder = path.join(home, "data", "com.corvella.browser");
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(folder, "browser-shield-hosts.txt"), "listed.test\nother-listed.example");
  const base = environmentFor(home, 0).QTWEBENGINE_CHROMIUM_FLAGS;
  const app = await App.startSettled({ home, extraEnv: { QTWEBENGINE_CHROMIUM_FLAGS: `${base} --host-resolver-rules="MAP *.test 127.0.0.1"` } });
  try {
    const ws = await app.workspace();
    // The workspace target shows up as its document starts; its bridge is there a moment later.
    await waitUntil(() => ws.evaluate("typeof window.__vantrelShell?.invoke === 'function'"), { what: "the shell bridge" });
    const url = `http://site.test:${port}/page?tag=start`;
    await shellOk(ws, "browser_create_tab", { tabId: "first", input: url, bounds: { x: 0, y: 0, width: 400, height: 300 }, visible: true });
    const tab = await app.page((u) => u.startsWith(url));
    await waitUntil(async () => Object.keys(await tab.evaluate("window.__r ?? {}")).length === 3, { what: "the resources" });
    assert.equal((await tab.evaluate("window.__r")).listed, "failed");
    assert.ok(!seen.some((s) => s.startsWith("listed.test")), seen.join("\n"));
    assert.deepEqual([...(await shellOk(ws, "browser_shield_status", { tabId: "first" })).recent].sort(), ["ads.doubleclick.net", "listed.test"]);
    tab.close();
    ws.close();
  } finally {
    await app.stop();
    app.cleanup();
    server.close();
  }
});
