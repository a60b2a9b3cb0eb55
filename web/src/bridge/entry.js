import { createDesktopBridge } from "./bridge.js";
import { installUpdater } from "./install-updater.js";

window.CV_DESKTOP = createDesktopBridge(window, {
  apiOrigin: __VANTREL_API_ORIGIN__,
  fallbackVersion: __VANTREL_FALLBACK_VERSION__,
});
installUpdater(window, window.CV_DESKTOP);
