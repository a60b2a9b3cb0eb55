// Workspace core: window.CV with its state, request functions, helpers, tree, tabs and page opening.
import DOMPurify from "dompurify";
import { $, h, clear } from "./dom.js";
import { escapeHtml, safeHttpUrl, createSanitizer, textToBlockHtml, formatInline } from "./safe.js";
import { UI_LANGUAGES, translate, translateDom, resolveLanguage, systemLanguages, createStrings, LANGUAGE_KEY, LANGUAGE_EVENT } from "./i18n.js";
import { loadLanguagePack, packLoaded } from "./language-packs.js";
import { CHROME_STRINGS } from "./chrome-strings.js";
import { SHELL_STRINGS } from "./shell-strings.js";
import { pageRoute, shouldSetRoute } from "./routes.js";
import { createRemoteApi } from "./remote-api.js";
import { nextTheme } from "./theme.js";
import { createStorage, STORAGE_FULL, STORAGE_FAILED } from "./storage.js";
import { createDialogs } from "./dialogs.js";
import { createOverlayHold, watchWorkspaceOverlays } from "./overlay.js";
import { localDate } from "./dates.js";
import { sanitizeBlock } from "../editor/block-types.js";
import { memoize } from "./memo.js";
import { blocksOf, isCaptureStatusBlock, PAGE_COLORS } from "../store/model.js";
import { STATUSES, ICONS } from "./icons.js";
import { isEmptyDraft } from "../store/drafts.js";

const ls = window.localStorage;
// Reports go through CV.toast, which exists by the time anything is written.
// The storage helper words its failures in English; the notice reads in the interface language.
const STORAGE_WORDS = { [STORAGE_FULL]: "storageFull", [STORAGE_FAILED]: "storageFailed" };
const storageNotice = (message) => (STORAGE_WORDS[message] && window.CV?.strings ? window.CV.strings(SHELL_STRINGS)(STORAGE_WORDS[message]) : message);
const storage = createStorage(ls, { onError: (message) => window.CV?.toast?.(storageNotice(message)) });
const readJson = (key, fallback) => storage.readJson(key, fallback, { legacy: "" });
const writeJson = (key, value) => storage.writeJson(key, value);

const state = {
  pages: [],
  current: null,
  blocks: [],
  key: null,
  expanded: new Set(readJson("expanded", [])),
  filterCollapsed: new Set(),
  favs: new Set(readJson("favs", [])),
  savedSearches: readJson("savedSearches", []),
  homeView: storage.readText("homeView") || "grid",
  homeSort: storage.readText("homeSort") || "updated",
  homeTag: "",
  activeWorkspace: storage.readText("activeWorkspace") || "all",
  tabs: readJson("tabs", []),
  recents: readJson("recents", []),
  hist: [],
  histPos: -1,
  msel: new Set(),
  syncCache: {},
  decryptedCache: {},
  hiddenUnlocks: new Set(),
  undoStack: [],
  redoStack: [],
  actionHistory: [],
  view: "",
  baseline: null,
};

const sanitizeHtml = createSanitizer(DOMPurify);
window.CV_SUPPRESS_ROUTE = false;
const CV = (window.CV = window.CV || {});
const t = (key) => translate(CV.currentLang(), key);
const chromeWords = createStrings(CHROME_STRINGS, () => CV.currentLang());
const s = createStrings(SHELL_STRINGS, () => CV.currentLang());
const overlays = createOverlayHold(document);
const dialogs = createDialogs({ doc: document, t, okText: () => s("ok") });

