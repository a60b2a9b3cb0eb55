// The browser panel: tab strip, toolbar, address field, native tab views over the host element,
// internal pages (downloads, history, settings), the site-information popover, saved logins and
// the runtime figures. State lives in ./state.js as plain data; this file draws it and talks to
// the native side through the desktop bridge.
import { h, clear } from "../shell/dom.js";
import * as S from "./state.js";
import * as D from "./downloads.js";
import * as I from "./siteinfo.js";
import { createPlacement, hostRect } from "./placement.js";
import { openFloating, placeInside } from "./overlay.js";
import { openPageInspector } from "./inspector.js";

export const READY_TEXT = "Prêt. Pose une question ou saisis une adresse.";
export const NEED_WEB_TAB = "Ouvre d abord une page web.";
export const NATIVE_UNAVAILABLE = "Native runtime unavailable";
export const CAPTURE_NEEDS_TAB = "Ouvre d’abord une page dans Browser pour la capturer.";
export const TRANSLATE_SERVICE = "https://translate.google.com/translate";
export const SEARCH_SERVICE = "https://search.brave.com/search";
const FAVOURITES_KEY = "cvBrowserCustomFavorites";

/** The web search address used for a search until the AI search provides its own result page. */
export const searchAddress = (query) => `${SEARCH_SERVICE}?q=${encodeURIComponent(String(query ?? "").trim()).replace(/%20/g, "+")}`;

/** Two addresses name the same page when their parsed forms agree ("https://a.test" = "https://a.test/"). */
export function sameAddress(a, b) {
  if (a === b) return true;
  try {
    return new URL(a).href === new URL(b).href;
  } catch {
    return false;
  }
}

const normalizeUrl = (url) => {
  try {
    const parsed = new URL(url);
    return parsed.protocol === "http:" || parsed.protocol === "https:" ? parsed.href : url;
  } catch {
    return url;
  }
};

