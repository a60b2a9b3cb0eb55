// The toolbar: its buttons in the stored order (draggable along the bar), their actions, and the
// state of back, forward, reload, the site button and the star.
import { h, clear } from "../shell/dom.js";
import * as S from "./state.js";
import * as I from "./siteinfo.js";
import { TRANSLATE_SERVICE } from "../shell/config.js";

export { TRANSLATE_SERVICE };

export function installToolbar(p) {
  const { s } = p;
  let toolbarOrder = S.mergeToolbarOrder(p.json.readJson(S.KEYS.toolbar, null, { legacy: "" }));

  function renderToolbar() {
    if (!p.els) return;
    clear(p.els.actions);
    const byId = new Map(S.TOOLBAR_BUTTONS.map(([id, key, icon]) => [id, { title: s(key), icon }]));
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
      p.els.actions.append(btn);
    }
    drawDownloadsBadge();
    updateToolbarState();
  }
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
        p.win.removeEventListener("pointermove", move);
        p.win.removeEventListener("pointerup", up);
        if (!dragging) return;
        btn.dataset.dragged = "1";
        btn.classList.remove("dragging");
        btn.style.transform = "";
        const others = [...p.els.actions.children].filter((b) => b !== btn);
        let index = others.findIndex((b) => {
          const r = b.getBoundingClientRect();
          return e.clientX < r.left + r.width / 2;
        });
        if (index < 0) index = others.length;
        toolbarOrder = S.moveInOrder(toolbarOrder, id, index);
        p.json.writeJson(S.KEYS.toolbar, toolbarOrder);
        // The buttons are drawn again: the click that ends the drag finds its button gone.
        renderToolbar();
      };
      p.win.addEventListener("pointermove", move);
      p.win.addEventListener("pointerup", up);
    });
  }
  // Refused downloads the user has not looked at yet: a badge on the downloads button.
  let unseenDownloads = 0;
  function markDownloadUnseen() {
    unseenDownloads += 1;
    drawDownloadsBadge();
  }
  function setDownloadsSeen() {
    if (!unseenDownloads) return;
    unseenDownloads = 0;
    drawDownloadsBadge();
  }
  function drawDownloadsBadge() {
    const btn = p.els?.actions.querySelector('[data-action="downloads"]');
    if (!btn) return;
    btn.querySelector(".browser-badge")?.remove();
    const title = s("tb_downloads");
    btn.title = unseenDownloads ? `${title} — ${s("dlBadge", { n: unseenDownloads })}` : title;
    if (unseenDownloads) btn.append(h("span", { className: "browser-badge", text: String(Math.min(unseenDownloads, 99)) }));
  }

  function updateToolbarState() {
    if (!p.els) return;
    const tab = p.tabs.active();
    const priv = p.els.actions.querySelector('[data-action="private"]');
    priv?.classList.toggle("on", Boolean(tab?.private));
    const { backDisabled, forwardDisabled } = S.historyButtons(tab);
    p.els.back.disabled = backDisabled;
    p.els.forward.disabled = forwardDisabled;
    const site = I.siteButton(tab, p.loadState.get(tab?.id), s);
    p.els.siteInfo.disabled = site.disabled;
    p.els.siteInfo.classList.toggle("secure", site.className === "secure");
    p.els.siteInfo.classList.toggle("insecure", site.className === "insecure");
    p.els.siteInfo.textContent = site.className === "insecure" ? "⚠" : site.className === "secure" ? "🔒" : "🌐";
    p.els.siteInfo.title = site.title;
    const isLoading = tab?.type === "url" && p.loading.has(tab.id);
    p.els.root.classList.toggle("browser-loading", isLoading);
    p.els.reload.title = isLoading ? s("stop") : s("reload");
    p.els.reload.textContent = isLoading ? "✕" : "↻";
    p.updateStar?.();
  }
  function needWebTab() {
    const tab = p.tabs.active();
    if (tab.type === "url" && tab.url) return tab;
    p.setStatus(s("needWebTab"));
    return null;
  }
  async function runToolbarAction(id) {
    if (id === "music") return p.openMusicPopover();
    if (["settings", "history", "downloads", "extensions"].includes(id)) return p.openInternal(id);
    if (id === "private") {
      const tab = p.createTab("", "start", { private: true, title: s("privateTitle"), group: "" });
      if (tab) p.setStatus(s("privateOpened"));
      return;
    }
    if (id === "summarize" || id === "savepage") {
      const tab = needWebTab();
      if (!tab) return;
      if (id === "summarize") p.summarizePage(tab);
      else p.savePage(tab);
      return;
    }
    const tab = needWebTab();
    if (!tab) return;
    if (id === "copy") {
      try {
        await p.win.navigator.clipboard.writeText(tab.url);
        p.setStatus(s("linkCopied"));
      } catch {
        p.setStatus(s("copyFailed"));
      }
    } else if (id === "translate") {
      const lang = (p.CV.currentLang() || p.win.navigator.language || "fr").slice(0, 2) || "fr";
      p.openUrl(`${TRANSLATE_SERVICE}?sl=auto&tl=${encodeURIComponent(lang)}&u=${encodeURIComponent(tab.url)}`);
    } else if (id === "inspect") {
      try {
        if (p.isDesktop) {
          await p.native("browser_start_inspector", { tabId: tab.id });
          p.setStatus(s("inspectHint"));
        } else if (typeof p.win.CV_DESKTOP_OPEN_INSPECTOR === "function") p.win.CV_DESKTOP_OPEN_INSPECTOR();
        else throw new Error("");
      } catch (error) {
        p.setStatus(I.errorText(error) || s("inspectorUnavailable"));
      }
    } else if (id === "autofill") {
      const text = await I.loginFlow({ invoke: p.native, ask: p.ask, tabId: tab.id, s, notify: (message) => p.setStatus(message, { sticky: true }), unavailable: p.unknownCommand });
      if (text) p.setStatus(text);
    }
  }
  Object.assign(p, { markDownloadUnseen, setDownloadsSeen, unseenDownloads: () => unseenDownloads, renderToolbar, updateToolbarState, runToolbarAction, needWebTab });
}