Object.assign(CV, {
  state,
  api: createRemoteApi((...args) => window.fetch(...args)),
  $, h, clear,
  icons: ICONS,
  STATUSES,
  PAGE_COLORS,
  escapeHtml,
  sanitizeHtml,
  safeHttpUrl,
  textToBlockHtml,
  formatInline,
  storage,
  readJson,
  writeJson,
  localDate,
  today: () => localDate(Date.now()),
  holdOverlay: () => overlays.hold(),
  overlayCount: () => overlays.count,
  strings: (table) => createStrings(table, () => CV.currentLang()),
  ...dialogs,
  pageMenuExtras: [],
  settingsExtras: [],
  UI_LANGUAGES,
  t,
  /** The stored choice, else the system's language when it is one of ours, else English. */
  currentLang: () => resolveLanguage(storage.readText(LANGUAGE_KEY), systemLanguages(window)),
  translateDom: (root = document) => translateDom(root, chromeWords),
  /**
   * Applies the interface language (storing `code` first when given): the frame's labels now,
   * and "cv:language-changed" { lang } so the visible surfaces redraw in it.
   */
  applyLanguage(code) {
    const before = document.documentElement.getAttribute("data-lang");
    if (code !== undefined) storage.writeText(LANGUAGE_KEY, resolveLanguage(code));
    const lang = CV.currentLang();
    document.documentElement.lang = lang;
    document.documentElement.setAttribute("data-lang", lang);
    CV.translateDom(document);
    if (before && before !== lang) document.dispatchEvent(new CustomEvent(LANGUAGE_EVENT, { detail: { lang } }));
    // The words of this language were not there (their pack failed at start-up): fetch them, then
    // redraw as a change of language does.
    if (!packLoaded(lang, window)) {
      loadLanguagePack(lang, window).then(() => {
        if (CV.currentLang() !== lang) return;
        CV.translateDom(document);
        document.dispatchEvent(new CustomEvent(LANGUAGE_EVENT, { detail: { lang } }));
      }, () => CV.toast(s("languageUnavailable")));
    }
    return lang;
  },
  /**
   * Changes the interface language: its words are loaded first, so the redraw that follows is in
   * the new language. When they cannot be loaded, the language stays as it was and a notice says
   * so. Resolves to the language in use afterwards.
   */
  async switchLanguage(code) {
    const lang = resolveLanguage(code);
    try {
      await loadLanguagePack(lang, window);
    } catch {
      CV.toast(s("languageUnavailable"));
      return CV.currentLang();
    }
    return CV.applyLanguage(lang);
  },
  pageRoute,
  setAppRoute(path, { replace = false } = {}) {
    if (!shouldSetRoute(path, { suppressed: window.CV_SUPPRESS_ROUTE, location: window.location })) return false;
    const method = replace ? "replaceState" : "pushState";
    window.history[method]({ corvellaRoute: path }, "", path);
    return true;
  },
  toggleTheme() {
    storage.writeText("theme", nextTheme(storage.readText("theme")));
    CV.applyTheme();
  },
});

// ---------- views ----------

const CONTENT_VIEWS = ["home", "empty-state", "zovozView", "vevudView", "marketplaceView", "toolView", "graphView", "page"];

/** Shows one content view and hides the others; announced as "cv:view-shown" with { id, previous }. */
// A frame view gets its frame the first time it is shown: a hidden frame still costs a document.
function ensureViewFrame(view) {
  if (!view?.dataset.frameSrc || view.querySelector("iframe")) return;
  const frame = document.createElement("iframe");
  frame.title = view.dataset.frameTitle || "";
  frame.dataset.src = view.dataset.frameSrc;
  view.append(frame);
}

CV.showView = function showView(id) {
  const previous = state.view;
  ensureViewFrame($(id));
  for (const viewId of CONTENT_VIEWS) $(viewId)?.classList.toggle("hidden", viewId !== id);
  state.view = id;
  document.body.dataset.view = id;
  CV.renderTabs();
  document.dispatchEvent(new CustomEvent("cv:view-shown", { detail: { id, previous } }));
};

function notePageOpened(id, fromHistory) {
  if (!state.tabs.includes(id)) state.tabs.push(id);
  writeJson("tabs", state.tabs);
  storage.writeText("lastPage", id);
  state.recents = [id, ...state.recents.filter((x) => x !== id)].slice(0, 12);
  writeJson("recents", state.recents);
  if (!fromHistory) {
    state.hist = state.hist.slice(0, state.histPos + 1);
    state.hist.push(id);
    state.histPos = state.hist.length - 1;
    CV.setAppRoute(pageRoute(id));
  }
}

