// The studio module, loaded on demand the first time the design studio or the app studio opens.
// It replaces the lazy stubs on CV with the real openers; the optional design scripts loaded
// after it may wrap CV.openDesignStudio to add their panels.
import { STRINGS } from "./strings.js";
import { mountStudio } from "./studio.js";

const FLAG = "CV_STUDIO_MODULE";

export function installStudio(win) {
  const CV = win.CV;
  if (!CV || win[FLAG]) return false;
  win[FLAG] = true;
  const ctx = CV.context;
  const s = ctx.strings(STRINGS);
  let current = null;

  // One key listener for the page, ahead of the workspace's own shortcuts; it only acts while
  // the studio is the view on screen.
  win.addEventListener("keydown", (event) => {
    if (!current || !current.root.isConnected || CV.state?.view !== "toolView") return;
    current.onKey(event);
  }, true);
  ctx.on("cv:view-shown", () => {
    const shown = Boolean(current && current.root.isConnected && CV.state?.view === "toolView");
    win.document.body.classList.toggle("design-mode", shown);
    if (current && !current.root.isConnected) {
      current.destroy();
      current = null;
    }
  });

  CV.openDesignStudio = function openDesignStudio() {
    CV.collapseSidebar(true);
    current?.destroy();
    current = mountStudio(ctx, s);
    ctx.openToolPage(s("title"), "", current.root, { bare: true, className: "design-studio-view", route: "figma" });
    current.reveal();
    return current;
  };

  CV.openAppStudio = function openAppStudio() {
    return ctx.openToolPage(s("appStudio"), "", CV.h("p", { className: "muted", text: s("appStudioMissing") }));
  };
  return true;
}

installStudio(window);
