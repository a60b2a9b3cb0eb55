// Start-page settings: the table of fields with their defaults and bounds, the reading and
// writing of the stored record, and how a record turns into CSS variables and data attributes.
// Everything that reaches a style or an attribute is checked here first: enums against their
// list, colours as hex, numbers clamped, the wallpaper an https address or an image data address.

export const SETTINGS_KEY = "cvBrowserHomepageSettingsV1";
/** A wallpaper data address longer than this is refused (local storage is small). */
export const WALLPAPER_MAX_CHARS = 2_000_000;
export const DEFAULT_FIRST_NAME = "";

const bool = (def) => ({ kind: "bool", def });
const num = (def, min, max, step = 1) => ({ kind: "num", def, min, max, step });
const pick = (def, values) => ({ kind: "enum", def, values });
const colour = (def) => ({ kind: "colour", def });
const text = (def, max = 80) => ({ kind: "text", def, max });

export const THEMES = ["default", "glass", "neon", "sunset", "forest", "mono", "candy"];
export const COLUMN_CHOICES = ["auto", "1", "2", "3", "4", "6", "8", "12", "16"];

/** Search engines of the start page: id → [label, address before the encoded query]. */
export const ENGINES = {
  google: ["Google", "https://www.google.com/search?q="],
  duckduckgo: ["DuckDuckGo", "https://duckduckgo.com/?q="],
  qwant: ["Qwant", "https://www.qwant.com/?q="],
  bing: ["Bing", "https://www.bing.com/search?q="],
  brave: ["Brave", "https://search.brave.com/search?q="],
  ecosia: ["Ecosia", "https://www.ecosia.org/search?q="],
  startpage: ["Startpage", "https://www.startpage.com/sp/search?query="],
  kagi: ["Kagi", "https://kagi.com/search?q="],
  chatgpt: ["ChatGPT", "https://chatgpt.com/?q="],
  claude: ["Claude", "https://claude.ai/new?q="],
  perplexity: ["Perplexity", "https://www.perplexity.ai/search?q="],
  gemini: ["Gemini", "https://gemini.google.com/app?q="],
  copilot: ["Copilot", "https://www.bing.com/chat?q="],
  you: ["You", "https://you.com/search?q="],
  youtube: ["YouTube", "https://www.youtube.com/results?search_query="],
  wikipedia: ["Wikipedia", "https://www.wikipedia.org/search-redirect.php?search="],
  github: ["GitHub", "https://github.com/search?q="],
  amazon: ["Amazon", "https://www.amazon.fr/s?k="],
};

export const FIELDS = {
  profile: text("Profil par défaut"),
  autoClassify: bool(true),
  groupImport: bool(true),
  chromeDelete: bool(false),
  theme: pick("default", THEMES),
  autoTheme: bool(false),
  tile: num(72, 48, 110),
  gapX: num(36, 12, 80),
  gapY: num(30, 12, 80),
  columns: pick("auto", COLUMN_CHOICES),
  groupColumns: num(4, 2, 8),
  labels: pick("below", ["below", "hover", "hidden"]),
  labelSize: num(12, 10, 16),
  iconZoom: num(70, 40, 100),
  accent: colour("#4dd0ff"),
  toolbarColor: colour("#24272d"),
  shape: pick("round", ["round", "squircle", "square", "hex"]),
  groupShape: pick("squircle", ["round", "squircle", "square"]),
  preview: num(4, 4, 9),
  shadow: pick("soft", ["none", "soft", "strong"]),
  outline: pick("none", ["none", "thin", "glow"]),
  font: pick("system", ["system", "modern", "serif", "mono", "rounded", "display", "handwritten"]),
  textScale: num(100, 80, 140),
  hover: pick("lift", ["lift", "tilt", "glow", "bounce", "none"]),
  speed: num(1, 0, 2, 0.1),
  wallpaper: { kind: "wallpaper", def: "" },
  darken: num(20, 0, 80),
  blur: num(0, 0, 20),
  tint: colour("#000000"),
  showSearch: bool(true),
  engine: pick("google", Object.keys(ENGINES)),
  greeting: bool(false),
  firstName: text(DEFAULT_FIRST_NAME, 40),
  clock: bool(false),
  pollinations: bool(true),
  anthropic: bool(false),
  focusMode: bool(false),
  tabsLayout: pick("horizontal", ["horizontal", "vertical"]),
  autoHibernate: bool(true),
  autoHibernateMinutes: num(20, 5, 120),
  aiAnswers: bool(true),
};