// ---------- page opening and saving ----------

// Saves run every few hundred milliseconds over the whole page: unchanged text is not cleaned twice.
const sanitizeStored = memoize(sanitizeHtml, 20000);

CV.safeBlocks = function safeBlocks(blocks) {
  const clean = [];
  for (const block of Array.isArray(blocks) ? blocks : []) {
    if (!block || typeof block !== "object" || typeof block.type !== "string") continue;
    if (isCaptureStatusBlock(block)) continue;
    const copy = { ...block };
    clean.push(sanitizeBlock(copy, sanitizeStored));
  }
  return clean;
};

/** Leaves the open page: saves pending edits and removes it when it is a blank draft left empty. */
CV.leaveCurrent = async function leaveCurrent() {
  const page = state.current;
  if (!page) return;
  const blocks = state.blocks;
  const title = $("pageTitle")?.value ?? page.title;
  await CV.saveNow();
  const model = CV.pageModel;
  if (model?.isBlankDraft(page.id) && isEmptyDraft(title, blocks)) {
    model.forgetBlankDraft(page.id);
    await CV.api.discard(page.id);
    state.tabs = state.tabs.filter((x) => x !== page.id);
    writeJson("tabs", state.tabs);
    if (storage.readText("lastPage") === page.id) storage.remove("lastPage");
    state.pages = state.pages.filter((p) => p.id !== page.id);
    CV.renderTree();
    CV.renderTabs();
  }
};

export const PAGE_WIDTHS = { narrow: "680px", normal: "860px", wide: "1100px", full: "100%" };

/** Width of a page: its own choice (`pw_<id>`), else the workspace choice (`pageWidth`). */
CV.applyPageWidth = function applyPageWidth(id) {
  const choice = (id && storage.readText(`pw_${id}`)) || storage.readText("pageWidth") || "normal";
  document.documentElement.style.setProperty("--page-w", PAGE_WIDTHS[choice] || PAGE_WIDTHS.normal);
  return choice;
};

CV.clearEditor = function clearEditor() {
  state.current = null;
  state.blocks = [];
  state.undoStack = [];
  state.redoStack = [];
  const title = $("pageTitle");
  if (title) title.value = "";
  clear($("blocks"));
};

/**
 * Opens a page. The page already open is only shown again: the editor holds its newest text, and
 * reading the stored copy over it would lose what is being typed. `reload` reads the stored copy
 * anyway and drops edits not yet written (a restored version, a conflict answered "reload").
 */
CV.openPage = async function openPage(id, { fromHistory = false, reload = false } = {}) {
  if (state.current?.id === id && !reload) {
    if (state.view !== "page") CV.showView("page");
    CV.refreshTreeItem(state.current);
    CV.renderBreadcrumb();
    return state.current;
  }
  if (state.current && state.current.id !== id) await CV.leaveCurrent();
  else if (reload) dropPendingSave();
  const page = await CV.api.page(id);
  if (!page || page.error) {
    CV.clearEditor();
    await CV.loadTree();
    return null;
  }
  const ancestors = [];
  let node = page;
  const seen = new Set();
  while (node && !seen.has(node.id)) {
    seen.add(node.id);
    ancestors.push(node);
    node = node.parent_id ? state.pages.find((p) => p.id === node.parent_id) : null;
  }
  for (const p of ancestors) if (!(await CV.unlockHiddenPage(p))) return null;
  // An encrypted page opens only with its blocks decrypted; otherwise it stays closed (an editor
  // opened empty would save an empty page over the ciphertext).
  const blocks = page.encrypted ? await CV.openEncryptedPage(page) : blocksOf(page);
  if (!Array.isArray(blocks)) return null;
  CV.clearEditor();
  state.current = page;
  page._baseline = page.updated_at;
  state.baseline = page.updated_at;
  state.blocks = blocks;
  const idx = state.pages.findIndex((p) => p.id === page.id);
  if (idx >= 0) state.pages[idx] = { ...state.pages[idx], views: page.views };
  notePageOpened(page.id, fromHistory);
  CV.applyPageWidth(page.id);
  CV.showView("page");
  const title = $("pageTitle");
  if (title) title.value = page.title || "";
  const meta = $("pageMeta");
  if (meta) meta.textContent = s("pageMeta", { n: state.blocks.length, date: new Date(page.updated_at).toLocaleString(CV.currentLang()) });
  CV.renderBlocks();
  document.dispatchEvent(new CustomEvent("cv:page-opened", { detail: { id: page.id } }));
  CV.renderBreadcrumb();
  CV.refreshTreeItem(page);
  CV.renderTabs();
  document.title = `${page.title || t("Untitled")} - Vantrel`;
  return page;
};

