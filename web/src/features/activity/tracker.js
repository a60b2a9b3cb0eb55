// The activity tracker: takes visits from the browser panel and time spent in the workspace,
// keeps them through the activity store, and shows the dashboard page in a frame of a tool view.
import { classify } from "./classify.js";
import { activityName, clamp } from "./events.js";
import { createActivityStore } from "./store.js";
import { STRINGS } from "./strings.js";

export const FRAME_ID = "vantrelActivityFrame";
export const STATUS_ID = "activityStatus";
export const FRAME_PATH = "/activity-tracker/vantrel/index.html?embedded=1&desktop=1&v=15#/home";
export const READY_TIMEOUT_MS = 8000;
export const SESSION_MIN_MS = 5000;
export const HYDRATION_FAILED = "Activity native hydration failed";

export const MESSAGES = {
  push: "corvella-activity-tracker",
  ready: "corvella-activity-tracker-ready",
  openSettings: "corvella-activity-open-settings",
  family: "corvella-family-request",
  error: "corvella-activity-error",
};

/**
 * Installs the tracker once on the window: window.CV_ACTIVITY_TRACKER, CV.activityTracker and
 * CV.openActivityTracker. ctx is the workspace context (CV.context); → the API, or null.
 */
export function installActivityTracker(ctx, { log = (...args) => ctx.win.console?.warn?.(...args) } = {}) {
  const { win, doc, CV } = ctx;
  if (!CV || win.CV_ACTIVITY_TRACKER) return null;
  const s = ctx.strings ? ctx.strings(STRINGS) : (key) => STRINGS.en[key] ?? key;
  const store = createActivityStore({
    ls: win.localStorage,
    now: ctx.now,
    log,
    storeNative: ctx.isDesktop ? (events) => ctx.invoke("activity_store_events", { events }) : null,
    setTimer: ctx.setTimeout,
    clearTimer: ctx.clearTimeout,
  });

  let frame = null;
  let ready = false;
  let readyTimer = null;
  let visibleSince = null;
  let toggleButton = null;

  const origin = () => win.location.origin;

  function post(list = store.readEvents()) {
    if (!frame || !ready || !frame.contentWindow) return false;
    try {
      frame.contentWindow.postMessage({ source: MESSAGES.push, events: list, activeTab: null }, origin());
      return true;
    } catch (error) {
      log("Activity frame unreachable", error);
      return false;
    }
  }

  function showError() {
    const status = doc.getElementById(STATUS_ID);
    if (!status) return;
    status.textContent = s("loadError");
    status.classList.add("error");
    status.classList.remove("hidden");
  }

  function markReady() {
    ready = true;
    if (readyTimer !== null) ctx.clearTimeout(readyTimer);
    readyTimer = null;
    const status = doc.getElementById(STATUS_ID);
    if (status) {
      status.textContent = "";
      status.classList.add("hidden");
    }
    post();
    win.dispatchEvent(new win.CustomEvent("corvella:activity-frame-ready", { detail: frame }));
  }

  function onMessage(event) {
    // Only the dashboard in our frame, from the workspace's own origin, is listened to.
    if (!frame || !frame.contentWindow || event.source !== frame.contentWindow || event.origin !== origin()) return;
    const data = event.data;
    if (!data || typeof data !== "object") return;
    switch (data.source) {
      case MESSAGES.ready:
        markReady();
        break;
      case MESSAGES.openSettings:
        store.storage.writeText("cvSettingsSection", "activity");
        CV.openSettings();
        break;
      case MESSAGES.family:
        win.dispatchEvent(new win.CustomEvent("corvella:family-request", { detail: data.request }));
        break;
      case MESSAGES.error:
        win.console?.error?.(`[Activity Antrel ${clamp(data.kind, 60) || "error"}] ${clamp(data.message, 2000) || "Unknown error"}`,
          typeof data.stack === "string" ? data.stack.slice(0, 4000) : "");
        break;
      default:
        break;
    }
  }
  win.addEventListener("message", onMessage);

  function refreshShortcut() {
    const on = store.isEnabled();
    const button = doc.getElementById("openActivityTracker");
    if (button) {
      button.classList.toggle("tracking-on", on);
      button.dataset.tracking = on ? "on" : "off";
    }
    if (toggleButton) {
      toggleButton.textContent = on ? s("pause") : s("resume");
      toggleButton.setAttribute("aria-pressed", on ? "true" : "false");
    }
    const state = doc.getElementById("activityTrackingState");
    if (state) {
      state.textContent = on ? s("trackingOn") : s("trackingOff");
      state.classList.toggle("off", !on);
    }
  }

  // ---------- time in the workspace ----------

  const isVisible = () => doc.visibilityState !== "hidden";
  function endSession() {
    const since = visibleSince;
    visibleSince = null;
    if (since === null || !store.isEnabled()) return;
    const ms = ctx.now() - since;
    if (ms <= SESSION_MIN_MS) return;
    ingest([{ source: "corvella", type: "session", title: doc.title || "Corvella session", name: "Corvella", url: win.location.href, duration: ms, at: ctx.now() }]);
  }
  doc.addEventListener("visibilitychange", () => {
    if (isVisible()) visibleSince = store.isEnabled() ? ctx.now() : null;
    else endSession();
  });
  win.addEventListener("pagehide", endSession);

  // ---------- events ----------

  function afterAdd(added, list) {
    if (!added) return 0;
    store.sync(list || store.readEvents());
    post(list || undefined);
    return added;
  }

  function addEvents(raws, options) {
    const { added, list } = store.add(raws, options);
    return afterAdd(added, list);
  }

  /** Adds raw events while tracking is on; → how many were new. */
  function ingest(raws) {
    return addEvents(raws, { ignoreSwitch: false });
  }

  function hydrate() {
    if (!ctx.isDesktop) return Promise.resolve(0);
    return ctx.invoke("activity_load_events", {})
      .then((list) => (Array.isArray(list) && list.length ? addEvents(list, { ignoreSwitch: true }) : 0))
      .catch((error) => {
        log(HYDRATION_FAILED, error);
        return 0;
      });
  }

  // ---------- the view ----------

  function showView() {
    if (readyTimer !== null) ctx.clearTimeout(readyTimer);
    ready = false;
    const { h } = ctx;
    const status = h("div", { id: STATUS_ID, className: "activity-status", text: s("loading"), attrs: { role: "status" } });
    frame = h("iframe", {
      id: FRAME_ID,
      className: "activity-frame",
      title: s("frameTitle"),
      attrs: { src: FRAME_PATH, referrerpolicy: "same-origin" },
    });
    frame.addEventListener("error", showError);
    toggleButton = h("button", { className: "btn", type: "button", on: { click: () => (store.isEnabled() ? disable() : enable()) } });
    const state = h("span", { id: "activityTrackingState", className: "activity-tracking-state" });
    const body = h("div", { className: "activity-view" }, h("div", { className: "activity-bar" }, state, toggleButton), status, frame);
    ctx.openToolPage(s("viewTitle"), "", body, { className: "activity-tool", route: "activity" });
    refreshShortcut();
    readyTimer = ctx.setTimeout(() => {
      readyTimer = null;
      if (!ready) showError();
    }, READY_TIMEOUT_MS);
  }

  /** Opens the Activity view; switches tracking on unless the user turned it off. */
  function open() {
    try {
      CV.flushNativeBrowserActivity("activity_view");
    } catch (error) {
      log("Activity flush failed", error);
    }
    const queue = store.takeQueue();
    if (queue.length) addEvents(queue, { ignoreSwitch: true });
    if (!store.isEnabled() && store.intent() !== "0") switchOn();
    store.sync(store.events());
    showView();
    hydrate().then((added) => {
      if (added) post();
    });
    return api;
  }

  function switchOn() {
    store.setEnabled(true);
    store.sync(store.events());
    visibleSince = isVisible() ? ctx.now() : null;
    refreshShortcut();
  }

  function enable({ open: show = true } = {}) {
    switchOn();
    if (show) open();
    return true;
  }

  function disable({ open: show = true } = {}) {
    visibleSince = null;
    store.setEnabled(false);
    refreshShortcut();
    if (show) open();
    return false;
  }

  /** Forgets all recorded activity here and in the native store. */
  async function clear() {
    store.clear();
    post([]);
    if (ctx.isDesktop) await ctx.invoke("activity_clear_events", {}).catch((error) => log("Activity native clear failed", error));
    store.sync([]);
    return true;
  }

  const api = {
    open,
    enable,
    disable,
    isEnabled: () => store.isEnabled(),
    ingest,
    events: () => store.events(),
    categorize: (raw = {}) => classify(activityName(raw || {}), raw || {}),
    sync: () => store.sync(store.prune()),
    clear,
  };

  win.CV_ACTIVITY_TRACKER = api;
  CV.activityTracker = api;
  CV.openActivityTracker = open;

  if (store.isEnabled()) {
    visibleSince = isVisible() ? ctx.now() : null;
    store.sync(store.prune());
  }
  refreshShortcut();
  return api;
}
