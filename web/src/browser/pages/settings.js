// The browser settings page ("vantrel://settings"): every start-page setting, the favourite
// profiles and the local backups. Every control writes its setting at once and the start page
// is styled again.
import { h, clear } from "../../shell/dom.js";
import { createStrings } from "../../shell/i18n.js";
import { FIELDS, DEFAULTS, ENGINES, WALLPAPER_MAX_CHARS, wallpaperAddress } from "../home/settings.js";
import { BROWSER_BACKUP_FILE } from "../home/home-store.js";
import { SETTINGS_STRINGS } from "../home/settings-strings.js";

/** Sections in page order: id, title key, filters it belongs to, controls (field names or builders). */
export const SECTIONS = [
  ["favourites", "secFavourites", ["favs"]],
  ["backups", "secBackups", ["favs", "data"]],
  ["ai", "secAi", ["ai"]],
  ["search", "secSearch", ["ai"]],
  ["themes", "secThemes", ["look"]],
  ["layout", "secLayout", ["look"]],
  ["appearance", "secAppearance", ["look"]],
  ["effects", "secEffects", ["look"]],
  ["wallpaper", "secWallpaper", ["look"]],
  ["manage", "secManage", ["data"]],
];
export const FILTERS = [["all", "filterAll"], ["favs", "filterFavs"], ["ai", "filterAi"], ["look", "filterLook"], ["data", "filterData"]];

const FIELDS_OF = {
  favourites: ["autoClassify", "groupImport", "chromeDelete"],
  ai: ["aiAnswers", "pollinations", "anthropic"],
  search: ["showSearch", "engine", "greeting", "firstName", "clock"],
  themes: ["theme", "autoTheme"],
  layout: ["tile", "gapX", "gapY", "columns", "groupColumns", "labels", "labelSize"],
  appearance: ["iconZoom", "accent", "toolbarColor", "shape", "groupShape", "preview", "shadow", "outline", "font", "textScale"],
  effects: ["hover", "speed"],
  wallpaper: ["darken", "blur", "tint"],
  manage: ["focusMode", "tabsLayout", "autoHibernate", "autoHibernateMinutes"],
};
const UNITS = { tile: "px", gapX: "px", gapY: "px", labelSize: "px", iconZoom: "%", textScale: "%", speed: "s", darken: "%", blur: "px" };