let saveTimer = null;
// Edits not yet written are also kept, synchronously, in a journal: the program can close between
// a keystroke and the save (the window closed at once), and the next start writes them then.
// Encrypted pages never go to the journal: their text would sit there in the clear.
const JOURNAL_KEY = "cvPendingEditV1";
function journalEdit() {
  const page = state.current;
  if (!page || page.encrypted) return;
  storage.writeJson(JOURNAL_KEY, { id: page.id, baseline: page._baseline ?? page.updated_at, title: $("pageTitle")?.value ?? page.title, blocks: state.blocks, at: Date.now() });
}
function clearJournal(id) {
  if (storage.readJson(JOURNAL_KEY, null, { legacy: "" })?.id === id) storage.remove(JOURNAL_KEY);
}

/** Writes edits a previous session journaled but could not save, unless the page changed since. */
CV.recoverPendingEdit = async function recoverPendingEdit() {
  const entry = storage.readJson(JOURNAL_KEY, null, { legacy: "", accept: (v) => typeof v?.id === "string" && Array.isArray(v.blocks) });
  storage.remove(JOURNAL_KEY);
  if (!entry) return false;
  const res = await CV.api.update(entry.id, { title: String(entry.title ?? ""), content: JSON.stringify(CV.safeBlocks(entry.blocks)), baseline: entry.baseline });
  return Boolean(res?.ok);
};

CV.scheduleSave = function scheduleSave() {
  clearTimeout(saveTimer);
  saveTimer = setTimeout(() => CV.saveNow({ force: true }), 600);
  journalEdit();
};

function dropPendingSave() {
  clearTimeout(saveTimer);
  saveTimer = null;
}

let saving = Promise.resolve();
/** Writes pending edits now. The page, blocks and title are taken at call time. */
CV.saveNow = function saveNow({ force = false } = {}) {
  const hadPending = saveTimer !== null;
  clearTimeout(saveTimer);
  saveTimer = null;
  if ((!hadPending && !force) || !state.current) return saving;
  const snapshot = { page: state.current, blocks: state.blocks, title: $("pageTitle")?.value ?? state.current.title };
  saving = saving.then(() => writePage(snapshot)).catch((error) => CV.toast(error?.message || String(error)));
  return saving;
};

