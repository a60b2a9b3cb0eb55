// The browser's search tab and AI tools: merging the vendor's results, the answer's Markdown
// subset, the result page in the panel with its citations, the AI settings dialog, the page
// summary and saving a page.
import { test, describe, afterEach } from "node:test";
import assert from "node:assert/strict";
import { createFakeDesktop, createFakeFetch, createFakeShell, createWindow, fakeClock } from "../support/harness.mjs";
import { createBrowserPanel } from "../../src/browser/panel.js";
import { createOverlayHold, watchWorkspaceOverlays } from "../../src/shell/overlay.js";
import { createDialogs } from "../../src/shell/dialogs.js";
import * as R from "../../src/browser/search/results.js";
import { normalizeAiConfig, parseTemperature, endpointAfterSwitch, extractiveSummary, startLocalRunner, AI_CONFIG_KEY } from "../../src/browser/search/ai.js";
import { createStorage } from "../../src/shell/storage.js";
import { captureBlocks } from "../../src/browser/search/page-tools.js";
import { STRINGS } from "../../src/browser/search/strings.js";
import { createStrings } from "../../src/shell/i18n.js";

const s = createStrings(STRINGS, () => "en");
const settle = async (rounds = 6) => {
  for (let i = 0; i < rounds; i += 1) await new Promise((r) => setTimeout(r, 0));
};

