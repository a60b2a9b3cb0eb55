// Browser tabs through the real program: tab webviews over the workspace, navigation
// policy, page events, tab actions, native page windows, the system-browser hand-over and
// runtime metrics. Pages come from loopback servers started here.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import https from "node:https";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { useWorkspace, sleep, waitUntil, shellInvoke, shellOk, ENGINE_FLAGS, recordEvents } from "./lib/app.mjs";

const EVENTS = [
  "browser-tab-load", "browser-tab-title", "browser-tab-navigated", "browser-popup-requested",
  "download-blocked", "browser-inspect-requested", "page-navigated",
];
const REASON = "Automatic download blocked. Use Download guard to assess, quarantine, scan, then release manually.";

function page(title, body = "") {
  return `<!doctype html><meta charset="utf-8"><title>${title}</title><body>${body}</body>`;
}

const LINKS = `
  <a id="blank" target="_blank" href="/page/popup">new window</a>
  <a id="mail" href="mailto:someone@example.com">mail</a>
  <a id="file" href="file:///etc/passwd">file</a>
  <a id="download" href="/file.bin">download</a>`;

// The tab fixture: titled pages with links, a download, a page that never finishes
// loading, and media elements.
function fixtureServer() {
  const hanging = new Set();
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, "http://x");
    if (url.pathname === "/file.bin") {
      res.writeHead(200, { "content-type": "application/octet-stream", "content-disposition": "attachment; filename=file.bin" });
      res.end("not for the disk");
    } else if (url.pathname === "/hang") {
      hanging.add(res);  // answered only when the server closes
    } else if (url.pathname === "/stall") {
      res.writeHead(200, { "content-type": "text/html" });
      res.end(page("Stalled", `<img src="/hang">`));
    } else if (url.pathname === "/media") {
      res.writeHead(200, { "content-type": "text/html" });
      res.end(page("Media", `<video></video><audio></audio>`));
    } else if (url.pathname === "/titled") {
      res.writeHead(200, { "content-type": "text/html; charset=utf-8" });
      res.end(page(url.searchParams.get("t") ?? ""));
    } else {
      res.writeHead(200, { "content-type": "text/html" });
      res.end(page(`Page ${url.pathname.split("/").pop()}`, LINKS));
    }
  });
  server.closeAll = () => { for (const res of hanging) res.destroy(); server.close(); };
  return server;
}

// A self-signed HTTPS server for native page windows (the program runs with certificate
// errors ignored, for this test only).
function httpsServer(dir, httpBase) {
  const key = path.join(dir, "key.pem");
  const cert = path.join(dir, "cert.pem");
  execFileSync("openssl", ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
    "-days", "1", "-subj", "/CN=127.0.0.1"], { stdio: "ignore" });
  return https.createServer({ key: fs.readFileSync(key), cert: fs.readFileSync(cert) }, (req, res) => {
    if (req.url === "/report.zip") {
      res.writeHead(200, { "content-type": "application/zip", "content-disposition": "attachment; filename=report.zip" });
      res.end("zip");
      return;
    }
    res.writeHead(200, { "content-type": "text/html" });
    res.end(page("Native page", `<a id="plain" href="${httpBase}/page/plain">plain</a><a id="zip" href="/report.zip">zip</a>`));
  });
}

const listen = (server) => new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server.address().port)));

