import { test, describe, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { routeRequest, isUnder, BLOCKED_MESSAGE, OCR_MESSAGE } from "../../src/store/intercept.js";
import { installLocalApi } from "../../src/store/adapter.js";
import { createDesktopBridge } from "../../src/bridge/bridge.js";
import { createFakeFetch, createFakeShell, createWindow, freshIndexedDB } from "../support/harness.mjs";

test("prefix blocking is 'equal to or under'", () => {
  const table = [
    ["/api/apps", "/api/apps", true],
    ["/api/apps/x", "/api/apps", true],
    ["/api/appstore", "/api/apps", false],
    ["/api/marketplace/apps", "/api/apps", false],
  ];
  for (const [path, prefix, expected] of table) assert.equal(isUnder(path, prefix), expected, path);
});

describe("routing table", () => {
  const table = [
    ["GET", "/api/category-sources", "local"],
    ["POST", "/api/category-sources", "local"],
    ["DELETE", "/api/category-sources/abc", "local"],
    ["PUT", "/api/category-sources", "pass"],
    ["POST", "/api/upload", "local"],
    ["GET", "/api/upload", "blocked"],
    ["POST", "/api/convert/md", "local"],
    ["GET", "/api/ai/models", "local"],
    ["POST", "/api/ai/task", "local"],
    ["POST", "/api/ai/chat", "local"],
    ["POST", "/api/ai/ocr", "local"],
    ["GET", "/api/ai/other", "blocked"],
    ["POST", "/api/export", "blocked"],
    ["GET", "/api/pages", "blocked"],
    ["PUT", "/api/pages/abc", "blocked"],
    ["GET", "/api/apps", "blocked"],
    ["GET", "/api/wstats", "blocked"],
    ["GET", "/api/qr", "blocked"],
    ["GET", "/api/marketplace/apps", "pass"],
    ["GET", "/api/marketplace/me", "pass"],
    ["GET", "/api/browser/search", "pass"],
    ["GET", "/api/pagesx", "pass"],
    ["GET", "/assets/app.js", "pass"],
  ];
  for (const [method, path, kind] of table) test(`${method} ${path} → ${kind}`, () => assert.equal(routeRequest(method, path).kind, kind));
});

describe("adapter in the desktop shell", () => {
  let win;
  let network;
  const API = "https://vendor.test";
  beforeEach(() => {
    freshIndexedDB();
    const sse = 'data: {"choices":[{"delta":{"content":"Plant "}}]}\n\ndata: {"choices":[{"delta":{"content":"in May."}}]}\n\ndata: [DONE]\n\n';
    network = createFakeFetch({ "POST http://127.0.0.1:9/v1/chat/completions": () => new Response(sse), "*": { ok: true } });
    win = createWindow({ url: "vantrel://app/app.html", shell: createFakeShell({ installed_app_version: "0.1.75" }), fetch: network });
    win.CV_DESKTOP = createDesktopBridge(win, { apiOrigin: API, fallbackVersion: "0.1.75" });
    win.CV = { api: { friends: () => "remote" } };
    installLocalApi(win, { dbName: "test-db" });
  });

  test("private paths are answered here and never reach the network", async () => {
    const cases = [
      ["/api/pages", { method: "POST", body: "{}" }, 403, { error: BLOCKED_MESSAGE }],
      ["/api/export", { method: "POST" }, 403, { error: BLOCKED_MESSAGE }],
      ["vantrel://app/api/search?q=x", undefined, 403, { error: BLOCKED_MESSAGE }],
      ["/api/ai/ocr", { method: "POST" }, 200, { error: OCR_MESSAGE }],
      ["/api/upload", { method: "POST", body: new FormData() }, 400, { error: "aucun file" }],
      ["/api/convert/md", { method: "POST", body: JSON.stringify({ markdown: "# A\n- b" }) }, 200, { blocks: [{ type: "h1", text: "A" }, { type: "bullet", text: "b" }] }],
      ["/api/ai/task", { method: "POST", body: JSON.stringify({ task: "nope", text: "x" }) }, 200, { error: "unknown task" }],
    ];
    for (const [url, init, status, body] of cases) {
      const res = await win.fetch(url, init);
      assert.equal(res.status, status, url);
      assert.deepEqual(await res.json(), body, url);
    }
    const chat = await win.fetch("/api/ai/chat", { method: "POST", body: JSON.stringify({ messages: [] }) });
    assert.equal(chat.status, 503);
    assert.equal(await chat.text(), "Install or choose a model in AI settings.");
    assert.deepEqual(network.calls, []);
  });

  test("a request object keeps its method and body through the interception", async () => {
    const req = new Request("vantrel://app/api/convert/md", { method: "POST", body: JSON.stringify({ markdown: "- [x] done" }) });
    assert.deepEqual(await (await win.fetch(req)).json(), { blocks: [{ type: "todo", text: "done", checked: true }] });
    const withInit = new Request("vantrel://app/api/convert/md", { method: "POST", body: "{}" });
    const res = await win.fetch(withInit, { headers: { "X-A": "1" } });
    assert.deepEqual(await res.json(), { blocks: [{ type: "p", text: "" }] });
    assert.deepEqual(network.calls, []);
  });

  test("other /api/ paths go to the vendor with credentials; outside addresses pass untouched", async () => {
    await win.fetch("/api/marketplace/apps");
    await win.fetch("https://api.duckduckgo.com/?q=x");
    assert.deepEqual(network.calls.map((c) => [c.url, c.credentials]), [
      [`${API}/api/marketplace/apps`, "include"],
      ["https://api.duckduckgo.com/?q=x", "same-origin"],
    ]);
  });

  test("category files over multipart, upload as a data address", async () => {
    const form = new FormData();
    form.append("category", "Travel");
    form.append("files", new File(["plan"], "plan.txt", { type: "text/plain" }));
    const added = await (await win.fetch("/api/category-sources", { method: "POST", body: form })).json();
    assert.equal(added.sources[0].excerpt, "plan");
    const listed = await (await win.fetch("/api/category-sources?category=travel")).json();
    assert.deepEqual(listed.map((s) => s.name), ["plan.txt"]);
    await win.fetch(`/api/category-sources/${encodeURIComponent(listed[0].id)}`, { method: "DELETE" });
    assert.deepEqual(await (await win.fetch("/api/category-sources")).json(), []);
    const up = new FormData();
    up.append("file", new File(["hi"], "a.txt", { type: "text/plain" }));
    assert.deepEqual(await (await win.fetch("/api/upload", { method: "POST", body: up })).json(), { url: "data:text/plain;base64,aGk=", name: "a.txt" });
    assert.deepEqual(network.calls, []);
  });

  test("chat: context from visible, readable pages only, answer streamed from the local endpoint", async () => {
    const api = win.CV.api;
    await api.create({ title: "Garden plan", content: JSON.stringify([{ type: "p", text: "Plant tomatoes in May" }]) });
    const secret = await api.create({ title: "Garden secret", props: { _hidden: true }, content: JSON.stringify([{ type: "p", text: "hidden garden" }]) });
    await api.create({ title: "Under secret garden", parent_id: secret.id });
    await api.create({ title: "Garden vault", encrypted: 1, content: "cipher" });
    await api.setSetting("aicfg", { localEndpoint: "http://127.0.0.1:9/v1", localModel: "m", localApiKey: "k", tone: "warm" });
    const res = await win.fetch("/api/ai/chat", {
      method: "POST",
      body: JSON.stringify({ messages: [{ role: "user", content: "When should I plant the garden?" }], useContext: true, sameLanguage: true }),
    });
    assert.equal(res.status, 200);
    assert.equal(await res.text(), "Plant in May.");
    const call = network.calls.find((c) => c.url === "http://127.0.0.1:9/v1/chat/completions");
    const sent = await call.request.json();
    assert.equal(call.request.headers.get("authorization"), "Bearer k");
    const system = sent.messages[0].content;
    assert.match(system, /### Garden plan\nPlant tomatoes in May/);
    assert.doesNotMatch(system, /secret|vault|hidden garden/);
    assert.match(system, /CRITICAL LANGUAGE OVERRIDE: Answer only in English\./);
    assert.match(system, /TONE OVERRIDE: Use a warm/);
    assert.equal(sent.stream, true);
  });

  test("CV.api keeps remote functions and gains the local ones; flags are set", async () => {
    assert.equal(win.CV.api.friends(), "remote");
    const page = await win.CV.api.create({ title: "Local" });
    assert.equal((await win.CV.api.page(page.id)).title, "Local");
    assert.equal(win.CV_BROWSER_PRIVATE, true);
    assert.equal(win.CV_CLOUD_PERSONAL, false);
    assert.equal(win.document.documentElement.getAttribute("data-storage"), "browser");
    win.localStorage.setItem("cvCloudPersonalStorage", "1");
    win.localStorage.removeItem("cvForceLocalStorage");
    await win.CV.api.pages();
    assert.equal(win.localStorage.getItem("cvCloudPersonalStorage"), null);
    assert.equal(win.localStorage.getItem("cvForceLocalStorage"), "1");
    assert.equal(win.CV_REFRESH_CLOUD_STORAGE(), false);
  });
});
