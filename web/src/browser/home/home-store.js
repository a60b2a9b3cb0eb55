// The stored side of the start page: settings, custom favourites, the homepage state and the
// backups, with the actions that change them and the notice each one gives. `json` is the
// storage helper (its writes never throw and report a full quota); `t` the start page's words.
import * as F from "./favourites.js";
import * as P from "./presets.js";
import { readSettings, writeSettings } from "./settings.js";
import { CATEGORY_KEYS } from "./strings.js";
import { hostOf } from "../state.js";

export const BROWSER_BACKUP_FILE = "vantrel-browser-backup.json";
export const HOMEPAGE_BACKUP_FILE = "vantrel-homepage-backup.json";

export function createHomeStore({ json, t, now = () => Date.now(), random = Math.random }) {
  const categoryName = (key) => t(CATEGORY_KEYS[key] || "catOther");
  const store = {
    settings: () => readSettings(json),
    writeSettings: (patch) => writeSettings(json, patch),
    custom: () => F.normalizeCustom(json.readJson(F.CUSTOM_KEY, [], { legacy: "" })),
    state: () => F.normalizeState(json.readJson(F.STATE_KEY, null, { legacy: "" })),
    saveState: (state) => json.writeJson(F.STATE_KEY, state),
    saveCustom: (list) => json.writeJson(F.CUSTOM_KEY, list),
    favourites: () => F.panelFavourites(store.custom(), store.state()),
    groups: () => F.displayGroups(store.custom(), store.state()),
    isFavourite: (url) => {
      const key = F.addressKey(F.favouriteAddress(url));
      return Boolean(key) && store.favourites().some((f) => F.addressKey(f.url) === key);
    },

    /** The star: `{ ok, message }`. */
    addSmart(url, title) {
      const address = F.favouriteAddress(url);
      if (!address) return { ok: false, message: t("noWebPage") };
      const out = F.addSmartFavourite({ state: store.state(), custom: store.custom(), settings: store.settings(), url: address, title, now: now(), random, categoryName });
      if (out.result === "exists") return { ok: true, message: t("exists") };
      if (!store.saveState(out.state)) return { ok: false, message: t("saveFailed") };
      return { ok: true, added: true, category: out.category, message: t("added", { category: out.category }) };
    },

    addCustom(name, url) {
      const list = F.addCustom(store.custom(), { name, url });
      if (!list) return { ok: false, message: t("badAddress") };
      return store.saveCustom(list) ? { ok: true, message: t("favouriteSaved") } : { ok: false, message: t("saveFailed") };
    },

    createGroup(name) {
      const title = String(name ?? "").trim();
      if (!title) return { ok: false, message: "" };
      const next = F.createGroup(store.state(), store.custom(), store.settings(), title, { now: now(), random });
      return store.saveState(next) ? { ok: true, message: t("groupCreated", { name: title.slice(0, 80) }) } : { ok: false, message: t("saveFailed") };
    },

    moveGroup: (dragged, target) => store.saveState(F.moveGroup(store.state(), dragged, target)),
    moveSite: (siteId, where) => store.saveState(F.moveSite(store.state(), siteId, where)),

    exportPayload: () => P.exportPayload({ state: store.state(), custom: store.custom(), settings: store.settings(), now: now() }),
    backups: () => P.normalizeBackups(json.readJson(P.BACKUPS_KEY, [], { legacy: "" })),
    pushBackup: () => json.writeJson(P.BACKUPS_KEY, P.pushBackup(store.backups(), store.exportPayload(), now())),

    /**
     * Imports a read preset (see presets.readPreset). The current favourites and settings are
     * backed up first. `keepWallpaper`: a backup carries no wallpaper, the current one stays.
     */
    applyPreset(read, { keepWallpaper = false } = {}) {
      if (!read.ok) return { ok: false, message: `${t("importFailed")} ${t(read.error)}` };
      store.pushBackup();
      if (read.kind === "list") {
        if (!store.saveCustom(read.custom)) return { ok: false, message: t("saveFailed") };
      } else {
        const settings = { ...read.settings };
        if (keepWallpaper && !settings.wallpaper) delete settings.wallpaper;
        if (!store.saveState(read.state)) return { ok: false, message: t("saveFailed") };
        const written = store.writeSettings(settings);
        // A wallpaper the storage cannot hold is dropped; the rest of the settings still count.
        if (!written.ok && settings.wallpaper) {
          delete settings.wallpaper;
          store.writeSettings(settings);
        }
      }
      const { sites, groups, profiles } = read.counts;
      let message = t("importOk", { sites, groups, profiles });
      if (read.problems?.length) message += ` ${t("importReset", { fields: read.problems.join(", ") })}`;
      return { ok: true, message };
    },
    importText: (text) => store.applyPreset(P.parsePresetText(text)),

    /** "Create": the export payload becomes the newest backup. */
    createBackup: () => (store.pushBackup() ? { ok: true, message: t("backupCreated") } : { ok: false, message: t("saveFailed") }),
    /** "Restore": imports the newest backup; says so when there is none. */
    restoreBackup() {
      const [newest] = store.backups();
      if (!newest) return { ok: false, message: t("noBackup") };
      const read = P.readPreset(newest.snapshot);
      // The restore itself is backed up first, so it can be undone; the restored one stays next.
      const out = store.applyPreset(read, { keepWallpaper: true });
      return out.ok ? { ok: true, message: t("backupRestored") } : out;
    },

    /** "Empty the profile": the active profile's items and order, and the custom list. */
    emptyProfile() {
      store.pushBackup();
      const state = store.state();
      const ok = (!state || store.saveState(F.emptyActiveProfile(state))) && store.saveCustom([]);
      return ok ? { ok: true, message: t("profileEmptied") } : { ok: false, message: t("saveFailed") };
    },
    reclassify() {
      const state = store.state();
      if (state && !store.saveState(F.reclassify(state, { categoryName, now: now(), random }))) return { ok: false, message: t("saveFailed") };
      return { ok: true, message: t("reclassified") };
    },
    setActiveProfile(id) {
      const state = store.state();
      const profile = state?.profiles.find((pr) => pr.id === id);
      if (!profile) return false;
      store.saveState({ ...state, activeProfileId: id });
      store.writeSettings({ profile: profile.name || id });
      return true;
    },
    browserBackup: () => ({ favorites: store.favourites(), settings: store.settings() }),
    hostOf,
  };
  return store;
}