export function installSettingsPage(p) {
  const t = createStrings(SETTINGS_STRINGS, () => p.CV.currentLang());
  let filter = "all";

  function write(patch) {
    const out = p.home.writeSettings(patch);
    if (!out.ok || out.refused.length) p.setStatus(t("notSaved"));
    p.applyLayout();
    p.placement.sync();
    return out;
  }

  // ---------- controls ----------

  function row(label, control, extra = null) {
    return h("label", { className: "browser-setting" }, h("span", { className: "browser-setting-label", text: label }), control, extra);
  }

  function control(name, settings) {
    const field = FIELDS[name];
    const value = settings[name];
    if (field.kind === "bool") {
      const input = h("input", { type: "checkbox", checked: value, dataset: { setting: name } });
      input.addEventListener("change", () => write({ [name]: input.checked }));
      return h("label", { className: "browser-setting browser-setting-switch" }, input, h("span", { text: t(name) }));
    }
    if (field.kind === "num") {
      const input = h("input", { type: "range", min: String(field.min), max: String(field.max), step: String(field.step), value: String(value), dataset: { setting: name } });
      const shown = h("output", { className: "browser-setting-value", text: `${value}${UNITS[name] || ""}` });
      input.addEventListener("input", () => {
        const out = write({ [name]: Number(input.value) });
        shown.textContent = `${out.settings[name]}${UNITS[name] || ""}`;
      });
      if (name === "autoHibernateMinutes") {
        const number = h("input", { type: "number", min: String(field.min), max: String(field.max), value: String(value), dataset: { setting: name } });
        number.addEventListener("change", () => {
          const out = write({ [name]: Number(number.value) });
          number.value = String(out.settings[name]);
        });
        return row(t(name), number);
      }
      return row(t(name), input, shown);
    }
    if (field.kind === "enum") {
      const label = (v) => (name === "engine" ? ENGINES[v][0] : name === "columns" && v !== "auto" ? v : t(`opt.${name}.${v}`));
      const select = h("select", { dataset: { setting: name } }, ...field.values.map((v) => h("option", { value: v, text: label(v), selected: v === value })));
      select.addEventListener("change", () => write({ [name]: select.value }));
      return row(t(name), select);
    }
    if (field.kind === "colour") {
      const input = h("input", { type: "color", value, dataset: { setting: name } });
      input.addEventListener("input", () => write({ [name]: input.value }));
      return row(t(name), input);
    }
    // The stored default profile name is shown in the interface language.
    const shown = name === "profile" && value === DEFAULTS.profile ? t("defaultProfile") : value;
    const input = h("input", { type: "text", value: shown, maxLength: field.max, dataset: { setting: name } });
    input.addEventListener("input", () => write({ [name]: input.value }));
    return row(t(name), input);
  }

  const button = (text, fn, className = "btn") => h("button", { className, type: "button", text, on: { click: fn } });

  function report(out) {
    if (!out?.message) return;
    p.setStatus(out.message);
    p.CV.toast(out.message);
  }

  // ---------- sections ----------

  function favouritesSection(settings) {
    const state = p.home.state();
    const profiles = state?.profiles || [];
    let profile;
    if (profiles.length) {
      const active = profiles.find((pr) => pr.id === state.activeProfileId) || profiles[0];
      const select = h("select", { dataset: { setting: "profile" } }, ...profiles.map((pr) => h("option", { value: pr.id, text: pr.name || pr.id, selected: pr === active })));
      select.addEventListener("change", () => {
        p.home.setActiveProfile(select.value);
        p.applyHomeSettings();
      });
      profile = row(t("profile"), select);
    } else profile = control("profile", settings);
    const add = button(t("add"), () => p.openFavouritePanel(add, "add", { onChange: renderSettings }));
    const importBtn = button(t("importJson"), () => p.importFavouritesFile(renderSettings));
    importBtn.title = t("importJsonHint");
    const empty = button(t("emptyProfile"), async () => {
      if (!(await p.confirm(t("emptyProfileAsk"), { okText: t("emptyProfileOk"), cancelText: t("cancel"), danger: true }))) return;
      const out = p.home.emptyProfile();
      renderSettings();
      report(out);
    }, "btn danger");
    return [profile, ...FIELDS_OF.favourites.map((n) => control(n, settings)), h("div", { className: "browser-setting-actions" }, add, importBtn, empty)];
  }

  function backupsSection() {
    const backups = p.home.backups();
    const newest = backups[0];
    const when = newest ? new Date(newest.at).toLocaleString(p.CV.currentLang()) : "";
    return [
      h("p", { className: "muted", text: t("secBackupsIntro") }),
      h("p", { className: "browser-setting-note", text: newest ? t("backupCount", { n: backups.length, when }) : t("backupNone") }),
      h("div", { className: "browser-setting-actions" },
        button(t("backupCreate"), () => {
          const out = p.home.createBackup();
          renderSettings();
          report(out);
        }),
        button(t("backupRestore"), () => {
          const out = p.home.restoreBackup();
          p.applyHomeSettings();
          renderSettings();
          report(out);
        }),
        button(t("backupExport"), () => p.downloadJson(BROWSER_BACKUP_FILE, JSON.stringify(p.home.browserBackup(), null, 2)))),
    ];
  }

  function aiSection(settings) {
    const actions = h("div", { className: "browser-setting-actions" });
    if (p.aiSettings) actions.append(button(t("configureAi"), () => p.aiSettings.open()));
    actions.append(button(t("reclassify"), () => report(p.home.reclassify())));
    return [...FIELDS_OF.ai.map((n) => control(n, settings)), actions, h("p", { className: "muted browser-setting-note", text: t("aiNote") })];
  }

  function wallpaperSection(settings) {
    const local = settings.wallpaper.startsWith("data:");
    const address = h("input", { type: "url", value: local ? "" : settings.wallpaper, placeholder: "https://", dataset: { setting: "wallpaper" } });
    const note = h("p", { className: "muted browser-setting-note", text: settings.wallpaper ? (local ? t("wallpaperLocal") : "") : t("wallpaperNone") });
    address.addEventListener("change", () => {
      const value = address.value.trim();
      if (value && wallpaperAddress(value) === null) {
        p.setStatus(t("wallpaperRefused"));
        return;
      }
      write({ wallpaper: value });
      note.textContent = value ? "" : t("wallpaperNone");
    });
    const file = h("input", { type: "file", accept: "image/png,image/jpeg,image/webp,image/gif", className: "hidden" });
    file.addEventListener("change", () => {
      const chosen = file.files?.[0];
      file.value = "";
      if (chosen) readWallpaper(chosen);
    });
    const pick = button(t("wallpaperFile"), () => file.click());
    const remove = button(t("wallpaperRemove"), () => {
      write({ wallpaper: "" });
      renderSettings();
    });
    return [row(t("wallpaperAddress"), address), h("div", { className: "browser-setting-actions" }, pick, remove, file), note, ...FIELDS_OF.wallpaper.map((n) => control(n, settings))];
  }

  /** A local image read as a data address; too large an image or a full storage is reported. */
  function readWallpaper(file) {
    const maxBytes = Math.floor((WALLPAPER_MAX_CHARS * 3) / 4) - 64;
    const size = t("megabytes", { n: (maxBytes / 1024 / 1024).toLocaleString(p.CV.currentLang(), { maximumFractionDigits: 1 }) });
    if (file.size > maxBytes) {
      p.setStatus(t("wallpaperTooLarge", { size }));
      return;
    }
    const reader = new p.win.FileReader();
    reader.addEventListener("load", () => {
      const value = String(reader.result || "");
      if (wallpaperAddress(value) === null) {
        p.setStatus(value.length > WALLPAPER_MAX_CHARS ? t("wallpaperTooLarge", { size }) : t("wallpaperRefused"));
        return;
      }
      const out = p.home.writeSettings({ wallpaper: value });
      p.applyHomeSettings();
      renderSettings();
      if (!out.ok) p.setStatus(t("wallpaperFull"));
    });
    reader.readAsDataURL(file);
  }

  function sectionBody(id, settings) {
    if (id === "favourites") return favouritesSection(settings);
    if (id === "backups") return backupsSection();
    if (id === "ai") return aiSection(settings);
    if (id === "wallpaper") return wallpaperSection(settings);
    return FIELDS_OF[id].map((n) => control(n, settings));
  }

  // ---------- page ----------

  function renderSettings() {
    if (!p.els) return;
    const stage = p.els.stage;
    const scroll = stage.scrollTop;
    clear(stage);
    const settings = p.home.settings();
    const bar = h("div", { className: "browser-settings-filters", attrs: { role: "group", "aria-label": t("filterLabel") } },
      ...FILTERS.map(([id, key]) => h("button", {
        className: `chip${filter === id ? " active" : ""}`, type: "button", text: t(key), dataset: { filter: id },
        attrs: { "aria-pressed": String(filter === id) },
        on: { click: () => {
          filter = id;
          renderSettings();
        } },
      })));
    const sections = SECTIONS.filter(([, , filters]) => filter === "all" || filters.includes(filter)).map(([id, key]) => h("section", { className: "browser-settings-section", dataset: { section: id } },
      h("h3", { text: t(key) }),
      ...sectionBody(id, settings)));
    p.drawInternal("settings", h("div", { className: "browser-page browser-internal browser-settings" },
      p.internalHeader({ icon: "⚙", kicker: t("kicker"), title: t("title"), intro: t("intro") }),
      bar,
      h("div", { className: "browser-settings-grid" }, ...sections)));
    stage.scrollTop = scroll;
  }

  Object.assign(p, { renderSettings });
}
