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

  /**
   * "started", "finished", or "failed" with the engine's `error` (and `certificate` for a refused
   * certificate); "stopped" when a load ended without a page, as when the address was a download.
   */
  function onLoad({ tab_id: id, phase, url, error, certificate }) {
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
    // "stopped": nothing replaced the page, so the tab keeps the state of what it showed before.
    const before = p.loadState.get(id) || {};
    if (phase === "started") p.loadState.set(id, { ...before, loadingUrl: String(url ?? "") });
    else if (phase === "stopped") p.loadState.set(id, { ...before, loadingUrl: "" });
    else {
      const failed = phase === "failed";
      p.loadState.set(id, { phase, url: String(url ?? ""), error: failed ? String(error || p.s("loadError")) : "", certificate: failed && Boolean(certificate), loadingUrl: "" });
    }
    if (p.tabs.activeId !== id || !p.els) return;
    if (phase === "stopped") {
      // A notice (the refused download) may already be on the line: it stays.
      if (!p.statusHeld()) p.showTabState();
    } else p.showTabState();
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
      p.setStatus(p.s("tabLimit"));
      return;
    }
    // A popup of a private tab stays private.
    p.createTab(normalizeUrl(url), "url", { private: Boolean(p.tabs.find(source)?.private) });
  }

  async function onBlocked(payload) {
    // Nothing of a private tab is remembered: neither while one is active nor when the page that
    // started the download is one, active or not.
    if (p.tabs.active()?.private || tabOfLabel(p.tabs.tabs, payload.page_label)?.private) return;
    const url = String(payload?.url ?? "");
    p.setMemory({ ...p.memory, blocked: D.upsertBlocked(p.memory.blocked, payload, { now: p.now(), newId: () => (p.win.crypto?.randomUUID ? p.win.crypto.randomUUID() : `dl_${p.now()}`) }) });
    p.markDownloadUnseen();
    p.downloadsChanged();
    // The guard names the file and says at once whether it will refuse it.
    try {
      const assessment = await p.native("assess_download_url", { input: url });
      p.setMemory({ ...p.memory, blocked: D.applyAssessment(p.memory.blocked, url, assessment) });
      p.downloadsChanged();
    } catch {
      /* the row keeps the name from its address */
    }
    const row = p.memory.blocked.find((r) => r.url === url);
    p.setStatus(p.s("dlNotice", { file: row ? D.rowName(row) : D.pathName(url) || url }), { action: { label: p.s("dlNoticeOpen"), run: () => p.openInternal("downloads") }, sticky: true });
  }

  function onProgress(payload) {
    p.setMemory({ ...p.memory, blocked: D.mergeProgress(p.memory.blocked, payload) });
    p.downloadsChanged();
  }

  function onInspect({ tab_id: id, selector }) {
    if (p.tabs.activeId !== id) return;
    openPageInspector({ win: p.win, acquire: p.acquire, native: p.native, tab: p.tabs.active(), s: p.s, selector, setStatus: p.setStatus });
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
      "browser-page-dialog": (payload) => p.onPageDialog(payload),
      "download-blocked": onBlocked,
      "browser-download-progress": onProgress,
      // A browser key pressed while a tab's native view had the focus.
      "browser-tab-key": ({ key }) => p.runKey(String(key ?? "")),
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
