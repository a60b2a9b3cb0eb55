// Small views of the workspace: marketplace, information pages, workspaces and habits.
import { registerFeature } from "../shell/features.js";
import { updateCheckButton } from "./updates/check-button.js";
import { SIMPLE_VIEW_STRINGS } from "./simple-views-strings.js";
import { DEFAULT_WORKSPACES } from "../store/drafts.js";

const INFO_CARDS = {
  Research: ["search", "capture", "import", "graph"],
  Projects: ["pages", "tasks", "statistics", "trash"],
};

// The workspace's keyboard shortcuts, shown on the information page.
const SHORTCUTS = [
  ["Ctrl+K", "palette"], ["Ctrl+F", "find"], ["Ctrl+Z", "undo"], ["Ctrl+Y", "redo"], ["Ctrl+Alt+N", "newPage"],
  ["Ctrl+E", "export"], ["Ctrl+P", "print"], ["Ctrl+Shift+L", "theme"], ["Ctrl+1 … 9", "favourite"],
  ["Ctrl+Shift+Space", "capture"], ["Escape", "escape"], ["F12", "inspector"],
];

export function installSimpleViews(ctx) {
  const { CV, win, h, $, clear } = ctx;
  const { state } = CV;
  const s = ctx.strings(SIMPLE_VIEW_STRINGS);

  CV.openMarketplace = async function openMarketplace() {
    const view = $("marketplaceView");
    CV.leaveCurrent();
    CV.clearEditor();
    clear(view);
    view.append(h("h1", { text: s("marketplace") }));
    const list = h("div", { className: "market-list" }, h("p", { className: "muted", text: s("loading") }));
    view.append(list);
    CV.showView("marketplaceView");
    CV.setBreadcrumb(s("marketplace"));
    CV.setAppRoute("/marketplace");
    try {
      const res = await win.fetch("/api/marketplace/apps");
      const body = await res.json();
      const apps = Array.isArray(body) ? body : Array.isArray(body?.apps) ? body.apps : [];
      clear(list);
      if (!apps.length) list.append(h("p", { className: "muted", text: body?.error ? String(body.error) : s("noApps") }));
      // Remote answers are shown as text only.
      for (const app of apps) {
        list.append(h("article", { className: "market-card" },
          h("h3", { text: String(app.name ?? app.title ?? s("app")) }),
          h("p", { className: "muted", text: String(app.description ?? "") }),
          h("span", { className: "tag", text: String(app.category ?? "") })));
      }
    } catch {
      clear(list);
      list.append(h("p", { className: "muted", text: s("unreachable") }));
    }
  };

  CV.openInfo = async function openInfo() {
    const version = await (win.CV_DESKTOP?.versionReady ?? Promise.resolve(""));
    CV.openToolPage(s("info"), "", h("div", {},
      h("p", { text: `Vantrel ${version || ""}`.trim() }),
      h("p", { className: "muted", text: ctx.isDesktop ? s("desktop") : s("web") }),
      ctx.isDesktop ? updateCheckButton(ctx) : null,
      h("p", { className: "muted", text: s("privateStorage") }),
      h("h2", { text: s("shortcuts") }),
      h("dl", { className: "shortcut-list" }, ...SHORTCUTS.flatMap(([keys, what]) => [h("dt", {}, h("kbd", { text: keys })), h("dd", { text: s(`key.${what}`) })]))), { route: "info" });
  };

  CV.openInfoCards = function openInfoCards(title) {
    const cards = INFO_CARDS[title] || INFO_CARDS.Projects;
    const name = title === "Research" ? s("research") : s("projects");
    CV.openToolPage(name, "", h("div", { className: "info-cards" }, ...cards.map((id) => h("article", { className: "info-card" }, h("h3", { text: s(`card.${id}`) }), h("p", { text: s(`card.${id}Note`) })))), { noRoute: true });
  };

  /** A built-in workspace under its stored English name reads in the interface language; a renamed one as the user named it. */
  const workspaceName = (w) => (DEFAULT_WORKSPACES.some((d) => d.id === w.id && d.name === w.name) ? s(`workspace.${w.id}`) : String(w.name ?? ""));

  CV.openWorkspaces = function openWorkspaces() {
    const list = CV.pageModel.workspaces() || [];
    const body = h("div", {}, ...[{ id: "all", name: s("all") }, ...list].map((w) => h("button", {
      className: `btn${state.activeWorkspace === w.id ? " primary" : ""}`,
      text: workspaceName(w),
      on: {
        click: () => {
          state.activeWorkspace = w.id;
          ctx.storage.writeText("activeWorkspace", w.id);
          CV.renderTree();
          CV.openWorkspaces();
        },
      },
    })));
    CV.openToolPage(s("workspaces"), s("workspacesNote"), body, { route: "workspaces" });
  };

  CV.openHabits = async function openHabits() {
    const [habits, logs] = await Promise.all([CV.api.habits(), CV.api.habitLogs()]);
    // The day the user lives in, not the UTC one: a habit ticked at 23:30 counts for that evening.
    const today = ctx.today();
    const done = new Set(logs.map((l) => l.id));
    const input = h("input", { placeholder: s("newHabit"), attrs: { "aria-label": s("newHabit") } });
    const add = async () => {
      const r = await CV.api.addHabit(input.value);
      if (r.error) ctx.toast(r.error === "name required" ? s("nameRequired") : r.error);
      CV.openHabits();
    };
    // A habit goes with every day ticked for it: asked first.
    const remove = async (habit) => {
      if (!(await ctx.confirm(s("confirmDeleteHabit", { name: habit.name }), { okText: s("delete"), cancelText: s("cancel"), danger: true }))) return;
      await CV.api.delHabit(habit.id);
      CV.openHabits();
    };
    const body = h("div", { className: "habits" },
      h("div", { className: "row" }, input, h("button", { className: "btn", text: s("add"), on: { click: add } })),
      ...habits.map((habit) => h("div", { className: "habit-row", dataset: { id: habit.id } },
        h("label", {}, h("input", { type: "checkbox", checked: done.has(`${habit.id}|${today}`), on: { change: () => CV.api.logHabit(habit.id, today) } }), ` ${habit.name}`),
        h("button", { className: "btn", text: s("delete"), on: { click: () => remove(habit) } }))));
    CV.openToolPage(s("habits"), "", body, { route: "habits" });
  };
}

registerFeature({ name: "simple-views", install: installSimpleViews });
