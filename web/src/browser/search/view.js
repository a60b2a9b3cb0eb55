// The search tab of the browser panel: asks the vendor's search service, draws the result page
// (type filters, the AI answer with its citations, web, image, news and video results,
// pagination) and remembers web searches. Everything from the service is drawn as text; the
// answer's Markdown subset escapes before it formats.
import { h, clear } from "../../shell/dom.js";
import { createStrings } from "../../shell/i18n.js";
import * as S from "../state.js";
import { errorText } from "../siteinfo.js";
import { STRINGS } from "./strings.js";
import * as R from "./results.js";
import { searchAnswer } from "./ai.js";
import { readSettings } from "../home/settings.js";

const SEARCHING = { web: "searchingWeb", images: "searchingImages", news: "searchingNews", videos: "searchingVideos" };
const FILTERS = [["web", "filterWeb"], ["news", "filterNews"], ["images", "filterImages"], ["videos", "filterVideos"]];

export function installSearch(p) {
  const s = createStrings(STRINGS, () => p.CV.currentLang());
  const search = { type: "web", page: 1, last: null, seq: 0 };

  const uuid = () => {
    if (typeof p.win.crypto?.randomUUID === "function") return p.win.crypto.randomUUID();
    return Array.from({ length: 32 }, () => Math.floor(p.random() * 16).toString(16)).join("");
  };

  /** One request to the vendor's search service; never throws. */
  async function fetchResults(query, { type = "web", page = 1, count } = {}) {
    const path = R.searchQuery({ query, type, page, count, locale: p.win.navigator?.language });
    const url = R.searchAddress(path, { isDesktop: p.isDesktop, apiOrigin: p.desktop?.apiOrigin, location: p.win.location });
    try {
      const response = await p.win.fetch(url, { headers: { "X-Vantrel-Client-Id": R.clientId(p.json, uuid) }, cache: "no-store" });
      return await R.readSearchResponse(response);
    } catch (error) {
      return { results: [], provider: "", moreResults: false, maxPages: 0, availableResults: 0, error: errorText(error) || s("networkError") };
    }
  }

  /** Web results for the address suggestions. */
  async function webSearch(query, count = R.SUGGESTION_COUNT) {
    const data = await fetchResults(String(query ?? "").trim(), { type: "web", page: 1, count });
    return data.results;
  }

  const aiAnswersOn = () => readSettings(p.json).aiAnswers;

  function startField() {
    return p.doc.querySelector("#browserQuery");
  }

  /**
   * Runs a search. Options: `fromTab` (the active tab already is this search), `keepPage`,
   * `type`, `page` (a result page to show), `newTab`, `reuse` (the last search's results and
   * answer are drawn again when they are this search's). Resolves once the page (and its
   * answer) is drawn.
   */
  async function runSearch(query, { fromTab = false, keepPage = false, type, page, newTab = false, reuse = false } = {}) {
    const q = String(query ?? startField()?.value ?? "").trim();
    if (!q || !p.els) return;
    if (!fromTab && p.isDesktop && S.looksLikeAddress(q)) {
      p.openUrl(q, { newTab });
      return;
    }
    if (newTab) {
      p.createTab(q, "search");
      return;
    }
    if (R.RESULT_TYPES.includes(type)) search.type = type;
    if (!keepPage) search.page = 1;
    if (page) search.page = Math.min(Math.max(Math.floor(page), 1), R.MAX_PAGES);
    if (!fromTab) {
      const before = p.tabs.active();
      if (before.type === "url") p.closeVisit(before.id, "navigation");
      const tab = p.tabs.replace(S.pushEntry(before, { type: "search", query: q }, p.now()));
      p.tabs.save();
      p.fillAddress(tab);
      p.updateToolbarState();
    }
    const mine = ++search.seq;
    const tabId = p.tabs.activeId;
    const kind = search.type;
    const at = search.page;
    p.placement.hideAll();
    p.setMode("page");
    const last = search.last;
    const again = reuse && last && last.query === q && last.type === kind && last.page === at;
    if (!again) {
      p.setStatus(s("searching"));
      clear(p.els.stage);
      p.els.stage.append(h("div", { className: "browser-page browser-search-page" }, h("p", { className: "muted browser-search-wait", text: s(SEARCHING[kind]) })));
    }
    const data = again ? last.data : await fetchResults(q, { type: kind, page: at });
    const current = () => mine === search.seq && p.tabs.activeId === tabId && p.tabs.active().type === "search" && p.mode === "page";
    if (!current()) return;
    const wantsAnswer = kind === "web" && data.results.length > 0 && aiAnswersOn();
    const known = again ? last.answer : null;
    // The model is asked before anything is drawn: its request is on its way while the page lays out.
    const asking = wantsAnswer && !known ? searchAnswer({ query: q, results: data.results, isDesktop: p.isDesktop, json: p.json, native: p.native, s }) : null;
    if (!again && kind === "web" && !p.tabs.active().private) p.setMemory(R.rememberSearch(p.memory, q, data.results, p.now()));
    const record = { query: q, type: kind, page: at, data, answer: known };
    search.last = record;
    const answerBox = wantsAnswer ? h("section", { className: "browser-answer pending" }) : null;
    drawPage({ query: q, data, type: kind, page: at, answerBox });
    if (answerBox) drawAnswer(answerBox, known, data.results);
    const n = data.results.length;
    p.setStatus(data.error ? s("searchFailed", { error: data.error }) : n ? s("resultsCount", { n }) : s("searchDone"));
    if (!asking) return;
    // Kept even when the user has moved on: coming back to this search draws it without asking again.
    record.answer = await asking;
    if (!current() || !answerBox.isConnected) return;
    drawAnswer(answerBox, record.answer, data.results);
  }

  // ---------- opening results ----------

  function openResult(url, event) {
    const newTab = Boolean(event && (event.ctrlKey || event.metaKey || event.button === 1));
    p.openUrl(url, { newTab });
  }

  /** A link to a result: clicks open it in the panel (Ctrl, Cmd or the middle button: a new tab). */
  function resultLink(url, props, ...children) {
    const a = h("a", { ...props, href: url, attrs: { rel: "noopener noreferrer", ...(props.attrs || {}) } }, ...children);
    a.addEventListener("click", (e) => {
      e.preventDefault();
      openResult(url, e);
    });
    a.addEventListener("auxclick", (e) => {
      if (e.button !== 1) return;
      e.preventDefault();
      openResult(url, e);
    });
    return a;
  }

  // An icon the service cannot give leaves no empty frame behind.
  const favicon = (url) => h("img", { className: "browser-result-icon", alt: "", src: S.faviconFor(url), attrs: { referrerpolicy: "no-referrer", loading: "lazy" }, on: { error: (e) => e.target.classList.add("hidden") } });
  const host = (url) => S.hostOf(url).replace(/^www\./, "");

  // ---------- drawing ----------

  function drawPage({ query, data, type, page, answerBox }) {
    const filters = h("nav", { className: "browser-search-filters", attrs: { "aria-label": s("filters") } },
      ...FILTERS.map(([id, key]) => h("button", {
        className: `chip${id === type ? " active" : ""}`, type: "button", text: s(key), dataset: { type: id },
        attrs: { "aria-pressed": String(id === type) },
        on: { click: () => runSearch(query, { fromTab: true, type: id }) },
      })));
    const top = h("header", { className: "browser-search-top" },
      h("div", { className: "browser-search-line" },
        h("span", { className: "browser-search-provider", text: s(R.providerLabel(data.provider)) }),
        h("strong", { className: "browser-search-query", text: query })),
      filters);
    const body = [];
    if (answerBox) body.push(answerBox);
    if (!data.results.length) body.push(emptyView());
    else if (type === "images") body.push(imageGrid(data.results));
    else if (type === "news" || type === "videos") body.push(mediaList(data.results, type));
    else body.push(webList(data, query));
    if (type !== "images") body.push(pager(query, data, page));
    clear(p.els.stage);
    p.els.stage.scrollTop = 0;
    p.els.stage.append(h("div", { className: "browser-page browser-search-page", dataset: { type } }, top, ...body));
  }

  function emptyView() {
    return h("div", { className: "browser-search-empty" }, h("strong", { text: s("emptyTitle") }), h("p", { className: "muted", text: s("emptyHint") }));
  }

  function drawAnswer(box, answer, results) {
    clear(box);
    box.classList.toggle("pending", !answer);
    const ai = Boolean(answer?.ai);
    box.append(h("header", { className: "browser-answer-head" },
      h("h3", { text: answer && !ai ? s("sourcesOverview") : s("aiAnswer") }),
      h("span", { className: "muted", text: !answer ? s("answerPending") : ai ? s("generatedWith", { provider: answer.provider, model: answer.model }) : s("autoSummary") })));
    if (answer) {
      const text = h("div", { className: "browser-answer-text" });
      // Every piece of the answer is escaped before the subset's own markup is added.
      text.innerHTML = R.answerHtml(answer.text, results.length);
      text.addEventListener("click", (e) => {
        const cite = e.target.closest?.("button[data-cite]");
        const result = cite ? results[Number(cite.dataset.cite) - 1] : null;
        if (result) openResult(result.url, e);
      });
      box.append(text);
    }
    box.append(h("div", { className: "browser-answer-sources" }, ...results.slice(0, 4).map((r) => resultLink(r.url, { className: "browser-source-card", title: r.url },
      h("span", { className: "browser-source-host" }, favicon(r.url), h("span", { text: host(r.url) })),
      h("strong", { text: r.title }),
      h("span", { className: "muted", text: [...r.snippet].slice(0, 120).join("") })))));
  }

  function webList(data, query) {
    const n = data.results.length;
    const count = s("shown", { n }) + (data.availableResults ? s("available", { n: data.availableResults }) : "");
    return h("section", { className: "browser-results-web" },
      h("header", { className: "browser-results-head" }, h("h3", { text: s("webResults") }), h("span", { className: "muted", text: count })),
      ...data.results.map((r) => webEntry(r, query)));
  }

  function webEntry(r, query) {
    const copy = h("button", { className: "btn small", type: "button", text: s("copy") });
    copy.addEventListener("click", async () => {
      try {
        await p.win.navigator.clipboard.writeText(r.url);
        copy.textContent = s("copied");
      } catch {
        p.setStatus(s("copyFailed"));
      }
    });
    return h("article", { className: "browser-result" },
      h("div", { className: "browser-result-site" }, favicon(r.url),
        h("span", { className: "browser-result-name", text: r.siteName || host(r.url) }),
        h("span", { className: "browser-result-url muted", text: r.url })),
      resultLink(r.url, { className: "browser-result-title" }, h("span", { text: r.title })),
      r.snippet ? h("p", { className: "browser-result-snippet", text: r.snippet }) : null,
      h("div", { className: "browser-result-actions" },
        h("button", { className: "btn small", type: "button", text: s("open"), on: { click: (e) => openResult(r.url, e) } }),
        h("button", { className: "btn small", type: "button", text: s("favourite"), on: { click: () => addFavourite(r) } }),
        copy,
        h("button", { className: "btn small", type: "button", text: s("save"), on: { click: () => saveResult(r, query) } })));
  }

  function imageGrid(results) {
    return h("section", { className: "browser-results-images" }, ...results.map((r) => {
      const size = r.width && r.height ? ` · ${r.width} × ${r.height}` : "";
      return resultLink(r.url, { className: "browser-image-card", title: r.title },
        r.thumbnail ? h("img", { alt: "", src: r.thumbnail, attrs: { referrerpolicy: "no-referrer", loading: "lazy" } }) : h("span", { className: "browser-image-none", text: "🖼" }),
        h("strong", { text: r.title }),
        h("span", { className: "muted", text: `${host(r.url)}${size}` }));
    }));
  }

  function mediaList(results, type) {
    const icon = type === "videos" ? "▶" : "📰";
    return h("section", { className: "browser-results-media" },
      h("header", { className: "browser-results-head" }, h("h3", { text: s(type === "videos" ? "videosTitle" : "newsTitle") }), h("span", { className: "muted", text: s("resultsCount", { n: results.length }) })),
      ...results.map((r) => h("article", { className: "browser-media" },
        h("div", { className: "browser-media-thumb" },
          r.thumbnail ? h("img", { alt: "", src: r.thumbnail, attrs: { referrerpolicy: "no-referrer", loading: "lazy" } }) : h("span", { text: icon }),
          r.duration ? h("span", { className: "browser-media-duration", text: r.duration }) : null),
        h("div", { className: "browser-media-main" },
          h("span", { className: "muted", text: r.age ? `${host(r.url)} · ${r.age}` : host(r.url) }),
          resultLink(r.url, { className: "browser-result-title" }, h("span", { text: r.title })),
          r.snippet ? h("p", { className: "browser-result-snippet", text: r.snippet }) : null))));
  }

  function pager(query, data, page) {
    const { pages, previousDisabled, nextDisabled } = R.pagination(data, page);
    const go = (n) => runSearch(query, { fromTab: true, keepPage: true, page: n });
    return h("nav", { className: "browser-pager", attrs: { "aria-label": s("pages") } },
      h("button", { className: "btn small", type: "button", text: s("previous"), disabled: previousDisabled, on: { click: () => go(page - 1) } }),
      ...pages.map((n) => h("button", { className: `btn small${n === page ? " active" : ""}`, type: "button", text: String(n), attrs: n === page ? { "aria-current": "page" } : {}, on: { click: () => go(n) } })),
      h("button", { className: "btn small", type: "button", text: s("next"), disabled: nextDisabled, on: { click: () => go(page + 1) } }));
  }

  // ---------- result actions ----------

  // The start page's smart favourite files the address in its category group.
  const addFavourite = (r) => p.addSmartFavourite(r.url, r.title);

  async function saveResult(r, query) {
    const esc = p.CV.escapeHtml;
    const label = r.title || r.url;
    const block = { type: "bookmark", text: esc(label), title: esc(label), url: r.url, desc: esc(r.snippet) };
    try {
      await p.CV.createBlankPage({ title: r.title || query, category: "Browser", content: JSON.stringify([block]) });
    } catch (error) {
      p.setStatus(errorText(error));
    }
  }

  Object.assign(p, { runSearch, webSearch });
}