describe("results as data", () => {
  test("merging keeps titled http(s) results once, drops the engine's ad redirects, and stops at 100", () => {
    const cases = [
      [{ title: "Kept", url: "https://a.test/" }, "https://a.test/"],
      [{ title: "Plain http", url: "http://b.test/x" }, "http://b.test/x"],
      [{ title: "", url: "https://untitled.test/" }, null],
      [{ title: "   ", url: "https://blank.test/" }, null],
      [{ title: "Script", url: "javascript:alert(1)" }, null],
      [{ title: "Data", url: "data:text/html,x" }, null],
      [{ title: "Relative", url: "/local" }, null],
      [{ title: "Ad", url: "https://duckduckgo.com/y.js?ad_provider=x" }, null],
      [{ title: "Ad 2", url: "https://links.duckduckgo.com/d/ads-click?u=1" }, null],
      [{ title: "Engine page", url: "https://duckduckgo.com/about" }, "https://duckduckgo.com/about"],
      [{ title: "Lookalike", url: "https://notduckduckgo.com/y.js" }, "https://notduckduckgo.com/y.js"],
      [{ title: "Repeated", url: "https://a.test/" }, null],
      ["not an object", null],
    ];
    const merged = R.mergeResults(cases.map(([raw]) => raw));
    assert.deepEqual(merged.map((r) => r.url), cases.map(([, url]) => url).filter(Boolean));
    const many = Array.from({ length: 150 }, (_, i) => ({ title: `R${i}`, url: `https://r.test/${i}` }));
    assert.equal(R.mergeResults(many).length, 100);
    assert.deepEqual(R.mergeResults({ results: "no" }), []);
    const [long] = R.mergeResults([{ title: "t".repeat(1000), url: "https://l.test/", snippet: "s".repeat(5000) }]);
    assert.deepEqual([long.title.length, long.snippet.length], [400, 2000]);
  });

  test("a merged result has every field with its default", () => {
    const [r] = R.mergeResults([{ title: " T ", url: "https://a.test", site_name: "A", thumbnail: "javascript:x", mediaUrl: "https://m.test/v", width: "640", height: null }]);
    assert.deepEqual(r, { title: "T", url: "https://a.test/", snippet: "", siteName: "A", source: "search", type: "web", thumbnail: "", mediaUrl: "https://m.test/v", age: "", duration: "", width: 640, height: 0 });
  });

  test("the request: counts by type, the offset stops at 9, language and country from the system tag", () => {
    const q = (o) => Object.fromEntries(new URL(R.searchQuery(o), "https://x.test").searchParams);
    assert.deepEqual(q({ query: "a b", locale: "en-US" }), { q: "a b", type: "web", count: "20", offset: "0", lang: "en", country: "US" });
    assert.equal(q({ query: "x", type: "images" }).count, "60");
    assert.equal(q({ query: "x", type: "news", page: 3 }).offset, "2");
    assert.equal(q({ query: "x", type: "videos", page: 11 }).offset, "9");
    assert.equal(q({ query: "x", type: "bogus" }).type, "web");
    assert.deepEqual([q({ query: "x", locale: "de" }).country, q({ query: "x" }).lang], ["FR", "fr"]);
    assert.equal(R.searchAddress("/api/browser/search?q=x", { isDesktop: true, apiOrigin: "https://vendor.test", location: { hostname: "app" } }), "https://vendor.test/api/browser/search?q=x");
    assert.equal(R.searchAddress("/p", { isDesktop: false, apiOrigin: "https://vendor.test", location: { hostname: "localhost" } }), "https://vendor.test/p");
    assert.equal(R.searchAddress("/p", { isDesktop: false, apiOrigin: "https://vendor.test", location: { hostname: "site.test" } }), "/p");
  });

  test("pagination: maxPages, else 10 with more results, else the current page, within 1–10", () => {
    const cases = [
      [{ maxPages: 4, moreResults: true }, 2, [4, false, false]],
      [{ maxPages: 30, moreResults: true }, 10, [10, false, true]],
      [{ moreResults: true }, 1, [10, true, false]],
      [{ moreResults: false }, 3, [3, false, true]],
      [{ maxPages: 5, moreResults: false }, 2, [5, false, true]],
    ];
    for (const [data, page, [count, prevOff, nextOff]] of cases) {
      const p = R.pagination(data, page);
      assert.deepEqual([p.pages.length, p.previousDisabled, p.nextDisabled], [count, prevOff, nextOff], JSON.stringify(data));
    }
  });

  test("the answer's Markdown subset escapes first, then makes bold text and citation buttons", () => {
    const html = R.answerHtml([
      "# Title <b>",
      "  ## Sub",
      "",
      "- **one** [1]",
      "- two <img src=x onerror=alert(1)>",
      "",
      "- three",
      "Text [3] and [12] and [123] **a <i>b</i>**",
      "#### not a heading",
    ].join("\n"), 5);
    assert.equal(html, [
      "<h3>Title &lt;b&gt;</h3>",
      "<h4>Sub</h4>",
      '<ul><li><strong>one</strong> <button type="button" class="browser-cite" data-cite="1">[1]</button></li>',
      "<li>two &lt;img src=x onerror=alert(1)&gt;</li><li>three</li></ul>",
      '<p>Text <button type="button" class="browser-cite" data-cite="3">[3]</button> and <button type="button" class="browser-cite" data-cite="12" disabled>[12]</button> and [123] <strong>a &lt;i&gt;b&lt;/i&gt;</strong></p>',
      "<p>#### not a heading</p>",
    ].join(""));
    assert.equal(R.answerHtml('"**" [x](javascript:1)', 0), "<p>&quot;**&quot; [x](javascript:1)</p>");
  });

  test("the fallback answer lists the first six titled results, or says there is no source", () => {
    const results = Array.from({ length: 8 }, (_, i) => ({ title: `T${i + 1}`, snippet: "x".repeat(300) }));
    const lines = R.fallbackText("q", results, s).split("\n");
    assert.equal(lines.length, 6);
    assert.equal(lines[0], `1. T1 — ${"x".repeat(220)}`);
    assert.equal(R.fallbackText("kiwi", [], s), "No usable organic source was found for “kiwi”.");
  });

  test("a remembered search counts the topic words of the query and of the first five results", () => {
    const memory = { searches: [{ q: "kiwi fruit", at: 1, count: 2 }, { q: "other", at: 0, count: 1 }], topics: { kiwi: 1 }, visits: [], domains: {} };
    const results = Array.from({ length: 7 }, (_, i) => ({ title: `Kiwi farming ${i}`, snippet: i === 6 ? "ignored words" : "orchards" }));
    const next = R.rememberSearch(memory, " kiwi fruit ", results, 9);
    assert.deepEqual(next.searches, [{ q: "kiwi fruit", at: 9, count: 3 }, { q: "other", at: 0, count: 1 }]);
    assert.deepEqual(next.topics, { kiwi: 7, fruit: 1, farming: 5, orchards: 5 });
  });
});

