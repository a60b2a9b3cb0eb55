import { createDesktopBridge } from "./bridge.js";

window.CV_DESKTOP = createDesktopBridge(window, {
  apiOrigin: __VANTREL_API_ORIGIN__,
  fallbackVersion: __VANTREL_FALLBACK_VERSION__,
});
