// Presets and backups of the start page: the export payload, the import of a preset or backup
// (a homepage state with its settings, or a plain list of favourites) and the local backups.
import { normalizeState, normalizeCustom, activeHolder, isSite, favouriteAddress } from "./favourites.js";
import { fieldValue, DEFAULTS } from "./settings.js";
import { hostOf } from "../state.js";

export const BACKUPS_KEY = "cvBrowserBackups";
export const MAX_BACKUPS = 5;
/** A preset file larger than this is not read. */
export const MAX_PRESET_BYTES = 4 * 1024 * 1024;

const isObject = (v) => v && typeof v === "object" && !Array.isArray(v);

/**
 * The export payload: the homepage state, or one built from the custom list. The state carries
 * the current settings (the copy it was created with may be older).
 */
export function exportPayload({ state, custom, settings, now }) {
  if (state) return { v: 1, ts: now, state: { ...state, settings: { ...settings } } };
  const items = custom.map((f, i) => ({ id: `site-${i}-${now}`, type: "site", name: f.title, title: f.title, url: f.url, icon: "", customIcon: "" }));
  const order = items.map((i) => i.id);
  return {
    v: 1,
    ts: now,
    state: {
      activeProfileId: "default",
      profiles: [{ id: "default", name: settings.profile || "Default", items, order }],
      items,
      order,
      settings: { ...settings },
      todos: [],
    },
  };
}

/** A payload for a backup: wallpapers stay out (they may be large and local storage is small). */
export function backupSnapshot(payload) {
  const copy = JSON.parse(JSON.stringify(payload));
  const settings = copy.state?.settings;
  if (isObject(settings)) for (const key of ["wallpaper", "bgDataUrl", "bgUrl"]) delete settings[key];
  return copy;
}

// Imported setting ← the names a preset may use (the foreign name first, then this program's own).
const MAPPING = {
  autoClassify: ["autoClassify"],
  groupImport: ["autoGroupOnImport", "groupImport"],
  chromeDelete: ["deleteFromBrowser", "chromeDelete"],
  theme: ["theme"],
  autoTheme: ["autoThemeByHour", "autoTheme"],
  tile: ["tileSize", "tile"],
  gapX: ["gapX"],
  gapY: ["gapY"],
  columns: ["cols", "columns"],
  groupColumns: ["groupCols", "groupColumns"],
  labelSize: ["labelSize"],
  iconZoom: ["globalIconPad", "iconZoom"],
  accent: ["accent"],
  toolbarColor: ["toolbarColor"],
  shape: ["shape"],
  groupShape: ["groupShape"],
  preview: ["groupPreviewCount", "preview"],
  shadow: ["iconShadow", "shadow"],
  outline: ["borderStyle", "outline"],
  font: ["fontFamily", "font"],
  textScale: ["fontScale", "textScale"],
  hover: ["hoverEffect", "hover"],
  speed: ["animSpeed", "speed"],
  wallpaper: ["bgDataUrl", "bgUrl", "wallpaper"],
  darken: ["dim", "darken"],
  blur: ["blur"],
  tint: ["overlayTint", "tint"],
  showSearch: ["showSearch"],
  engine: ["searchEngine", "engine"],
  greeting: ["showGreeting", "greeting"],
  firstName: ["greetingName", "firstName"],
  clock: ["showClock", "clock"],
  pollinations: ["useFreeAi", "pollinations"],
  anthropic: ["anthropic"],
  focusMode: ["focusMode"],
};
// Numeric fields where 0 is a value; for the others 0 counts as missing.
const ZERO_ALLOWED = new Set(["speed", "darken", "blur"]);

/**
 * The start-page settings a preset's settings give. Every value is checked; a value that is
 * missing or refused gives the default. `problems` lists the refused fields.
 */
export function mapPresetSettings(raw, profileName) {
  const r = isObject(raw) ? raw : {};
  const out = {};
  const problems = [];
  for (const [field, names] of Object.entries(MAPPING)) {
    const name = names.find((n) => r[n] !== undefined && r[n] !== null && r[n] !== "" && !(r[n] === 0 && !ZERO_ALLOWED.has(field) && typeof DEFAULTS[field] === "number"));
    if (name === undefined) {
      out[field] = DEFAULTS[field];
      continue;
    }
    const value = field === "columns" && typeof r[name] === "number" ? String(r[name]) : r[name];
    const checked = fieldValue(field, value);
    if (checked === null) {
      problems.push(field);
      out[field] = DEFAULTS[field];
    } else out[field] = checked;
  }
  const labels = r.showLabels === false ? "hidden" : fieldValue("labels", r.labelPosition ?? r.labels);
  out.labels = labels ?? DEFAULTS.labels;
  out.profile = fieldValue("profile", profileName) || "Profil importé";
  return { settings: out, problems };
}

/** Sites with a valid address in every holder of a state. */
function countSites(state) {
  const holders = state.profiles.length ? state.profiles : [state];
  let sites = 0;
  let groups = 0;
  for (const h of holders) {
    sites += h.items.filter((i) => isSite(i) && i.url).length;
    groups += h.items.filter((i) => i.type === "group").length;
  }
  return { sites, groups, profiles: state.profiles.length || 1 };
}

/**
 * Reads a preset or backup. Answers `{ ok: false, error }` with the failure's text key, or
 * `{ ok: true, kind: "state", state, settings, counts, problems }` or `{ ok: true, kind: "list", custom, counts }`.
 */
export function readPreset(payload) {
  if (isObject(payload) && (isObject(payload.state) || Array.isArray(payload.profiles) || Array.isArray(payload.items))) {
    const state = normalizeState(isObject(payload.state) ? payload.state : payload);
    if (!state) return { ok: false, error: "importEmpty" };
    const counts = countSites(state);
    if (!counts.sites) return { ok: false, error: "importEmpty" };
    const holder = activeHolder(state);
    const { settings, problems } = mapPresetSettings(state.settings, holder !== state ? holder.name : "");
    return { ok: true, kind: "state", state, settings, counts, problems };
  }
  const list = Array.isArray(payload) ? payload : isObject(payload) && Array.isArray(payload.favorites) ? payload.favorites : null;
  if (list) {
    // An entry with an address but no name is named after its host.
    const custom = normalizeCustom(list.map((f) => (isObject(f) ? { ...f, title: f.title || f.name || hostOf(favouriteAddress(f.url)) } : f)));
    if (!custom.length) return { ok: false, error: "importEmpty" };
    return { ok: true, kind: "list", custom, counts: { sites: custom.length, groups: 0, profiles: 1 } };
  }
  return { ok: false, error: "importUnknown" };
}

/** Parses the text of a preset file; a file too large or not JSON is refused. */
export function parsePresetText(text) {
  if (typeof text !== "string" || text.length > MAX_PRESET_BYTES) return { ok: false, error: "importTooLarge" };
  try {
    return readPreset(JSON.parse(text));
  } catch {
    return { ok: false, error: "importInvalid" };
  }
}

/** The stored backups, newest first, at most 5 (entries without a snapshot are dropped). */
export function normalizeBackups(raw) {
  if (!Array.isArray(raw)) return [];
  return raw.filter((b) => isObject(b) && isObject(b.snapshot) && Number.isFinite(b.at)).slice(0, MAX_BACKUPS);
}

/** The list with a new backup first; the oldest beyond 5 drop. */
export function pushBackup(backups, payload, at) {
  return [{ at, snapshot: backupSnapshot(payload) }, ...normalizeBackups(backups)].slice(0, MAX_BACKUPS);
}
