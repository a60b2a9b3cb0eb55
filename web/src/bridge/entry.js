import { createDesktopBridge } from "./bridge.js";
import { bridgeLanguage, installUpdater } from "./install-updater.js";
import { installWorkspaceInspector } from "./inspector/install.js";
import { isShellIpcRequest, isShellNoise } from "./console-filter.js";

window.CV_DESKTOP = createDesktopBridge(window, {
  apiOrigin: __VANTREL_API_ORIGIN__,
  fallbackVersion: __VANTREL_FALLBACK_VERSION__,
});
// Recording starts here, before any other script of the workspace runs.
const { recorder } = installWorkspaceInspector(window, { language: () => bridgeLanguage(window), isShellNoise, isShellIpcRequest });
installUpdater(window, window.CV_DESKTOP, { consoleEntry: recorder.record });