async function writePage({ page, blocks: raw, title }, withoutBaseline = false) {
  const blocks = CV.safeBlocks(raw);
  // An encrypted page is saved encrypted or not at all (no key given): never in the clear.
  const content = page.encrypted ? await CV.encryptContent(blocks, page) : JSON.stringify(blocks);
  if (typeof content !== "string") return;
  const body = { title, icon: page.icon, content, tags: page.tags, status: page.status, props: page.props };
  if (!withoutBaseline) body.baseline = page._baseline ?? page.updated_at;
  const res = await CV.api.update(page.id, body);
  if (res.status === 409) {
    const overwrite = await CV.confirmPanel(s("conflict"), { okText: s("conflictOverwrite"), cancelText: s("conflictReload"), dismissed: null });
    // Closed without an answer: the edits stay in the editor and the journal, and the next save asks again.
    if (overwrite === null) return;
    if (overwrite) return writePage({ page, blocks: raw, title }, true);
    if (state.current?.id === page.id) await CV.openPage(page.id, { fromHistory: true, reload: true });
    return;
  }
  if (!res.ok) throw new Error((await res.json())?.error || `HTTP ${res.status}`);
  const saved = await res.json();
  // The next save compares against this save's time, so a page never conflicts with itself.
  page._baseline = saved.updated_at;
  Object.assign(page, { title: saved.title, content: saved.content, updated_at: saved.updated_at });
  if (state.current?.id === page.id) state.baseline = saved.updated_at;
  if (saveTimer === null) clearJournal(page.id);
  if (CV.pageModel.isBlankDraft(page.id) && !isEmptyDraft(saved.title, blocks)) CV.pageModel.forgetBlankDraft(page.id);
  const listed = state.pages.find((p) => p.id === page.id);
  if (listed) Object.assign(listed, { title: saved.title, updated_at: saved.updated_at });
  if (state.current?.id === page.id) CV.refreshTreeItem(page);
  else CV.renderTree();
  CV.renderTabs();
  if (state.current?.id === page.id) CV.renderBreadcrumb();
  document.dispatchEvent(new CustomEvent("cv:saved", { detail: { id: page.id, updated_at: saved.updated_at } }));
}

/**
 * Changes page fields outside the editor (rename, icon, tags, hiding…). Pending edits of the open
 * page are written first, and its in-memory record and baseline follow the stored one, so the
 * next editor save neither undoes the change nor conflicts with it.
 */
CV.patchPage = async function patchPage(id, body) {
  if (state.current?.id === id) await CV.saveNow();
  const res = await CV.api.update(id, body);
  if (!res.ok) throw new Error((await res.json())?.error || `HTTP ${res.status}`);
  const saved = await res.json();
  const current = state.current?.id === id ? state.current : null;
  if (current) {
    for (const field of ["title", "icon", "tags", "status", "props", "category", "parent_id", "color", "cover", "content", "encrypted", "updated_at"]) current[field] = saved[field];
    current._baseline = saved.updated_at;
    state.baseline = saved.updated_at;
    const title = $("pageTitle");
    if (title && "title" in body) title.value = saved.title;
    document.dispatchEvent(new CustomEvent("cv:page-opened", { detail: { id } }));
  }
  await CV.loadTree();
  return saved;
};

/** Creates a new empty page (remembered as a blank draft) and opens it. */
CV.createBlankPage = async function createBlankPage(body = {}) {
  await CV.leaveCurrent();
  // Nothing typed while the new page is being made may land in the page just left.
  if (state.view === "page") {
    CV.clearEditor();
    CV.showView("empty-state");
  }
  const props = { workspace: state.activeWorkspace !== "all" ? state.activeWorkspace : "personal" };
  const page = await CV.api.create({ title: "", content: "[]", props: JSON.stringify(props), ...body });
  CV.pageModel.rememberBlankDraft(page.id);
  if (page.parent_id) {
    state.expanded.add(page.parent_id);
    writeJson("expanded", [...state.expanded]);
  }
  await CV.loadTree();
  await CV.openPage(page.id);
  $("pageTitle")?.focus();
  return page;
};

// The page is going away (window closed, program quitting, tab hidden): pending edits are written
// now instead of 600 ms later, when there may be no page left to write them.
const flushPendingSave = () => {
  if (saveTimer !== null) CV.saveNow();
};
window.addEventListener("pagehide", flushPendingSave);
window.addEventListener("beforeunload", flushPendingSave);
document.addEventListener("visibilitychange", () => {
  if (document.visibilityState === "hidden") flushPendingSave();
});

CV.applyLanguage();
// The workspace's own floating elements hold native views hidden while they are shown.
watchWorkspaceOverlays(window, CV.holdOverlay);
