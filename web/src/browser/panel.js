// The browser panel: its frame (tab row, toolbar, native host, stage, status line), the tab
// actions every part uses (show, open, create, close, move in history) and the wiring of its
// parts. Each part is a module handed the panel's context object `p`; the tab list is one store.
import { h, clear } from "../shell/dom.js";
import { createStorage } from "../shell/storage.js";
import { createStrings, LANGUAGE_EVENT } from "../shell/i18n.js";
import * as S from "./state.js";
import * as I from "./siteinfo.js";
import { STRINGS } from "./strings.js";
import { createTabStore } from "./tab-store.js";
import { createPlacement, hostRect } from "./placement.js";
import { searchAddress, sameAddress, normalizeUrl } from "./address.js";
import { installSearch } from "./search/view.js";
import { installPageTools } from "./search/page-tools.js";
import { createAiSettings } from "./search/settings-dialog.js";
import { installVisits } from "./visits.js";
import { installHibernation } from "./hibernation.js";
import { installTabStrip } from "./tab-strip.js";
import { installTabMenu } from "./tab-menu.js";
import { installTabSearch } from "./tab-search.js";
import { installToolbar } from "./toolbar.js";
import { installAddressBar } from "./address-bar.js";
import { installNativeEvents } from "./native-events.js";
import { installPageDialogs } from "./page-dialogs.js";
import { installSitePopover } from "./site-popover.js";
import { installKeys } from "./keys.js";
import { installDownloadsPage } from "./pages/downloads.js";
import { installStartPage } from "./pages/start.js";
import { installHistoryPage } from "./pages/history.js";
import { installSettingsPage } from "./pages/settings.js";
import { installMusicPage } from "./pages/music.js";
import { installExtensionsPage } from "./pages/extensions.js";

export { searchAddress, sameAddress };
export const READY_TEXT = STRINGS.en.ready;
export const NEED_WEB_TAB = STRINGS.en.needWebTab;
export const CAPTURE_NEEDS_TAB = STRINGS.en.captureNeedsTab;
export const NATIVE_UNAVAILABLE = "Native runtime unavailable";
// How long a message stays in the status line before the tab's state shows again.
// A message with a link stays three times as long.
export const STATUS_MS = 6000;
export { TRANSLATE_SERVICE } from "./toolbar.js";
export { SEARCH_SERVICE } from "./address.js";

