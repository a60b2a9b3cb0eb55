// The workspace's settings page: look, language, start-up, screen lock, storage and assistant.
import { registerFeature } from "../shell/features.js";
import { THEMES } from "../shell/theme.js";
import { aiSettingsSection, storageRestoreSection } from "./assistant.js";

export function installSettingsPage(ctx) {
  const { CV, h, $ } = ctx;
  const { storage, t } = ctx;

  CV.openSettings = function openSettings() {
    const select = (label, key, options, fallback, apply = CV.applyTheme) => h("label", { className: "setting" },
      h("span", { text: label }),
      h("select", { dataset: { setting: key }, on: { change: (e) => { storage.writeText(key, e.target.value); apply(); } } },
        ...options.map(([v, text]) => h("option", { value: v, text, selected: (storage.readText(key) || fallback) === v }))));
    const toggle = (label, key, off, on, byDefault) => h("label", { className: "setting" },
      h("span", { text: label }),
      h("input", {
        type: "checkbox",
        checked: storage.readText(key) === null ? byDefault : storage.readText(key) === on,
        on: { change: (e) => storage.writeText(key, e.target.checked ? on : off) },
      }));
    const accent = h("input", { type: "color", value: storage.readText("accent") || "#7aa2f7", on: { input: (e) => { storage.writeText("accent", e.target.value); CV.applyTheme(); } } });
    const zoom = h("input", { type: "range", min: "80", max: "130", step: "5", value: storage.readText("zoom") || "100", on: { input: (e) => { storage.writeText("zoom", e.target.value); CV.applyTheme(); } } });
    const userCss = h("textarea", { className: "user-css", value: storage.readText("userCss") || "", attrs: { "aria-label": "Custom CSS" }, on: { change: (e) => { storage.writeText("userCss", e.target.value); CV.applyTheme(); } } });
    const retention = h("input", { type: "number", min: "1", max: "3650", value: storage.readText("cvTrashRetentionDays") || "30", on: { change: async (e) => { storage.writeText("cvTrashRetentionDays", e.target.value); await CV.api.setSetting("trashRetentionDays", e.target.value); } } });
    const pinLabel = () => (storage.readText("pinHash") ? "Disable PIN code" : "Enable PIN code");
    const pinButton = h("button", { className: "btn", text: pinLabel() });
    pinButton.addEventListener("click", async () => {
      if (storage.readText("pinHash")) CV.clearPin();
      else await CV.setPin();
      pinButton.textContent = pinLabel();
    });
    const body = h("div", { className: "settings" },
      h("section", {}, h("h2", { text: "Look" }),
        select(t("Theme"), "theme", THEMES.map((x) => [x, x]), "dark"),
        select("Density", "density", [["normal", "Normal"], ["compact", "Compact"]], "normal"),
        select("Motion", "motion", [["on", "On"], ["off", "Off"]], "on"),
        h("label", { className: "setting" }, h("span", { text: "Accent" }), accent),
        h("label", { className: "setting" }, h("span", { text: "Zoom" }), zoom),
        select("Page width", "pageWidth", [["narrow", "Narrow"], ["normal", "Normal"], ["wide", "Wide"], ["full", "Full"]], "normal", () => CV.applyPageWidth(CV.state.current?.id)),
        select("Font", "baseFont", [["system", "System"], ["inter", "Inter"], ["serif", "Serif"], ["mono", "Mono"], ["rounded", "Rounded"], ["editorial", "Editorial"], ["custom", "Imported font"]], "system"),
        h("button", { className: "btn", text: "Import a font", on: { click: () => $("fontInput")?.click() } }),
        h("label", { className: "setting column" }, h("span", { text: "Custom CSS" }), userCss)),
      h("section", {}, h("h2", { text: t("Language") }),
        select(t("Language"), "cvInterfaceLanguage", CV.UI_LANGUAGES.map((l) => [l.code, l.name]), "en", () => CV.applyLanguage())),
      h("section", {}, h("h2", { text: "Start-up" }),
        toggle("Load the voice assistant at start", "cvDideziEnabled", "0", "1", true)),
      h("section", {}, h("h2", { text: "Screen lock" }),
        h("p", { className: "muted", text: "The PIN code hides the workspace at start. It is a screen lock: it does not encrypt your pages." }),
        pinButton),
      h("section", {}, h("h2", { text: "Storage" }),
        h("p", { className: "muted", text: "Pages, versions and settings stay in this browser's private storage." }),
        h("label", { className: "setting" }, h("span", { text: "Days in the trash" }), retention),
        h("button", { className: "btn", text: "Button layout", on: { click: () => CV.openLayoutEditor() } }),
        storageRestoreSection()),
      aiSettingsSection());
    for (const extra of CV.settingsExtras) {
      try {
        const node = typeof extra === "function" ? extra() : extra;
        if (node && typeof node.nodeType === "number") body.append(node);
      } catch {
        /* a feature's settings failing must not break the page */
      }
    }
    CV.openToolPage("Settings", "", body);
  };
}

registerFeature({ name: "settings-page", install: installSettingsPage });
