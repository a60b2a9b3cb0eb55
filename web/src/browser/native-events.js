// What the panel does with the native side's events. Events may name tabs closed meanwhile: those
// are ignored.
import * as S from "./state.js";
import * as D from "./downloads.js";
import * as I from "./siteinfo.js";
import { sameAddress, normalizeUrl } from "./address.js";
import { openPageInspector } from "./inspector.js";

/** The tab whose view a page label names ("browser_" + the sanitised tab id), or null. */
export function tabOfLabel(tabs, label) {
  const text = String(label ?? "");
  if (!text.startsWith("browser_")) return null;
  return tabs.find((t) => `browser_${t.id.replace(/[^A-Za-z0-9-]/g, "_")}` === text) || null;
}

export function installNativeEvents(p) {
  let registered = false;

  function onNavigated({ tab_id: id, url }) {
    const tab = p.tabs.find(id);
    if (!tab || !url) return;
    p.viewUrl.set(id, url);
    const current = tab.history[tab.historyIndex];
    if (tab.type === "url" && current?.type === "url" && sameAddress(current.url, url)) {
      p.tabs.replace({ ...tab, url, history: tab.history.map((e, i) => (i === tab.historyIndex ? { type: "url", url } : e)), updatedAt: p.now() });
      p.tabs.save();
      return;
    }
    const next = S.applyNavigation(tab, url, p.now());
    p.tabs.replace(next);
    p.tabs.save();
    if (p.tabs.activeId === id || p.hasVisit(id)) p.startVisit(next);
    p.rememberVisitOf(next);
    if (p.tabs.activeId === id) {
      p.fillAddress(next);
      p.updateToolbarState();
    }
  }

  function onLoad({ tab_id: id, phase, url }) {
    const tab = p.tabs.find(id);
    if (!tab) return;
    if (phase === "started") p.loading.add(id);
    else {
      p.loading.delete(id);
      // The permission guard and the shield's page script live in one document: each new page gets them again.
      if (phase === "finished" && S.hostOf(url)) {
        for (const [command, args] of I.afterCreateCalls({ ...tab, type: "url", url }, p.storage)) p.native(command, args).catch(() => {});
      }
    }
    if (p.tabs.activeId !== id || !p.els) return;
    const host = S.hostOf(url) || S.hostOf(p.tabs.active().url) || String(url ?? "");
    p.setStatus(p.s(phase === "started" ? "loading" : "loaded", { host }));
    p.updateToolbarState();
  }

  function onTitle({ tab_id: id, title }) {
    const tab = p.tabs.find(id);
    if (!tab) return;
    const text = String(title ?? "").trim() ? title : tab.url;
    p.tabs.replace({ ...tab, title: S.tabTitle(text, tab.type) });
    p.titleChanged(tab, [...String(title ?? "").trim()].slice(0, 180).join(""));
    p.tabs.save();
  }

  function onPopup({ source_tab_id: source, url }) {
    if (!url) return;
    if (!S.canAddTab(p.tabs.list)) {
      p.setStatus(S.TAB_LIMIT_MESSAGE);
      return;
    }
    // A popup of a private tab stays private.
    p.createTab(normalizeUrl(url), "url", { private: Boolean(p.tabs.find(source)?.private) });
  }

  function onBlocked(payload) {
    // Nothing of a private tab is remembered: neither while one is active nor when the page that
    // started the download is one, active or not.
    if (p.tabs.active()?.private || tabOfLabel(p.tabs.tabs, payload.page_label)?.private) return;
    p.setMemory({ ...p.memory, blocked: D.upsertBlocked(p.memory.blocked, payload, { now: p.now(), newId: () => (p.win.crypto?.randomUUID ? p.win.crypto.randomUUID() : `dl_${p.now()}`) }) });
    p.downloadsChanged();
  }

  function onProgress(payload) {
    p.setMemory({ ...p.memory, blocked: D.mergeProgress(p.memory.blocked, payload) });
    p.downloadsChanged();
  }

  function onInspect({ tab_id: id, selector }) {
    if (p.tabs.activeId !== id) return;
    openPageInspector({ win: p.win, acquire: p.acquire, native: p.native, tab: p.tabs.active(), selector, setStatus: p.setStatus });
  }

  function registerEvents() {
    if (registered || !p.isDesktop) return;
    registered = true;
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
        Promise.resolve(p.desktop.listen(name, (event) => fn(event?.payload && typeof event.payload === "object" ? event.payload : {}))).catch(() => {});
      } catch {
        /* no events: the panel still works for its own actions */
      }
    }
  }

  Object.assign(p, { registerEvents });
}
