// The extension store's model: the catalogue (official extensions, then the marketplace's
// community browser extensions), the installed list, card texts, and the local test lab that
// inspects a folder before it is published.

export const INSTALLED_KEY = "cvBrowserInstalledExtensionsV1";
export const MAX_INSTALLED = 100;
export const LAB_MAX_FILES = 200;
export const LAB_MAX_BYTES = 10 * 1024 * 1024;
export const LAB_TEXT_MAX = 2 * 1024 * 1024;
const FORBIDDEN = /\.(exe|dll|msi|bat|cmd|ps1|vbs|jar|zip|rar|7z|dmg|pkg|apk)$/i;
const TEXT_FILE = /\.(html?|css|m?js|json)$/i;
// Script that decodes text and runs it: eval/Function/timers fed by atob, unescape, fromCharCode…
const OBFUSCATED = /\b(?:eval|Function|setTimeout|setInterval)\s*\(\s*(?:atob|unescape|decodeURIComponent|escape|String\.fromCharCode|window\.atob)\s*\(|\\x[0-9a-f]{2}(?:\\x[0-9a-f]{2}){40,}/i;
const EXTERNAL = /https?:\/\/[^\s"'<>)]+/i;
const RUNTIME = /\b(?:chrome|browser)\.(?:runtime|tabs|storage|webRequest|declarativeNetRequest|scripting|extension|cookies|history|bookmarks)\b/;

const str = (v) => (typeof v === "string" ? v : v === undefined || v === null ? "" : String(v));
const isObject = (v) => v && typeof v === "object" && !Array.isArray(v);

/** The three official extensions (names are the product's). */
export const OFFICIAL = [
  { id: "official-reader", command: "reader", title: "Vantrel Reader", descKey: "extReaderDesc" },
  { id: "official-contrast", command: "contrast", title: "Vodadiri Varida", descKey: "extContrastDesc" },
  { id: "official-clean", command: "clean", title: "Veda Riz", descKey: "extCleanDesc" },
].map((e) => ({ ...e, official: true, author_name: "Vantrel", security_status: "clean", security_score: 100, size: 0, rating: 5, rating_count: 0, permissions: ["activePage"], description: "" }));

/** A marketplace app is a browser extension when its category starts with "browser extension". */
export const isBrowserExtension = (app) => /^browser extension/i.test(str(app?.category).trim());

const STATUSES = ["clean", "review", "blocked", "unscanned"];
function statusOf(raw) {
  const v = str(raw).toLowerCase();
  if (v === "clean" || v === "safe") return "clean";
  if (v === "blocked" || v === "malicious" || v === "rejected") return "blocked";
  if (/review|warn|suspicious|attention/.test(v)) return "review";
  return "unscanned";
}

/** A community entry from a marketplace app, every field checked. */
export function communityEntry(app) {
  const score = Number(app.security_score ?? app.securityScore);
  const size = Number(app.size_bytes ?? app.size ?? app.bytes);
  const rating = Number(app.rating ?? app.average_rating);
  const count = Number(app.rating_count ?? app.ratings ?? app.votes);
  return {
    id: str(app.id).slice(0, 120),
    official: false,
    command: "",
    title: str(app.name || app.title).slice(0, 120) || str(app.id),
    author_name: str(app.author_name || app.author || app.creator).slice(0, 80),
    owner_id: str(app.user_id ?? app.owner_id ?? app.author_id),
    description: str(app.description).slice(0, 600),
    security_status: statusOf(app.security_status ?? app.securityStatus ?? app.scan_status),
    security_score: Number.isFinite(score) ? Math.min(100, Math.max(0, Math.round(score))) : 0,
    size: Number.isFinite(size) && size > 0 ? size : 0,
    rating: Number.isFinite(rating) ? Math.min(5, Math.max(0, rating)) : 0,
    rating_count: Number.isFinite(count) && count > 0 ? Math.round(count) : 0,
    permissions: Array.isArray(app.permissions) ? app.permissions.filter((x) => typeof x === "string").slice(0, 20).map((x) => x.slice(0, 60)) : [],
    digest: /^[0-9a-f]{64}$/i.test(str(app.sha256 ?? app.digest)) ? str(app.sha256 ?? app.digest).toLowerCase() : "",
  };
}

/** The catalogue: official entries, then the community browser extensions of the app list. */
export function catalogue(answer) {
  const apps = Array.isArray(answer) ? answer : isObject(answer) && Array.isArray(answer.apps) ? answer.apps : [];
  const community = apps.filter((a) => isObject(a) && a.id !== undefined && isBrowserExtension(a)).slice(0, 500).map(communityEntry);
  return [...OFFICIAL, ...community];
}

/** "Runs on site" (key) for 0; "<n> MB" with one decimal below 10 MB, whole above; else "<n> KB", at least 1. */
export function sizeText(bytes) {
  const n = Number(bytes) || 0;
  if (n <= 0) return null;
  const mb = n / (1024 * 1024);
  if (mb >= 1) return mb < 10 ? `${mb.toFixed(1)} MB` : `${Math.round(mb)} MB`;
  return `${Math.max(1, Math.round(n / 1024))} KB`;
}

export const SECURITY_KEYS = { clean: "extScanClean", review: "extReview", blocked: "extBlocked", unscanned: "extUnscanned" };
export const canInstall = (entry) => entry.security_status === "clean";
export const canTry = (entry) => entry.security_status !== "blocked";

/** The installed list as stored: newest first, at most 100. */
export function normalizeInstalled(raw) {
  if (!Array.isArray(raw)) return [];
  return raw.filter((e) => isObject(e) && typeof e.id === "string").slice(0, MAX_INSTALLED);
}

/** Installs an entry (replacing the same id), newest first. */
export function install(list, entry, now) {
  const record = {
    id: entry.id, title: entry.title, author_name: entry.author_name, official: entry.official, command: entry.command,
    security_status: entry.security_status, security_score: entry.security_score, installed_at: now,
  };
  return [record, ...list.filter((e) => e.id !== entry.id)].slice(0, MAX_INSTALLED);
}
export const uninstall = (list, id) => list.filter((e) => e.id !== id);

// ---------- local test lab ----------

/** A file's path inside the chosen folder (the folder's own name dropped). */
export function labPath(file) {
  const rel = str(file.path || file.webkitRelativePath || file.name).replace(/\\/g, "/");
  const parts = rel.split("/").filter(Boolean);
  return parts.length > 1 ? parts.slice(1).join("/") : parts.join("/");
}
export const isLabText = (file) => TEXT_FILE.test(file.name) && file.size < LAB_TEXT_MAX;

/**
 * Inspects a folder: `files` are `{ path, name, size, text }` (`text` read for text files only).
 * Answers `{ blocked, files, bytes, name, findings: [{ level, key, vars }] }`; levels "blocked",
 * "warning", "info".
 */
export function inspectFolder(files) {
  const findings = [];
  const add = (level, key, vars) => findings.push({ level, key, vars });
  const bytes = files.reduce((sum, f) => sum + (Number(f.size) || 0), 0);
  if (files.length > LAB_MAX_FILES) add("blocked", "labTooMany");
  if (bytes > LAB_MAX_BYTES) add("blocked", "labTooLarge");
  const forbidden = files.filter((f) => FORBIDDEN.test(f.name)).map((f) => f.name);
  if (forbidden.length) add("blocked", "labForbidden", { names: forbidden.slice(0, 5).join(", ") });
  const top = (name) => files.find((f) => labPath(f).toLowerCase() === name);
  const manifestFile = top("manifest.json");
  let name = "";
  if (!manifestFile) add("blocked", "labNoManifest");
  if (!top("index.html") && !top("index.htm")) add("blocked", "labNoIndex");
  if (manifestFile) {
    let manifest = null;
    try {
      manifest = JSON.parse(str(manifestFile.text));
    } catch {
      add("blocked", "labBadManifest");
    }
    if (manifest !== null) {
      if (isObject(manifest) && typeof manifest.name === "string" && manifest.name.trim()) name = manifest.name.trim().slice(0, 80);
      else add("blocked", "labNoName");
    }
  }
  const texts = files.filter((f) => typeof f.text === "string");
  if (texts.some((f) => /\.(m?js|html?)$/i.test(f.name) && OBFUSCATED.test(f.text))) add("blocked", "labObfuscated");
  if (texts.some((f) => EXTERNAL.test(f.text))) add("warning", "labNetwork");
  if (texts.some((f) => RUNTIME.test(f.text))) add("info", "labRuntime");
  return { blocked: findings.some((f) => f.level === "blocked"), files: files.length, bytes, name, findings };
}

/**
 * The preview document: the index page with its linked style sheets and scripts put inline from
 * the chosen files (matched by file name). Built with a DOM parser; answers the HTML text.
 */
export function previewDocument(files, DOMParserCtor) {
  const byName = new Map(files.filter((f) => typeof f.text === "string").map((f) => [f.name.toLowerCase(), f.text]));
  const index = files.find((f) => /^index\.html?$/i.test(labPath(f)));
  if (!index || typeof index.text !== "string") return "";
  const doc = new DOMParserCtor().parseFromString(index.text, "text/html");
  const fileOf = (ref) => byName.get(str(ref).split(/[?#]/)[0].split("/").pop().toLowerCase());
  for (const link of [...doc.querySelectorAll('link[rel~="stylesheet"][href]')]) {
    const text = fileOf(link.getAttribute("href"));
    if (text === undefined) continue;
    const style = doc.createElement("style");
    style.textContent = text.replace(/<\/style/gi, "<\\/style");
    link.replaceWith(style);
  }
  for (const script of [...doc.querySelectorAll("script[src]")]) {
    const text = fileOf(script.getAttribute("src"));
    if (text === undefined) continue;
    script.removeAttribute("src");
    script.textContent = text.replace(/<\/script/gi, "<\\/script");
  }
  return `<!doctype html>\n${doc.documentElement.outerHTML}`;
}

export { STATUSES };
