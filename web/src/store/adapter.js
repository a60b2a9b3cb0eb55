// Installs the browser-private store behind CV.api and the request function.
import { createLocalStore, fileDataUrl } from "./local-store.js";
import { takeEarlyRead } from "./early-read.js";
import { DB_NAME } from "./db-name.js";
import { resolveLanguage, systemLanguages, LANGUAGE_KEY } from "../shell/i18n.js";
import { createInterceptingFetch, createRouteHandlers } from "./intercept.js";
import { restoreAccountPages } from "./restore.js";
import { migrateSections } from "./migrate.js";
import { createPageModelPrefs } from "./drafts.js";
import { contentText, categoryKey } from "./model.js";
import {
  listModels, pickModel, runModel, taskMessages, DEFAULT_SYSTEM, NO_MODEL_MESSAGE, toneText, languageLine, IN_BROWSER_MODELS_NOTE,
} from "./ai.js";

const LOCAL_FUNCTIONS = [
  "pages", "page", "create", "update", "del", "discard", "purge", "duplicate", "versions", "version", "restoreVersion",
  "trash", "restore", "emptyTrash", "search", "backlinks", "similar", "graph", "stats", "wstats", "tasks", "taskToggle",
  "habits", "addHabit", "delHabit", "habitLogs", "logHabit", "getSetting", "setSetting", "categorySources",
  "addCategorySources", "deleteCategorySource", "importJson", "import", "record",
];

export function assertLocalMode(win) {
  win.CV_BROWSER_PRIVATE = true;
  win.CV_CLOUD_PERSONAL = false;
  win.document.documentElement.setAttribute("data-storage", "browser");
  try {
    win.localStorage.setItem("cvForceLocalStorage", "1");
    win.localStorage.removeItem("cvCloudPersonalStorage");
  } catch {
    /* storage unavailable */
  }
}

/** Words of the last question longer than two characters, lower-cased. */
const questionWords = (text) => String(text ?? "").toLowerCase().split(/[^\p{L}\p{N}]+/u).filter((w) => w.length > 2);

export function pickContextPages(pages, { currentId, question, limit = 6 }) {
  const words = questionWords(question);
  return pages
    .map((page) => {
      const hay = `${page.title} ${contentText(page)}`.toLowerCase();
      const score = (page.id === currentId ? 100 : 0) + words.filter((w) => hay.includes(w)).length;
      return { page, score };
    })
    .filter((x) => x.score > 0)
    .sort((a, b) => b.score - a.score)
    .slice(0, limit)
    .map((x) => x.page);
}

