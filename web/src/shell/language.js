// Switching the interface language redraws what is on screen in the new language: the frame's
// labels (done by CV.applyLanguage), the tree, the page tabs, and the open view.
import { LANGUAGE_EVENT } from "./i18n.js";
import { parseAppRoute } from "./routes.js";

// Views whose own module redraws itself on the language event (the browser panel keeps its tabs).
const SELF_REDRAWN = new Set(["browser"]);

export function installLanguageRedraw(ctx) {
  const { CV, win } = ctx;
  const { state } = CV;
  return ctx.on(LANGUAGE_EVENT, async () => {
    CV.renderTree();
    CV.renderTabs();
    CV.applyAbsentFeatures();
    if (state.view === "page" && state.current) {
      CV.renderBreadcrumb();
      CV.renderBlocks();
      return;
    }
    if (state.view === "home") {
      CV.openHome();
      return;
    }
    if (state.view === "toolView") {
      const route = parseAppRoute(win.location.pathname);
      if (route && route.view !== "page" && !SELF_REDRAWN.has(route.view)) await ctx.routes.openPath(win.location.pathname);
    }
  });
}
