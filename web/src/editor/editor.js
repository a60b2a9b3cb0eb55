// Block editor, page export, home view, trash, statistics and graph.
import { capturePage } from "../shell/capture.js";
import { installBlockEditor } from "./block-editor.js";
import { installPageExport } from "./page-export.js";
import { installAskAi } from "./ask-ai.js";
import { installPagePanels } from "./page-panels.js";
import { STRINGS } from "./editor-strings.js";
import { VIEW_STRINGS } from "./views-strings.js";
import { statusLabel } from "./page-menu.js";
import { drawInSlices } from "../shell/slices.js";

const CV = window.CV;
const { $, h, clear, state, t } = CV;
const v = CV.strings(VIEW_STRINGS);

const editor = installBlockEditor(window);
installPageExport({ win: window, CV, s: CV.strings(STRINGS), download: editor.download });
installAskAi({ win: window, CV, s: CV.strings(STRINGS), editor });
installPagePanels({ win: window, CV, s: CV.strings(STRINGS), editor });

// ---------- home ----------

const SORTS = {
  updated: (a, b) => b.updated_at - a.updated_at,
  created: (a, b) => b.created_at - a.created_at,
  alpha: (a, b) => String(a.title).localeCompare(String(b.title)),
  views: (a, b) => b.views - a.views,
};

CV.openHome = async function openHome() {
  await CV.leaveCurrent();
  CV.clearEditor();
  CV.showView("home");
  CV.setBreadcrumb(t("Home"));
  CV.setAppRoute("/app.html");
  document.title = "Vantrel";
  CV.renderHome();
};

// The home list draws its first cards at once (more than a window shows) and the rest as it is
// scrolled towards them.
const HOME_FIRST_CARDS = 48;
const HOME_MAX_CARDS = 200;
let homeSlices = null;

CV.renderHome = function renderHome() {
  const home = $("home");
  if (!home) return;
  homeSlices?.stop();
  homeSlices = null;
  clear(home);
  const sortNames = { updated: v("sortUpdated"), created: v("sortCreated"), alpha: v("sortAlpha"), views: v("sortViews") };
  const sortSelect = h("select", { attrs: { "aria-label": v("sort") }, on: { change: (e) => { state.homeSort = e.target.value; CV.storage.writeText("homeSort", state.homeSort); CV.renderHome(); } } },
    ...Object.keys(SORTS).map((k) => h("option", { value: k, text: sortNames[k], selected: state.homeSort === k })));
  const viewNames = { grid: v("viewGrid"), list: v("viewList"), kanban: v("viewKanban") };
  const viewSelect = h("select", { attrs: { "aria-label": v("layout") }, on: { change: (e) => { state.homeView = e.target.value; CV.storage.writeText("homeView", state.homeView); CV.renderHome(); } } },
    ...["grid", "list", "kanban"].map((k) => h("option", { value: k, text: viewNames[k], selected: state.homeView === k })));
  home.append(h("header", { className: "home-head" },
    h("h1", { text: t("Home") }),
    h("div", { className: "home-tools" }, viewSelect, sortSelect,
      h("button", { className: "btn primary", text: t("New page"), on: { click: () => CV.createBlankPage() } }))));
  const pages = state.pages.filter((p) => !p.parent_id || true).slice().sort(SORTS[state.homeSort] || SORTS.updated);
  if (!pages.length) {
    home.append(h("div", { className: "home-empty" }, h("p", { text: t("No pages yet") }),
      h("button", { className: "btn primary", text: t("New page"), on: { click: () => CV.createBlankPage() } })));
    return;
  }
  // One formatter for every card (the same short date as toLocaleDateString, made once); a page
  // without a valid date shows none.
  const formatter = new Intl.DateTimeFormat(CV.currentLang());
  const dateText = (time) => {
    const date = new Date(time);
    return Number.isFinite(date.getTime()) ? formatter.format(date) : "";
  };
  const card = (p) => h("button", { className: "home-card", on: { click: () => CV.openPage(p.id) } },
    h("span", { className: "home-card-icon", text: p.encrypted ? CV.icons.lock : p.icon || CV.icons.page }),
    h("span", { className: "home-card-title", text: p.title || t("Untitled") }),
    h("span", { className: "home-card-meta", text: dateText(p.updated_at) }));
  if (state.homeView === "kanban") {
    const board = h("div", { className: "home-kanban" });
    for (const status of CV.STATUSES) {
      const items = pages.filter((p) => (p.status || "") === status.id);
      board.append(h("section", { className: "kanban-col" }, h("h3", { text: statusLabel(status) }), ...items.map(card)));
    }
    home.append(board);
  } else {
    const list = h("section", { className: `home-${state.homeView}` });
    const end = h("div", { className: "home-end", attrs: { "aria-hidden": "true" } });
    home.append(list, end);
    homeSlices = drawInSlices(window, {
      container: list, sentinel: end, rows: pages.slice(0, HOME_MAX_CARDS).map((p) => () => card(p)),
      first: HOME_FIRST_CARDS, slice: HOME_FIRST_CARDS, scroller: $("editor-wrap"),
    });
  }
};