export function installLocalApi(win, { dbName } = {}) {
  const CV = win.CV || (win.CV = {});
  CV.api = CV.api || {};
  const ls = win.localStorage;
  assertLocalMode(win);
  let channel = null;
  try {
    channel = typeof win.BroadcastChannel === "function" ? new win.BroadcastChannel("vantrel-store") : null;
  } catch {
    channel = null;
  }
  // The read begun by the document's first script is of the default database.
  let early = takeEarlyRead(win);
  if (early && dbName !== undefined && dbName !== DB_NAME) {
    early.then((taken) => taken?.db.close());
    early = null;
  }
  const store = createLocalStore({ dbName, localStorage: ls, channel, uuid: () => win.crypto.randomUUID(), early });
  store.fileDataUrl = (file) => fileDataUrl(file, file.type || "application/octet-stream");

  for (const name of LOCAL_FUNCTIONS) {
    const fn = store[name];
    CV.api[name] = (...args) => {
      assertLocalMode(win);
      return fn(...args);
    };
  }

  const aiConfig = async () => (await store.getSetting("aicfg")) || {};
  const lang = () => resolveLanguage(win.localStorage.getItem(LANGUAGE_KEY), systemLanguages(win));
  const activeModel = async (cfg, requested, redetect = false) => {
    const preferred = requested || win.localStorage.getItem("cvAiModel");
    const models = await listModels(cfg, win, { probe: redetect || preferred === "chrome:prompt-api", lang: lang() });
    const model = pickModel(models, preferred);
    // The remembered model falls back to the first usable one when it is gone.
    win.localStorage.setItem("cvAiModel", model ? model.id : "");
    return { models, model };
  };
  const ai = {
    async models({ redetect = false } = {}) {
      const { models, model } = await activeModel(await aiConfig(), "", redetect);
      return { models, active: model?.id || "", note: IN_BROWSER_MODELS_NOTE };
    },
    async task(task, text) {
      const cfg = await aiConfig();
      const messages = taskMessages(task, text, cfg);
      if (!messages) return { error: "unknown task" };
      const { model } = await activeModel(cfg);
      if (!model) return { error: NO_MODEL_MESSAGE };
      try {
        return { result: (await runModel(model, messages, { fetch: networkFetch, cfg, win, lang: lang() })).trim() };
      } catch (error) {
        return { error: error.message || String(error) };
      }
    },
    async chat(body, Response) {
      const cfg = await aiConfig();
      const { model } = await activeModel(cfg, body.model);
      if (!model) {
        return new Response(NO_MODEL_MESSAGE, { status: 503, headers: { "Content-Type": "text/plain; charset=utf-8" } });
      }
      const messages = Array.isArray(body.messages) ? body.messages : [];
      const lastQuestion = [...messages].reverse().find((m) => m.role === "user")?.content || "";
      const system = [cfg.system || DEFAULT_SYSTEM];
      if (body.useContext) {
        // Context never includes encrypted or hidden pages.
        const pages = (await store._visiblePages()).filter((p) => !p.encrypted);
        for (const page of pickContextPages(pages, { currentId: body.pageId, question: lastQuestion })) {
          system.push(`### ${page.title || "Untitled"}\n${contentText(page).replace(/\s+/g, " ").slice(0, 1500)}`);
        }
        const current = pages.find((p) => p.id === body.pageId);
        const sources = await store.categorySources();
        const words = questionWords(lastQuestion);
        const scored = sources
          .map((s) => ({ s, score: (current && s.category === categoryKey(current.category) ? 10 : 0) + words.filter((w) => `${s.name} ${s.excerpt}`.toLowerCase().includes(w)).length }))
          .filter((x) => x.score > 0)
          .sort((a, b) => b.score - a.score)
          .slice(0, 5);
        for (const { s } of scored) {
          system.push(`File ${s.name} (${s.category}, ${s.type}, ${Math.round((s.size || 0) / 1024)} KB)\n${String(s.excerpt || "").slice(0, 1800)}`);
        }
      }
      const langLine = languageLine({ responseLanguage: body.responseLanguage, sameLanguage: body.sameLanguage, lastQuestion });
      if (langLine) system.push(langLine);
      const tone = toneText(cfg);
      if (tone) system.push(`TONE OVERRIDE: ${tone} Keep the user's requested language.`);
      const all = [{ role: "system", content: system.join("\n\n") }, ...messages];
      const encoder = new TextEncoder();
      const stream = new win.ReadableStream({
        async start(controller) {
          try {
            await runModel(model, all, { fetch: networkFetch, cfg, win, lang: lang(), stream: true, onPiece: (p) => controller.enqueue(encoder.encode(p)) });
          } catch (error) {
            // A failure reaches the reader as an error, never as answer text.
            controller.error(error instanceof Error ? error : new Error(String(error)));
            return;
          }
          controller.close();
        },
      });
      return new Response(stream, { status: 200, headers: { "Content-Type": "text/plain; charset=utf-8" } });
    },
  };
  CV.api.models = (options) => ai.models(options);
  CV.api.aiTask = (task, text) => ai.task(task, text);

  // The request function found now is the bridge's rewrite; restore and the assistant use it directly.
  const networkFetch = win.fetch.bind(win);
  win.fetch = createInterceptingFetch({
    next: networkFetch,
    documentUrl: () => win.location.href,
    handlers: createRouteHandlers({ store, ai, Response: win.Response }),
    Request: win.Request,
    Response: win.Response,
    beforePrivate: () => assertLocalMode(win),
  });

  win.CV_REFRESH_CLOUD_STORAGE = () => {
    assertLocalMode(win);
    return false;
  };
  win.CV_RESTORE_ACCOUNT_PAGES_LOCAL = (options = {}) =>
    restoreAccountPages({
      fetch: networkFetch,
      origin: win.location.href,
      store,
      toDataUrl: (blob) => fileDataUrl(blob, blob.type || "application/octet-stream"),
      onProgress: options.onProgress,
      purgeCloud: Boolean(options.purgeCloud),
    });
  win.CV_AI = { models: [], active: "", status: "Install an AI model", note: IN_BROWSER_MODELS_NOTE };
  CV.localStore = store;
  CV.pageModel = createPageModelPrefs(ls);
  CV.migrateSections = () => migrateSections(store, ls);
  return store;
}