describe("AI settings as data", () => {
  test("stored settings: defaults, unknown providers, temperature clamped on read", () => {
    const d = { provider: "ollama", endpoint: "http://127.0.0.1:11434/v1", model: "", temperature: 0.25 };
    const cases = [
      [null, d],
      ["text", d],
      [{ provider: "gemini", temperature: "1" }, d],
      [{ provider: "anthropic", endpoint: "", model: "m", temperature: 7 }, { provider: "anthropic", endpoint: "", model: "m", temperature: 1.5 }],
      [{ temperature: -2 }, { ...d, temperature: 0 }],
      [{ temperature: 0 }, { ...d, temperature: 0 }],
    ];
    for (const [raw, expected] of cases) assert.deepEqual(normalizeAiConfig(raw), expected, JSON.stringify(raw));
  });

  test("a typed temperature: 0 stays 0, empty or not a number gives 0.25, the rest is clamped", () => {
    const cases = [["0", 0], ["", 0.25], ["  ", 0.25], ["warm", 0.25], ["0,7", 0.7], ["1.2", 1.2], ["9", 1.5], ["-1", 0]];
    for (const [typed, expected] of cases) assert.equal(parseTemperature(typed), expected, typed);
  });

  test("switching provider moves only an empty or default endpoint", () => {
    assert.equal(endpointAfterSwitch("", "openai"), "https://api.openai.com/v1");
    assert.equal(endpointAfterSwitch("http://127.0.0.1:11434/v1", "anthropic"), "https://api.anthropic.com/v1");
    assert.equal(endpointAfterSwitch("https://api.openai.com/v1", "openai-compatible"), "");
    assert.equal(endpointAfterSwitch("https://my.test/v1", "ollama"), "https://my.test/v1");
  });

  test("at start-up the local runner is started only in the shell, for a stored Ollama choice with a model", async () => {
    const cases = [
      [true, { provider: "ollama", model: "llama" }, 1],
      [false, { provider: "ollama", model: "llama" }, 0],
      [true, null, 0],
      [true, { provider: "ollama", model: " " }, 0],
      [true, { provider: "openai", model: "gpt" }, 0],
    ];
    for (const [isDesktop, stored, expected] of cases) {
      const values = new Map(stored ? [[AI_CONFIG_KEY, JSON.stringify(stored)]] : []);
      const json = createStorage({ getItem: (k) => values.get(k) ?? null, setItem: (k, v) => values.set(k, v), removeItem: (k) => values.delete(k) });
      const calls = [];
      startLocalRunner({ json, isDesktop, invoke: (command) => (calls.push(command), Promise.reject(new Error("not installed"))) });
      await settle();
      assert.deepEqual(calls, Array(expected).fill("browser_ollama_ensure_started"), JSON.stringify([isDesktop, stored]));
    }
  });

  test("the extractive summary keeps six long sentences", () => {
    const long = (n) => `Sentence number ${n} is long enough to be kept in the summary.`;
    const text = `${long(1)}   Short one. ${long(2)}\n${long(3)} ${long(4)} ${long(5)} ${long(6)} ${long(7)}`;
    assert.equal(extractiveSummary(text, s), [1, 2, 3, 4, 5, 6].map(long).join(" "));
    assert.equal(extractiveSummary("tiny", s), "No usable text was found on this page.");
    assert.equal(extractiveSummary("x".repeat(5000), s).length, 2400);
  });

  test("a saved capture is escaped block HTML", () => {
    const blocks = captureBlocks({ url: "https://a.test/?q=<x>", title: "T", text: "One <b>\n\nTwo" }, "**Sum** & <i>\nnext", s);
    assert.deepEqual(blocks, [
      { type: "p", text: '<a href="https://a.test/?q=%3Cx%3E">https://a.test/?q=&lt;x&gt;</a>' },
      { type: "h2", text: "Summary" },
      { type: "p", text: "<strong>Sum</strong> &amp; &lt;i&gt;<br>next" },
      { type: "h2", text: "Captured content" },
      { type: "p", text: "One &lt;b&gt;" },
      { type: "p", text: "Two" },
    ]);
    assert.deepEqual(captureBlocks({ url: "javascript:x", text: "" }, "", s).map((b) => b.text), ["javascript:x", "Captured content", "No text content available."]);
  });
});

// ---------- the panel ----------

const windows = [];
afterEach(() => {
  for (const win of windows.splice(0)) {
    win.happyDOM.abort();
    win.close();
  }
});

const RESULTS = [
  { title: "First <img src=x onerror=alert(1)>", url: "https://one.test/", snippet: "One <b>bold</b>", site_name: "One" },
  { title: "Second", url: "https://two.test/", snippet: "Two" },
  { title: "", url: "https://untitled.test/" },
  { title: "Third", url: "https://three.test/" },
];

