// The history page ("vantrel://history"): remembered visits, newest first.
import { h } from "../../shell/dom.js";

export function installHistoryPage(p) {
  const { s } = p;
  function renderHistory() {
    const rows = p.memory.visits;
    p.els.stage.append(h("div", { className: "browser-page" },
      h("h2", { text: s("historyTitle") }),
      rows.length ? h("div", { className: "history-list" }, ...rows.map((v) => h("button", {
        className: "history-row", type: "button", title: v.url,
        on: { click: () => p.openUrl(v.url) },
      }, h("span", { className: "history-title", text: v.title || v.url }), h("span", { className: "muted", text: `${v.host} · ${new Date(v.at).toLocaleString()}` }))))
        : h("p", { className: "muted", text: s("historyEmpty") })));
  }
  Object.assign(p, { renderHistory });
}
