// Start-up: look, PIN lock, account, tree, migrations and the first view; then the history,
// offline and "#page-" hooks that live for the whole document.
import { chooseStartView } from "./routes.js";
import { STARTING_CLASS } from "./starting.js";

export function installStartup(ctx) {
  const { CV, win, doc, $ } = ctx;
  const { state } = CV;
  const location = win.location;

  async function openStartTarget(target) {
    if (target.clearHash) win.history.replaceState(win.history.state, "", location.pathname + location.search);
    if (target.source === "route") {
      await CV.openAppRoute(location.pathname);
      // A page route that could not be opened (gone, or its password not given) lands on Home.
      if (!state.view) await CV.openHome();
      return true;
    }
    if (target.view === "page") return (await CV.openPage(target.id)) || CV.openHome();
    // The router loads the features that come later when the view is one of theirs.
    await ctx.routes.open(target.view, target);
    if (!state.view) await CV.openHome();
    return true;
  }

  async function startup() {
    CV.applyTheme();
    CV.startPinLock();
    CV.refreshAccount();
    try {
      await CV.recoverPendingEdit().catch(() => false);
      await CV.loadTree();
      if (await CV.migrateSections()) await CV.loadTree();
      const target = chooseStartView({
        pathname: location.pathname,
        hash: location.hash,
        search: location.search,
        lastPage: ctx.storage.readText("lastPage"),
        pages: state.pages,
      });
      await openStartTarget(target);
    } catch (error) {
      ctx.toast(error?.message || String(error));
      CV.showView("empty-state");
    }
    doc.documentElement.classList.add("cv-ready");
    doc.documentElement.classList.remove(STARTING_CLASS);
    // Start-up figures are read from this mark (bench/startup.mjs).
    win.performance?.mark?.("cv-ready");
    doc.dispatchEvent(new win.CustomEvent("cv:ready"));
  }

  win.addEventListener("popstate", () => CV.openAppRoute(location.pathname));
  let crumbBeforeOffline = null;
  win.addEventListener("offline", () => {
    crumbBeforeOffline = [...($("breadcrumb")?.childNodes || [])];
    CV.setOffline();
  });
  win.addEventListener("online", () => {
    if (state.current) CV.renderBreadcrumb();
    else if (crumbBeforeOffline) {
      const bc = $("breadcrumb");
      bc?.replaceChildren(...crumbBeforeOffline);
      if (bc) delete bc.dataset.offline;
    }
    crumbBeforeOffline = null;
  });
  win.addEventListener("load", async () => {
    const m = /^#page-(.+)$/.exec(location.hash);
    if (!m) return;
    win.history.replaceState(win.history.state, "", location.pathname + location.search);
    await CV.loadTree();
    CV.openPage(decodeURIComponent(m[1]));
  });
  return startup;
}
