// Tab search: a filter over the open tabs, with the runtime figures in its footer.
import { h, clear } from "../shell/dom.js";
import { openFloating, placeInside } from "./overlay.js";
import { runtimeFigures } from "./siteinfo.js";
import { internalAddress } from "./state.js";

export function installTabSearch(p) {
  const { s } = p;
  function openTabSearch(anchor) {
    return openFloating({
      win: p.win,
      acquire: p.acquire,
      anchor,
      className: "browser-tab-search-pop",
      build: (el, close) => {
        const field = h("input", { className: "browser-tab-search-field", type: "search", placeholder: s("searchTabs"), attrs: { "aria-label": s("searchTabs") } });
        const rows = h("div", { className: "browser-tab-search-rows" });
        p.tabs.tabs.forEach((tab, i) => {
          rows.append(h("button", { className: "browser-tab-search-row", type: "button", dataset: { id: tab.id }, on: { click: () => { close(); p.activate(tab.id); } } },
            h("span", { className: "browser-tab-search-num", text: String(i + 1) }),
            h("span", { className: "browser-tab-search-title", text: p.shownTitle(tab) }),
            h("span", { className: "browser-tab-search-meta", text: tab.url || tab.query || internalAddress(tab.type) })));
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
        const foot = h("div", { className: "browser-runtime", text: s("measuring") });
        el.append(field, rows, foot);
        if (p.isDesktop) {
          p.native("browser_runtime_metrics").then((metrics) => {
            clear(foot);
            for (const text of runtimeFigures(metrics, p.tabs.tabs, p.s)) foot.append(h("span", { text }));
          }, () => {});
        }
        p.win.setTimeout(() => field.focus(), 0);
      },
      place: (el) => {
        const r = anchor.getBoundingClientRect();
        placeInside(el, r.left, r.bottom + 6, p.win, 8);
      },
    });
  }
  Object.assign(p, { openTabSearch });
}
