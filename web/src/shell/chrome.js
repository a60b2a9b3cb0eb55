// The fixed buttons of the workspace frame (sidebar, top bar, mobile navigation) and the page title field.

export function installChrome(ctx) {
  const { CV, doc, $ } = ctx;
  const toggleSide = () => CV.collapseSidebar(!doc.body.classList.contains("side-collapsed"));
  const buttons = {
    toggleSide,
    showSide: toggleSide,
    openMarketplace: () => CV.openMarketplace(),
    newPage: () => CV.createBlankPage(),
    openDesignStudioSide: () => CV.openDesignStudio(),
    openAppStudioSide: () => CV.openAppStudio(),
    openCalls: () => CV.openProductivityTab("huddle"),
    openFriends: () => CV.openFriends(),
    openActivityTracker: () => CV.openActivity(),
    openTools: () => CV.openTools(),
    openRevisionSide: () => CV.openRevision(),
    openCalendarSide: () => CV.openProductivityTab("calendar"),
    openTrash: () => CV.openTrash(),
    openInfoSide: () => CV.openInfo(),
    openSettings: () => CV.openSettings(),
    accountStatus: () => CV.openMarketplace(),
    topOpenHome: () => CV.openHome(),
    readerBtn: () => doc.body.classList.toggle("reader-mode"),
    navBack: () => CV.navTab(-1),
    navFwd: () => CV.navTab(1),
    cmdBtn: () => CV.openPalette(),
    topOpenBrowser: () => ctx.routes.open("browser"),
    topOpenTasks: () => CV.openTasks(),
    topOpenGraph: () => CV.openGraph(),
    topOpenStats: () => CV.openStats(),
    topOpenHabits: () => CV.openHabits(),
    topOpenRSS: () => ctx.routes.open("rss"),
    pomodoroBtn: () => ctx.routes.open("timer"),
    ambientBtn: () => CV.openAmbientPicker(),
    importBtn: () => CV.openImportHub(),
    aiToggle: () => CV.openAI(),
    findClose: () => $("findbar")?.classList.add("hidden"),
    modalBackdrop: () => CV.closeModal(),
    mobileHome: () => CV.openHome(),
    mobileMarket: () => CV.openMarketplace(),
    mobileNew: () => CV.createBlankPage(),
    mobileFriends: () => CV.openFriends(),
    mobileAccount: () => CV.openMarketplace(),
  };
  for (const [id, fn] of Object.entries(buttons)) $(id)?.addEventListener("click", fn);
  $("modal")?.addEventListener("click", (e) => {
    if (e.target === $("modal")) CV.closeModal();
  });
  $("pageTitle")?.addEventListener("input", () => CV.scheduleSave());
  $("pageTitle")?.addEventListener("keydown", (e) => {
    if (e.key === "Enter") {
      e.preventDefault();
      $("blocks")?.querySelector(".block-text")?.focus();
    }
  });
}
