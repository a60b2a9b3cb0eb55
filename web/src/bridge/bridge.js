// The desktop bridge: the one gate to native commands and events.
import { acceptVersion, compareVersions } from "./version.js";
import { createRewriteFetch } from "./rewrite.js";
import { installConsoleFilter, isShellIpcRequest } from "./console-filter.js";

export { compareVersions, acceptVersion };

function shellOf(win) {
  const shell = win.__vantrelShell;
  if (shell && typeof shell.invoke === "function" && typeof shell.listen === "function") return shell;
  return null;
}

/**
 * Builds window.CV_DESKTOP. Decides once, now, whether the desktop shell is present,
 * installs the request rewrite and the console filter, and starts reading the version.
 */
export function createDesktopBridge(win, { apiOrigin, fallbackVersion }) {
  const shell = shellOf(win);
  const isDesktop = Boolean(shell);
  const root = win.document && win.document.documentElement;
  const rawFetch = typeof win.fetch === "function" ? win.fetch.bind(win) : null;

  const invokeShell = (command, args) => {
    try {
      return Promise.resolve(shell.invoke(command, args));
    } catch (error) {
      const fallback = win.__vantrelShellIpc;
      if (fallback && typeof fallback.invoke === "function") return Promise.resolve(fallback.invoke(command, args));
      return Promise.reject(error);
    }
  };

  const bridge = {
    isDesktop,
    apiOrigin,
    currentVersion: isDesktop ? "" : fallbackVersion,
    versionReady: null,
    rawFetch,
    compareVersions,
    isShellIpcRequest,
    invoke(command, args = {}) {
      if (!isDesktop) return undefined;
      return invokeShell(command, args);
    },
    listen(event, handler) {
      if (!isDesktop) return undefined;
      return Promise.resolve(shell.listen(event, handler));
    },
    checkForUpdate() {
      // The update notice plugs its check in here; without it there is nothing to report.
      return Promise.resolve(null);
    },
  };

  if (isDesktop) {
    if (root) root.classList.add("desktop-native");
    bridge.versionReady = invokeShell("installed_app_version", {}).then(
      (value) => {
        const version = acceptVersion(value);
        if (version) {
          bridge.currentVersion = version;
          if (root) root.setAttribute("data-app-version", version);
          try {
            win.dispatchEvent(new win.CustomEvent("corvella:version-ready", { detail: { version } }));
          } catch {
            /* event construction unavailable: the promise still resolves */
          }
        }
        return version;
      },
      () => {
        win.console.error("[Update] Unable to read installed application version");
        return "";
      },
    );
  } else {
    bridge.versionReady = Promise.resolve(fallbackVersion);
  }

  if (rawFetch) {
    win.fetch = createRewriteFetch({
      fetch: rawFetch,
      apiOrigin,
      isDesktop,
      documentUrl: () => win.location.href,
      Request: win.Request,
    });
  }
  installConsoleFilter(win.console);
  return bridge;
}