// ---------- trash, statistics, graph ----------

CV.openTrash = async function openTrash() {
  const list = await CV.api.trash();
  const body = h("div", { className: "trash-list" });
  if (!list.length) body.append(h("p", { className: "muted", text: v("trashEmpty") }));
  // Deleting for good cannot be taken back: it is asked first.
  const purge = async (page) => {
    const title = page.title || t("Untitled");
    if (!(await CV.confirmPanel(v("confirmPurge", { title }), { okText: v("deleteForGood"), cancelText: t("Cancel"), danger: true }))) return;
    await CV.api.purge(page.id);
    CV.toast(v("purged"));
    CV.openTrash();
  };
  const empty = async () => {
    if (!(await CV.confirmPanel(v("confirmEmpty", { n: list.length }), { okText: v("emptyTrash"), cancelText: t("Cancel"), danger: true }))) return;
    await CV.api.emptyTrash();
    CV.toast(v("emptied"));
    CV.openTrash();
  };
  for (const page of list) {
    body.append(h("div", { className: "trash-row", dataset: { id: page.id } },
      h("span", { className: "trash-title", text: page.title || t("Untitled") }),
      h("span", { className: "muted", text: v("expires", { date: new Date(page.expires_at).toLocaleDateString(CV.currentLang()) }) }),
      h("button", { className: "btn", text: v("restore"), on: { click: async () => { await CV.api.restore(page.id); await CV.loadTree(); CV.openTrash(); } } }),
      h("button", { className: "btn danger", text: v("deleteForGood"), on: { click: () => purge(page) } })));
  }
  const action = list.length ? h("button", { className: "btn danger", text: v("emptyTrash"), on: { click: empty } }) : null;
  CV.openToolPage(v("trash"), v("trashKept", { n: list[0]?.retention_days ?? 30 }), body, { action, route: "trash" });
};

CV.openStats = async function openStats() {
  const [stats, wstats] = await Promise.all([CV.api.stats(), CV.api.wstats()]);
  const max = Math.max(1, ...wstats.days.map((d) => d.words));
  const body = h("div", { className: "stats" },
    h("div", { className: "stat-cards" },
      h("div", { className: "stat" }, h("strong", { text: String(stats.pages) }), h("span", { text: v("pages") })),
      h("div", { className: "stat" }, h("strong", { text: String(stats.words) }), h("span", { text: v("words") })),
      h("div", { className: "stat" }, h("strong", { text: String(wstats.streak) }), h("span", { text: v("streak") }))),
    h("div", { className: "stat-bars", attrs: { "aria-label": v("wordsPerDay") } },
      ...wstats.days.map((d) => h("span", { className: "bar", title: `${d.day}: ${d.words}`, style: `height:${Math.round((d.words / max) * 100)}%` }))),
    h("h3", { text: v("mostViewed") }),
    h("ol", {}, ...stats.top.map((p) => h("li", {}, h("button", { className: "link", text: p.title || t("Untitled"), on: { click: () => CV.openPage(p.id) } })))));
  CV.openToolPage(v("statistics"), "", body, { route: "statistics" });
};

CV.openGraph = async function openGraph() {
  const graph = await CV.api.graph();
  CV.openToolPage(v("graph"), v("graphSummary", { pages: graph.nodes.length, links: graph.edges.length }),
    h("ul", { className: "graph-list" }, ...graph.nodes.map((n) => h("li", {},
      h("button", { className: "link", text: n.title || t("Untitled"), on: { click: () => CV.openPage(n.id) } }),
      h("span", { className: "muted", text: ` ${v("linksOut", { n: graph.edges.filter((e) => e.from === n.id).length })}` })))), { route: "graph" });
};

// ---------- quick capture ----------

CV.openCapture = function openCapture() {
  const overlay = $("capture-overlay");
  overlay.classList.remove("hidden");
  $("captureTitle").value = "";
  $("captureNote").value = "";
  $("captureNote").focus();
};

CV.closeCapture = () => $("capture-overlay")?.classList.add("hidden");

CV.saveCapture = async function saveCapture() {
  const body = capturePage($("captureTitle").value, $("captureNote").value);
  CV.closeCapture();
  if (!body) return null;
  const page = await CV.api.create(body);
  await CV.loadTree();
  CV.toast(v("captured"));
  return page;
};

function wireCapture() {
  const overlay = $("capture-overlay");
  overlay?.addEventListener("keydown", (e) => {
    if (e.key === "Escape") CV.closeCapture();
    if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      CV.saveCapture();
    }
  });
  $("captureSave")?.addEventListener("click", () => CV.saveCapture());
  $("captureCancel")?.addEventListener("click", () => CV.closeCapture());
}

// ---------- assistant panel (the assistant itself comes with its own feature) ----------

CV.openAI = function openAI() {
  const panel = $("ai-panel");
  panel?.classList.toggle("hidden");
};

wireCapture();
