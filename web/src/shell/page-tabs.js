// Pages open as tabs above the content, and moving between them.

import { ICONS } from "./icons.js";
import { SHELL_STRINGS } from "./shell-strings.js";

export function installPageTabs(ctx) {
  const { CV, h, $, clear, t } = ctx;
  const s = ctx.strings(SHELL_STRINGS);
  const { state } = CV;
  const writeJson = (key, value) => ctx.storage.writeJson(key, value);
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
        h("button", { className: "tab-close", text: ICONS.close, title: s("closeTab"), on: { click: () => CV.closeTab(id) } }));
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
}
