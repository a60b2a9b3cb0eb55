// The update check, the update button and notice, and the panel that drives the download,
// the verification and the restart through the native update commands.
import { makerFor } from "../shell/dom.js";
import { acceptVersion } from "./version.js";
import {
  digestFromChecksumList,
  installerFileName,
  manifestChecksumsUrl,
  manifestDigest,
  manifestDownloadUrl,
  manifestVersion,
  progressView,
} from "./update-manifest.js";

export const UPDATE_CHECK_INTERVAL_MS = 6 * 60 * 60 * 1000;
export const MANIFEST_PATH = "/vantrel-update.json";

const errorMessage = (error, fallback) => {
  if (error && typeof error === "object" && typeof error.message === "string" && error.message) return error.message;
  if (typeof error === "string" && error) return error;
  return fallback;
};

/**
 * win: the window; bridge: CV_DESKTOP (isDesktop, invoke, listen, versionReady, compareVersions,
 * apiOrigin); rawFetch: the request function before any wrapper; s(key, vars): the words;
 * report(entry): records an updater failure in the workspace console.
 */
export function createUpdater({ win, bridge, rawFetch, s, report, now = () => Date.now() }) {
  const doc = win.document;
  const h = makerFor(doc);
  const state = { downloading: false, installerPath: "", manifest: null, latestVersion: "" };
  let panel = null;
  let releaseOverlay = null;

  const withStamp = (address) => {
    const url = new URL(address);
    url.searchParams.set("cb", String(now()));
    return url.href;
  };

  function reportError(error, { source = "", stage = "" } = {}) {
    const message = errorMessage(error, s("failed"));
    report({
      type: "error",
      text: `Updater: ${message}`,
      category: "updater",
      source,
      detail: stage,
      stack: error && typeof error.stack === "string" ? error.stack : "",
    });
    return message;
  }

  // ---------- check ----------

  /** Resolves "newer", "current" or "failed". */
  async function check() {
    if (!bridge.isDesktop) return "failed";
    try {
      const installed = acceptVersion(await bridge.versionReady);
      if (!installed) throw new Error("The installed version is unknown.");
      if (typeof rawFetch !== "function") throw new Error("No request function.");
      const response = await rawFetch(withStamp(bridge.apiOrigin + MANIFEST_PATH), { cache: "no-store" });
      if (!response || !response.ok) throw new Error(`The update manifest answered ${response ? response.status : "nothing"}.`);
      const manifest = await response.json();
      const latest = manifestVersion(manifest);
      if (!latest) throw new Error("The update manifest names no valid version.");
      if (bridge.compareVersions(latest, installed) <= 0) return "current";
      // A later check may find a newer version than the one already announced.
      if (!state.manifest || bridge.compareVersions(latest, state.latestVersion) >= 0) {
        state.manifest = manifest;
        state.latestVersion = latest;
      }
      showAvailable();
      return "newer";
    } catch (error) {
      win.console.warn("Vantrel update check failed", error);
      return "failed";
    }
  }

  function showAvailable() {
    const version = state.latestVersion;
    let button = doc.getElementById("desktopUpdateBtn");
    if (!button) {
      button = h("button", { id: "desktopUpdateBtn", type: "button", className: "mini desktop-update-btn available", on: { click: () => start() } });
      const ai = doc.getElementById("aiToggle");
      const strip = ai?.parentElement || doc.getElementById("topbar");
      if (ai && strip) strip.insertBefore(button, ai);
      else (strip || doc.body).append(button);
    }
    button.textContent = s("button", { version });
    let notice = doc.getElementById("desktopUpdateNotice");
    if (!notice) {
      notice = h("aside", { id: "desktopUpdateNotice", className: "desktop-update-notice", attrs: { role: "status" } },
        h("strong", { text: s("noticeTitle") }),
        h("span", { className: "desktop-update-version" }),
        h("div", { className: "desktop-update-actions" },
          h("button", { type: "button", className: "btn primary small", text: s("updateNow"), on: { click: () => start() } }),
          h("button", { type: "button", className: "icon-btn desktop-update-close", text: "×", title: s("close"), attrs: { "aria-label": s("close") }, on: { click: () => notice.remove() } })));
      doc.body.append(notice);
    }
    notice.querySelector(".desktop-update-version").textContent = s("noticeVersion", { version });
  }

  // ---------- panel ----------

  function ensurePanel() {
    if (panel && panel.root.isConnected) return panel;
    const title = h("h2", { id: "desktopUpdateTitle", text: s("title") });
    const message = h("p", { className: "desktop-update-message", text: s("preparing") });
    const fill = h("div", { className: "desktop-update-fill", style: "width:0%" });
    const bar = h("div", { className: "desktop-update-bar", attrs: { role: "progressbar", "aria-valuemin": "0", "aria-valuemax": "100", "aria-valuenow": "0" } }, fill);
    const percent = h("span", { className: "desktop-update-percent", text: "0%" });
    const bytes = h("span", { className: "desktop-update-bytes" });
    const later = h("button", { type: "button", className: "btn desktop-update-later", text: s("later"), on: { click: () => closePanel() } });
    const restartButton = h("button", { type: "button", className: "btn primary desktop-update-restart hidden", text: s("restart"), on: { click: () => restart() } });
    const box = h("div", { className: "desktop-update-box" },
      h("p", { className: "desktop-update-kicker", text: s("kicker") }),
      title, message, bar,
      h("div", { className: "desktop-update-figures" }, percent, bytes),
      h("div", { className: "desktop-update-actions" }, later, restartButton));
    const root = h("div", { id: "desktopUpdatePanel", className: "desktop-update-overlay", attrs: { role: "dialog", "aria-modal": "true", "aria-labelledby": "desktopUpdateTitle" } }, box);
    panel = { root, message, fill, bar, percent, bytes, later, restartButton };
    return panel;
  }

  function showPanel() {
    const p = ensurePanel();
    if (!p.root.isConnected) doc.body.append(p.root);
    // Native tab views are drawn above the page: they stay hidden while the panel is up.
    if (!releaseOverlay && typeof win.CV?.holdOverlay === "function") releaseOverlay = win.CV.holdOverlay();
    return p;
  }

  function closePanel() {
    if (state.downloading) return false;
    panel?.root.remove();
    releaseOverlay?.();
    releaseOverlay = null;
    return true;
  }

  /** Draws one progress record (native payloads and the flow's own steps alike). */
  function draw(record) {
    const p = showPanel();
    const view = progressView(record, s("downloading"));
    p.message.textContent = view.message;
    p.fill.style.width = `${view.percent}%`;
    p.bar.setAttribute("aria-valuenow", String(Math.round(view.percent)));
    p.percent.textContent = view.percentText;
    p.bytes.textContent = view.bytes;
    p.root.dataset.state = view.state;
    p.root.classList.toggle("is-error", view.state === "error");
    p.root.classList.toggle("is-ready", view.state === "ready");
    p.later.classList.toggle("hidden", state.downloading);
    p.restartButton.classList.toggle("hidden", view.state !== "ready");
    return view;
  }

  // ---------- download ----------

  async function resolveDigest(manifest, downloadUrl) {
    const inline = manifestDigest(manifest);
    if (inline) return inline;
    const listUrl = manifestChecksumsUrl(manifest, bridge.apiOrigin);
    if (!listUrl) return "";
    const response = await rawFetch(withStamp(listUrl), { cache: "no-store" });
    if (!response || !response.ok) throw new Error(`The checksum list answered ${response ? response.status : "nothing"}.`);
    return digestFromChecksumList(await response.text(), installerFileName(downloadUrl));
  }

  /** Downloads and verifies the announced installer. A start while downloading is ignored. */
  async function start() {
    if (!bridge.isDesktop || state.downloading) return false;
    const manifest = state.manifest;
    const version = state.latestVersion;
    const downloadUrl = manifestDownloadUrl(manifest, bridge.apiOrigin);
    if (!downloadUrl) {
      const message = reportError(new Error(s("noAddress")), { source: bridge.apiOrigin + MANIFEST_PATH, stage: "manifest" });
      draw({ state: "error", percent: 0, message });
      return false;
    }
    state.downloading = true;
    state.installerPath = "";
    draw({ state: "starting", percent: 0, message: s("starting", { version }) });
    let unlisten = null;
    let stage = "manifest";
    try {
      const digest = await resolveDigest(manifest, downloadUrl);
      if (!digest) throw new Error(s("noChecksum"));
      stage = "download";
      unlisten = await bridge.listen("native-update-progress", (event) => {
        if (state.downloading) draw(event && event.payload !== undefined ? event.payload : event);
      });
      const result = await bridge.invoke("download_official_update", { downloadUrl, latestVersion: version ? String(version) : "", expectedSha256: digest });
      state.installerPath = String(result?.installerPath ?? result?.installer_path ?? "");
      state.downloading = false;
      draw({ state: "ready", percent: 100, message: s("ready", { version: result?.version || version }), downloaded: result?.bytes });
      return true;
    } catch (error) {
      // Every way out of a failed download gives the panel back its close button.
      state.downloading = false;
      const message = reportError(error, { source: downloadUrl, stage });
      draw({ state: "error", percent: 100, message });
      return false;
    } finally {
      if (typeof unlisten === "function") {
        try {
          unlisten();
        } catch {
          /* the subscription is gone already */
        }
      }
    }
  }

  async function restart() {
    if (!state.installerPath) return false;
    const p = ensurePanel();
    p.restartButton.disabled = true;
    draw({ state: "restarting", percent: 100, message: s("restarting") });
    try {
      await bridge.invoke("restart_into_update", { installerPath: state.installerPath });
      return true;
    } catch (error) {
      p.restartButton.disabled = false;
      draw({ state: "error", percent: 100, message: errorMessage(error, s("restartFailed")) });
      return false;
    }
  }

  /** The check at start (now, or once the document has loaded) and every six hours. */
  function schedule() {
    if (!bridge.isDesktop) return;
    const run = () => {
      check();
      win.setInterval(check, UPDATE_CHECK_INTERVAL_MS);
    };
    if (doc.readyState === "loading") doc.addEventListener("DOMContentLoaded", run, { once: true });
    else run();
  }

  return { check, start, restart, closePanel, draw, schedule, state };
}
