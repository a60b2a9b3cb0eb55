// Workspace core: window.CV with its state, request functions, helpers, tree, tabs and page opening.
import DOMPurify from "dompurify";
import { $, h, clear } from "./dom.js";
import { escapeHtml, safeHttpUrl, createSanitizer, textToBlockHtml, formatInline } from "./safe.js";
import { UI_LANGUAGES, translate, translateDom, normalizeLanguage, createStrings } from "./i18n.js";
import { pageRoute, shouldSetRoute } from "./routes.js";
import { createRemoteApi } from "./remote-api.js";
import { nextTheme } from "./theme.js";
import { createStorage } from "./storage.js";
import { createDialogs } from "./dialogs.js";
import { createOverlayHold, watchWorkspaceOverlays } from "./overlay.js";
import { localDate } from "./dates.js";
import { blocksOf, propsOf, isCaptureStatusBlock, PAGE_COLORS, isHiddenPage } from "../store/model.js";
import { isEmptyDraft } from "../store/drafts.js";

const ls = window.localStorage;
// Reports go through CV.toast, which exists by the time anything is written.
const storage = createStorage(ls, { onError: (message) => window.CV?.toast?.(message) });
const readJson = (key, fallback) => storage.readJson(key, fallback, { legacy: "" });
const writeJson = (key, value) => storage.writeJson(key, value);

export const STATUSES = [
  { id: "", label: "None" },
  { id: "brouillon", label: "Draft" },
  { id: "en-cours", label: "In progress" },
  { id: "fait", label: "Done" },
  { id: "archive", label: "Archived" },
];

