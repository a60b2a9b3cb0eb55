// Who opens each view of the route table. Features replace a stand-in with ctx.routes.set(view, open).

const NOT_YET = "Not part of this version.";
// The features this version does not have are opened by ./absent-features.js.

export function installViewRoutes(ctx) {
  const { CV, h } = ctx;
  const standIn = (title, text) => () => CV.openToolPage(title, "", h("p", { className: "muted", text }));
  const openers = {
    home: () => CV.openHome(),
    page: (route) => CV.openPage(route.id),
    settings: () => CV.openSettings(),
    trash: () => CV.openTrash(),
    tasks: () => CV.openTasks(),
    browser: () => CV.openBrowser(),
    friends: () => CV.openFriends(),
    calls: () => CV.openProductivityTab("huddle"),
    calendar: () => CV.openProductivityTab("calendar"),
    marketplace: () => CV.openMarketplace(),
    tools: () => CV.openTools(),
    info: () => CV.openInfo(),
    revision: () => CV.openRevision(),
    search: () => CV.openPalette(),
    statistics: () => CV.openStats(),
    habits: () => CV.openHabits(),
    graph: () => CV.openGraph(),
    "app-studio": () => CV.openAppStudio(),
    figma: () => CV.openDesignStudio(),
    "web-clipper": () => CV.openWebClipper(),
    activity: () => CV.openActivity(),
    research: () => CV.openInfoCards("Research"),
    projects: () => CV.openInfoCards("Projects"),
    workspaces: () => CV.openWorkspaces(),
    "encrypted-backup": standIn("Encrypted backup", NOT_YET),
  };
  for (const [view, open] of Object.entries(openers)) ctx.routes.set(view, open);

  /** Opens the view of a path; false when the path is no route. */
  CV.openAppRoute = (path) => ctx.routes.openPath(path);
}
