// The browser panel's members on CV. The panel itself lives in its own script (./module.js), which
// is fetched when the engine is idle after the first view, or at once when the panel is asked for
// before that; the panel is built on first use.
import { startLocalRunner } from "./search/ai.js";

export const BROWSER_MODULE = { flag: "CV_BROWSER_MODULE", src: "/assets/vantrel-browser-v1.js" };

/** Installs the panel on CV: openBrowser, flushNativeBrowserActivity, captureNativeBrowserPage, hideNativeViews… */
export function installBrowserPanel(win = window, { loadScriptOnce = win.CV.loadScriptOnce } = {}) {
  const CV = win.CV;
  let panel = null;
  const factory = () => win[BROWSER_MODULE.flag]?.createBrowserPanel;
  const load = () => (factory() ? Promise.resolve() : loadScriptOnce(BROWSER_MODULE.flag, BROWSER_MODULE.src));
  const get = () => {
    if (panel) return panel;
    const create = factory();
    if (!create) throw new Error("The browser panel is not loaded yet.");
    panel = create({ win, CV });
    return panel;
  };
  // Once the script is there every call runs at once, as a plain method call would.
  const withPanel = (run) => (factory() ? run(get()) : load().then(() => run(get())));
  CV.openBrowser = (query) => withPanel((p) => p.open(query));
  CV.flushNativeBrowserActivity = (reason = "activity_view") => (panel ? panel.flushActivity(reason) : null);
  CV.captureNativeBrowserPage = () => withPanel((p) => p.capture());
  CV.hideNativeViews = () => panel?.hideNativeViews();
  CV.browserPanel = get;
  CV.runBrowserSearch = (query, options) => withPanel((p) => p.search(query, options));
  CV.browserWebSearch = (query, count) => withPanel((p) => p.webSearch(query, count));
  CV.summarizeBrowserPage = (tab) => withPanel((p) => p.summarizePage(tab));
  CV.saveBrowserPage = (tab) => withPanel((p) => p.savePage(tab));
  CV.openBrowserAiSettings = () => withPanel((p) => p.openAiSettings());
  // The local model runner is started once at start-up when it is the chosen provider.
  const desktop = win.CV_DESKTOP;
  const startRunner = () => startLocalRunner({ json: CV.storage, isDesktop: Boolean(desktop?.isDesktop), invoke: (command, args) => desktop.invoke(command, args) });
  if (win.document.readyState === "loading") win.document.addEventListener("DOMContentLoaded", startRunner, { once: true });
  else startRunner();
  // The panel's script is fetched when the first view is drawn and the engine has time.
  win.document.addEventListener("cv:ready", () => {
    const fetchIt = () => load().catch(() => {});
    if (typeof win.requestIdleCallback === "function") win.requestIdleCallback(fetchIt, { timeout: 2000 });
    else win.setTimeout(fetchIt, 0);
  }, { once: true });
  return get;
}
