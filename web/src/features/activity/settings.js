// The Activity section of the workspace settings. Switching recording on or off and clearing go
// through the activity module (loaded on demand), so its switch, intent and timers stay in step.
import { registerFeature } from "../../shell/features.js";
import { KEYS } from "./store.js";
import { STRINGS } from "./strings.js";

export const SECTION_ID = "settingsActivity";

/** The tracker module, loaded when needed. */
async function tracker(ctx) {
  if (!ctx.CV.activityTracker && typeof ctx.CV.loadActivityTracker === "function") await ctx.CV.loadActivityTracker();
  const api = ctx.CV.activityTracker;
  if (!api) throw new Error("Activity Tracker module unavailable");
  return api;
}

export function activitySettingsSection(ctx) {
  const { h, storage } = ctx;
  const s = ctx.strings(STRINGS);
  const fail = (error) => ctx.toast(error?.message || String(error));
  const loadedTracker = () => ctx.CV.activityTracker || null;
  const refresh = () => {
    const api = loadedTracker();
    if (!api) return;
    api.events();
    api.sync();
  };
  const check = (label, checked, onChange) => h("label", { className: "setting" }, h("span", { text: label }),
    h("input", { type: "checkbox", checked, on: { change: (e) => onChange(e.target.checked, e.target) } }));

  const record = check(s("record"), storage.readText(KEYS.enabled) === "1", async (on, input) => {
    try {
      const api = await tracker(ctx);
      if (on) api.enable({ open: false });
      else api.disable({ open: false });
    } catch (error) {
      input.checked = !on;
      fail(error);
    }
  });
  const retention = h("input", {
    type: "number", min: "1", max: "3650", step: "1", value: storage.readText(KEYS.retention) || "90",
    on: {
      change: (e) => {
        const days = Math.min(3650, Math.max(1, Math.round(Number(e.target.value) || 90)));
        e.target.value = String(days);
        storage.writeText(KEYS.retention, String(days));
        refresh();
      },
    },
  });
  const auto = check(s("autoCategorize"), storage.readText(KEYS.autoCategorize) !== "0", (on) => {
    storage.writeText(KEYS.autoCategorize, on ? "1" : "0");
    refresh();
  });
  const titles = check(s("captureTitles"), storage.readText(KEYS.captureTitles) !== "0", (on) => {
    storage.writeText(KEYS.captureTitles, on ? "1" : "0");
    refresh();
  });
  const clearButton = h("button", {
    className: "btn danger", type: "button", text: s("clear"),
    on: {
      click: async () => {
        if (!(await ctx.confirm(s("clearConfirm"), { okText: s("clear"), danger: true }))) return;
        try {
          await (await tracker(ctx)).clear();
          ctx.toast(s("cleared"));
        } catch (error) {
          fail(error);
        }
      },
    },
  });
  const openButton = h("button", { className: "btn", type: "button", text: s("open"), on: { click: () => ctx.CV.openActivity() } });

  const section = h("section", { id: SECTION_ID, className: "settings-activity" },
    h("h2", { text: s("settingsTitle") }),
    h("p", { className: "muted", text: s("settingsIntro") }),
    record,
    h("label", { className: "setting" }, h("span", { text: s("retention") }), retention),
    auto,
    titles,
    h("div", { className: "setting-actions" }, openButton, clearButton));

  // Asked for by the dashboard's settings button: bring this section into view once.
  if (storage.readText("cvSettingsSection") === "activity") {
    storage.remove("cvSettingsSection");
    ctx.setTimeout(() => section.scrollIntoView?.({ block: "start" }), 0);
  }
  return section;
}

registerFeature({
  name: "activity-settings",
  install(ctx) {
    ctx.CV.settingsExtras.push(() => activitySettingsSection(ctx));
  },
});