export const ICONS = {
  page: "📄", lock: "🔒", hidden: "🙈", folder: "📁", star: "★", trash: "🗑", search: "⌕", plus: "+", close: "×",
};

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
const overlays = createOverlayHold(document);
const dialogs = createDialogs({ doc: document, t });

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
  currentLang: () => normalizeLanguage(storage.readText("cvInterfaceLanguage")),
  translateDom: (root = document) => translateDom(root, t),
  applyLanguage(code) {
    if (code !== undefined) storage.writeText("cvInterfaceLanguage", normalizeLanguage(code));
    document.documentElement.lang = CV.currentLang();
    CV.translateDom(document);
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
CV.showView = function showView(id) {
  const previous = state.view;
  for (const viewId of CONTENT_VIEWS) $(viewId)?.classList.toggle("hidden", viewId !== id);
  state.view = id;
  document.body.dataset.view = id;
  CV.renderTabs();
  document.dispatchEvent(new CustomEvent("cv:view-shown", { detail: { id, previous } }));
};

CV.setBreadcrumb = function setBreadcrumb(parts) {
  const bc = $("breadcrumb");
  if (!bc) return;
  clear(bc);
  const list = Array.isArray(parts) ? parts : [parts];
  list.forEach((part, i) => {
    if (i) bc.append(h("span", { className: "sep", text: "/" }));
    if (part && typeof part === "object") {
      bc.append(h("button", { className: "crumb", text: part.title || t("Untitled"), on: { click: () => CV.openPage(part.id) } }));
    } else bc.append(h("span", { className: "crumb", text: String(part ?? "") }));
  });
  guestNote();
};

const GUEST_NOTE = "Guest account - read only";
/** A read-only guest keeps the notice beside whatever the breadcrumb shows (not beside the offline notice). */
function guestNote() {
  const bc = $("breadcrumb");
  if (!bc || !document.body.classList.contains("reader") || bc.querySelector(".crumb-note")) return;
  if (bc.textContent === "Offline (read-only)") return;
  bc.append(h("span", { className: "crumb-note", text: GUEST_NOTE }));
}

CV.renderBreadcrumb = function renderBreadcrumb() {
  if (window.navigator && window.navigator.onLine === false) {
    CV.setBreadcrumb("Offline (read-only)");
    return;
  }
  const page = state.current;
  if (!page) return;
  const chain = [];
  const seen = new Set();
  let node = page;
  while (node && !seen.has(node.id)) {
    seen.add(node.id);
    chain.unshift(node);
    node = node.parent_id ? state.pages.find((p) => p.id === node.parent_id) : null;
  }
  CV.setBreadcrumb(chain);
};

// ---------- tree ----------

const visibleInWorkspace = (page) => {
  if (state.activeWorkspace === "all") return true;
  return (propsOf(page).workspace || "personal") === state.activeWorkspace;
};

CV.loadTree = async function loadTree() {
  const list = await CV.api.pages();
  state.pages = Array.isArray(list) ? list : [];
  CV.renderTree();
  if (state.view === "home") CV.renderHome();
  CV.renderTabs();
  return state.pages;
};

function treeItem(page, depth, childrenOf) {
  const children = childrenOf.get(page.id) || [];
  const open = state.expanded.has(page.id);
  const hidden = isHiddenPage(page);
  const row = h("div", {
    className: `tree-item${state.current?.id === page.id ? " active" : ""}`,
    attrs: { role: "treeitem", "aria-expanded": children.length ? String(open) : "false" },
    dataset: { id: page.id },
    style: `--depth:${depth}`,
  },
  h("button", {
    className: "tree-toggle",
    text: children.length ? (open ? "▾" : "▸") : "",
    attrs: { "aria-label": open ? "Collapse" : "Expand", tabindex: children.length ? "0" : "-1" },
    on: {
      click: (e) => {
        e.stopPropagation();
        if (open) state.expanded.delete(page.id);
        else state.expanded.add(page.id);
        writeJson("expanded", [...state.expanded]);
        CV.renderTree();
      },
    },
  }),
  h("button", {
    className: "tree-link",
    on: { click: () => CV.openPage(page.id), contextmenu: (e) => CV.openTreeMenu(e, page) },
  },
  h("span", {
    className: "tree-icon",
    text: page.encrypted ? ICONS.lock : hidden ? ICONS.hidden : page.icon || ICONS.page,
    title: hidden ? "Hidden page: a password is asked on opening (a privacy lock; the content is not encrypted)" : undefined,
  }),
  h("span", { className: "tree-title", text: page.title || t("Untitled") })),
  h("button", { className: "tree-add", text: "+", title: "Add a sub-page", on: { click: (e) => { e.stopPropagation(); CV.createBlankPage({ parent_id: page.id }); } } }));
  const wrap = h("div", { className: "tree-node" }, row);
  if (open && children.length) {
    const list = h("div", { className: "tree-children", attrs: { role: "group" } });
    for (const child of children) list.append(treeItem(child, depth + 1, childrenOf));
    wrap.append(list);
  }
  return wrap;
}

function sectionHeader(name) {
  const key = `section:${name}`;
  const collapsed = state.filterCollapsed.has(key);
  return h("div", { className: "tree-section" },
    h("button", {
      className: "tree-section-toggle",
      text: `${collapsed ? "▸" : "▾"} ${name}`,
      on: { click: () => { if (collapsed) state.filterCollapsed.delete(key); else state.filterCollapsed.add(key); CV.renderTree(); } },
    }),
    h("button", { className: "tree-add", text: "+", title: `New page in ${name}`, on: { click: () => CV.createBlankPage({ category: name }) } }));
}

// The first rows of the tree are drawn at once; the rest follow in slices, so opening the tree
// costs the same whatever the number of pages.
const TREE_FIRST_ROWS = 120;
const TREE_SLICE_ROWS = 200;
let treeDrawing = 0;

CV.renderTree = function renderTree() {
  const tree = $("tree");
  if (!tree) return;
  clear(tree);
  const drawing = ++treeDrawing;
  const pages = state.pages.filter(visibleInWorkspace);
  // One pass builds the indexes; the tree is drawn without searching the page list per node.
  const byId = new Map(state.pages.map((p) => [p.id, p]));
  const childrenOf = new Map();
  for (const p of state.pages) {
    if (!p.parent_id || !byId.has(p.parent_id)) continue;
    if (!childrenOf.has(p.parent_id)) childrenOf.set(p.parent_id, []);
    childrenOf.get(p.parent_id).push(p);
  }
  const roots = pages.filter((p) => !p.parent_id || !byId.has(p.parent_id));
  const favs = [...state.favs].map((id) => byId.get(id)).filter(Boolean);
  // Rows in drawing order, each a function that makes its element.
  const rows = [];
  if (favs.length) {
    rows.push(() => h("div", { className: "tree-section" }, h("span", { text: "Favourites" })));
    for (const page of favs) rows.push(() => treeItem(page, 0, childrenOf));
  }
  const sections = new Map((CV.pageModel.sections() || []).map((name) => [name, []]));
  const loose = [];
  for (const page of roots) {
    if (!page.category) loose.push(page);
    else {
      if (!sections.has(page.category)) sections.set(page.category, []);
      sections.get(page.category).push(page);
    }
  }
  for (const page of loose) rows.push(() => treeItem(page, 0, childrenOf));
  if (!pages.length) rows.push(() => h("p", { className: "tree-empty", text: t("No pages yet") }));
  for (const [name, list] of sections) {
    rows.push(() => sectionHeader(name));
    if (!state.filterCollapsed.has(`section:${name}`)) for (const page of list) rows.push(() => treeItem(page, 0, childrenOf));
  }
  const newSection = h("button", {
    className: "tree-new-section",
    text: "+ New section",
    on: {
      click: async () => {
        const name = await CV.modalPrompt("New section", "", {});
        if (name && CV.pageModel.addCustomCategory(name)) CV.renderTree();
      },
    },
  });
  const draw = (from, to) => {
    const part = document.createDocumentFragment();
    for (let i = from; i < Math.min(to, rows.length); i += 1) part.append(rows[i]());
    tree.insertBefore(part, newSection);
  };
  tree.append(newSection);
  draw(0, TREE_FIRST_ROWS);
  const more = (from) => {
    if (drawing !== treeDrawing || from >= rows.length) {
      if (drawing === treeDrawing) tree.dispatchEvent(new CustomEvent("cv:tree-drawn"));
      return;
    }
    draw(from, from + TREE_SLICE_ROWS);
    setTimeout(() => more(from + TREE_SLICE_ROWS), 0);
  };
  if (rows.length > TREE_FIRST_ROWS) setTimeout(() => more(TREE_FIRST_ROWS), 0);
  else tree.dispatchEvent(new CustomEvent("cv:tree-drawn"));
};

/** Marks the open page in the drawn tree and refreshes its title, without redrawing the tree. */
CV.refreshTreeItem = function refreshTreeItem(page) {
  const tree = $("tree");
  if (!tree) return;
  for (const el of tree.querySelectorAll(".tree-item.active")) el.classList.remove("active");
  if (!page) return;
  for (const el of tree.querySelectorAll(".tree-item")) {
    if (el.dataset.id !== page.id) continue;
    el.classList.add("active");
    const title = el.querySelector(".tree-title");
    if (title) title.textContent = page.title || t("Untitled");
  }
};

// ---------- tabs and history ----------

CV.renderTabs = function renderTabs() {
  const bar = $("tabbar");
  if (!bar) return;
  state.tabs = state.tabs.filter((id) => state.pages.some((p) => p.id === id) || state.current?.id === id);
  writeJson("tabs", state.tabs);
  clear(bar);
  const otherView = ["toolView", "marketplaceView", "graphView"].includes(state.view);
  if (state.tabs.length < 2 || otherView) {
    bar.classList.add("hidden");
    return;
  }
  bar.classList.remove("hidden");
  for (const id of state.tabs) {
    const page = state.pages.find((p) => p.id === id) || (state.current?.id === id ? state.current : null);
    const tab = h("div", { className: `tab${state.current?.id === id ? " active" : ""}` },
      h("button", { className: "tab-open", text: `${page?.icon || ""} ${page?.title || t("Untitled")}`.trim(), on: { click: () => CV.openPage(id) } }),
      h("button", { className: "tab-close", text: ICONS.close, title: "Close tab", on: { click: () => CV.closeTab(id) } }));
    bar.append(tab);
  }
};

CV.closeTab = function closeTab(id) {
  state.tabs = state.tabs.filter((x) => x !== id);
  writeJson("tabs", state.tabs);
  if (state.current?.id === id) {
    const next = state.tabs[state.tabs.length - 1];
    if (next) CV.openPage(next);
    else CV.openHome();
  } else CV.renderTabs();
};

CV.navTab = function navTab(step) {
  if (!state.current || state.tabs.length < 2) return;
  const at = state.tabs.indexOf(state.current.id);
  const next = state.tabs[(at + step + state.tabs.length) % state.tabs.length];
  if (next) CV.openPage(next);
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

// ---------- hidden pages ----------

async function sha256Hex(text) {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text));
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, "0")).join("");
}

