// The history page ("vantrel://history"): remembered visits and searches, newest first, with a
// ranked filter, the day's figures, and the clearing of the browser's memory.
import { h, clear } from "../../shell/dom.js";
import { localDate } from "../../shell/dates.js";
import { historyRows, rankRows, withoutRow } from "../home/history.js";

export function installHistoryPage(p) {
  let filter = "";

  function renderHistory() {
    const t = p.homeStrings;
    const stage = p.els.stage;
    const keepFocus = p.doc.activeElement?.classList?.contains("history-filter");
    clear(stage);
    const now = p.now();
    const rows = historyRows(p.memory);
    const today = localDate(now);
    const todayCount = rows.filter((r) => localDate(r.at) === today).length;
    const page = h("div", { className: "browser-page browser-internal history-page" },
      p.internalHeader({ icon: "🕘", kicker: t("histKicker"), title: t("histTitle"), intro: t("histIntro"), count: rows.length, countLabel: t("histCount") }));
    if (!rows.length) {
      page.append(h("div", { className: "browser-internal-empty" },
        h("strong", { text: t("histEmpty") }),
        h("p", { className: "muted", text: t("histEmptyHint") }),
        h("button", { className: "btn primary", type: "button", text: t("histStart"), on: { click: startSearch } })));
      p.drawInternal("history", page);
      return;
    }
    const figure = (label, value) => h("div", { className: "browser-internal-figure" }, h("strong", { text: String(value) }), h("span", { className: "muted", text: label }));
    const search = h("input", { className: "history-filter", type: "search", value: filter, placeholder: t("histFilter"), attrs: { "aria-label": t("histFilter") } });
    search.addEventListener("input", () => {
      filter = search.value;
      renderHistory();
    });
    const clearBtn = h("button", { className: "btn danger", type: "button", text: t("histClear"), disabled: !rows.length });
    clearBtn.addEventListener("click", clearAll);
    const shown = rankRows(rows, filter, now);
    const list = h("div", { className: "history-list" });
    for (const row of shown) list.append(historyRow(t, row));
    if (!shown.length) list.append(h("p", { className: "muted", text: t("histNoMatch") }));
    page.append(
      h("div", { className: "browser-internal-figures" },
        figure(t("histToday"), todayCount),
        figure(t("histVisited"), p.memory.visits.length),
        figure(t("histSearches"), p.memory.searches.length),
        figure(t("histPrivate"), t("histNever"))),
      h("div", { className: "browser-internal-tools" }, search, clearBtn),
      list);
    p.drawInternal("history", page);
    if (keepFocus) {
      search.focus();
      search.setSelectionRange?.(search.value.length, search.value.length);
    }
  }

  function historyRow(t, row) {
    const when = new Date(row.at);
    const open = h("button", { className: "btn small", type: "button", text: t("histOpen") });
    open.addEventListener("click", () => (row.kind === "visit" ? p.openUrl(row.url) : p.runSearch(row.query)));
    const remove = h("button", { className: "btn small icon", type: "button", text: "×", title: t("histRemove"), attrs: { "aria-label": t("histRemove") } });
    remove.addEventListener("click", () => {
      p.setMemory(withoutRow(p.memory, row));
      renderHistory();
    });
    return h("div", { className: `history-row history-${row.kind}` },
      h("span", { className: "history-kind", text: row.kind === "visit" ? "🌐" : "🔎", attrs: { "aria-hidden": "true" } }),
      h("div", { className: "history-text" },
        h("span", { className: "history-title", text: row.kind === "visit" ? row.title || t("histWebPage") : row.title }),
        h("span", { className: "history-detail muted", text: row.kind === "visit" ? row.detail : t("histSearch") })),
      h("time", { className: "history-when muted", text: `${localDate(row.at)} ${String(when.getHours()).padStart(2, "0")}:${String(when.getMinutes()).padStart(2, "0")}`, attrs: { datetime: new Date(row.at).toISOString() } }),
      open, remove);
  }

  async function clearAll() {
    const t = p.homeStrings;
    if (!(await p.confirm(t("histClearAsk"), { okText: t("histClearOk"), cancelText: t("cancel"), danger: true }))) return;
    p.setMemory({ ...p.memory, searches: [], visits: [], topics: {}, domains: {} });
    filter = "";
    renderHistory();
    p.setStatus(t("histCleared"));
  }

  function startSearch() {
    p.goInternal("start");
    p.els.stage.querySelector("#browserQuery")?.focus();
  }

  Object.assign(p, { renderHistory });
}
