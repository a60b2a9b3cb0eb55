// Who opens each view of the route table. Features replace a stand-in with ctx.routes.set(view, open).

const NOT_YET = "Not part of this version.";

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
    rss: standIn("RSS feeds", "Feeds are not part of this version."),
    privacy: standIn("Privacy Center", "Pages, versions and settings stay in this browser's storage."),
    "email-capture": standIn("Email capture", NOT_YET),
    workspaces: () => CV.openWorkspaces(),
    inbox: standIn("Inbox", NOT_YET),
    "smart-collections": standIn("Smart Collections", NOT_YET),
    "encrypted-backup": standIn("Encrypted backup", NOT_YET),
    goals: standIn("Goals", NOT_YET),
    presentation: standIn("Presentation", NOT_YET),
    "second-brain": standIn("Second Brain", NOT_YET),
    classification: standIn("Classification", NOT_YET),
    relations: standIn("Relations", NOT_YET),
    reader: standIn("Premium Reader", NOT_YET),
  };
  for (const [view, open] of Object.entries(openers)) ctx.routes.set(view, open);

  /** Opens the view of a path; false when the path is no route. */
  CV.openAppRoute = (path) => ctx.routes.openPath(path);
}