export const DEFAULTS = Object.freeze(Object.fromEntries(Object.entries(FIELDS).map(([k, f]) => [k, f.def])));

/** Text on one line: control characters become spaces, trimmed, at most `max` characters. */
export function plainLine(value, max) {
  const v = typeof value === "string" ? value : "";
  return [...v].map((c) => (c.charCodeAt(0) < 32 || c.charCodeAt(0) === 127 ? " " : c)).join("").trim().slice(0, max).trim();
}

/** "#abc" or "#aabbcc" (any case) → "#aabbcc"; anything else → null. */
export function hexColour(value) {
  const v = String(value ?? "").trim().toLowerCase();
  if (/^#[0-9a-f]{6}$/.test(v)) return v;
  if (/^#[0-9a-f]{3}$/.test(v)) return `#${v[1]}${v[1]}${v[2]}${v[2]}${v[3]}${v[3]}`;
  return null;
}

/**
 * A wallpaper address: an https address, or a base64 image data address under the size cap.
 * Anything else (http, javascript:, other data types, oversized data) → null. "" stays "".
 */
export function wallpaperAddress(value) {
  const v = String(value ?? "").trim();
  if (!v) return "";
  if (/^data:/i.test(v)) {
    if (v.length > WALLPAPER_MAX_CHARS) return null;
    return /^data:image\/[a-z0-9.+-]+;base64,[a-z0-9+/=\s]+$/i.test(v) ? v.replace(/\s+/g, "") : null;
  }
  try {
    const url = new URL(v);
    return url.protocol === "https:" && url.hostname ? url.href : null;
  } catch {
    return null;
  }
}

/** One field's value checked against the table; null when it is not acceptable. */
export function fieldValue(name, value) {
  const field = FIELDS[name];
  if (!field || value === undefined || value === null) return null;
  switch (field.kind) {
    case "bool":
      return typeof value === "boolean" ? value : value === "true" ? true : value === "false" ? false : null;
    case "num": {
      const n = typeof value === "number" ? value : typeof value === "string" && value.trim() ? Number(value) : NaN;
      if (!Number.isFinite(n)) return null;
      const clamped = Math.min(field.max, Math.max(field.min, n));
      return field.step === 1 ? Math.round(clamped) : Math.round(clamped / field.step) * field.step;
    }
    case "enum": {
      const v = String(value);
      return field.values.includes(v) ? v : null;
    }
    case "colour":
      return hexColour(value);
    case "wallpaper":
      return wallpaperAddress(value);
    default:
      return typeof value === "string" ? plainLine(value, field.max) : null;
  }
}

/** A whole record: every field checked, unknown or refused values replaced by the default. */
export function sanitizeSettings(raw) {
  const r = raw && typeof raw === "object" && !Array.isArray(raw) ? raw : {};
  const out = {};
  for (const name of Object.keys(FIELDS)) {
    const v = fieldValue(name, r[name]);
    out[name] = v === null ? DEFAULTS[name] : v;
  }
  return out;
}

/** The stored settings (unreadable or wrong values count as absent). `json` is the storage helper. */
export function readSettings(json) {
  return sanitizeSettings(json.readJson(SETTINGS_KEY, {}, { legacy: "" }));
}

/**
 * Writes a patch over the stored record. Refused values are dropped from the patch; the answer
 * is `{ ok, settings, refused }` (`ok` false when storage refused the write, nothing changed then).
 */
export function writeSettings(json, patch) {
  const stored = json.readJson(SETTINGS_KEY, {}, { legacy: "" });
  const base = stored && typeof stored === "object" && !Array.isArray(stored) ? stored : {};
  const clean = {};
  const refused = [];
  for (const [name, value] of Object.entries(patch || {})) {
    const v = fieldValue(name, value);
    if (v === null) refused.push(name);
    else clean[name] = v;
  }
  const next = { ...base, ...clean };
  const ok = json.writeJson(SETTINGS_KEY, next);
  return { ok, refused, settings: sanitizeSettings(ok ? next : base) };
}

/** A wallpaper quoted for `url()`: characters that could close the string are encoded. */
export function cssUrl(address) {
  return `url("${String(address).replace(/["\\\n\r\f]/g, (c) => encodeURIComponent(c))}")`;
}

/** The theme by the hour when `autoTheme` is on: night, morning, day, evening. */
export function themeFor(settings, hour) {
  if (!settings.autoTheme) return settings.theme;
  if (hour < 6) return "neon";
  if (hour < 11) return "sunset";
  if (hour < 18) return "glass";
  return hour < 21 ? "sunset" : "neon";
}

/**
 * What the settings put on the panel: CSS variables, data attributes, the focus class and the
 * wallpaper layer. Takes a record already checked by `sanitizeSettings`.
 */
export function presentation(settings, hour = 12) {
  const s = sanitizeSettings(settings);
  // "auto" fills the row with columns of at least 92 px; a number is clamped 1–16.
  const cols = s.columns === "auto" ? "repeat(auto-fit, var(--browser-col-w))" : `repeat(${Math.min(16, Math.max(1, Number(s.columns)))}, var(--browser-col-w))`;
  const vars = {
    "--browser-accent": s.accent,
    "--browser-toolbar-color": s.toolbarColor,
    "--browser-tile": `${s.tile}px`,
    "--browser-gap-x": `${s.gapX}px`,
    "--browser-gap-y": `${s.gapY}px`,
    "--browser-icon-zoom": `${s.iconZoom}%`,
    "--browser-text-scale": `${s.textScale}%`,
    "--browser-label-size": `${s.labelSize}px`,
    "--browser-group-cols": String(Math.min(8, Math.max(2, s.groupColumns))),
    "--browser-cols": cols,
    "--browser-speed": `${Math.max(0, s.speed)}s`,
    "--browser-wallpaper": s.wallpaper ? cssUrl(s.wallpaper) : "none",
    "--browser-wallpaper-blur": `${s.blur}px`,
    "--browser-wallpaper-dim": String(Math.min(80, Math.max(0, s.darken)) / 100),
    "--browser-wallpaper-tint": s.tint,
  };
  const data = {
    browserTheme: themeFor(s, hour),
    browserShape: s.shape,
    browserGroupShape: s.groupShape,
    browserHover: s.hover,
    browserLabels: s.labels,
    browserShadow: s.shadow,
    browserOutline: s.outline,
    browserFont: s.font,
    tabsLayout: s.tabsLayout,
    browserWallpaper: s.wallpaper ? "on" : "off",
  };
  return { vars, data, focus: s.focusMode };
}

/** Puts a presentation on an element (the panel root). */
export function applyPresentation(el, view) {
  for (const [name, value] of Object.entries(view.vars)) el.style.setProperty(name, value);
  for (const [name, value] of Object.entries(view.data)) el.dataset[name] = value;
  el.classList.toggle("browser-focus-mode", Boolean(view.focus));
}

/** The engine's address for a query; an unknown id means google. */
export function engineAddress(id, query) {
  const [, base] = ENGINES[id] || ENGINES.google;
  return base + encodeURIComponent(String(query ?? "").trim());
}
