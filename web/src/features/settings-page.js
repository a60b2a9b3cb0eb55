// The workspace's settings page: look, language, screen lock, storage and assistant.
import { registerFeature } from "../shell/features.js";
import { THEMES } from "../shell/theme.js";
import { aiSettingsSection, storageRestoreSection } from "./assistant.js";
import { SETTINGS_STRINGS } from "./settings-strings.js";

export function installSettingsPage(ctx) {
  const { CV, h, $ } = ctx;
  const { storage } = ctx;
  const s = ctx.strings(SETTINGS_STRINGS);

  CV.openSettings = function openSettings() {
    const select = (label, key, options, fallback, apply = CV.applyTheme) => h("label", { className: "setting" },
      h("span", { text: label }),
      h("select", { dataset: { setting: key }, on: { change: (e) => { storage.writeText(key, e.target.value); apply(); } } },
        ...options.map(([v, text]) => h("option", { value: v, text, selected: (storage.readText(key) || fallback) === v }))));
    // The language is stored only once its words are loaded (CV.switchLanguage); the choice
    // falls back to the language in use when they cannot be.
    const languageSelect = () => h("label", { className: "setting" },
      h("span", { text: s("language") }),
      h("select", { dataset: { setting: "cvInterfaceLanguage" }, on: { change: async (e) => { e.target.value = await CV.switchLanguage(e.target.value); } } },
        ...CV.UI_LANGUAGES.map((l) => h("option", { value: l.code, text: l.name, selected: CV.currentLang() === l.code }))));
    const accent = h("input", { type: "color", value: storage.readText("accent") || "#7aa2f7", on: { input: (e) => { storage.writeText("accent", e.target.value); CV.applyTheme(); } } });
    const zoom = h("input", { type: "range", min: "80", max: "130", step: "5", value: storage.readText("zoom") || "100", on: { input: (e) => { storage.writeText("zoom", e.target.value); CV.applyTheme(); } } });
    const userCss = h("textarea", { className: "user-css", value: storage.readText("userCss") || "", attrs: { "aria-label": s("customCss") }, on: { change: (e) => { storage.writeText("userCss", e.target.value); CV.applyTheme(); } } });
    const retention = h("input", { type: "number", min: "1", max: "3650", value: storage.readText("cvTrashRetentionDays") || "30", on: { change: async (e) => { storage.writeText("cvTrashRetentionDays", e.target.value); await CV.api.setSetting("trashRetentionDays", e.target.value); } } });
    const pinLabel = () => (storage.readText("pinHash") ? s("disablePin") : s("enablePin"));
    const pinButton = h("button", { className: "btn", text: pinLabel() });
    pinButton.addEventListener("click", async () => {
      if (storage.readText("pinHash")) CV.clearPin();
      else await CV.setPin();
      pinButton.textContent = pinLabel();
    });
    const body = h("div", { className: "settings" },
      h("section", {}, h("h2", { text: s("look") }),
        select(s("theme"), "theme", THEMES.map((x) => [x, s(`theme.${x}`)]), "dark"),
        select(s("density"), "density", [["normal", s("normal")], ["compact", s("compact")]], "normal"),
        select(s("motion"), "motion", [["on", s("on")], ["off", s("off")]], "on"),
        h("label", { className: "setting" }, h("span", { text: s("accent") }), accent),
        h("label", { className: "setting" }, h("span", { text: s("zoom") }), zoom),
        select(s("pageWidth"), "pageWidth", ["narrow", "normal", "wide", "full"].map((x) => [x, s(x)]), "normal", () => CV.applyPageWidth(CV.state.current?.id)),
        select(s("font"), "baseFont", ["system", "inter", "serif", "mono", "rounded", "editorial", "custom"].map((x) => [x, s(`font.${x}`)]), "system"),
        h("button", { className: "btn", text: s("importFont"), on: { click: () => $("fontInput")?.click() } }),
        h("label", { className: "setting column" }, h("span", { text: s("customCss") }), userCss)),
      h("section", {}, h("h2", { text: s("language") }),
        // Shown: the language in use, which is the system's until one is chosen.
        languageSelect(),
        h("p", { className: "muted", text: s("languageNote") })),
      h("section", {}, h("h2", { text: s("screenLock") }),
        h("p", { className: "muted", text: s("pinNote") }),
        pinButton),
      h("section", {}, h("h2", { text: s("storage") }),
        h("p", { className: "muted", text: s("storageNote") }),
        h("label", { className: "setting" }, h("span", { text: s("trashDays") }), retention),
        h("button", { className: "btn", text: s("buttonLayout"), on: { click: () => CV.openLayoutEditor() } }),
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
    CV.openToolPage(s("title"), "", body, { route: "settings" });
  };
}

registerFeature({ name: "settings-page", install: installSettingsPage });