function setup({ replies = {}, storage = {}, search = { results: RESULTS, provider: "brave-web", moreResults: true, availableResults: 40 }, desktop: isDesktop = true } = {}) {
  const fetch = createFakeFetch({ "/api/browser/search": typeof search === "function" ? search : () => search });
  const replied = {
    browser_create_tab: (a) => ({ tab_id: a.tabId, label: `browser_${a.tabId}`, url: a.input }),
    browser_set_tab_bounds: null,
    browser_set_tab_visible: null,
    browser_close_tab: null,
    browser_set_shield_mode: (a) => ({ mode: a.mode, blocked: 0, recent: [] }),
    browser_apply_site_permissions: null,
    ...replies,
  };
  // Outside the desktop program there is no shell and no request rewrite.
  const { desktop, shell, win } = isDesktop ? createFakeDesktop(replied, { fetch })
    : { desktop: { isDesktop: false, apiOrigin: "https://vendor.test" }, shell: createFakeShell(), win: createWindow({ url: "https://app.test/app.html", fetch }) };
  Object.assign(globalThis, { document: win.document, Node: win.Node });
  for (const [k, v] of Object.entries(storage)) win.localStorage.setItem(k, v);
  win.document.body.innerHTML = '<div id="toolView"></div><div id="modal" class="hidden"><div id="modalCard"></div></div>';
  const box = { left: 0, top: 92, width: 800, height: 500 };
  const original = win.HTMLElement.prototype.getBoundingClientRect;
  win.HTMLElement.prototype.getBoundingClientRect = function rect() {
    return this.id === "browserNativeHost" ? { ...box, right: 800, bottom: 592 } : original.call(this);
  };
  const overlays = createOverlayHold(win.document);
  const created = [];
  const CV = {
    holdOverlay: () => overlays.hold(),
    overlayCount: () => overlays.count,
    openToolPage: (title, sub, body) => win.document.getElementById("toolView").replaceChildren(body),
    showView: () => {},
    ...createDialogs({ doc: win.document }),
    currentLang: () => "en",
    collapseSidebar() {},
    createBlankPage: async (body) => created.push(body),
    escapeHtml: (x) => String(x).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`),
  };
  win.CV = CV;
  watchWorkspaceOverlays(win, CV.holdOverlay);
  const panel = createBrowserPanel({ win, CV, desktop, storage: win.localStorage, now: fakeClock() });
  windows.push(win);
  const $ = (sel) => win.document.querySelector(sel);
  const $$ = (sel) => [...win.document.querySelectorAll(sel)];
  const active = () => panel.state.list.tabs.find((x) => x.id === panel.state.list.activeId);
  const calls = (name) => shell.invokes.filter((c) => c.command === name);
  return { win, shell, fetch, panel, CV, created, $, $$, active, calls, status: () => $("#browserStatus").textContent };
}

const AI = { model: "m1", provider: "openai-compatible", endpoint: "http://127.0.0.1:9/v1", temperature: 0.5 };
const aiStorage = (over = {}) => ({ [AI_CONFIG_KEY]: JSON.stringify({ ...AI, ...over }) });

describe("the result page", () => {
  // "kiwi fruit" typed in the address field, answered by the vendor with RESULTS and by the
  // model with an answer citing [2], [9] and markup.
  const searched = async () => {
    const t = setup({ storage: aiStorage(), replies: { browser_ai_generate: (a) => ({ text: "**Yes** [2] and [9] <script>x</script>", provider: "openai-compatible", model: a.request.model }) } });
    t.panel.open();
    await settle();
    t.panel.submitAddress("kiwi fruit");
    await settle(12);
    return t;
  };

  test("a search from the address field asks the vendor, uncached, under a stored client id, and is remembered", async () => {
    const t = await searched();
    const [call] = t.fetch.calls;
    const url = new URL(call.url);
    assert.equal(url.origin + url.pathname, "https://vendor.test/api/browser/search");
    assert.equal(url.searchParams.get("q"), "kiwi fruit");
    assert.equal(call.request.cache, "no-store");
    const id = call.request.headers.get("X-Vantrel-Client-Id");
    assert.match(id, /^[A-Za-z0-9_-]{16,}$/);
    assert.equal(t.win.localStorage.getItem("cvBrowserClientId"), id);
    assert.deepEqual([t.active().type, t.active().query, t.active().title], ["search", "kiwi fruit", "kiwi fruit"]);
    const memory = JSON.parse(t.win.localStorage.getItem("cvBrowserMemoryV2"));
    assert.equal(memory.searches[0].q, "kiwi fruit");
  });

  test("the results are drawn as text, untitled ones left out, with their counts and provider", async () => {
    const t = await searched();
    const titles = t.$$(".browser-result-title").map((a) => a.textContent);
    assert.deepEqual(titles, ["First <img src=x onerror=alert(1)>", "Second", "Third"]);
    assert.equal(t.$$(".browser-search-page img").filter((img) => !img.className.includes("browser-result-icon")).length, 0, "no markup from the service became an element");
    assert.equal(t.$(".browser-result-snippet").textContent, "One <b>bold</b>");
    assert.equal(t.status(), "3 results");
    assert.equal(t.$(".browser-results-head .muted").textContent, "3 shown · 40 available");
    assert.equal(t.$(".browser-search-provider").textContent, "Brave Web");
  });

  test("the model gets the titled results as sources; its answer is text whose citations open the results they name", async () => {
    const t = await searched();
    const [gen] = t.calls("browser_ai_generate");
    assert.deepEqual(gen.args.request, {
      provider: "openai-compatible", endpoint: "http://127.0.0.1:9/v1", model: "m1", query: "kiwi fruit", temperature: 0.5,
      sources: [
        { title: "First <img src=x onerror=alert(1)>", url: "https://one.test/", snippet: "One <b>bold</b>" },
        { title: "Second", url: "https://two.test/", snippet: "Two" },
        { title: "Third", url: "https://three.test/", snippet: "" },
      ],
    });
    const answer = t.$(".browser-answer");
    assert.equal(answer.querySelector("h3").textContent, "AI answer");
    assert.equal(answer.querySelector(".browser-answer-head .muted").textContent, "Generated with openai-compatible · m1");
    assert.equal(answer.querySelector("script"), null);
    assert.match(answer.querySelector(".browser-answer-text").textContent, /<script>x<\/script>/);
    const [two, nine] = answer.querySelectorAll("button[data-cite]");
    assert.equal(nine.disabled, true, "no result [9]");
    assert.equal(answer.querySelectorAll(".browser-source-card").length, 3);
    two.click();
    await settle();
    assert.deepEqual([t.active().type, t.active().url], ["url", "https://two.test/"]);
    assert.equal(t.calls("browser_create_tab").at(-1).args.input, "https://two.test/");
  });

  test("Back from a result shows the last search without asking again; reloading it asks again", async () => {
    const t = await searched();
    t.$(".browser-answer button[data-cite]").click();
    await settle();
    const asked = [t.fetch.calls.length, t.calls("browser_ai_generate").length];
    t.panel.historyMove(-1);
    await settle(12);
    assert.equal(t.active().type, "search", "Back shows the results again");
    assert.deepEqual([t.fetch.calls.length, t.calls("browser_ai_generate").length], asked, "from the last search, without asking again");
    assert.equal(t.$(".browser-answer h3").textContent, "AI answer");
    t.$("#browserReload").click();
    await settle(12);
    assert.deepEqual([t.fetch.calls.length, t.calls("browser_ai_generate").length], [asked[0] + 1, asked[1] + 1]);
  });

  test("Ctrl and a click on a result opens it in a new tab", async () => {
    const t = await searched();
    const tabsBefore = t.panel.state.list.tabs.length;
    t.$(".browser-result-title").dispatchEvent(new t.win.MouseEvent("click", { ctrlKey: true, bubbles: true, cancelable: true }));
    await settle();
    assert.equal(t.panel.state.list.tabs.length, tabsBefore + 1, "Ctrl opens a new tab");
    assert.equal(t.active().url, "https://one.test/");
  });

  test("without a model, with the answers turned off, and outside the shell there is no model call", async () => {
    const off = setup({ storage: { ...aiStorage(), cvBrowserHomepageSettingsV1: JSON.stringify({ aiAnswers: false }) }, replies: { browser_ai_generate: { text: "x" } } });
    off.panel.open("kiwi");
    await settle(12);
    assert.equal(off.$$(".browser-result").length, 3);
    assert.equal(off.$(".browser-answer"), null);
    assert.equal(off.calls("browser_ai_generate").length, 0);

    const noModel = setup({ storage: aiStorage({ provider: "ollama", model: "" }), replies: { browser_ollama_ensure_started: { running: true }, browser_ollama_models: { models: [] } } });
    noModel.panel.open("kiwi");
    await settle(12);
    assert.equal(noModel.$(".browser-answer h3").textContent, "Source overview");
    assert.equal(noModel.$(".browser-answer-text").textContent, "1. First <img src=x onerror=alert(1)> — One <b>bold</b>2. Second — Two3. Third —");
    assert.equal(noModel.calls("browser_ai_generate").length, 0);

    const web = setup({ desktop: false });
    web.panel.open("kiwi");
    await settle(12);
    assert.equal(web.fetch.calls[0].url, "https://app.test/api/browser/search?q=kiwi&type=web&count=20&offset=0&lang=en&country=US");
    assert.equal(web.$(".browser-answer h3").textContent, "Source overview");
  });

  test("the local runner's first model is taken and stored when none is set", async () => {
    const t = setup({
      storage: aiStorage({ provider: "ollama", model: "", endpoint: "http://127.0.0.1:11434/v1" }),
      replies: { browser_ollama_ensure_started: { running: true }, browser_ollama_models: { models: ["llama3.2:1b", "x"] }, browser_ai_generate: { text: "ok", provider: "ollama", model: "llama3.2:1b" } },
    });
    t.panel.open("kiwi");
    await settle(12);
    assert.equal(t.calls("browser_ai_generate")[0].args.request.model, "llama3.2:1b");
    assert.equal(JSON.parse(t.win.localStorage.getItem(AI_CONFIG_KEY)).model, "llama3.2:1b");
    assert.equal(t.$(".browser-answer h3").textContent, "AI answer");
  });

  test("a failed search shows the fallback page and says why in the status line", async () => {
    const cases = [
      [() => new Response("oops", { status: 503 }), "Search failed: HTTP 503"],
      [() => ({ results: [], error: "Upstream quota reached" }), "Search failed: Upstream quota reached"],
      [() => new Response("not json", { status: 200 }), "Search failed: HTTP 200"],
      [() => new Response(`{"results":[],"pad":"${"x".repeat(R.MAX_ANSWER_CHARS)}"}`, { status: 200 }), "Search failed: HTTP 200"],
      [() => ({ results: [] }), "Search finished"],
    ];
    for (const [search, status] of cases) {
      const t = setup({ search });
      t.panel.open("kiwi");
      await settle(12);
      assert.equal(t.status(), status);
      assert.equal(t.$(".browser-search-empty strong").textContent, "No result in this view");
      assert.equal(t.$(".browser-answer"), null);
    }
  });

  test("type filters and pages search again in the same tab; images have no pager", async () => {
    const t = setup({ search: { results: [{ title: "Pic", url: "https://p.test/", thumbnail: "https://p.test/t.jpg", width: 640, height: 480 }], maxPages: 3, moreResults: true } });
    t.panel.open("kiwi");
    await settle(12);
    const tabs = t.panel.state.list.tabs.length;
    const history = t.active().history.length;
    const pager = () => t.$$(".browser-pager button").map((b) => `${b.textContent}${b.disabled ? "-" : ""}`);
    assert.deepEqual(pager(), ["Previous-", "1", "2", "3", "Next"]);
    t.$$(".browser-pager button")[3].click();
    await settle(12);
    assert.equal(new URL(t.fetch.calls.at(-1).url).searchParams.get("offset"), "2");
    assert.deepEqual(pager(), ["Previous", "1", "2", "3", "Next-"]);
    t.$('.browser-search-filters [data-type="images"]').click();
    await settle(12);
    const last = new URL(t.fetch.calls.at(-1).url).searchParams;
    assert.deepEqual([last.get("type"), last.get("count"), last.get("offset")], ["images", "60", "0"]);
    assert.equal(t.$(".browser-pager"), null);
    assert.equal(t.$(".browser-image-card .muted").textContent, "p.test · 640 × 480");
    assert.deepEqual([t.panel.state.list.tabs.length, t.active().history.length], [tabs, history]);
  });

  test("saving a result makes a page with one escaped bookmark block; the favourite button files it on the start page", async () => {
    const t = setup();
    t.panel.open("kiwi");
    await settle(12);
    [...t.$(".browser-result").querySelectorAll("button")].find((b) => b.textContent === "☆ Favourite").click();
    assert.ok(t.win.localStorage.getItem("cvBrowserHomepageStateV1").includes("https://one.test/"));
    [...t.$(".browser-result").querySelectorAll("button")].find((b) => b.textContent === "Save").click();
    await settle();
    assert.equal(t.created.length, 1);
    const { title, category, content } = t.created[0];
    assert.deepEqual([title, category], ["First <img src=x onerror=alert(1)>", "Browser"]);
    assert.deepEqual(JSON.parse(content), [{ type: "bookmark", text: "First &#60;img src=x onerror=alert(1)&#62;", title: "First &#60;img src=x onerror=alert(1)&#62;", url: "https://one.test/", desc: "One &#60;b&#62;bold&#60;/b&#62;" }]);
  });

  test("a newer search wins over a slower older one", async () => {
    const pending = [];
    const t = setup({ search: (request) => new Promise((resolve) => pending.push({ q: new URL(request.url).searchParams.get("q"), resolve })) });
    t.panel.open();
    await settle();
    t.panel.submitAddress("old query");
    await settle();
    t.panel.submitAddress("new query");
    await settle();
    pending[1].resolve({ results: [{ title: "New", url: "https://new.test/" }] });
    await settle(12);
    pending[0].resolve({ results: [{ title: "Old", url: "https://old.test/" }] });
    await settle(12);
    assert.deepEqual(t.$$(".browser-result-title").map((a) => a.textContent), ["New"]);
  });
});

describe("the AI settings dialog", () => {
  // The dialog over a local runner with two models; `vault.refuse` makes storing a key fail.
  // `hosted(t)` switches it to OpenAI and types a model, an empty temperature and a key.
  const aiDialog = async () => {
    const vault = { refuse: false };
    const t = setup({
      replies: {
        browser_ollama_ensure_started: { running: true },
        browser_ollama_models: { models: ["a", "b"] },
        browser_ai_secret_status: { present: false },
        browser_ai_save_secret: () => {
          if (vault.refuse) throw new Error("The vault is locked.");
          return { present: true };
        },
      },
    });
    const saved = t.panel.openAiSettings();
    await settle();
    const form = t.$("form.browser-ai-settings");
    const field = (name) => form.querySelector(`[name="${name}"]`);
    const hosted = async () => {
      field("provider").value = "openai";
      field("provider").dispatchEvent(new t.win.Event("change"));
      await settle();
      field("model").value = "  gpt-x ";
      field("temperature").value = "";
      field("key").value = "sk-secret";
    };
    return { t, vault, saved, form, field, hosted };
  };

  test("the local runner's models are listed, the first one chosen, and no key asked for", async () => {
    const { t, field } = await aiDialog();
    assert.equal(t.$(".browser-ai-status").textContent, "2 Ollama model(s) found.");
    assert.equal(field("model").value, "a");
    assert.ok(field("key").closest("label").classList.contains("hidden"), "no key for the local runner");
  });

  test("switching to a hosted provider fills its endpoint and says whether a key is stored", async () => {
    const { t, field } = await aiDialog();
    field("provider").value = "openai";
    field("provider").dispatchEvent(new t.win.Event("change"));
    await settle();
    assert.equal(field("endpoint").value, "https://api.openai.com/v1");
    assert.equal(t.$(".browser-ai-status").textContent, "No API key stored.");
    assert.ok(!field("key").closest("label").classList.contains("hidden"));
  });

  test("a key the vault refuses keeps the dialog open and writes nothing", async () => {
    const { t, vault, form, hosted } = await aiDialog();
    await hosted();
    vault.refuse = true;
    form.requestSubmit();
    await settle();
    assert.equal(t.$(".browser-ai-status").textContent, "The vault is locked.");
    assert.equal(t.win.localStorage.getItem(AI_CONFIG_KEY), null, "nothing written");
    assert.ok(!t.$("#modal").classList.contains("hidden"));
  });

  test("saving trims the model, clamps the temperature and stores the settings; the key goes to the vault only", async () => {
    const { t, saved, form, hosted } = await aiDialog();
    await hosted();
    form.requestSubmit();
    await settle();
    assert.equal(await saved, true);
    assert.deepEqual(JSON.parse(t.win.localStorage.getItem(AI_CONFIG_KEY)), { provider: "openai", endpoint: "https://api.openai.com/v1", model: "gpt-x", temperature: 0.25 });
    assert.deepEqual(t.calls("browser_ai_save_secret").at(-1).args, { provider: "openai", secret: "sk-secret" });
    assert.ok(!JSON.stringify(JSON.parse(t.win.localStorage.getItem(AI_CONFIG_KEY))).includes("sk-secret"));
  });

  test("after a refused key, the same dialog saves once the vault takes it", async () => {
    const { t, vault, saved, form, hosted } = await aiDialog();
    await hosted();
    vault.refuse = true;
    form.requestSubmit();
    await settle();
    vault.refuse = false;
    form.requestSubmit();
    await settle();
    assert.equal(await saved, true);
    assert.deepEqual(t.calls("browser_ai_save_secret").map((c) => c.args.secret), ["sk-secret", "sk-secret"]);
    assert.equal(JSON.parse(t.win.localStorage.getItem(AI_CONFIG_KEY)).model, "gpt-x");
  });

  test("a temperature of 0 is kept; outside the desktop program the key field is replaced by a note", async () => {
    const t = setup({ desktop: false, storage: aiStorage({ provider: "anthropic", temperature: 3 }) });
    t.panel.openAiSettings();
    await settle();
    const form = t.$("form.browser-ai-settings");
    assert.equal(form.querySelector('[name="temperature"]').value, "1.5");
    assert.equal(form.querySelector('[name="key"]'), null);
    assert.equal(form.querySelector(".browser-ai-key-note").textContent, "API keys can only be stored from the desktop application.");
    form.querySelector('[name="temperature"]').value = "0";
    form.requestSubmit();
    await settle();
    assert.equal(JSON.parse(t.win.localStorage.getItem(AI_CONFIG_KEY)).temperature, 0);
  });
});

describe("summarising and saving the open page", () => {
  const CAPTURE = { url: "https://a.test/article", title: "Article <x>", description: "", text: "A first sentence that is long enough to be kept here. Tiny.", html: "" };

  test("the summary asks the model with the page as its one source; saving keeps the summary", async () => {
    const t = setup({ storage: aiStorage({ temperature: 1 }), replies: { browser_capture_page: CAPTURE, browser_ai_generate: { text: "Key points [1]", provider: "openai-compatible", model: "m1" } } });
    t.panel.open();
    await t.panel.openUrl("https://a.test/article");
    await settle();
    await t.panel.summarizePage();
    const { request } = t.calls("browser_ai_generate")[0].args;
    assert.equal(request.temperature, 0.4);
    assert.equal(request.query, "Summarise this page clearly in English. Give the main ideas, the important facts and a useful conclusion. Page: Article <x>");
    assert.deepEqual(request.sources, [{ title: "Article <x>", url: "https://a.test/article", snippet: CAPTURE.text }]);
    assert.equal(t.status(), "AI summary ready.");
    assert.equal(t.$(".browser-summary .tool-kicker").textContent, "AI summary");
    assert.equal(t.$(".browser-summary h3").textContent, "Article <x>");
    assert.equal(t.panel.placement.overlays, 1, "the dialog hides the page");
    [...t.$(".browser-summary").querySelectorAll("button")].find((b) => b.textContent === "Save as page").click();
    await settle();
    assert.equal(t.created[0].title, "Article <x>");
    assert.equal(t.created[0].tags, "browser,web-clip");
    assert.deepEqual(JSON.parse(t.created[0].content).slice(1, 3), [{ type: "h2", text: "Summary" }, { type: "p", text: "Key points [1]" }]);
    assert.equal(t.status(), "Page saved in Vantrel.");
  });

  test("a failed model call gives the extractive summary; a failed capture is shown in the status line", async () => {
    const t = setup({ storage: aiStorage(), replies: { browser_capture_page: CAPTURE, browser_ai_generate: new Error("AI provider returned HTTP 500 Internal Server Error: boom") } });
    t.panel.open();
    await t.panel.openUrl("https://a.test/article");
    await settle();
    await t.panel.summarizePage();
    assert.equal(t.status(), "Extractive summary ready — set up an AI for a fuller summary.");
    assert.equal(t.$(".browser-summary .browser-answer-text").textContent, "A first sentence that is long enough to be kept here.");
    const failing = setup({ replies: { browser_capture_page: new Error("HTTP 404 Not Found.") } });
    failing.panel.open();
    await failing.panel.openUrl("https://a.test/gone");
    await settle();
    await failing.panel.runToolbarAction("savepage");
    await settle();
    assert.equal(failing.status(), "HTTP 404 Not Found.");
    assert.equal(failing.created.length, 0);
  });
});