describe("browser tabs", () => {
  let server, secure, base, secureBase, scratch, xdgLog, extraEnv;

  before(async () => {
    scratch = fs.mkdtempSync(path.join(os.tmpdir(), "vantrel-tabs-"));
    server = fixtureServer();
    base = `http://127.0.0.1:${await listen(server)}`;
    secure = httpsServer(scratch, base);
    secureBase = `https://127.0.0.1:${await listen(secure)}`;
    // xdg-open stand-in: records its argument vector, one element per line.
    const bin = path.join(scratch, "bin");
    fs.mkdirSync(bin);
    xdgLog = path.join(scratch, "xdg-open.log");
    fs.writeFileSync(path.join(bin, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$#" "$@" > "$XDG_OPEN_LOG"\n`, { mode: 0o755 });

    extraEnv = {
      PATH: `${bin}:${process.env.PATH}`,
      XDG_OPEN_LOG: xdgLog,
      QTWEBENGINE_CHROMIUM_FLAGS: `${ENGINE_FLAGS} --ignore-certificate-errors`,
    };
  });
  const running = useWorkspace(() => ({ extraEnv, ready: false }));
  before(() => recordEvents(running.ws, EVENTS));

  after(async () => {
    server?.closeAll();
    secure?.close();
    fs.rmSync(scratch, { recursive: true, force: true });
  });

  const invoke = (command, args) => shellInvoke(running.ws, command, args);
  const ok = (command, args) => shellOk(running.ws, command, args);
  const events = () => running.ws.evaluate("window.__events");
  const clearEvents = () => running.ws.evaluate("window.__events.length = 0");
  const waitEvent = (pred, what) => waitUntil(async () => (await events()).find(pred), { what, timeoutMs: 20000 });
  const loaded = (tabId, url) =>
    waitEvent((e) => e.event === "browser-tab-load" && e.tab_id === tabId && e.url === url && e.phase === "finished",
      `"finished" of ${url}`);
  const box = (x, y, width, height) => ({ x, y, width, height });
  const create = (tabId, input, bounds = box(40, 60, 300, 200), visible = true) =>
    invoke("browser_create_tab", { tabId, input, bounds, visible });
  const tabSession = (url) => running.app.page((u) => u === url);
  const click = (session, selector) =>
    session.send("Runtime.evaluate", { expression: `document.querySelector(${JSON.stringify(selector)}).click()`, userGesture: true });
  const pageTargets = async () => (await running.app.targets()).filter((t) => t.type === "page");
  const metrics = () => ok("browser_runtime_metrics");

  test("creating a tab loads the page and reports navigation, load and title", async () => {
    await clearEvents();
    const url = `${base}/page/one`;
    assert.deepEqual(await create("news 1", `  ${url}  `), { ok: true, value: { tab_id: "news 1", label: "browser_news_1", url } });
    await loaded("news 1", url);
    await waitEvent((e) => e.event === "browser-tab-title" && e.title === "Page one", "the title");
    const mine = (await events()).filter((e) => e.tab_id === "news 1");
    const at = (pred) => mine.findIndex(pred);
    const navigated = at((e) => e.event === "browser-tab-navigated" && e.url === url);
    const started = at((e) => e.event === "browser-tab-load" && e.phase === "started" && e.url === url);
    const finished = at((e) => e.event === "browser-tab-load" && e.phase === "finished" && e.url === url);
    // The address is reported once the page shows it: after the load started, before it ends.
    assert.ok(started >= 0 && started < navigated && navigated < finished, JSON.stringify(mine));
    assert.deepEqual(Object.keys(mine[started]), ["event", "tab_id", "url", "phase"]);
  });

  test("the view takes the given rectangle, clamped, and hides and shows", async () => {
    const url = `${base}/page/geometry`;
    await ok("browser_create_tab", { tabId: "geo", input: url, bounds: box(40, 60, 300, 200), visible: true });
    const tab = await tabSession(url);
    const state = () => tab.evaluate("[innerWidth, innerHeight, document.visibilityState]");
    await waitUntil(async () => JSON.stringify(await state()) === JSON.stringify([300, 200, "visible"]), { what: "300 × 200, shown" });

    assert.equal(await ok("browser_set_tab_bounds", { tabId: "geo", bounds: { x: -20, y: 5, width: 0, height: 300 }, visible: true }), null);
    await waitUntil(async () => JSON.stringify(await state()) === JSON.stringify([1, 300, "visible"]), { what: "1 × 300" });

    assert.equal(await ok("browser_set_tab_bounds", { tabId: "geo", bounds: [10, 20, 640, 480], visible: false }), null);
    await waitUntil(async () => (await state())[2] === "hidden", { what: "hidden" });
    assert.equal(await ok("browser_set_tab_visible", { tabId: "geo", visible: true }), null);
    await waitUntil(async () => JSON.stringify(await state()) === JSON.stringify([640, 480, "visible"]), { what: "640 × 480, shown" });
    assert.equal(await ok("browser_set_tab_visible", { tabId: "geo", visible: false }), null);
    await waitUntil(async () => (await state())[2] === "hidden", { what: "hidden again" });
    tab.close();
  });

  test("a tab created hidden still loads and reports its loads", async () => {
    await clearEvents();
    const url = `${base}/page/hidden`;
    await ok("browser_create_tab", { tabId: "bg", input: url, bounds: box(0, 0, 200, 100), visible: false });
    await loaded("bg", url);
    const tab = await tabSession(url);
    assert.equal(await tab.evaluate("document.visibilityState"), "hidden");
    assert.equal(await tab.evaluate("document.title"), "Page hidden");
    tab.close();
  });

  test("a second creation with the same identifier reuses the view and its handlers", async () => {
    const first = `${base}/page/first`;
    const second = `${base}/page/second`;
    await ok("browser_create_tab", { tabId: "a b", input: first, bounds: box(0, 0, 200, 100), visible: true });
    await loaded("a b", first);
    const before = await pageTargets();
    const tabsBefore = (await metrics()).browser_webviews;
    const targetId = before.find((t) => t.url === first).id;
    await clearEvents();
    // "a_b" sanitises to the same label; the events still carry the first identifier.
    assert.deepEqual(await create("a_b", second, box(5, 5, 320, 240), false),
      { ok: true, value: { tab_id: "a_b", label: "browser_a_b", url: second } });
    await loaded("a b", second);
    const after = await pageTargets();
    assert.equal(after.length, before.length);
    assert.equal(after.find((t) => t.id === targetId)?.url, second);
    assert.equal((await metrics()).browser_webviews, tabsBefore);
    assert.ok(!(await events()).some((e) => e.tab_id === "a_b"), "no handlers were added for the second identifier");
    const tab = await tabSession(second);
    assert.equal(await tab.evaluate("document.visibilityState"), "hidden");
    tab.close();
  });

  test("two creations of one new tab in flight at once build one view", async () => {
    const { ws } = running;
    const before = (await metrics()).browser_webviews;
    const url = `${base}/page/twice`;
    const args = { tabId: "twin", input: url, bounds: box(0, 0, 200, 100), visible: false };
    const replies = await ws.evaluate(`Promise.all([1, 2].map(() =>
      window.__vantrelShell.invoke("browser_create_tab", ${JSON.stringify(args)})))`);
    assert.deepEqual(replies, [1, 2].map(() => ({ tab_id: "twin", label: "browser_twin", url })));
    assert.equal((await metrics()).browser_webviews, before + 1);
    await ok("browser_close_tab", { tabId: "twin" });
  });

  test("closing answers null twice, drops the view at once and allows a new one", async () => {
    const url = `${base}/page/closing`;
    await ok("browser_create_tab", { tabId: "shut", input: url, bounds: box(0, 0, 200, 100), visible: true });
    await loaded("shut", url);
    const open = await metrics();
    assert.equal(await ok("browser_close_tab", { tabId: "shut" }), null);
    assert.equal((await metrics()).browser_webviews, open.browser_webviews - 1);
    assert.equal(await ok("browser_close_tab", { tabId: "shut" }), null);
    assert.deepEqual(await invoke("browser_navigate_tab", { tabId: "shut", input: url }), { ok: false, error: "Browser tab unavailable." });
    await waitUntil(async () => !(await pageTargets()).some((t) => t.url === url), { what: "the page to go" });
    await clearEvents();
    await ok("browser_create_tab", { tabId: "shut", input: url, bounds: box(0, 0, 200, 100), visible: true });
    await loaded("shut", url);
    assert.equal((await metrics()).browser_webviews, open.browser_webviews);
    await ok("browser_close_tab", { tabId: "shut" });
  });

  test("refused identifiers and addresses", async () => {
    const cases = [
      [{ tabId: "", input: "example.com" }, "Invalid browser tab identifier."],
      [{ tabId: "x".repeat(81), input: "example.com" }, "Invalid browser tab identifier."],
      [{ tabId: "r", input: "example.com:8080" }, "Only HTTP and HTTPS pages can be opened in a browser tab."],
      [{ tabId: "r", input: "ftp://example.com/" }, "Only HTTP and HTTPS pages can be opened in a browser tab."],
      [{ tabId: "r", input: "javascript:alert(1)" }, "Only HTTP and HTTPS pages can be opened in a browser tab."],
    ];
    for (const [args, error] of cases)
      assert.deepEqual(await invoke("browser_create_tab", { ...args, bounds: box(0, 0, 10, 10), visible: true }), { ok: false, error });
    for (const [command, args] of [
      ["browser_navigate_tab", { tabId: "nobody", input: "example.com" }],
      ["browser_set_tab_bounds", { tabId: "nobody", bounds: [0, 0, 1, 1], visible: true }],
      ["browser_set_tab_visible", { tabId: "nobody", visible: true }],
      ["browser_tab_action", { tabId: "nobody", action: "back" }],
    ]) assert.deepEqual(await invoke(command, args), { ok: false, error: "Browser tab unavailable." }, command);
  });

  test("popups are reported and never opened", async () => {
    const url = `${base}/page/opener`;
    await ok("browser_create_tab", { tabId: "op", input: url, bounds: box(0, 0, 300, 200), visible: true });
    await loaded("op", url);
    const tab = await tabSession(url);
    const before = (await pageTargets()).length;
    await clearEvents();
    await click(tab, "#blank");
    await tab.send("Runtime.evaluate", { expression: `window.open("/page/scripted"); 1`, userGesture: true });
    await waitEvent((e) => e.event === "browser-popup-requested" && e.url === `${base}/page/scripted`, "the scripted popup");
    const popups = (await events()).filter((e) => e.event === "browser-popup-requested");
    assert.deepEqual(popups, [
      { event: "browser-popup-requested", source_tab_id: "op", url: `${base}/page/popup` },
      { event: "browser-popup-requested", source_tab_id: "op", url: `${base}/page/scripted` },
    ]);
    await sleep(1000);
    assert.equal((await pageTargets()).length, before);
    assert.equal(await tab.evaluate("location.href"), url);
    tab.close();
  });

  test("a download started by a page is refused, reported and writes nothing", async () => {
    const url = `${base}/page/downloads`;
    await ok("browser_create_tab", { tabId: "dl tab", input: url, bounds: box(0, 0, 300, 200), visible: true });
    await loaded("dl tab", url);
    const tab = await tabSession(url);
    await clearEvents();
    await click(tab, "#download");
    const blocked = await waitEvent((e) => e.event === "download-blocked", "download-blocked");
    assert.deepEqual(Object.keys(blocked), ["event", "page_label", "url", "destination", "blocked_at", "reason"]);
    assert.equal(blocked.page_label, "dl tab");
    assert.equal(blocked.url, `${base}/file.bin`);
    assert.equal(path.basename(blocked.destination), "file.bin");
    assert.equal(blocked.reason, REASON);
    assert.ok(Math.abs(blocked.blocked_at - Date.now()) < 60000);
    await sleep(1000);
    assert.ok(!fs.existsSync(blocked.destination), "no file at the proposed destination");
    tab.close();
  });

  test("other schemes are cancelled silently, the old report address included", async () => {
    const url = `${base}/page/schemes`;
    await ok("browser_create_tab", { tabId: "sch", input: url, bounds: box(0, 0, 300, 200), visible: true });
    await loaded("sch", url);
    const tab = await tabSession(url);
    await clearEvents();
    await click(tab, "#mail");
    await sleep(500);
    await click(tab, "#file");
    await sleep(500);
    const selector = "ul > li:nth-of-type(2) + a&b=c é";
    await tab.send("Runtime.evaluate", {
      expression: `location.href = "corvella-inspect://open?selector=" + encodeURIComponent(${JSON.stringify(selector)}); 1`,
      userGesture: true,
    });
    await sleep(1500);
    assert.deepEqual(await events(), []);
    assert.equal(await tab.evaluate("location.href"), url);
    tab.close();
  });

  /** A tab opened on `url` and loaded, with its page's session; `at(url)` waits for its address. */
  async function actionTab(tabId, url) {
    await ok("browser_create_tab", { tabId, input: url, bounds: box(0, 0, 300, 200), visible: true });
    await loaded(tabId, url);
    const tab = await tabSession(url);
    const at = (where) => waitUntil(async () => (await tab.evaluate("location.href")) === where, { what: where });
    return { tab, at };
  }

  test("back and forward move through the page's history; an unknown action is refused", async () => {
    const a = `${base}/page/history-a`;
    const b = `${base}/page/history-b`;
    const { tab, at } = await actionTab("act-history", a);
    assert.deepEqual(await ok("browser_navigate_tab", { tabId: "act-history", input: b }), { tab_id: "act-history", label: "browser_act-history", url: b });
    await loaded("act-history", b);
    assert.equal(await ok("browser_tab_action", { tabId: "act-history", action: "back" }), null);
    await at(a);
    assert.equal(await ok("browser_tab_action", { tabId: "act-history", action: "forward" }), null);
    await at(b);
    assert.deepEqual(await invoke("browser_tab_action", { tabId: "act-history", action: "Back" }), { ok: false, error: "Unknown browser action." });
    tab.close();
  });

  test("reload loads a fresh document", async () => {
    const url = `${base}/page/reload`;
    const { tab } = await actionTab("act-reload", url);
    await tab.evaluate("window.__mark = 1");
    await clearEvents();
    assert.equal(await ok("browser_tab_action", { tabId: "act-reload", action: "reload" }), null);
    await loaded("act-reload", url);
    await waitUntil(async () => (await tab.evaluate("window.__mark")) === undefined, { what: "a fresh document" });
    tab.close();
  });

  test("a page held back by an image that never arrives finishes only when stopped", async () => {
    const { tab, at } = await actionTab("act-stop", `${base}/page/stop`);
    const stall = `${base}/stall`;
    await clearEvents();
    await ok("browser_navigate_tab", { tabId: "act-stop", input: stall });
    await at(stall);
    await sleep(800);
    assert.ok(!(await events()).some((e) => e.event === "browser-tab-load" && e.phase === "finished"), "still loading");
    assert.equal(await ok("browser_tab_action", { tabId: "act-stop", action: "stop" }), null);
    // A stopped load ends as "stopped" (the engine's word for a load the user ended).
    await waitEvent((e) => e.event === "browser-tab-load" && e.tab_id === "act-stop" && e.url === stall && ["stopped", "finished"].includes(e.phase), "the stopped load");
    assert.equal(await tab.evaluate("document.readyState"), "complete");
    tab.close();
  });

  test("mute silences the media present at that moment, a later one plays with sound; unmute gives all their sound", async () => {
    const { tab } = await actionTab("act-mute", `${base}/media`);
    const muted = () => tab.evaluate("[...document.querySelectorAll('audio,video')].map((n) => n.muted)");
    assert.equal(await ok("browser_tab_action", { tabId: "act-mute", action: "mute" }), null);
    await waitUntil(async () => JSON.stringify(await muted()) === "[true,true]", { what: "muted" });
    await tab.evaluate("document.body.appendChild(document.createElement('video')); 1");
    assert.deepEqual(await muted(), [true, true, false]);
    assert.equal(await ok("browser_tab_action", { tabId: "act-mute", action: "unmute" }), null);
    await waitUntil(async () => JSON.stringify(await muted()) === "[false,false,false]", { what: "unmuted" });
    tab.close();
  });

  test("titles: blank ones are dropped, long ones cut, repeats reported again", async () => {
    const long = "é".repeat(130);
    const url = `${base}/titled?t=${encodeURIComponent(long)}`;
    await clearEvents();
    await ok("browser_create_tab", { tabId: "ttl", input: `${base}/titled?t=%20%20%20`, bounds: box(0, 0, 200, 100), visible: false });
    await loaded("ttl", `${base}/titled?t=%20%20%20`);
    await ok("browser_navigate_tab", { tabId: "ttl", input: url });
    await waitEvent((e) => e.event === "browser-tab-title" && e.title === "é".repeat(120), "the cut title");
    const titles = (await events()).filter((e) => e.event === "browser-tab-title").map((e) => e.title);
    assert.ok(titles.every((t) => t.trim() !== ""), JSON.stringify(titles));
    assert.ok(titles.every((t) => [...t].length <= 120), JSON.stringify(titles));
    // The same text set again is reported again.
    const tab = await tabSession(url);
    await clearEvents();
    await tab.evaluate(`document.title = "Again"; 1`);
    await waitEvent((e) => e.event === "browser-tab-title" && e.title === "Again", "Again");
    await tab.evaluate(`document.title = "Other"; document.title = "Again"; 1`);
    await waitUntil(async () => (await events()).filter((e) => e.title === "Again").length === 2, { what: "a second Again" });
    tab.close();
    await ok("browser_close_tab", { tabId: "ttl" });
  });

  test("metrics count the tab views and read the process memory", async () => {
    const before = await metrics();
    assert.deepEqual(Object.keys(before), ["working_set_bytes", "private_bytes", "webviews", "browser_webviews"]);
    assert.ok(before.working_set_bytes > 0 && before.private_bytes > 0, JSON.stringify(before));
    await ok("browser_create_tab", { tabId: "m", input: `${base}/page/m1`, bounds: box(0, 0, 10, 10), visible: false });
    await ok("browser_create_tab", { tabId: "m2", input: `${base}/page/m2`, bounds: box(0, 0, 10, 10), visible: false });
    const during = await metrics();
    assert.equal(during.browser_webviews, before.browser_webviews + 2);
    assert.equal(during.webviews, before.webviews + 2);
    await ok("browser_close_tab", { tabId: "m" });
    await ok("browser_close_tab", { tabId: "m2" });
    assert.equal((await metrics()).browser_webviews, before.browser_webviews);
  });

  test("a native page window opens HTTPS pages only", async () => {
    assert.deepEqual(await invoke("open_native_page", { input: `${base}/page/plain` }),
      { ok: false, error: "Native browsing only opens HTTPS pages. Use search results or an HTTPS URL." });
  });

  /** Opens `url` in a native page window; answers its record once "page-navigated" named it. */
  async function openNative(url) {
    await clearEvents();
    const record = await ok("open_native_page", { input: url });
    const nav = await waitEvent((e) => e.event === "page-navigated" && e.page_label === record.label, "page-navigated");
    return { record, nav };
  }

  test("a native page window is a webview of its own, not a tab, and reports where it navigates", async () => {
    const before = await metrics();
    const url = `${secureBase}/native`;
    const { record, nav } = await openNative(url);
    assert.match(record.label, /^page-127-0-0-1-\d+$/);
    assert.deepEqual(record, { label: record.label, url, downloads_blocked: true, popups_blocked: true });
    assert.deepEqual(Object.keys(nav), ["event", "page_label", "url", "at"]);
    assert.equal(nav.url, url);
    const during = await metrics();
    assert.equal(during.webviews, before.webviews + 1);
    assert.equal(during.browser_webviews, before.browser_webviews);
  });

  test("in a native page window a plain-HTTP link stays put, and a popup and a download are refused and logged", async () => {
    const url = `${secureBase}/native-refusals`;
    const { record } = await openNative(url);
    const win = await running.app.page((u) => u === url);
    await waitUntil(() => win.evaluate(`document.readyState === "complete"`), { what: "the native page" });
    await clearEvents();
    // One user action at a time: a navigation that starts while a cancelled one is still
    // being settled can be dropped with it.
    await click(win, "#plain");  // plain HTTP: stays put, says nothing
    await sleep(500);
    await win.send("Runtime.evaluate", { expression: `window.open("${secureBase}/elsewhere"); 1`, userGesture: true });
    await sleep(500);
    await click(win, "#zip");
    const blocked = await waitEvent((e) => e.event === "download-blocked", "download-blocked");
    assert.equal(blocked.page_label, record.label);
    assert.equal(blocked.url, `${secureBase}/report.zip`);
    await waitUntil(() => running.app.output.includes(`Blocked popup from ${record.label} to ${secureBase}/elsewhere`), { what: "the popup line" });
    await waitUntil(() => running.app.output.includes(`Blocked automatic download in ${record.label}: ${secureBase}/report.zip -> ${blocked.destination}`),
      { what: "the download line" });
    await sleep(500);
    // The download's own navigation is an HTTPS one; the plain-HTTP link left no trace.
    assert.deepEqual((await events()).map((e) => [e.event, e.url]),
      [["page-navigated", `${secureBase}/report.zip`], ["download-blocked", `${secureBase}/report.zip`]]);
    assert.equal(await win.evaluate("location.href"), url);
    win.close();
  });

  test("only official download links reach the system browser, as one argument", async () => {
    for (const [input, error] of [
      ["http://vantrel.app/", "Only HTTPS update links can be opened."],
      ["https://www.vantrel.app/", "Only official Corvella update links can be opened."],
      ["https://vantrel.app/download", "Only official Corvella download links can be opened."],
    ]) assert.deepEqual(await invoke("open_external_url", { input }), { ok: false, error }, input);
    assert.ok(!fs.existsSync(xdgLog));
    assert.equal(await ok("open_external_url", { input: " https://vantrel.app/downloads/setup 1.deb?x=$(id)#y " }), null);
    await waitUntil(() => fs.existsSync(xdgLog) && fs.readFileSync(xdgLog, "utf8").endsWith("\n"), { what: "xdg-open" });
    assert.equal(fs.readFileSync(xdgLog, "utf8"), "1\nhttps://vantrel.app/downloads/setup%201.deb?x=$(id)#y\n");
  });

  test("prepare_navigation answers the search-or-address rule with the three flags", async () => {
    assert.deepEqual(await ok("prepare_navigation", { input: "" }),
      { url: "https://duckduckgo.com", downloads_blocked: true, external_execution_blocked: true, scan_required_before_save: true });
    assert.equal((await ok("prepare_navigation", { input: "crème brûlée" })).url, "https://duckduckgo.com/?q=cr%C3%A8me+br%C3%BBl%C3%A9e");
  });

  test("the workspace's own downloads are saved to the Downloads folder", async () => {
    const { ws } = running;
    const saved = path.join(running.app.home, "Downloads", "notes.md");
    await ws.evaluate(`(() => {
      const a = document.createElement("a");
      a.href = URL.createObjectURL(new Blob(["# Notes\\n"], { type: "text/markdown" }));
      a.download = "notes.md";
      document.body.appendChild(a);
      a.click();
      a.remove();
      return true;
    })()`);
    await waitUntil(() => fs.existsSync(saved) && fs.readFileSync(saved, "utf8") === "# Notes\n", { what: "the saved export" });
    assert.ok(!(await events()).some((e) => e.event === "download-blocked" && e.page_label === "main"));
  });
});
