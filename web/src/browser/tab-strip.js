// The tab strip: one entry per tab, then the tab-search and new-tab buttons.
import { h, clear } from "../shell/dom.js";
import * as S from "./state.js";

export function installTabStrip(p) {
  const { s } = p;
  // Titles the panel gave itself are stored in French; they are shown in the interface's language.
  const OWN_TITLES = { [S.NEW_TAB_TITLE]: "newTab", ...Object.fromEntries(Object.entries(S.INTERNAL_TITLES).map(([type, title]) => [title, `title_${type}`])) };
  const shownTitle = (tab) => (OWN_TITLES[tab.title] ? s(OWN_TITLES[tab.title]) : tab.title);
  function renderStrip() {
    if (!p.els) return;
    const bar = p.els.tabbar;
    clear(bar);
    const activeId = p.tabs.activeId;
    p.tabs.tabs.forEach((tab) => {
      const icon = h("img", { className: "browser-tab-icon", alt: "", src: tab.favicon, attrs: { referrerpolicy: "no-referrer", loading: "lazy" } });
      icon.addEventListener("error", () => {
        if (!icon.src.endsWith(S.FALLBACK_ICON)) icon.src = S.FALLBACK_ICON;
      }, { once: true });
      const entry = h("div", {
        className: `browser-tab${tab.id === activeId ? " active" : ""}${tab.private ? " private" : ""}${tab.hibernated ? " hibernated" : ""}`,
        title: tab.url || tab.query || tab.title,
        dataset: { id: tab.id },
        attrs: { role: "tab", "aria-selected": String(tab.id === activeId) },
      },
      tab.pinned ? h("span", { className: "browser-tab-mark", text: "●" }) : null,
      tab.hibernated ? h("span", { className: "browser-tab-mark", text: "◌" }) : null,
      tab.muted ? h("span", { className: "browser-tab-mark", text: "🔇" }) : null,
      tab.group ? h("span", { className: "browser-group-dot", title: tab.group, style: `background:${/^#[0-9a-f]{3,8}$/i.test(tab.groupColor) ? tab.groupColor : S.AUTO_GROUP_COLOR}` }) : null,
      icon,
      h("span", { className: "browser-tab-title", text: shownTitle(tab) }),
      h("button", { className: "browser-tab-close", type: "button", text: "×", title: s("close"), attrs: { "aria-label": s("close") }, on: { click: (e) => { e.stopPropagation(); p.closeTab(tab.id); } } }));
      entry.addEventListener("click", () => p.activate(tab.id));
      entry.addEventListener("contextmenu", (e) => {
        e.preventDefault();
        p.openTabMenu(tab.id, e.clientX, e.clientY);
      });
      bar.append(entry);
    });
    const searchBtn = h("button", { className: "browser-tab-search", type: "button", text: "⌕", title: s("searchTabs"), attrs: { "aria-label": s("searchTabs") } });
    searchBtn.addEventListener("click", () => p.openTabSearch(searchBtn));
    bar.append(searchBtn, h("button", { className: "browser-new-tab", type: "button", text: "+", title: s("newTab"), attrs: { "aria-label": s("newTab") }, on: { click: () => p.createTab("", "start") } }));
  }
  Object.assign(p, { renderStrip, shownTitle });
}
