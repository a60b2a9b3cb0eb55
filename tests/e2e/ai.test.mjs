// The AI and integrations commands through the real program: answers from a loopback
// provider, page capture of a loopback page, argument checks, and (inside the private
// keyring of scripts/with-keyring.sh) the key commands and a key-bearing request.
import assert from "node:assert/strict";
import http from "node:http";
import net from "node:net";
import { after, before, describe, test } from "node:test";
import { useWorkspace, shellInvoke } from "./lib/app.mjs";

const privateKeyring = Boolean(process.env.VANTREL_PRIVATE_KEYRING);

function listen(handler) {
  const server = http.createServer(handler);
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

function readBody(req) {
  return new Promise((resolve) => {
    let body = "";
    req.on("data", (d) => (body += d));
    req.on("end", () => resolve(body));
  });
}

function portIsFree(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, "127.0.0.1");
    socket.on("connect", () => { socket.destroy(); resolve(false); });
    socket.on("error", () => resolve(true));
  });
}

describe("AI and integrations", () => {
  let provider;
  let pages;
  const received = [];

  before(async () => {
    // An OpenAI-compatible chat-completions provider.
    provider = await listen(async (req, res) => {
      const body = await readBody(req);
      received.push({ url: req.url, authorization: req.headers.authorization ?? null, body });
      if (req.url === "/v1/chat/completions") {
        res.writeHead(200, { "content-type": "application/json" });
        res.end(JSON.stringify({ choices: [{ message: { role: "assistant", content: "Loopback answer [1]" } }] }));
      } else if (req.url === "/denied/chat/completions") {
        res.writeHead(401, { "content-type": "application/json" });
        res.end(JSON.stringify({ error: { message: "Invalid API key." } }));
      } else {
        res.writeHead(502, { "content-type": "text/html" });
        res.end("<html>bad gateway</html>");
      }
    });
    pages = await listen((req, res) => {
      if (req.url === "/article") {
        res.writeHead(200, { "content-type": "text/html; charset=utf-8" });
        res.end("<html><head><title>Caf\u00e9 &amp; Co</title><style>p{}</style></head><body><p>Hello</p>\n<p>world</p></body></html>");
      } else {
        res.writeHead(404);
        res.end("missing");
      }
    });
  });
  const running = useWorkspace({ ready: false });
  after(() => {
    provider?.close();
    pages?.close();
  });

  const invoke = (command, args) => shellInvoke(running.ws, command, args);
  const providerBase = () => `http://127.0.0.1:${provider.address().port}`;
  const pageUrl = (path) => `http://127.0.0.1:${pages.address().port}${path}`;

  test("an answer from a loopback provider, grounded in the sources sent", async () => {
    const request = {
      provider: " Ollama ",
      endpoint: `${providerBase()}/v1/`,
      model: " llama3.2:1b ",
      query: "What is new?",
      sources: [{ title: "News", url: "https://news.example/", snippet: "Things happened." }],
      temperature: 0.7,
    };
    const before = received.length;
    assert.deepEqual(await invoke("browser_ai_generate", { request }), {
      ok: true,
      value: { text: "Loopback answer [1]", provider: "ollama", model: "llama3.2:1b" },
    });
    const sent = received[before];
    assert.equal(sent.url, "/v1/chat/completions");
    assert.equal(sent.authorization, null);
    assert.match(sent.body, /"temperature":0\.699999988079071,/);
    const body = JSON.parse(sent.body);
    assert.equal(body.model, "llama3.2:1b");
    assert.equal(body.messages[0].role, "system");
    assert.equal(body.messages[1].content,
      "Question: What is new?\n\nWeb sources:\n[1] News\nURL: https://news.example/\nExcerpt: Things happened.");
  });

  test("provider failures and request checks come back as one sentence", async () => {
    const base = { provider: "ollama", model: "m", query: "q", sources: [] };
    assert.deepEqual(await invoke("browser_ai_generate", { request: { ...base, endpoint: `${providerBase()}/gateway` } }),
      { ok: false, error: "The response body could not be decoded as JSON (stopped at byte 1)." });
    assert.deepEqual(await invoke("browser_ai_generate", { request: { ...base, model: "  ", provider: "x" } }),
      { ok: false, error: "Select an AI model in Browser settings." });
    assert.deepEqual(await invoke("browser_ai_generate", { request: { ...base, provider: "gemini" } }),
      { ok: false, error: "Unsupported AI provider." });
    assert.deepEqual(await invoke("browser_ai_generate", { request: { provider: "ollama", model: "m", query: "q" } }),
      { ok: false, error: 'Command "browser_ai_generate" needs "request.sources" to be an array.' });
    assert.deepEqual(await invoke("browser_ai_generate", {}),
      { ok: false, error: 'Command "browser_ai_generate" is missing the argument "request".' });
  });

  test("a page is captured as a web clip", async () => {
    const url = pageUrl("/article");
    const html = "<html><head><title>Caf\u00e9 &amp; Co</title><style>p{}</style></head><body><p>Hello</p>\n<p>world</p></body></html>";
    assert.deepEqual(await invoke("browser_capture_page", { input: `  ${url} ` }), {
      ok: true,
      value: { url, title: "Caf\u00e9 & Co", description: "", text: "Caf\u00e9 & Co Hello world", html },
    });
    assert.deepEqual(await invoke("browser_capture_page", { input: pageUrl("/gone") }),
      { ok: false, error: "Capture request failed with HTTP 404 Not Found." });
    assert.deepEqual(await invoke("browser_capture_page", { input: "file:///etc/passwd" }),
      { ok: false, error: "Only HTTP and HTTPS pages can be opened in a browser tab." });
  });

  test("Notion page identifiers are checked before anything else", async () => {
    assert.deepEqual(await invoke("browser_notion_page", { pageId: "../users" }),
      { ok: false, error: "Invalid Notion page identifier." });
  });

  test("the model list says when no runner is listening", async (t) => {
    if (!(await portIsFree(11434))) return t.skip("a runner is listening on 127.0.0.1:11434");
    assert.deepEqual(await invoke("browser_ollama_models"),
      { ok: false, error: "Ollama is not running on http://127.0.0.1:11434." });
  });

  test("keys are stored, reported and used, never returned", { skip: !privateKeyring && "needs the private keyring" }, async () => {
    assert.deepEqual(await invoke("browser_ai_secret_status", { provider: "openai-compatible" }), { ok: true, value: { present: false } });
    assert.deepEqual(await invoke("browser_ai_save_secret", { provider: " OpenAI-Compatible ", secret: "  sk-e2e-1  " }),
      { ok: true, value: { present: true } });
    assert.deepEqual(await invoke("browser_ai_secret_status", { provider: "openai-compatible" }), { ok: true, value: { present: true } });
    assert.deepEqual(await invoke("browser_ai_secret_status", { provider: "ollama" }),
      { ok: false, error: "This provider does not use a stored API key." });

    const base = { provider: "openai-compatible", model: "m", query: "q", sources: [] };
    const before = received.length;
    assert.deepEqual(await invoke("browser_ai_generate", { request: { ...base, endpoint: `${providerBase()}/v1` } }),
      { ok: true, value: { text: "Loopback answer [1]", provider: "openai-compatible", model: "m" } });
    assert.equal(received[before].authorization, "Bearer sk-e2e-1");
    assert.deepEqual(await invoke("browser_ai_generate", { request: { ...base, endpoint: `${providerBase()}/denied` } }),
      { ok: false, error: "AI provider returned HTTP 401 Unauthorized: Invalid API key." });
    // The stored key never travels in clear text to another host.
    assert.deepEqual(await invoke("browser_ai_generate", { request: { ...base, endpoint: "http://provider.invalid/v1" } }),
      { ok: false, error: "AI endpoints that use a stored key must use HTTPS." });

    assert.deepEqual(await invoke("browser_ai_delete_secret", { provider: "openai-compatible" }), { ok: true, value: { present: false } });
    assert.deepEqual(await invoke("browser_ai_generate", { request: { ...base, endpoint: `${providerBase()}/v1` } }),
      { ok: false, error: "openai-compatible API key is not configured." });

    assert.deepEqual(await invoke("browser_notion_search", {}), { ok: false, error: "Connect a Notion integration first." });
    assert.deepEqual(await invoke("browser_notion_save_secret", { secret: "   " }),
      { ok: false, error: "Notion integration token is empty." });
    assert.deepEqual(await invoke("browser_notion_save_secret", { secret: "secret_e2e" }), { ok: true, value: { present: true } });
    assert.deepEqual(await invoke("browser_notion_secret_status"), { ok: true, value: { present: true } });
    assert.deepEqual(await invoke("browser_notion_delete_secret"), { ok: true, value: { present: false } });
    assert.deepEqual(await invoke("browser_notion_secret_status"), { ok: true, value: { present: false } });
  });
});