export function createBrowserPanel({ win = window, CV = win.CV, desktop = win.CV_DESKTOP, storage = win.localStorage, now = () => Date.now(), random = Math.random, statusMs = STATUS_MS } = {}) {
  const isDesktop = Boolean(desktop?.isDesktop);
  const json = createStorage(storage, { onError: (message) => CV.toast(message), now });
  // The Storage-like object handed to the plain helpers: its writes never throw (a full quota is reported).
  const safeStorage = { getItem: (key) => json.readText(key), setItem: (key, value) => json.writeText(key, value), removeItem: (key) => json.remove(key) };
  const tabs = createTabStore({ storage: json, now, random });
  let memory = S.readMemory(safeStorage);
  let closed = S.readList(safeStorage, S.KEYS.closed, S.LIMITS.closed);
  let mode = "start";
  let frame = 0;
  let statusTimer = 0;
  let statusHeld = false;
  let shownId = null;

  /** The panel's context: every part reads and extends it. */
  const p = {
    win,
    doc: win.document,
    CV,
    desktop,
    isDesktop,
    storage: safeStorage,
    json,
    tabs,
    now,
    random,
    opts: () => ({ now: now(), random }),
    s: createStrings(STRINGS, () => CV.currentLang()),
    els: null,
    // The address each native view shows, as far as this document knows.
    viewUrl: new Map(),
    loading: new Set(),
    httpAllowed: new Set(),
    get memory() {
      return memory;
    },
    setMemory(next) {
      memory = next;
      p.saveMemory();
    },
    saveMemory: () => json.writeJson(S.KEYS.memory, S.normalizeMemory(memory)),
    get closed() {
      return closed;
    },
    setClosed(next) {
      closed = next;
      json.writeJson(S.KEYS.closed, closed);
    },
    get mode() {
      return mode;
    },
    native(command, args = {}) {
      if (!isDesktop) return Promise.reject(new Error(NATIVE_UNAVAILABLE));
      try {
        return Promise.resolve(desktop.invoke(command, args));
      } catch (error) {
        return Promise.reject(error);
      }
    },
    // Commands another part of the program may not have installed yet fail quietly.
    unknownCommand: (error) => /^Unknown command/i.test(I.errorText(error)),
    /**
     * A message in the status line. It lasts `statusMs` (one with an `action` link longer; `sticky` until the
     * next message or tab change), then the line shows the active tab's state again.
     */
    setStatus(text, { sticky = false, action = null } = {}) {
      if (!p.els) return;
      win.clearTimeout(statusTimer);
      statusTimer = 0;
      const line = p.els.status;
      line.replaceChildren(String(text ?? ""));
      if (action) {
        const link = h("button", { className: "link browser-status-action", type: "button", text: action.label });
        link.addEventListener("click", () => action.run());
        line.append(" — ", link);
      }
      statusHeld = true;
      if (!sticky) statusTimer = win.setTimeout(p.showTabState, action ? statusMs * 3 : statusMs);
    },
    /** Whether a message (not the tab's state) is on the line. */
    statusHeld: () => statusHeld,
    /** The status line tells the active tab's own state: loading, loaded, failed, or ready. */
    showTabState() {
      win.clearTimeout(statusTimer);
      statusTimer = 0;
      statusHeld = false;
      if (p.els) p.els.status.textContent = p.tabStateText(tabs.active());
    },
    tabStateText(tab) {
      if (!tab || tab.type !== "url" || !tab.url || !isDesktop) return p.s("ready");
      const load = p.loadState.get(tab.id);
      if (p.loading.has(tab.id)) return p.s("loading", { host: S.hostOf(load?.loadingUrl) || S.hostOf(tab.url) || tab.url });
      const host = S.hostOf(load?.url) || S.hostOf(tab.url) || tab.url;
      if (load?.error) return p.s("loadFailed", { host, reason: load.error });
      if (load?.phase === "finished") return p.s("loaded", { host });
      return p.s("ready");
    },
    // The last load report of each tab: { phase, url, error, certificate }.
    loadState: new Map(),
    mounted: () => Boolean(p.els && p.els.root.isConnected && !p.els.root.closest(".hidden")),
    // Floating elements of the panel hold the views hidden through the workspace's one counter.
    acquire: () => CV.holdOverlay(),
    ask: (message, { masked = false, value = "" } = {}) => CV.modalPrompt("", message, { type: masked ? "password" : "text", value }),
    confirm: (message, options) => CV.confirmPanel(message, options),
  };

  // ---------- native views ----------

  p.placement = createPlacement({
    invoke: (command, args) => p.native(command, args),
    measure: () => hostRect(p.els?.host),
    target: () => {
      const tab = tabs.active();
      return p.mounted() && mode === "native" && isDesktop && tab?.type === "url" && tab.url && !tab.hibernated ? tab.id : null;
    },
    create: async (id, input, rect, visible) => {
      try {
        await p.native("browser_create_tab", { tabId: id, input, bounds: rect, visible });
      } catch (error) {
        if (tabs.activeId === id) {
          p.setStatus(I.errorText(error), { sticky: true });
          p.refused(id, input);
        }
        throw error;
      }
      p.viewUrl.set(id, input);
      const tab = tabs.find(id);
      if (!tab) return;
      for (const [command, args] of I.afterCreateCalls(tab, safeStorage)) {
        try {
          await p.native(command, args);
        } catch (error) {
          if (!p.unknownCommand(error) && tabs.activeId === id) p.setStatus(I.errorText(error));
        }
      }
    },
    overlays: () => CV.overlayCount(),
  });
  const { placement } = p;

  /**
   * The native side refused to show `input` in tab `id`: the entry it was given leaves the tab's
   * history when it is the current one and something comes before it, and the field shows the
   * tab's address again.
   */
  p.refused = (id, input) => {
    const tab = tabs.find(id);
    if (!tab) return;
    const entry = tab.history[tab.historyIndex];
    if (entry?.type === "url" && entry.url === input && tab.historyIndex > 0) {
      const history = tab.history.filter((_, i) => i !== tab.historyIndex);
      const back = { ...tab, history, historyIndex: tab.historyIndex - 1 };
      const previous = history[back.historyIndex];
      tabs.replace({ ...back, type: previous.type, url: previous.url || "", query: previous.query || "" });
      tabs.save();
    }
    if (tabs.activeId === id) {
      p.fillAddress(tabs.active());
      p.updateToolbarState();
      if (tabs.active().type !== "url") showTab(tabs.active());
    }
  };

  p.closeNativeView = (id) => {
    placement.forget(id);
    p.viewUrl.delete(id);
    p.native("browser_close_tab", { tabId: id }).catch(() => {});
  };

  /** Re-sends the bounds on the next animation frame (window resize, inspector layout). */
  const syncSoon = () => {
    if (frame) return;
    frame = (win.requestAnimationFrame || ((fn) => win.setTimeout(fn, 16)))(() => {
      frame = 0;
      placement.sync();
    });
  };

  // ---------- parts ----------

  installVisits(p);
  installHibernation(p);
  installTabStrip(p);
  installTabMenu(p);
  installTabSearch(p);
  installToolbar(p);
  installAddressBar(p);
  installNativeEvents(p);
  installPageDialogs(p);
  installSitePopover(p);
  installKeys(p);
  installDownloadsPage(p);
  installStartPage(p);
  installHistoryPage(p);
  installSettingsPage(p);
  installSearch(p);
  installPageTools(p);
  p.aiSettings = createAiSettings({ json, native: p.native, isDesktop, CV });
  installMusicPage(p);
  installExtensionsPage(p);
  tabs.onChange(() => p.renderStrip());

  // ---------- frame ----------

  function build() {
    const root = h("div", { className: "browser-panel", id: "browserPanel" });
    const tabbar = h("div", { id: "browserTabbar", className: "browser-tabbar", attrs: { role: "tablist" } });
    const back = h("button", { id: "browserBack", className: "browser-nav", type: "button", text: "‹" });
    const forward = h("button", { id: "browserForward", className: "browser-nav", type: "button", text: "›" });
    const reload = h("button", { id: "browserReload", className: "browser-nav", type: "button", text: "↻" });
    const siteInfo = h("button", { id: "browserSiteInfo", className: "browser-site-info", type: "button", text: "🔒" });
    const address = h("input", { id: "browserAddress", className: "browser-address", type: "text", attrs: { autocomplete: "off", spellcheck: "false" } });
    const star = h("button", { id: "browserBookmarkPage", className: "browser-star", type: "button", text: "☆" });
    const go = h("button", { className: "browser-go", type: "submit", text: "→" });
    const form = h("form", { id: "browserAddressForm", className: "browser-address-form" }, siteInfo, address, star, go);
    const suggestions = h("ul", { id: "browserAddressSuggestions", className: "browser-suggestions hidden", attrs: { role: "listbox" } });
    const actions = h("div", { className: "browser-actions" });
    const toolbar = h("div", { className: "browser-toolbar" }, back, forward, reload, h("div", { className: "browser-address-wrap" }, form, suggestions), actions);
    const host = h("div", { id: "browserNativeHost", className: "browser-native-host" });
    const stage = h("div", { id: "browserStage", className: "browser-stage browser-newtab-stage" });
    const status = h("div", { id: "browserStatus", className: "browser-status", text: p.s("ready"), attrs: { role: "status" } });
    const results = h("div", { id: "browserResults", className: "browser-results" });
    const main = h("div", { className: "browser-main" }, host, stage);
    root.append(tabbar, toolbar, main, h("div", { className: "browser-foot" }, status, results));
    p.els = { root, tabbar, back, forward, reload, siteInfo, address, star, go, form, suggestions, actions, host, stage, status, results };
    label();

    back.addEventListener("click", () => historyMove(-1));
    forward.addEventListener("click", () => historyMove(1));
    reload.addEventListener("click", reloadActive);
    siteInfo.addEventListener("click", () => p.openSiteInfo());
    star.addEventListener("click", p.toggleFavourite);
    p.wireAddressBar();
    return root;
  }

  /** The frame's own words, in the interface's language. */
  function label() {
    const { s } = p;
    const { back, forward, reload, siteInfo, address, star, go } = p.els;
    for (const [el, key] of [[back, "back"], [forward, "forward"], [reload, "reload"], [siteInfo, "siteInfo"], [go, "go"]]) {
      el.title = s(key);
      el.setAttribute("aria-label", s(key));
    }
    address.placeholder = s("addressPlaceholder");
    address.setAttribute("aria-label", s("address"));
    star.title = s("addFavourite");
  }

  // Another interface language: the frame, the tab row, the toolbar and a page the panel draws
  // itself are drawn again in it; web pages and their native views are left alone.
  p.doc.addEventListener(LANGUAGE_EVENT, () => {
    if (!p.els) return;
    label();
    p.renderStrip();
    p.renderToolbar();
    if (!p.statusHeld()) p.showTabState();
    if (!p.mounted()) return;
    CV.setBreadcrumb?.(p.s("panelTitle"));
    p.doc.title = `${p.s("panelTitle")} - Vantrel`;
    const tab = tabs.active();
    if (tab.type !== "url") showTab(tab);
  });

  function applyLayout() {
    const vertical = S.panelSettings(safeStorage).tabsLayout === "vertical" && win.innerWidth >= 900;
    p.els.root.classList.toggle("tabs-vertical", vertical);
    p.applyHomeSettings();
  }

  function setMode(next) {
    mode = next;
    if (!p.els) return;
    p.els.host.classList.toggle("hidden", next !== "native");
    p.els.stage.classList.toggle("hidden", next === "native");
    placement.sync();
  }

  // ---------- showing tabs ----------

  function activate(id) {
    const tab = tabs.find(id);
    if (!tab) return;
    if (tabs.activeId !== id) p.closeVisit(tabs.activeId, "tab_switch");
    // Closing the active tab makes another one active before it is shown: compare with the tab shown last.
    const switched = shownId !== id;
    shownId = id;
    tabs.setActive(id);
    tabs.replace({ ...tab, updatedAt: now() });
    tabs.save();
    p.fillAddress(tabs.active());
    p.updateToolbarState();
    // Another tab's message does not stay: the line tells this tab's state.
    if (switched) p.showTabState();
    showTab(tabs.active());
  }

  function showTab(tab) {
    if (!p.els) return undefined;
    if (tab.type === "url") return showWeb(tab);
    if (tab.type === "search" && tab.query) return p.runSearch(tab.query, { fromTab: true, keepPage: true, reuse: true });
    if (S.INTERNAL_TYPES.includes(tab.type)) return showInternal(tab.type);
    return p.showStart();
  }

  function showWeb(tab) {
    let current = tab;
    if (current.hibernated) {
      current = tabs.replace({ ...current, hibernated: false });
      tabs.save();
    }
    if (!current.url) return p.showStart();
    if (!isDesktop) {
      setMode("page");
      clear(p.els.stage);
      p.els.stage.append(h("div", { className: "browser-page" },
        h("h2", { text: current.title }),
        h("p", { className: "muted", text: current.url }),
        h("button", { className: "btn", type: "button", text: p.s("openInWindow"), on: { click: () => win.open(current.url, "_blank", "noopener,noreferrer") } })));
      return undefined;
    }
    p.startVisit(current);
    p.els.address.value = current.url;
    setMode("native");
    // A view that already shows this address is only placed again: no reload, the page keeps its state.
    if (placement.known().includes(current.id) && sameAddress(p.viewUrl.get(current.id), current.url)) placement.sync();
    else placement.show(current.id, current.url);
    return undefined;
  }

  function showInternal(type) {
    setMode("page");
    clear(p.els.stage);
    if (type === "downloads") p.renderDownloads();
    else if (type === "history") p.renderHistory();
    else if (type === "settings") p.renderSettings();
    else if (type === "music") p.renderMusic();
    else if (type === "extensions") p.renderExtensions();
  }

  // ---------- tabs ----------

  function createTab(value, type, extra = {}) {
    if (!S.canAddTab(tabs.list)) {
      p.setStatus(p.s("tabLimit"));
      return null;
    }
    const fields = { type, url: type === "url" ? value : "", query: type === "search" ? value : "", ...extra };
    const group = extra.group === undefined ? S.autoGroup(tabs.tabs.length, type, value) : null;
    const tab = S.newTab({ ...fields, ...(group || {}) }, p.opts());
    tabs.insert(tab);
    tabs.save();
    activate(tab.id);
    return tab;
  }

  /** Everything a closed tab leaves behind: its closed-tab record, visit, loading mark and native view. */
  function dispose(tab) {
    p.closeVisit(tab.id, "tab_close");
    p.loading.delete(tab.id);
    if (tab.type === "url" || placement.known().includes(tab.id)) p.closeNativeView(tab.id);
  }

  function closeTab(id) {
    closeTabs([id]);
  }

  /**
   * Closes tabs at once. The tab that stays active is chosen before anything closes (`survivor`
   * when given and kept) and shown once at the end: no tab in between is shown, so no view is
   * ever created for a tab that is closing.
   */
  function closeTabs(ids, survivor = null) {
    const wasActive = tabs.activeId;
    const removed = tabs.removeMany(ids.filter((id) => tabs.find(id)), survivor);
    if (!removed.length) {
      if (survivor && survivor !== wasActive) activate(survivor);
      return removed;
    }
    let closedList = closed;
    for (const tab of removed) closedList = S.rememberClosed(closedList, tab, now());
    p.setClosed(closedList);
    tabs.save();
    for (const tab of removed) dispose(tab);
    if (tabs.activeId !== wasActive || removed.some((t) => t.id === wasActive)) activate(tabs.activeId);
    return removed;
  }

  function patchTab(id, patch) {
    const next = tabs.patch(id, patch);
    if (!next) return null;
    tabs.save();
    p.updateToolbarState();
    return next;
  }

  function historyMove(step) {
    const tab = tabs.active();
    const result = S.historyMove(tab, step);
    if (result.native) {
      p.native("browser_tab_action", { tabId: tab.id, action: result.native }).catch((e) => p.setStatus(I.errorText(e)));
      return;
    }
    if (!result.tab) return;
    tabs.replace({ ...result.tab, updatedAt: now() });
    tabs.save();
    p.fillAddress(tabs.active());
    p.updateToolbarState();
    showTab(tabs.active());
  }

  function reloadActive() {
    const tab = tabs.active();
    if (tab.type === "url") {
      const action = p.loading.has(tab.id) ? "stop" : "reload";
      p.native("browser_tab_action", { tabId: tab.id, action }).catch((e) => p.setStatus(I.errorText(e)));
    } else if (tab.type === "search" && tab.query) p.runSearch(tab.query, { fromTab: true, keepPage: true });
  }

  /**
   * Opens an address in the active tab, or in a new one. `replaceEntry` puts it in place of the
   * tab's current history entry (a search shown as its web results page) instead of after it.
   */
  async function openUrl(input, { newTab = false, replaceEntry = false } = {}) {
    const url = normalizeUrl(S.toAddress(input));
    if (!url) return;
    if (/^http:\/\//i.test(url)) {
      const host = S.hostOf(url);
      if (host && !p.httpAllowed.has(host)) {
        if (!(await p.confirm(p.s("insecure", { host }), { okText: p.s("continue"), cancelText: p.s("cancel") }))) {
          // Refused: the field shows the tab's own address again, not the refused one.
          p.fillAddress(tabs.active());
          return;
        }
        p.httpAllowed.add(host);
      }
    }
    if (!isDesktop) {
      win.open(url, "_blank", "noopener,noreferrer");
      return;
    }
    if (newTab) {
      createTab(url, "url");
      return;
    }
    const active = tabs.active();
    const from = replaceEntry ? { ...active, history: active.history.slice(0, active.historyIndex), historyIndex: active.historyIndex - 1 } : active;
    const tab = S.pushEntry(from, { type: "url", url }, now());
    tabs.replace(tab);
    tabs.save();
    p.rememberVisitOf(tab);
    activate(tab.id);
  }

  /** An internal page already open in a tab is switched to; otherwise it opens in a new tab. */
  function openInternal(type) {
    const open = tabs.tabs.find((t) => t.type === type);
    if (open) activate(open.id);
    else createTab("", type);
  }

  /** A new start tab with the address field focused, ready for typing. */
  function newTab() {
    const tab = createTab("", "start");
    if (tab) focusAddress();
    return tab;
  }

  function focusAddress() {
    if (!p.els) return;
    p.els.address.focus();
    p.els.address.select?.();
  }

  Object.assign(p, { activate, showTab, setMode, applyLayout, createTab, closeTab, closeTabs, patchTab, historyMove, reloadActive, openUrl, openInternal, newTab, focusAddress });

  // ---------- opening and leaving ----------

  function installLayoutHooks() {
    win.addEventListener("resize", () => {
      if (p.els) applyLayout();
      syncSoon();
    });
    win.addEventListener("corvella:inspector-layout", syncSoon);
    if (typeof win.ResizeObserver === "function") new win.ResizeObserver(() => placement.sync()).observe(p.els.host);
    // Leaving the panel for any other view hides every native view.
    p.doc.addEventListener("cv:view-shown", afterViewChange);
    p.doc.addEventListener("cv:overlay-change", (e) => {
      p.els?.root.classList.toggle("native-overlay-open", e.detail.count > 0);
      placement.sync();
    });
    // Notices of the workspace also reach the status line, which no native view covers.
    p.doc.addEventListener("cv:toast", (e) => {
      if (p.mounted()) p.setStatus(e.detail.message);
    });
  }

  function afterViewChange() {
    const shown = p.mounted();
    p.doc.body.classList.toggle("browser-mode", shown);
    if (!shown) {
      p.hideSuggestions();
      placement.hideAll();
    } else placement.sync();
  }

  function open(query) {
    CV.collapseSidebar(true);
    if (query) {
      tabs.replace(S.pushEntry(tabs.active(), { type: "search", query }, now()));
      tabs.save();
    }
    if (!p.els) {
      build();
      installLayoutHooks();
    }
    CV.openToolPage(p.s("panelTitle"), "", p.els.root, { bare: true, className: "browser-tool", route: "browser", keepNativeViews: true });
    p.doc.body.classList.add("browser-mode");
    applyLayout();
    p.renderStrip();
    p.renderToolbar();
    p.fillAddress(tabs.active());
    p.updateToolbarState();
    p.registerEvents();
    p.startHibernation();
    const tab = tabs.active();
    if (tab.type === "url") {
      setMode("native");
      (win.requestAnimationFrame || ((fn) => win.setTimeout(fn, 16)))(() => showTab(tabs.active()));
    } else showTab(tab);
    return p.els.root;
  }

  return {
    open,
    activate,
    openUrl,
    createTab,
    closeTab,
    closeTabs,
    historyMove,
    submitAddress: (...args) => p.submitAddress(...args),
    runToolbarAction: (...args) => p.runToolbarAction(...args),
    openSiteInfo: () => p.openSiteInfo(),
    openTabMenu: (...args) => p.openTabMenu(...args),
    openTabSearch: (...args) => p.openTabSearch(...args),
    reopenLastClosed: () => p.reopenLastClosed(),
    hibernateIdle: () => p.hibernateIdle(),
    downloadAction: (...args) => p.downloadAction(...args),
    suggest: (...args) => p.suggest(...args),
    hideSuggestions: () => p.hideSuggestions(),
    /** A search in the panel (opened on it when it is not shown). */
    search(query, options = {}) {
      if (!p.mounted()) {
        open(String(query ?? "").trim() || undefined);
        return Promise.resolve();
      }
      return p.runSearch(query, options);
    },
    webSearch: (query, count) => p.webSearch(query, count),
    summarizePage: (tab = tabs.active()) => p.summarizePage(tab),
    savePage: (tab = tabs.active()) => p.savePage(tab),
    openAiSettings: () => p.aiSettings.open(),
    placement,
    acquire: p.acquire,
    sync: () => placement.sync(),
    hideNativeViews: () => placement.hideAll(),
    flushActivity: (reason = "activity_view") => p.closeVisit(tabs.activeId, reason),
    async capture() {
      const tab = tabs.active();
      if (!isDesktop || tab.type !== "url" || !tab.url) throw new Error(p.s("captureNeedsTab"));
      return p.native("browser_capture_page", { input: tab.url });
    },
    get state() {
      return { list: tabs.list, memory, closed, mode, loading: new Set(p.loading), visits: p.visitSessions() };
    },
    get elements() {
      return p.els;
    },
  };
}