export function createBrowserPanel({ win = window, CV = win.CV, desktop = win.CV_DESKTOP, storage = win.localStorage, now = () => Date.now(), random = Math.random } = {}) {
  const doc = win.document;
  const isDesktop = Boolean(desktop?.isDesktop);
  const opts = () => ({ now: now(), random });
  const native = (command, args = {}) => {
    if (!isDesktop) return Promise.reject(new Error(NATIVE_UNAVAILABLE));
    try {
      return Promise.resolve(desktop.invoke(command, args));
    } catch (error) {
      return Promise.reject(error);
    }
  };
  // Commands another part of the program may not have installed yet fail quietly.
  const unknownCommand = (error) => /^Unknown command/i.test(I.errorText(error));

  let list = S.readTabs(storage, opts());
  let memory = S.readMemory(storage);
  let closed = S.readList(storage, S.KEYS.closed, S.LIMITS.closed);
  let toolbarOrder = S.mergeToolbarOrder(S.parseJson(storage.getItem(S.KEYS.toolbar)));
  const visits = new Map();
  // The address each native view shows, as far as this document knows.
  const viewUrl = new Map();
  const loading = new Set();
  const httpAllowed = new Set();
  let els = null;
  let mode = "start";
  let eventsRegistered = false;
  let hibernationStarted = false;
  let resizeObserver = null;
  let suggestionRelease = null;
  let suggestionSeq = 0;
  let suggestionTimer = null;
  let frame = 0;

  const active = () => list.tabs.find((t) => t.id === list.activeId) || list.tabs[0];
  const find = (id) => list.tabs.find((t) => t.id === id);
  const isPrivateActive = () => Boolean(active()?.private);
  const saveTabs = () => {
    list = S.writeTabs(storage, list, opts());
  };
  const replaceTab = (tab) => {
    list = { ...list, tabs: list.tabs.map((t) => (t.id === tab.id ? tab : t)) };
  };
  const saveMemory = () => S.writeMemory(storage, memory);
  const setStatus = (text) => {
    if (els) els.status.textContent = String(text ?? "");
  };
  const mounted = () => Boolean(els && els.root.isConnected && !els.root.closest(".hidden"));

  // ---------- native views ----------

  const placement = createPlacement({
    invoke: (command, args) => native(command, args),
    measure: () => hostRect(els?.host),
    target: () => {
      const tab = active();
      return mounted() && mode === "native" && isDesktop && tab?.type === "url" && tab.url && !tab.hibernated ? tab.id : null;
    },
    create: async (id, input, rect, visible) => {
      try {
        await native("browser_create_tab", { tabId: id, input, bounds: rect, visible });
      } catch (error) {
        if (list.activeId === id) setStatus(I.errorText(error));
        throw error;
      }
      viewUrl.set(id, input);
      const tab = find(id);
      for (const [command, args] of I.afterCreateCalls(tab, storage)) {
        try {
          await native(command, args);
        } catch (error) {
          if (!unknownCommand(error) && list.activeId === id) setStatus(I.errorText(error));
        }
      }
    },
    overlays: () => CV.overlayCount(),
  });
  // Floating elements of the panel hold the views hidden through the workspace's one counter.
  const acquire = () => CV.holdOverlay();
  // Notices of the workspace also reach the status line, which no native view covers.
  doc.addEventListener("cv:toast", (e) => {
    if (mounted()) setStatus(e.detail.message);
  });
  doc.addEventListener("cv:overlay-change", (e) => {
    els?.root.classList.toggle("native-overlay-open", e.detail.count > 0);
    placement.sync();
  });

  /** Re-sends the bounds on the next animation frame (window resize, inspector layout). */
  const syncSoon = () => {
    if (frame) return;
    frame = (win.requestAnimationFrame || ((fn) => win.setTimeout(fn, 16)))(() => {
      frame = 0;
      placement.sync();
    });
  };

  function closeNativeView(id) {
    placement.forget(id);
    viewUrl.delete(id);
    native("browser_close_tab", { tabId: id }).catch(() => {});
  }

  // ---------- visit sessions ----------

  function startVisit(tab) {
    if (tab.private || tab.type !== "url" || !S.hostOf(tab.url)) return;
    const current = visits.get(tab.id);
    if (current && current.url === tab.url) return;
    if (current) closeVisit(tab.id, "navigation");
    visits.set(tab.id, { url: tab.url, title: tab.title, startedAt: now() });
  }

  function closeVisit(id, reason) {
    const session = visits.get(id);
    if (!session) return null;
    visits.delete(id);
    const record = S.visitRecord(id, session, now(), reason);
    if (!record) return null;
    const tracker = win.CV_ACTIVITY_TRACKER || CV?.activityTracker;
    if (typeof tracker?.ingest === "function") {
      try {
        tracker.ingest([record]);
        return record;
      } catch {
        /* kept in the queue below */
      }
    }
    const queue = S.readList(storage, S.KEYS.activity, S.LIMITS.activity);
    storage.setItem(S.KEYS.activity, JSON.stringify(S.queueActivity(queue, record)));
    return record;
  }

  function rememberVisitOf(tab) {
    if (tab.private) return;
    memory = S.rememberVisit(memory, { url: tab.url, title: tab.title, private: tab.private }, now());
    saveMemory();
  }

  // ---------- drawing ----------

  function build() {
    const root = h("div", { className: "browser-panel", id: "browserPanel" });
    const tabbar = h("div", { id: "browserTabbar", className: "browser-tabbar", attrs: { role: "tablist" } });
    const back = h("button", { id: "browserBack", className: "browser-nav", type: "button", text: "‹", title: "Retour", attrs: { "aria-label": "Retour" } });
    const forward = h("button", { id: "browserForward", className: "browser-nav", type: "button", text: "›", title: "Avancer", attrs: { "aria-label": "Avancer" } });
    const reload = h("button", { id: "browserReload", className: "browser-nav", type: "button", text: "↻", title: "Recharger", attrs: { "aria-label": "Recharger" } });
    const siteInfo = h("button", { id: "browserSiteInfo", className: "browser-site-info", type: "button", text: "🔒", title: "Informations du site", attrs: { "aria-label": "Informations du site" } });
    const address = h("input", { id: "browserAddress", className: "browser-address", type: "text", placeholder: "Rechercher ou saisir une adresse", attrs: { "aria-label": "Adresse", autocomplete: "off", spellcheck: "false" } });
    const star = h("button", { id: "browserBookmarkPage", className: "browser-star", type: "button", text: "☆", title: "Ajouter aux favoris" });
    const go = h("button", { className: "browser-go", type: "submit", text: "→", title: "Aller", attrs: { "aria-label": "Aller" } });
    const form = h("form", { id: "browserAddressForm", className: "browser-address-form" }, siteInfo, address, star, go);
    const suggestions = h("ul", { id: "browserAddressSuggestions", className: "browser-suggestions hidden", attrs: { role: "listbox" } });
    const actions = h("div", { className: "browser-actions" });
    const toolbar = h("div", { className: "browser-toolbar" }, back, forward, reload, h("div", { className: "browser-address-wrap" }, form, suggestions), actions);
    const host = h("div", { id: "browserNativeHost", className: "browser-native-host" });
    const stage = h("div", { id: "browserStage", className: "browser-stage browser-newtab-stage" });
    const status = h("div", { id: "browserStatus", className: "browser-status", text: READY_TEXT, attrs: { role: "status" } });
    const results = h("div", { id: "browserResults", className: "browser-results" });
    const main = h("div", { className: "browser-main" }, host, stage);
    root.append(tabbar, toolbar, main, h("div", { className: "browser-foot" }, status, results));
    els = { root, tabbar, back, forward, reload, siteInfo, address, star, form, suggestions, actions, host, stage, status, results };

    back.addEventListener("click", () => historyMove(-1));
    forward.addEventListener("click", () => historyMove(1));
    reload.addEventListener("click", reloadActive);
    siteInfo.addEventListener("click", () => openSiteInfo());
    star.addEventListener("click", toggleFavourite);
    form.addEventListener("submit", (e) => {
      e.preventDefault();
      const highlighted = suggestions.querySelector(".highlighted");
      if (highlighted && !suggestions.classList.contains("hidden")) {
        highlighted.click();
        return;
      }
      hideSuggestions();
      submitAddress(address.value, { newTab: false });
    });
    address.addEventListener("input", () => suggest(address.value));
    address.addEventListener("focus", () => {
      if (address.value.trim()) suggest(address.value);
    });
    address.addEventListener("keydown", suggestionKeys);
    return root;
  }

  function applyLayout() {
    const vertical = S.panelSettings(storage).tabsLayout === "vertical" && win.innerWidth >= 900;
    els.root.classList.toggle("tabs-vertical", vertical);
  }

  function renderStrip() {
    if (!els) return;
    const bar = els.tabbar;
    clear(bar);
    list.tabs.forEach((tab) => {
      const icon = h("img", { className: "browser-tab-icon", alt: "", src: tab.favicon, attrs: { referrerpolicy: "no-referrer", loading: "lazy" } });
      icon.addEventListener("error", () => {
        if (!icon.src.endsWith(S.FALLBACK_ICON)) icon.src = S.FALLBACK_ICON;
      }, { once: true });
      const entry = h("div", {
        className: `browser-tab${tab.id === list.activeId ? " active" : ""}${tab.private ? " private" : ""}${tab.hibernated ? " hibernated" : ""}`,
        title: tab.url || tab.query || tab.title,
        dataset: { id: tab.id },
        attrs: { role: "tab", "aria-selected": String(tab.id === list.activeId) },
      },
      tab.pinned ? h("span", { className: "browser-tab-mark", text: "●" }) : null,
      tab.hibernated ? h("span", { className: "browser-tab-mark", text: "◌" }) : null,
      tab.muted ? h("span", { className: "browser-tab-mark", text: "🔇" }) : null,
      tab.group ? h("span", { className: "browser-group-dot", title: tab.group, style: `background:${/^#[0-9a-f]{3,8}$/i.test(tab.groupColor) ? tab.groupColor : S.AUTO_GROUP_COLOR}` }) : null,
      icon,
      h("span", { className: "browser-tab-title", text: tab.title }),
      h("button", { className: "browser-tab-close", type: "button", text: "×", title: "Fermer", attrs: { "aria-label": "Fermer" }, on: { click: (e) => { e.stopPropagation(); closeTab(tab.id); } } }));
      entry.addEventListener("click", () => activate(tab.id));
      entry.addEventListener("contextmenu", (e) => {
        e.preventDefault();
        openTabMenu(tab.id, e.clientX, e.clientY);
      });
      bar.append(entry);
    });
    const searchBtn = h("button", { className: "browser-tab-search", type: "button", text: "⌕", title: "Rechercher dans les onglets", attrs: { "aria-label": "Rechercher dans les onglets" } });
    searchBtn.addEventListener("click", () => openTabSearch(searchBtn));
    bar.append(searchBtn, h("button", { className: "browser-new-tab", type: "button", text: "+", title: S.NEW_TAB_TITLE, attrs: { "aria-label": S.NEW_TAB_TITLE }, on: { click: () => createTab("", "start") } }));
  }

  function renderToolbar() {
    if (!els) return;
    clear(els.actions);
    const byId = new Map(S.TOOLBAR_BUTTONS.map(([id, title, icon]) => [id, { title, icon }]));
    for (const id of toolbarOrder) {
      const { title, icon } = byId.get(id);
      const btn = h("button", { className: "browser-action", type: "button", text: icon, title, dataset: { action: id }, attrs: { "aria-label": title } });
      btn.addEventListener("click", (e) => {
        if (btn.dataset.dragged) {
          delete btn.dataset.dragged;
          e.preventDefault();
          return;
        }
        runToolbarAction(id);
      });
      wireDrag(btn, id);
      els.actions.append(btn);
    }
    updateToolbarState();
  }

  /** Toolbar buttons can be dragged along the bar; the click that ends a drag is ignored. */
  function wireDrag(btn, id) {
    btn.addEventListener("pointerdown", (down) => {
      if (down.button !== 0) return;
      const startX = down.clientX;
      let dragging = false;
      const move = (e) => {
        if (!dragging && Math.abs(e.clientX - startX) < 5) return;
        dragging = true;
        btn.classList.add("dragging");
        btn.style.transform = `translateX(${e.clientX - startX}px)`;
      };
      const up = (e) => {
        win.removeEventListener("pointermove", move);
        win.removeEventListener("pointerup", up);
        if (!dragging) return;
        btn.dataset.dragged = "1";
        btn.classList.remove("dragging");
        btn.style.transform = "";
        const others = [...els.actions.children].filter((b) => b !== btn);
        let index = others.findIndex((b) => {
          const r = b.getBoundingClientRect();
          return e.clientX < r.left + r.width / 2;
        });
        if (index < 0) index = others.length;
        toolbarOrder = S.moveInOrder(toolbarOrder, id, index);
        storage.setItem(S.KEYS.toolbar, JSON.stringify(toolbarOrder));
        // The buttons are drawn again: the click that ends the drag finds its button gone.
        renderToolbar();
      };
      win.addEventListener("pointermove", move);
      win.addEventListener("pointerup", up);
    });
  }

  function updateToolbarState() {
    if (!els) return;
    const tab = active();
    const priv = els.actions.querySelector('[data-action="private"]');
    priv?.classList.toggle("on", Boolean(tab?.private));
    const { backDisabled, forwardDisabled } = S.historyButtons(tab);
    els.back.disabled = backDisabled;
    els.forward.disabled = forwardDisabled;
    const site = I.siteButton(tab);
    els.siteInfo.disabled = site.disabled;
    els.siteInfo.classList.toggle("secure", site.className === "secure");
    els.siteInfo.classList.toggle("insecure", site.className === "insecure");
    els.siteInfo.textContent = site.className === "insecure" ? "⚠" : site.className === "secure" ? "🔒" : "🌐";
    els.siteInfo.title = site.title;
    const isLoading = tab?.type === "url" && loading.has(tab.id);
    els.root.classList.toggle("browser-loading", isLoading);
    els.reload.title = isLoading ? "Arrêter le chargement" : "Recharger";
    els.reload.textContent = isLoading ? "✕" : "↻";
    els.star.textContent = tab?.type === "url" && favourites().some((f) => sameAddress(f.url, tab.url)) ? "★" : "☆";
  }

  function fillAddress(tab) {
    if (!els) return;
    els.address.value = tab.type === "url" ? tab.url : tab.type === "search" ? tab.query : S.internalAddress(tab.type);
  }

  function setMode(next) {
    mode = next;
    if (!els) return;
    els.host.classList.toggle("hidden", next !== "native");
    els.stage.classList.toggle("hidden", next === "native");
    placement.sync();
  }

  // ---------- showing tabs ----------

  function activate(id) {
    const tab = find(id);
    if (!tab) return;
    if (list.activeId !== id) closeVisit(list.activeId, "tab_switch");
    list = { ...list, activeId: id };
    replaceTab({ ...tab, updatedAt: now() });
    saveTabs();
    renderStrip();
    fillAddress(active());
    updateToolbarState();
    showTab(active());
  }

  function showTab(tab) {
    if (!els) return;
    if (tab.type === "url") return showWeb(tab);
    if (tab.type === "search" && tab.query) return runSearch(tab.query, { inTab: tab });
    if (S.INTERNAL_TYPES.includes(tab.type)) return showInternal(tab.type);
    return showStart();
  }

  function showWeb(tab) {
    let current = tab;
    if (current.hibernated) {
      current = { ...current, hibernated: false };
      replaceTab(current);
      saveTabs();
      renderStrip();
    }
    if (!current.url) return showStart();
    if (!isDesktop) {
      setMode("page");
      clear(els.stage);
      els.stage.append(h("div", { className: "browser-page" },
        h("h2", { text: current.title }),
        h("p", { className: "muted", text: current.url }),
        h("button", { className: "btn", type: "button", text: "Ouvrir dans une nouvelle fenêtre", on: { click: () => win.open(current.url, "_blank", "noopener,noreferrer") } })));
      return;
    }
    startVisit(current);
    els.address.value = current.url;
    setMode("native");
    // A view that already shows this address is only placed again: no reload, the page keeps its state.
    if (placement.known().includes(current.id) && sameAddress(viewUrl.get(current.id), current.url)) placement.sync();
    else placement.show(current.id, current.url);
  }

  function showStart() {
    setMode("page");
    setStatus(READY_TEXT);
    clear(els.stage);
    const favs = favourites();
    els.stage.append(h("div", { className: "browser-page browser-start" },
      h("h2", { text: S.NEW_TAB_TITLE }),
      h("p", { className: "muted", text: "Saisis une adresse ou une recherche dans la barre ci-dessus." }),
      favs.length ? h("div", { className: "browser-favs" }, ...favs.slice(0, 24).map((f) => h("button", {
        className: "browser-fav", type: "button", text: f.title || S.hostOf(f.url) || f.url, title: f.url,
        on: { click: () => openUrl(f.url) },
      }))) : null));
  }

  function showInternal(type) {
    setMode("page");
    clear(els.stage);
    if (type === "downloads") renderDownloads();
    else if (type === "history") renderHistory();
    else if (type === "settings") renderSettings();
    else {
      els.stage.append(h("div", { className: "browser-page" },
        h("h2", { text: S.INTERNAL_TITLES[type] }),
        h("p", { className: "muted", text: "Cette page n’est pas encore disponible dans cette version." })));
    }
  }

  // ---------- tabs ----------

  function createTab(value, type, extra = {}) {
    if (!S.canAddTab(list)) {
      setStatus(S.TAB_LIMIT_MESSAGE);
      return null;
    }
    const fields = { type, url: type === "url" ? value : "", query: type === "search" ? value : "", ...extra };
    const group = extra.group === undefined ? S.autoGroup(list.tabs.length, type, value) : null;
    const tab = S.newTab({ ...fields, ...(group || {}) }, opts());
    const previous = list.activeId;
    list = { ...S.insertTab(list, tab), activeId: previous };
    saveTabs();
    activate(tab.id);
    return tab;
  }

  function closeTab(id) {
    const tab = find(id);
    if (!tab) return;
    closed = S.rememberClosed(closed, tab, now());
    storage.setItem(S.KEYS.closed, JSON.stringify(closed));
    const wasActive = list.activeId === id;
    list = S.removeTab(list, id, opts());
    saveTabs();
    closeVisit(id, "tab_close");
    loading.delete(id);
    if (tab.type === "url" || placement.known().includes(id)) closeNativeView(id);
    if (wasActive) activate(list.activeId);
    else renderStrip();
  }

  function patchTab(id, patch) {
    const tab = find(id);
    if (!tab) return null;
    const next = { ...tab, ...patch };
    replaceTab(next);
    saveTabs();
    renderStrip();
    updateToolbarState();
    return next;
  }

  function historyMove(step) {
    const tab = active();
    const result = S.historyMove(tab, step);
    if (result.native) {
      native("browser_tab_action", { tabId: tab.id, action: result.native }).catch((e) => setStatus(I.errorText(e)));
      return;
    }
    if (!result.tab) return;
    replaceTab({ ...result.tab, updatedAt: now() });
    saveTabs();
    renderStrip();
    fillAddress(active());
    updateToolbarState();
    showTab(active());
  }

  function reloadActive() {
    const tab = active();
    if (tab.type === "url") {
      const action = loading.has(tab.id) ? "stop" : "reload";
      native("browser_tab_action", { tabId: tab.id, action }).catch((e) => setStatus(I.errorText(e)));
    } else if (tab.type === "search" && tab.query) runSearch(tab.query, { inTab: tab });
  }

  /** Opens an address in the active tab, or in a new one. */
  async function openUrl(input, { newTab = false } = {}) {
    const url = normalizeUrl(S.toAddress(input));
    if (!url) return;
    if (/^http:\/\//i.test(url)) {
      const host = S.hostOf(url);
      if (host && !httpAllowed.has(host)) {
        if (!(await askConfirm(`Connexion non securisee vers ${host}. Continuer en HTTP ?`))) return;
        httpAllowed.add(host);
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
    const tab = S.pushEntry(active(), { type: "url", url }, now());
    replaceTab(tab);
    saveTabs();
    rememberVisitOf(tab);
    activate(tab.id);
  }

  /** A search. The AI search may provide its own result page; until then the web search results open in the tab. */
  function runSearch(query, { inTab = null, newTab = false } = {}) {
    const q = String(query ?? "").trim();
    if (!q) return;
    if (!isPrivateActive()) {
      memory = S.rememberSearch(memory, q, now());
      saveMemory();
    }
    if (typeof CV?.runBrowserSearch === "function" && !CV.runBrowserSearch.isLazyStub) {
      placement.hideAll();
      setMode("page");
      CV.runBrowserSearch(q, { tab: inTab || active(), stage: els.stage });
      return;
    }
    openUrl(searchAddress(q), { newTab });
  }

  function submitAddress(text, { newTab = false } = {}) {
    const what = S.classifyInput(text);
    if (what.kind === "internal") openInternal(what.type);
    else if (what.kind === "url") openUrl(what.url, { newTab });
    else if (what.kind === "search") runSearch(what.query, { newTab });
  }

  function openInternal(type) {
    createTab("", type);
  }

  // ---------- native events ----------

  function onNavigated({ tab_id: id, url }) {
    const tab = find(id);
    if (!tab || !url) return;
    viewUrl.set(id, url);
    const current = tab.history[tab.historyIndex];
    let next;
    if (tab.type === "url" && current?.type === "url" && sameAddress(current.url, url)) {
      next = { ...tab, url, history: tab.history.map((e, i) => (i === tab.historyIndex ? { type: "url", url } : e)), updatedAt: now() };
      replaceTab(next);
      saveTabs();
      return;
    }
    next = S.applyNavigation(tab, url, now());
    replaceTab(next);
    saveTabs();
    if (list.activeId === id || visits.has(id)) startVisit(next);
    rememberVisitOf(next);
    renderStrip();
    if (list.activeId === id) {
      fillAddress(next);
      updateToolbarState();
    }
  }

  function onLoad({ tab_id: id, phase, url }) {
    const tab = find(id);
    if (!tab) return;
    if (phase === "started") loading.add(id);
    else {
      loading.delete(id);
      // The permission guard and the shield's page script live in one document: each new page gets them again.
      if (phase === "finished" && S.hostOf(url)) {
        for (const [command, args] of I.afterCreateCalls({ ...tab, type: "url", url }, storage)) native(command, args).catch(() => {});
      }
    }
    if (list.activeId !== id || !els) return;
    const host = S.hostOf(url) || S.hostOf(active().url) || String(url ?? "");
    setStatus(phase === "started" ? `Chargement de ${host}…` : `${host} chargé.`);
    updateToolbarState();
  }

  function onTitle({ tab_id: id, title }) {
    const tab = find(id);
    if (!tab) return;
    const text = String(title ?? "").trim() ? title : tab.url;
    replaceTab({ ...tab, title: S.tabTitle(text, tab.type) });
    saveTabs();
    const clean = [...String(title ?? "").trim()].slice(0, 180).join("");
    const session = visits.get(id);
    if (session && clean) session.title = clean;
    if (!tab.private && tab.type === "url" && clean) {
      // The remembered visit of this address carries the page's title.
      const visit = memory.visits.find((v) => v.url === tab.url);
      if (visit) {
        visit.title = clean;
        saveMemory();
      }
    }
    renderStrip();
  }

  function onPopup({ source_tab_id: source, url }) {
    if (!url) return;
    if (!S.canAddTab(list)) {
      setStatus(S.TAB_LIMIT_MESSAGE);
      return;
    }
    // A popup of a private tab stays private.
    createTab(normalizeUrl(url), "url", { private: Boolean(find(source)?.private) });
  }

  function onBlocked(payload) {
    if (isPrivateActive()) return;
    memory = { ...memory, blocked: D.upsertBlocked(memory.blocked, payload, { now: now(), newId: () => (win.crypto?.randomUUID ? win.crypto.randomUUID() : `dl_${now()}`) }) };
    saveMemory();
    if (active().type === "downloads" && mode === "page") renderDownloads();
  }

  function onProgress(payload) {
    memory = { ...memory, blocked: D.mergeProgress(memory.blocked, payload) };
    saveMemory();
    if (active().type === "downloads" && mode === "page") renderDownloads();
  }

  function onInspect({ tab_id: id, selector }) {
    if (list.activeId !== id) return;
    openPageInspector({ win, acquire, native, tab: active(), selector, setStatus });
  }

  function registerEvents() {
    if (eventsRegistered || !isDesktop) return;
    eventsRegistered = true;
    const handlers = {
      "browser-tab-navigated": onNavigated,
      "browser-tab-load": onLoad,
      "browser-tab-title": onTitle,
      "browser-popup-requested": onPopup,
      "browser-inspect-requested": onInspect,
      "download-blocked": onBlocked,
      "browser-download-progress": onProgress,
    };
    for (const [name, fn] of Object.entries(handlers)) {
      try {
        Promise.resolve(desktop.listen(name, (event) => fn(event?.payload && typeof event.payload === "object" ? event.payload : {}))).catch(() => {});
      } catch {
        /* no events: the panel still works for its own actions */
      }
    }
  }

  // ---------- hibernation ----------

  function hibernateIdle() {
    const settings = S.panelSettings(storage);
    if (!isDesktop || !settings.autoHibernate) return [];
    const ids = S.tabsToHibernate(list, now(), settings.autoHibernateMinutes);
    if (!ids.length) return ids;
    for (const id of ids) {
      replaceTab({ ...find(id), hibernated: true });
      closeNativeView(id);
    }
    saveTabs();
    renderStrip();
    return ids;
  }

  function startHibernation() {
    if (hibernationStarted) return;
    hibernationStarted = true;
    win.setTimeout(() => {
      hibernateIdle();
      win.setInterval(hibernateIdle, 60000);
    }, 3000);
  }

  // ---------- address suggestions ----------

  function favourites() {
    return S.readList(storage, FAVOURITES_KEY, 500).filter((f) => typeof f.url === "string" && f.url);
  }

  function showSuggestions(rows) {
    const ul = els.suggestions;
    clear(ul);
    if (!rows.length) return hideSuggestions();
    rows.forEach((row, i) => {
      const li = h("li", { className: `browser-suggestion${i === 0 ? " highlighted" : ""}`, attrs: { role: "option" } },
        h("span", { className: "browser-suggestion-title", text: row.title }),
        h("span", { className: "browser-suggestion-meta", text: row.meta }));
      li.addEventListener("pointerdown", (e) => e.preventDefault());
      li.addEventListener("click", () => {
        hideSuggestions();
        if (row.kind === "url") openUrl(row.value);
        else runSearch(row.value);
      });
      ul.append(li);
    });
    if (!suggestionRelease) suggestionRelease = acquire();
    ul.classList.remove("hidden");
  }

  function hideSuggestions() {
    suggestionSeq += 1;
    win.clearTimeout(suggestionTimer);
    if (!els) return;
    els.suggestions.classList.add("hidden");
    clear(els.suggestions);
    const release = suggestionRelease;
    suggestionRelease = null;
    release?.();
  }

  function suggest(text) {
    const value = String(text ?? "").trim();
    const seq = ++suggestionSeq;
    win.clearTimeout(suggestionTimer);
    if (!value) return hideSuggestions();
    const local = S.localSuggestionRows(value, { visits: memory.visits, searches: memory.searches, tabs: list.tabs, favourites: favourites() });
    showSuggestions(S.bestRows(local, value));
    const search = CV?.browserWebSearch;
    if (value.length < 2 || typeof search !== "function") return;
    suggestionTimer = win.setTimeout(async () => {
      let results = [];
      try {
        results = await search(value, 10);
      } catch {
        return;
      }
      // A newer keystroke makes these results stale.
      if (seq !== suggestionSeq) return;
      showSuggestions(S.mergeRemoteRows(local, results, value));
    }, 220);
  }

  function suggestionKeys(e) {
    const items = [...els.suggestions.children];
    if (e.key === "Escape") {
      hideSuggestions();
      return;
    }
    if (!items.length || els.suggestions.classList.contains("hidden")) return;
    if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
    e.preventDefault();
    const at = items.findIndex((li) => li.classList.contains("highlighted"));
    const next = (at + (e.key === "ArrowDown" ? 1 : -1) + items.length) % items.length;
    items.forEach((li, i) => li.classList.toggle("highlighted", i === next));
  }

  // ---------- prompts ----------

  function askConfirm(message, okText = "Continuer") {
    return new Promise((resolve) => {
      let done = false;
      const finish = (value) => {
        if (done) return;
        done = true;
        resolve(value);
        CV.closeModal();
      };
      CV.showModal(h("div", { className: "modal-prompt" },
        h("p", { text: message }),
        h("div", { className: "modal-actions" },
          h("button", { className: "btn", type: "button", text: "Annuler", on: { click: () => finish(false) } }),
          h("button", { className: "btn primary", type: "button", text: okText, on: { click: () => finish(true) } }))),
      { onClose: () => finish(false) });
    });
  }

  const ask = (message, { masked = false, value = "" } = {}) => CV.modalPrompt("", message, { type: masked ? "password" : "text", value });

  // ---------- toolbar actions ----------

  function needWebTab() {
    const tab = active();
    if (tab.type === "url" && tab.url) return tab;
    setStatus(NEED_WEB_TAB);
    return null;
  }

  async function runToolbarAction(id) {
    if (["settings", "history", "downloads", "extensions", "music"].includes(id)) return openInternal(id);
    if (id === "private") {
      const tab = createTab("", "start", { private: true, title: "Navigation privee", group: "" });
      if (tab) setStatus("Nouvel onglet prive ouvert.");
      return;
    }
    if (id === "summarize" || id === "savepage") {
      const tab = needWebTab();
      if (!tab) return;
      const hook = id === "summarize" ? CV?.summarizeBrowserPage : CV?.saveBrowserPage;
      if (typeof hook === "function") hook(tab);
      else setStatus("Cette action n’est pas encore disponible dans cette version.");
      return;
    }
    const tab = needWebTab();
    if (!tab) return;
    if (id === "copy") {
      try {
        await win.navigator.clipboard.writeText(tab.url);
        setStatus("Lien copie.");
      } catch {
        setStatus("Copie impossible.");
      }
    } else if (id === "translate") {
      const lang = (CV.currentLang() || win.navigator.language || "fr").slice(0, 2) || "fr";
      openUrl(`${TRANSLATE_SERVICE}?sl=auto&tl=${encodeURIComponent(lang)}&u=${encodeURIComponent(tab.url)}`);
    } else if (id === "inspect") {
      try {
        if (isDesktop) {
          await native("browser_start_inspector", { tabId: tab.id });
          setStatus("Cliquez sur un élément de la page à inspecter. Échap pour annuler.");
        } else if (typeof win.CV_DESKTOP_OPEN_INSPECTOR === "function") win.CV_DESKTOP_OPEN_INSPECTOR();
        else throw new Error("");
      } catch (error) {
        setStatus(I.errorText(error) || "Inspecteur Vantrel indisponible.");
      }
    } else if (id === "autofill") {
      const text = await I.loginFlow({ invoke: native, ask, tabId: tab.id, unavailable: unknownCommand });
      if (text) setStatus(text);
    }
  }

  function toggleFavourite() {
    const tab = needWebTab();
    if (!tab) return;
    const favs = favourites();
    if (favs.some((f) => sameAddress(f.url, tab.url))) setStatus("Cette page est déjà dans vos favoris.");
    else {
      storage.setItem(FAVOURITES_KEY, JSON.stringify([...favs, { title: tab.title, url: tab.url }].slice(0, 500)));
      setStatus("Ajouté aux favoris.");
    }
    updateToolbarState();
  }

  // ---------- tab menu ----------

  function openTabMenu(id, x, y) {
    const tab = find(id);
    if (!tab) return;
    const entries = [
      ["Nouvel onglet à droite", "", () => {
        if (!S.canAddTab(list)) return setStatus(S.TAB_LIMIT_MESSAGE);
        const fresh = S.newTab({ type: "start" }, opts());
        list = { ...S.insertTab(list, fresh, id), activeId: list.activeId };
        saveTabs();
        activate(fresh.id);
      }],
      ["Rouvrir le dernier onglet fermé", "", reopenLastClosed],
      ["Enregistrer la session", "", saveSessionPrompt],
      ["Ajouter l’onglet à une nouvelle vue fractionnée", "", () => {
        if (copyTab(tab, { title: `${tab.title} (fractionné)` })) setStatus("Vue fractionnée créée dans l’onglet adjacent.");
      }],
      ["Actualiser", "Ctrl+R", () => {
        activate(id);
        reloadActive();
      }],
      ["Dupliquer", "", () => copyTab(tab)],
      [tab.group ? "Modifier le groupe" : "Ajouter à un groupe", "", async () => {
        const answer = await ask("Nom du groupe", { value: tab.group || S.hostOf(tab.url) || "Projet" });
        const name = String(answer ?? "").trim();
        if (!answer || !name) return;
        const current = find(id);
        patchTab(id, { group: name, groupColor: current?.groupColor || S.groupColor(name) });
      }],
      ["Onglets vers un projet", "", () => tabsToProject(id)],
      ["Déplacer vers un workspace", "", async () => {
        const answer = await ask("Workspace", { value: tab.workspace || "Default" });
        if (answer && answer.trim()) patchTab(id, { workspace: answer.trim() });
      }],
      ["Copier les liens du groupe", "", () => copyGroupLinks(tab)],
      ["Fermer les doublons", "", () => {
        for (const dup of S.duplicateIds(list.tabs)) if (dup !== id) closeTab(dup);
        activate(id);
      }],
      [tab.hibernated ? "Réactiver" : "Mettre en veille", "", () => toggleHibernate(id)],
      [tab.pinned ? "Désépingler" : "Épingler", "", () => patchTab(id, { pinned: !tab.pinned })],
      [tab.muted ? "Réactiver le son" : "Couper le son du site", "", () => {
        patchTab(id, { muted: !tab.muted });
        if (tab.type === "url") native("browser_tab_action", { tabId: id, action: tab.muted ? "unmute" : "mute" }).catch(() => {});
      }],
      ["Fermer", "Ctrl+W", () => closeTab(id)],
      ["Fermer les autres onglets", "", () => {
        for (const other of list.tabs.map((t) => t.id)) if (other !== id) closeTab(other);
        activate(id);
      }],
      ["Fermer les onglets sur la droite", "", () => {
        const at = list.tabs.findIndex((t) => t.id === id);
        for (const other of list.tabs.slice(at + 1).map((t) => t.id)) closeTab(other);
      }],
    ];
    openFloating({
      win,
      acquire,
      className: "browser-tab-menu",
      build: (el, close) => {
        el.setAttribute("role", "menu");
        for (const [label, hint, fn] of entries) {
          el.append(h("button", { className: "menu-item browser-menu-item", type: "button", attrs: { role: "menuitem" }, on: { click: () => { close(); fn(); } } },
            h("span", { text: label }), hint ? h("kbd", { text: hint }) : null));
        }
      },
      place: (el) => placeInside(el, x, y, win, 8),
    });
  }

  function copyTab(tab, extra = {}) {
    if (!S.canAddTab(list)) {
      setStatus(S.TAB_LIMIT_MESSAGE);
      return null;
    }
    const copy = S.normalizeTab({ ...tab, ...extra, id: S.newTabId(now(), random), createdAt: now(), updatedAt: now(), hibernated: false }, opts());
    list = { ...S.insertTab(list, copy, tab.id), activeId: list.activeId };
    saveTabs();
    activate(copy.id);
    return copy;
  }

  function reopenLastClosed() {
    if (!S.canAddTab(list)) return setStatus(S.TAB_LIMIT_MESSAGE);
    const result = S.reopenClosed(list, closed, opts());
    if (!result) return undefined;
    closed = result.closed;
    storage.setItem(S.KEYS.closed, JSON.stringify(closed));
    const reopened = result.list.activeId;
    list = { ...result.list, activeId: list.activeId };
    saveTabs();
    activate(reopened);
    return reopened;
  }

  async function saveSessionPrompt() {
    const answer = await ask("Nom de la session", { value: `Session ${new Date(now()).toLocaleString()}` });
    if (!answer || !answer.trim()) return;
    const sessions = S.readList(storage, S.KEYS.sessions, S.LIMITS.sessions);
    storage.setItem(S.KEYS.sessions, JSON.stringify(S.saveSession(sessions, answer, list, now())));
    setStatus("Session enregistrée.");
  }

  function toggleHibernate(id) {
    const tab = find(id);
    if (!tab) return;
    if (tab.hibernated) {
      patchTab(id, { hibernated: false });
      if (id === list.activeId) showTab(find(id));
      return;
    }
    patchTab(id, { hibernated: true });
    if (tab.type === "url") closeNativeView(id);
    if (id === list.activeId) placement.sync();
  }

  async function copyGroupLinks(tab) {
    const group = tab.group ? list.tabs.filter((t) => t.group === tab.group && t.type === "url") : [tab];
    const text = group.filter((t) => t.url).map((t) => `${t.title}\n${t.url}`).join("\n\n");
    try {
      await win.navigator.clipboard.writeText(text);
      setStatus(`${group.length} lien(s) copiés.`);
    } catch {
      setStatus("Copie impossible.");
    }
  }

  async function tabsToProject(id) {
    const tab = find(id);
    const members = list.tabs.filter((t) => t.type !== "start" && (tab.group ? t.group === tab.group : true));
    if (!members.length) return;
    const title = `Projet web — ${tab.group || new Date(now()).toLocaleDateString()}`;
    const esc = CV.escapeHtml || ((s) => String(s));
    const todo = (text) => ({ type: "todo", text, checked: false });
    const blocks = [
      { type: "h1", text: esc(title) },
      { type: "p", text: esc(`Créé depuis ${members.length} onglet(s) Vantrel Browser.`) },
      { type: "h2", text: "Sources" },
      ...members.map((t) => {
        const safe = CV.safeHttpUrl(t.url) || "";
        const link = safe ? `<a href="${esc(safe)}">${esc(t.title)}</a>` : esc(t.title);
        return todo(t.url ? `${link}<br><small>${esc(t.url)}</small>` : link);
      }),
      { type: "h2", text: "Notes et prochaines actions" },
      todo("Vérifier les sources importantes"),
      todo("Résumer les conclusions"),
      todo("Partager ou archiver le projet"),
    ];
    try {
      await CV.createBlankPage({ title, tags: "browser,research,project", content: JSON.stringify(blocks) });
    } catch (error) {
      setStatus(I.errorText(error) || "Création du projet impossible.");
    }
  }

  // ---------- tab search and runtime figures ----------

  function openTabSearch(anchor) {
    openFloating({
      win,
      acquire,
      anchor,
      className: "browser-tab-search-pop",
      build: (el, close) => {
        const field = h("input", { className: "browser-tab-search-field", type: "search", placeholder: "Rechercher dans les onglets", attrs: { "aria-label": "Rechercher dans les onglets" } });
        const rows = h("div", { className: "browser-tab-search-rows" });
        list.tabs.forEach((tab, i) => {
          rows.append(h("button", { className: "browser-tab-search-row", type: "button", dataset: { id: tab.id }, on: { click: () => { close(); activate(tab.id); } } },
            h("span", { className: "browser-tab-search-num", text: String(i + 1) }),
            h("span", { className: "browser-tab-search-title", text: tab.title }),
            h("span", { className: "browser-tab-search-meta", text: tab.url || tab.query || tab.type })));
        });
        field.addEventListener("input", () => {
          const q = field.value.trim().toLowerCase();
          for (const row of rows.children) row.classList.toggle("hidden", Boolean(q) && !row.textContent.toLowerCase().includes(q));
        });
        field.addEventListener("keydown", (e) => {
          if (e.key !== "Enter") return;
          const first = [...rows.children].find((r) => !r.classList.contains("hidden"));
          if (first) first.click();
        });
        const foot = h("div", { className: "browser-runtime", text: "Mesure de la mémoire…" });
        el.append(field, rows, foot);
        if (isDesktop) {
          native("browser_runtime_metrics").then((metrics) => {
            clear(foot);
            for (const text of I.runtimeFigures(metrics, list.tabs)) foot.append(h("span", { text }));
          }, () => {});
        }
        win.setTimeout(() => field.focus(), 0);
      },
      place: (el) => {
        const r = anchor.getBoundingClientRect();
        placeInside(el, r.left, r.bottom + 6, win, 8);
      },
    });
  }

  // ---------- site information ----------

  function openSiteInfo() {
    const tab = active();
    const facts = tab.type === "url" ? I.urlFacts(tab.url, { isPrivate: tab.private }) : null;
    if (!facts) {
      setStatus(I.NO_WEB_TAB);
      return null;
    }
    const anchor = els.siteInfo;
    return openFloating({
      win,
      acquire,
      anchor,
      className: "browser-site-pop",
      build: (el, close) => {
        el.append(h("header", { className: "site-head" },
          h("div", {}, h("strong", { text: facts.connection }), h("div", { className: "muted site-host", text: facts.header })),
          h("button", { className: "icon-btn", type: "button", text: "×", title: "Fermer", attrs: { "aria-label": "Fermer" }, on: { click: close } })));
        el.append(h("dl", { className: "site-facts" }, ...facts.facts.flatMap(([k, v]) => [h("dt", { text: k }), h("dd", { text: v })])));
        // Shield
        const modeSelect = h("div", { className: "site-shield-modes", attrs: { role: "radiogroup", "aria-label": "Vantrel Shield" } });
        const count = h("div", { className: "site-shield-count", text: I.blockedText(0) });
        const chips = h("div", { className: "site-shield-chips" });
        const listStatus = h("div", { className: "site-list-status muted", text: "Liste intégrée active" });
        const refresh = h("button", { className: "btn small", type: "button", text: "Actualiser les listes" });
        let shown = tab.shieldMode;
        const showStatus = (status) => {
          shown = status?.mode || shown;
          for (const b of modeSelect.children) b.classList.toggle("on", b.dataset.mode === shown);
          count.textContent = I.blockedText(status?.blocked);
          clear(chips);
          for (const hostName of (Array.isArray(status?.recent) ? status.recent : []).slice(0, 8)) chips.append(h("span", { className: "chip", text: String(hostName) }));
        };
        for (const [value, label] of I.SHIELD_MODES) {
          modeSelect.append(h("button", { className: `btn small${value === shown ? " on" : ""}`, type: "button", text: label, dataset: { mode: value }, attrs: { role: "radio" }, on: { click: () => changeMode(value) } }));
        }
        const changeMode = async (value) => {
          // Stored first, so it survives a restart and is re-applied when the view is created again.
          patchTab(tab.id, { shieldMode: value });
          if (!isDesktop) return showStatus({ mode: value, blocked: 0, recent: [] });
          try {
            showStatus(await native("browser_set_shield_mode", { tabId: tab.id, mode: value }));
          } catch (error) {
            for (const b of modeSelect.children) b.classList.toggle("on", b.dataset.mode === shown);
            if (!unknownCommand(error)) setStatus(I.errorText(error));
          }
        };
        refresh.addEventListener("click", async () => {
          refresh.disabled = true;
          listStatus.textContent = "Téléchargement et validation…";
          try {
            const result = await native("browser_update_shield_list");
            listStatus.textContent = `${(Number(result?.domains) || 0).toLocaleString()} domaines mis à jour`;
          } catch (error) {
            listStatus.textContent = I.errorText(error) || "Mise à jour impossible";
          }
          refresh.disabled = false;
        });
        el.append(h("section", { className: "site-shield" }, h("h4", { text: "Vantrel Shield" }), modeSelect, count, chips, h("div", { className: "site-list" }, refresh, listStatus)));
        // Permissions
        const perms = I.permissionsFor(storage, facts.host);
        const boxes = I.PERMISSION_LABELS.map(([key, label]) => {
          const input = h("input", { type: "checkbox", checked: perms[key], dataset: { permission: key } });
          input.addEventListener("change", () => {
            const record = I.setPermission(storage, facts.host, key, input.checked);
            if (isDesktop) native("browser_apply_site_permissions", { tabId: tab.id, permissions: record }).catch(() => {});
          });
          return h("label", { className: "site-permission" }, input, h("span", { text: label }));
        });
        el.append(h("section", { className: "site-permissions" }, h("h4", { text: "Permissions du site" }), ...boxes));
        el.append(h("p", { className: "site-advice muted", text: facts.advice }));
        el.append(h("button", { className: "btn", type: "button", text: "Ouvrir les paramètres de confidentialité", on: { click: () => { close(); openInternal("settings"); } } }));
        if (isDesktop) {
          native("browser_shield_list_status").then((status) => { listStatus.textContent = I.listStatusText(status); }, () => {});
          native("browser_shield_status", { tabId: tab.id }).then(showStatus, () => {});
        }
      },
      place: (el) => {
        const pos = I.popoverPosition(anchor.getBoundingClientRect(), { width: el.offsetWidth, height: el.offsetHeight }, { width: win.innerWidth, height: win.innerHeight });
        el.style.left = `${pos.left}px`;
        el.style.top = `${pos.top}px`;
      },
    });
  }

  // ---------- downloads page ----------

  let downloadsQuery = "";

  function renderDownloads() {
    if (!els) return;
    const stage = els.stage;
    const keepFocus = doc.activeElement?.classList?.contains("downloads-search");
    clear(stage);
    const rows = memory.blocked;
    const search = h("input", { className: "downloads-search", type: "search", value: downloadsQuery, placeholder: "Rechercher un fichier, un site ou une raison", attrs: { "aria-label": "Rechercher un fichier, un site ou une raison" } });
    search.addEventListener("input", () => {
      downloadsQuery = search.value;
      renderDownloads();
    });
    const clearBtn = h("button", { className: "btn", type: "button", text: "Effacer l’historique", disabled: !rows.length });
    clearBtn.addEventListener("click", async () => {
      if (!(await askConfirm("Effacer l'historique des téléchargements ?", "Effacer"))) return;
      memory = { ...memory, blocked: [] };
      saveMemory();
      renderDownloads();
    });
    const visible = D.filterRows(rows, downloadsQuery);
    const listEl = h("div", { className: "downloads-list" });
    if (!visible.length) {
      listEl.append(h("div", { className: "downloads-empty" },
        h("strong", { text: "Aucun téléchargement à examiner" }),
        h("p", { className: "muted", text: "Les fichiers contrôlés ou mis en quarantaine apparaîtront ici." })));
    }
    for (const row of visible) listEl.append(downloadRow(row));
    stage.append(h("div", { className: "browser-page downloads-page" },
      h("header", { className: "downloads-head" },
        h("div", {},
          h("div", { className: "tool-kicker", text: "Centre de sécurité" }),
          h("h2", { text: "Téléchargements" }),
          h("p", { className: "muted", text: "Contrôlez les fichiers interceptés et les éléments placés en quarantaine." })),
        h("div", { className: "downloads-count" }, h("strong", { text: String(rows.length) }), h("span", { text: " contrôlés" }))),
      h("div", { className: "downloads-banner" },
        h("strong", { text: "Protection active" }),
        h("span", { text: "Vantrel inspecte les téléchargements avant leur libération. Aucun fichier bloqué n’est exécuté automatiquement." }),
        h("span", { className: "chip", text: "Local" })),
      h("div", { className: "downloads-tools" }, search, clearBtn),
      h("section", {},
        h("div", { className: "downloads-section-head" },
          h("div", {}, h("h3", { text: "Activité des fichiers" }), h("p", { className: "muted", text: "Les éléments bloqués restent sous votre contrôle" })),
          h("span", { className: "downloads-section-count", text: String(visible.length) })),
        listEl)));
    if (keepFocus) {
      search.focus();
      search.setSelectionRange?.(search.value.length, search.value.length);
    }
  }

  function downloadRow(row) {
    const { name, line, percent } = D.rowText(row);
    const bar = h("div", { className: "downloads-bar" }, h("span", { style: `width:${percent}%` }));
    const buttons = D.rowActions(row).map((action) => {
      const btn = h("button", { className: `btn small${action === "remove" ? " danger" : ""}`, type: "button", text: D.ACTION_LABELS[action], dataset: { action } });
      if (action === "release" && !D.canRelease(row)) {
        btn.disabled = true;
        btn.title = "Analysez d’abord le fichier : seule une analyse propre permet la libération.";
      }
      btn.addEventListener("click", () => downloadAction(row.id, action));
      return btn;
    });
    const extra = [];
    if (row.scan_status) extra.push(h("div", { className: `downloads-scan muted scan-${String(row.scan_status).replace(/[^a-z_]/gi, "")}`, text: `Analyse : ${row.scan_status}` }));
    if (row.released_path) extra.push(h("div", { className: "downloads-released muted", text: `Libéré : ${row.released_path}` }));
    return h("article", { className: `downloads-row state-${String(row.state || "").replace(/[^a-z_]/gi, "")}`, dataset: { id: String(row.id ?? "") } },
      h("span", { className: "downloads-icon", text: D.stateIcon(row.state) }),
      h("div", { className: "downloads-main" },
        h("strong", { className: "downloads-name", text: name }),
        h("div", { className: "downloads-url muted", text: String(row.url ?? "") }),
        bar,
        h("div", { className: "downloads-line", text: line }),
        ...extra),
      h("div", { className: "downloads-state" }, h("span", { className: "downloads-label", text: D.stateLabel(row.state) }), h("span", { text: `${percent}%` })),
      h("div", { className: "downloads-actions" }, ...buttons));
  }

  const rowById = (id) => memory.blocked.find((r) => r.id === id);
  const patchRow = (id, patch) => {
    memory = { ...memory, blocked: D.patchRow(memory.blocked, id, patch) };
    saveMemory();
    if (active().type === "downloads" && mode === "page") renderDownloads();
  };

  async function downloadAction(id, action) {
    const row = rowById(id);
    if (!row) return;
    if (action === "remove") {
      memory = { ...memory, blocked: memory.blocked.filter((r) => r.id !== id) };
      saveMemory();
      renderDownloads();
      return;
    }
    if (!isDesktop) return;
    if (action === "start") {
      patchRow(id, { state: "starting", message: D.START_MESSAGE, reason: D.START_MESSAGE });
      try {
        await native("browser_start_managed_download", { id, input: row.url });
      } catch (error) {
        const text = I.errorText(error);
        patchRow(id, { state: "error", message: text, reason: text });
      }
    } else if (action === "pause" || action === "resume" || action === "cancel") {
      try {
        await native("browser_control_managed_download", { id, action });
      } catch (error) {
        setStatus(I.errorText(error));
      }
    } else if (action === "scan") {
      setStatus("Analyse du fichier…");
      try {
        const report = await native("scan_local_file", { path: row.path });
        patchRow(id, { scan_status: String(report?.status ?? ""), scan_path: row.path });
        setStatus(report?.status === "clean" ? "Analyse propre : le fichier peut être libéré." : `Analyse : ${report?.status}`);
      } catch (error) {
        setStatus(I.errorText(error));
      }
    } else if (action === "release") {
      if (!D.canRelease(row)) return;
      const folder = await ask("Dossier de destination (chemin d’un dossier existant)", { value: row.release_dir || "" });
      if (!folder || !folder.trim()) return;
      try {
        const result = await native("release_quarantined_file", { path: row.path, destinationDir: folder.trim() });
        patchRow(id, { released_path: String(result?.released_path ?? ""), release_dir: folder.trim() });
        setStatus(`Fichier libéré : ${result?.released_path ?? ""}`);
      } catch (error) {
        setStatus(I.errorText(error));
      }
    }
  }

  // ---------- history and settings pages ----------

  function renderHistory() {
    const rows = memory.visits;
    els.stage.append(h("div", { className: "browser-page" },
      h("h2", { text: "Historique" }),
      rows.length ? h("div", { className: "history-list" }, ...rows.map((v) => h("button", {
        className: "history-row", type: "button", title: v.url,
        on: { click: () => openUrl(v.url) },
      }, h("span", { className: "history-title", text: v.title || v.url }), h("span", { className: "muted", text: `${v.host} · ${new Date(v.at).toLocaleString()}` }))))
        : h("p", { className: "muted", text: "Aucune visite enregistrée." })));
  }

  function renderSettings() {
    const settings = S.panelSettings(storage);
    const write = (patch) => {
      const raw = S.parseJson(storage.getItem(S.KEYS.homepage));
      storage.setItem(S.KEYS.homepage, JSON.stringify({ ...(raw && typeof raw === "object" ? raw : {}), ...patch }));
      applyLayout();
      placement.sync();
    };
    const check = (label, checked, fn) => {
      const input = h("input", { type: "checkbox", checked });
      input.addEventListener("change", () => fn(input.checked));
      return h("label", { className: "setting" }, input, h("span", { text: label }));
    };
    const minutes = h("input", { type: "number", min: "5", max: "120", value: String(settings.autoHibernateMinutes) });
    minutes.addEventListener("change", () => write({ autoHibernateMinutes: Math.min(120, Math.max(5, Number(minutes.value) || 20)) }));
    els.stage.append(h("div", { className: "browser-page browser-settings" },
      h("h2", { text: "Paramètres" }),
      check("Onglets verticaux", settings.tabsLayout === "vertical", (on) => write({ tabsLayout: on ? "vertical" : "horizontal" })),
      check("Mettre en veille les onglets inactifs", settings.autoHibernate, (on) => write({ autoHibernate: on })),
      h("label", { className: "setting" }, h("span", { text: "Minutes avant la mise en veille" }), minutes)));
  }

  // ---------- opening and leaving ----------

  function installLayoutHooks() {
    win.addEventListener("resize", () => {
      if (els) applyLayout();
      syncSoon();
    });
    win.addEventListener("corvella:inspector-layout", syncSoon);
    if (typeof win.ResizeObserver === "function") {
      resizeObserver = new win.ResizeObserver(() => placement.sync());
      resizeObserver.observe(els.host);
    }
    // Leaving the panel for any other view hides every native view.
    doc.addEventListener("cv:view-shown", afterViewChange);
  }

  function afterViewChange() {
    const shown = mounted();
    doc.body.classList.toggle("browser-mode", shown);
    if (!shown) placement.hideAll();
    else placement.sync();
  }

  function open(query) {
    CV.collapseSidebar(true);
    if (query) {
      const tab = S.pushEntry(active(), { type: "search", query }, now());
      replaceTab(tab);
      saveTabs();
    }
    if (!els) {
      build();
      installLayoutHooks();
    }
    CV.openToolPage("AI Web Search", "", els.root, { bare: true, className: "browser-tool" });
    doc.body.classList.add("browser-mode");
    applyLayout();
    renderStrip();
    renderToolbar();
    fillAddress(active());
    updateToolbarState();
    registerEvents();
    startHibernation();
    const tab = active();
    if (tab.type === "url") {
      setMode("native");
      (win.requestAnimationFrame || ((fn) => win.setTimeout(fn, 16)))(() => showTab(active()));
    } else showTab(tab);
    return els.root;
  }

  return {
    open,
    activate,
    openUrl,
    createTab,
    closeTab,
    historyMove,
    submitAddress,
    runToolbarAction,
    openSiteInfo,
    openTabMenu,
    openTabSearch,
    reopenLastClosed,
    hibernateIdle,
    downloadAction,
    suggest,
    hideSuggestions,
    placement,
    acquire,
    sync: () => placement.sync(),
    hideNativeViews: () => placement.hideAll(),
    flushActivity: (reason = "activity_view") => closeVisit(list.activeId, reason),
    async capture() {
      const tab = active();
      if (!isDesktop || tab.type !== "url" || !tab.url) throw new Error(CAPTURE_NEEDS_TAB);
      return native("browser_capture_page", { input: tab.url });
    },
    get state() {
      return { list, memory, closed, mode, loading: new Set(loading), visits: new Map(visits) };
    },
    get elements() {
      return els;
    },
  };
}

/** Installs the panel on CV: openBrowser, flushNativeBrowserActivity, captureNativeBrowserPage, hideNativeViews. */
export function installBrowserPanel(win = window) {
  const CV = win.CV;
  let panel = null;
  const get = () => (panel ||= createBrowserPanel({ win, CV }));
  CV.openBrowser = (query) => get().open(query);
  CV.flushNativeBrowserActivity = (reason = "activity_view") => (panel ? panel.flushActivity(reason) : null);
  CV.captureNativeBrowserPage = () => get().capture();
  CV.hideNativeViews = () => panel?.hideNativeViews();
  CV.browserPanel = get;
  return get;
}