/** Hidden-page lock: a privacy lock on opening, not encryption (the content stays readable in storage). */
CV.hiddenPageHash = (salt, password) => sha256Hex(`${salt}:${password}`);

CV.unlockHiddenPage = async function unlockHiddenPage(page) {
  if (!isHiddenPage(page) || state.hiddenUnlocks.has(page.id)) return true;
  const lock = propsOf(page)._hidden;
  if (!lock || typeof lock !== "object" || !lock.salt || !lock.hash) {
    CV.toast("This hidden page has no valid password metadata.");
    return false;
  }
  const typed = await CV.modalPrompt("", "Password required to open this page:", { type: "password" });
  if (typed === null) return false;
  if ((await CV.hiddenPageHash(lock.salt, typed)) !== lock.hash) {
    CV.toast("Incorrect password.");
    return false;
  }
  state.hiddenUnlocks.add(page.id);
  return true;
};

CV.hidePage = async function hidePage(page) {
  const first = await CV.modalPrompt("", "Password required to open this page:", { type: "password" });
  if (!first) return false;
  const second = await CV.modalPrompt("", "Password required to open this page:", { type: "password" });
  if (second === null) return false;
  if (first !== second) {
    CV.toast("Passwords do not match.");
    return false;
  }
  const salt = crypto.randomUUID();
  const props = { ...propsOf(page), _hidden: { enabled: true, salt, hash: await CV.hiddenPageHash(salt, first), at: Date.now() } };
  state.hiddenUnlocks.add(page.id);
  await CV.patchPage(page.id, { props });
  return true;
};

