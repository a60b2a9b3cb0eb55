// Who opens each view of the route table. Features may replace an opener with ctx.routes.set(view, open).

// The features this version does not have are opened by ./absent-features.js.

export function installViewRoutes(ctx) {
  const { CV } = ctx;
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
    "encrypted-backup": () => CV.openEncryptedBackup(),
  };
  for (const [view, open] of Object.entries(openers)) ctx.routes.set(view, open);

  /** Opens the view of a path; false when the path is no route. */
  CV.openAppRoute = (path) => ctx.routes.openPath(path);
}
