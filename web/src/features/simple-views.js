// Small views of the workspace: marketplace, information pages, workspaces and habits.
import { registerFeature } from "../shell/features.js";
import { updateCheckButton } from "./updates/check-button.js";

const INFO_CARDS = {
  Research: [["Search", "Search your pages with Ctrl+K."], ["Capture", "Quick capture with Ctrl+Shift+Space."], ["Import", "Import Markdown files."], ["Graph", "See how pages link."]],
  Projects: [["Pages", "Nest pages to build projects."], ["Tasks", "To-dos across pages."], ["Statistics", "Words and streaks."], ["Trash", "Deleted pages stay a while."]],
};

export function installSimpleViews(ctx) {
  const { CV, win, h, $, clear } = ctx;
  const { state } = CV;

  CV.openMarketplace = async function openMarketplace() {
    const view = $("marketplaceView");
    CV.leaveCurrent();
    CV.clearEditor();
    clear(view);
    view.append(h("h1", { text: "Marketplace" }));
    const list = h("div", { className: "market-list" }, h("p", { className: "muted", text: "Loading…" }));
    view.append(list);
    CV.showView("marketplaceView");
    CV.setBreadcrumb("Marketplace");
    CV.setAppRoute("/marketplace");
    try {
      const res = await win.fetch("/api/marketplace/apps");
      const body = await res.json();
      const apps = Array.isArray(body) ? body : Array.isArray(body?.apps) ? body.apps : [];
      clear(list);
      if (!apps.length) list.append(h("p", { className: "muted", text: body?.error ? String(body.error) : "No apps yet." }));
      // Remote answers are shown as text only.
      for (const app of apps) {
        list.append(h("article", { className: "market-card" },
          h("h3", { text: String(app.name ?? app.title ?? "App") }),
          h("p", { className: "muted", text: String(app.description ?? "") }),
          h("span", { className: "tag", text: String(app.category ?? "") })));
      }
    } catch {
      clear(list);
      list.append(h("p", { className: "muted", text: "The marketplace cannot be reached." }));
    }
  };

  CV.openInfo = async function openInfo() {
    const version = await (win.CV_DESKTOP?.versionReady ?? Promise.resolve(""));
    CV.openToolPage("Info", "", h("div", {},
      h("p", { text: `Vantrel ${version || ""}`.trim() }),
      h("p", { className: "muted", text: ctx.isDesktop ? "Desktop application." : "Running in a web browser: desktop features are unavailable." }),
      ctx.isDesktop ? updateCheckButton(ctx) : null,
      h("p", { className: "muted", text: "Your pages, versions and settings are kept in this browser's private storage." })));
  };

  CV.openInfoCards = function openInfoCards(title) {
    const cards = INFO_CARDS[title] || INFO_CARDS.Projects;
    CV.openToolPage(title, "", h("div", { className: "info-cards" }, ...cards.map(([a, b]) => h("article", { className: "info-card" }, h("h3", { text: a }), h("p", { text: b })))), { noRoute: true });
  };

  CV.openWorkspaces = function openWorkspaces() {
    const list = CV.pageModel.workspaces() || [];
    const body = h("div", {}, ...[{ id: "all", name: "All" }, ...list].map((w) => h("button", {
      className: `btn${state.activeWorkspace === w.id ? " primary" : ""}`,
      text: w.name,
      on: {
        click: () => {
          state.activeWorkspace = w.id;
          ctx.storage.writeText("activeWorkspace", w.id);
          CV.renderTree();
          CV.openWorkspaces();
        },
      },
    })));
    CV.openToolPage("Workspaces", "Choose which pages the sidebar shows.", body);
  };

  CV.openHabits = async function openHabits() {
    const [habits, logs] = await Promise.all([CV.api.habits(), CV.api.habitLogs()]);
    // The day the user lives in, not the UTC one: a habit ticked at 23:30 counts for that evening.
    const today = ctx.today();
    const done = new Set(logs.map((l) => l.id));
    const input = h("input", { placeholder: "New habit", attrs: { "aria-label": "New habit" } });
    const add = async () => {
      const r = await CV.api.addHabit(input.value);
      if (r.error) ctx.toast(r.error);
      CV.openHabits();
    };
    const body = h("div", { className: "habits" },
      h("div", { className: "row" }, input, h("button", { className: "btn", text: "Add", on: { click: add } })),
      ...habits.map((habit) => h("div", { className: "habit-row", dataset: { id: habit.id } },
        h("label", {}, h("input", { type: "checkbox", checked: done.has(`${habit.id}|${today}`), on: { change: () => CV.api.logHabit(habit.id, today) } }), ` ${habit.name}`),
        h("button", { className: "btn", text: ctx.t("Delete"), on: { click: async () => { await CV.api.delHabit(habit.id); CV.openHabits(); } } }))));
    CV.openToolPage("Habits", "", body);
  };
}

registerFeature({ name: "simple-views", install: installSimpleViews });