// ---------- page opening and saving ----------

CV.safeBlocks = function safeBlocks(blocks) {
  const clean = [];
  for (const block of Array.isArray(blocks) ? blocks : []) {
    if (!block || typeof block !== "object" || typeof block.type !== "string") continue;
    if (isCaptureStatusBlock(block)) continue;
    const copy = { ...block };
    for (const field of ["text", "title", "caption"]) if (typeof copy[field] === "string") copy[field] = sanitizeHtml(copy[field]);
    clean.push(copy);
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

CV.openPage = async function openPage(id, { fromHistory = false } = {}) {
  if (state.current && state.current.id !== id) await CV.leaveCurrent();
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
  if (page.encrypted && !CV.openEncryptedPage) {
    CV.toast("This page is encrypted.");
    return null;
  }
  CV.clearEditor();
  state.current = page;
  page._baseline = page.updated_at;
  state.baseline = page.updated_at;
  state.blocks = blocksOf(page);
  const idx = state.pages.findIndex((p) => p.id === page.id);
  if (idx >= 0) state.pages[idx] = { ...state.pages[idx], views: page.views };
  notePageOpened(page.id, fromHistory);
  CV.applyPageWidth(page.id);
  CV.showView("page");
  const title = $("pageTitle");
  if (title) title.value = page.title || "";
  const meta = $("pageMeta");
  if (meta) meta.textContent = `${state.blocks.length} block(s) · updated ${new Date(page.updated_at).toLocaleString()}`;
  CV.renderBlocks();
  document.dispatchEvent(new CustomEvent("cv:page-opened", { detail: { id: page.id } }));
  CV.renderBreadcrumb();
  CV.refreshTreeItem(page);
  CV.renderTabs();
  document.title = `${page.title || t("Untitled")} - Vantrel`;
  return page;
};

let saveTimer = null;
CV.scheduleSave = function scheduleSave() {
  clearTimeout(saveTimer);
  saveTimer = setTimeout(() => CV.saveNow({ force: true }), 600);
};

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
  const content = page.encrypted && CV.encryptContent ? await CV.encryptContent(blocks) : JSON.stringify(blocks);
  const body = { title, icon: page.icon, content, tags: page.tags, status: page.status, props: page.props };
  if (!withoutBaseline) body.baseline = page._baseline ?? page.updated_at;
  const res = await CV.api.update(page.id, body);
  if (res.status === 409) {
    const overwrite = await CV.confirmPanel("This page was modified elsewhere (another device?).\nOK = overwrite with your version - Cancel = reload the remote version");
    if (overwrite) return writePage({ page, blocks: raw, title }, true);
    if (state.current?.id === page.id) await CV.openPage(page.id, { fromHistory: true });
    return;
  }
  if (!res.ok) throw new Error((await res.json())?.error || `HTTP ${res.status}`);
  const saved = await res.json();
  // The next save compares against this save's time, so a page never conflicts with itself.
  page._baseline = saved.updated_at;
  Object.assign(page, { title: saved.title, content: saved.content, updated_at: saved.updated_at });
  if (state.current?.id === page.id) state.baseline = saved.updated_at;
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
    for (const field of ["title", "icon", "tags", "status", "props", "category", "parent_id", "color", "cover", "updated_at"]) current[field] = saved[field];
    current._baseline = saved.updated_at;
    state.baseline = saved.updated_at;
    const title = $("pageTitle");
    if (title && "title" in body) title.value = saved.title;
    document.dispatchEvent(new CustomEvent("cv:page-opened", { detail: { id } }));
  }
  await CV.loadTree();
  return saved;
};

// ---------- structural actions and undo ----------

CV.recordAction = function recordAction(action) {
  state.actionHistory.push({ ...action, at: Date.now() });
  if (state.actionHistory.length > 50) state.actionHistory.shift();
};

CV.deletePage = async function deletePage(id) {
  const page = state.pages.find((p) => p.id === id);
  await CV.api.del(id);
  CV.recordAction({ type: "delete", id, title: page?.title });
  state.tabs = state.tabs.filter((x) => x !== id);
  writeJson("tabs", state.tabs);
  if (state.current?.id === id) {
    CV.clearEditor();
    CV.openHome();
  }
  await CV.loadTree();
};

CV.undoAction = async function undoAction() {
  const last = state.actionHistory.pop();
  if (!last) return false;
  if (last.type === "delete") await CV.api.restore(last.id);
  else if (last.type === "rename") await CV.patchPage(last.id, { title: last.before });
  else if (last.type === "move") await CV.patchPage(last.id, { parent_id: last.before ?? null });
  await CV.loadTree();
  return true;
};

// ---------- account ----------

CV.refreshAccount = async function refreshAccount() {
  const label = $("accountStatus");
  try {
    const me = await CV.api.me();
    if (me && me.user && label) label.textContent = String(me.user.name || me.user.email || "Account");
    if (me && me.role === "lecteur") {
      document.body.classList.add("reader");
      guestNote();
    }
    return me;
  } catch {
    return null;
  }
};

CV.applyLanguage();
// The workspace's own floating elements hold native views hidden while they are shown.
watchWorkspaceOverlays(window, CV.holdOverlay);
