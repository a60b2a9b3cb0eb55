// Download rows of the downloads page: refused downloads, managed downloads and their progress,
// kept newest first in the browser memory's `blocked` list. The native side speaks English
// sentences; `guardText` puts the ones it knows into the page's language.
import { LIMITS, hostOf } from "./state.js";

export const BLOCKED_REASON = "Automatic download blocked.";
export const MANAGED_REASON = "Téléchargement contrôlé";
export const START_MESSAGE = "Preparing secure download.";

const STATE_KEYS = {
  blocked: "dlStateReady",
  refused: "dlStateRefused",
  starting: "dlStateStarting",
  downloading: "dlStateDownloading",
  paused: "dlStatePaused",
  canceled: "dlStateCanceled",
  quarantined: "dlStateQuarantined",
  released: "dlStateReleased",
  error: "dlStateError",
};

/** A row the guard refuses before anything is fetched (plain HTTP, an executable): never started. */
export const guardRefuses = (row) => row.state === "blocked" && row.guard === "blocked";

/** The state shown: a waiting row the guard refuses reads "refused", not "ready". */
export const shownState = (row) => (guardRefuses(row) ? "refused" : row.state);

export const stateLabel = (state, s) => (state ? (STATE_KEYS[state] ? s(STATE_KEYS[state]) : String(state)) : s("dlStateNone"));

/** "✓" only for a file that passed a clean scan (or was released after one); "↓" while downloading. */
export function stateIcon(row) {
  if (row.state === "released" || (row.state === "quarantined" && isScannedClean(row))) return "✓";
  if (row.state === "quarantined") return "?";
  return row.state === "downloading" ? "↓" : "!";
}

/** The row's actions, in order. Scan and release are offered on quarantined rows, the folder on released ones. */
export function rowActions(row) {
  const state = row.state;
  const out = [];
  if (state === "blocked" && !guardRefuses(row)) out.push("start");
  if (state === "starting" || state === "downloading") out.push("pause");
  if (state === "paused") out.push("resume");
  if (state === "starting" || state === "downloading" || state === "paused") out.push("cancel");
  if (state === "quarantined" && row.path) out.push("scan", "release");
  if (state === "released" && row.release_dir) out.push("open");
  out.push("remove");
  return out;
}

export const ACTION_KEYS = { start: "dlStart", pause: "dlPause", resume: "dlResume", cancel: "dlCancel", scan: "dlScanAction", release: "dlReleaseAction", open: "dlOpenFolder", remove: "dlRemove" };

const isScannedClean = (row) => Boolean(row.path) && row.scan_status === "clean" && row.scan_path === row.path;

/** A release is possible only after a clean scan of that very file. */
export const canRelease = (row) => row.state === "quarantined" && isScannedClean(row);

/**
 * 0 → "0 o"; unit = floor(log1024), at most "Go"; one decimal except in bytes. The unit names come
 * from `s("byteUnits")` (four words) when a table is handed in, else they are the French ones.
 */
export function formatBytes(value, s = null) {
  const words = s ? String(s("byteUnits")).split(" ") : [];
  const units = words.length === 4 ? words : ["o", "Ko", "Mo", "Go"];
  const n = Number(value);
  if (!Number.isFinite(n) || n <= 0) return `0 ${units[0]}`;
  const unit = Math.min(3, Math.floor(Math.log(n) / Math.log(1024)));
  if (unit <= 0) return `${Math.round(n)} ${units[0]}`;
  return `${(n / 1024 ** unit).toFixed(1)} ${units[unit]}`;
}

const cap = (rows) => rows.slice(0, LIMITS.blocked);

/** "download-blocked": an existing row of that address keeps id, state, progress and bytes and moves to the top. */
export function upsertBlocked(rows, payload, { now = Date.now(), newId = () => `dl_${now}` } = {}) {
  const url = String(payload?.url ?? "");
  const old = rows.find((r) => r.url === url);
  const fresh = {
    url,
    destination: String(payload?.destination ?? ""),
    reason: String(payload?.reason || BLOCKED_REASON),
    page_label: String(payload?.page_label || "native-page"),
    blocked_at: Number.isFinite(payload?.blocked_at) ? payload.blocked_at : now,
  };
  const row = old
    ? { ...old, ...fresh }
    : { id: newId(), state: "blocked", progress: 0, downloaded: 0, total: null, ...fresh };
  return cap([row, ...rows.filter((r) => r.url !== url)]);
}

/** What the guard's assessment tells about a row: the file name it will use and whether it refuses. */
export function applyAssessment(rows, url, assessment) {
  if (!assessment || typeof assessment !== "object") return rows;
  const patch = {
    file_name: String(assessment.file_name || ""),
    guard: String(assessment.status || ""),
    guard_reasons: Array.isArray(assessment.reasons) ? assessment.reasons.map(String) : [],
  };
  return rows.map((r) => (r.url === url && r.state === "blocked" ? { ...r, ...patch } : r));
}

/** "browser-download-progress": merged into the row of that id (rows without id: same address), else a new row on top. */
export function mergeProgress(rows, payload) {
  const p = payload && typeof payload === "object" ? payload : {};
  const at = rows.findIndex((r) => (r.id ? r.id === p.id : r.url === p.url));
  const base = at >= 0 ? rows[at] : { reason: MANAGED_REASON, page_label: "native-page", blocked_at: Date.now() };
  const row = { ...base, ...p };
  if (p.message) row.reason = String(p.message);
  if (at < 0) return cap([row, ...rows]);
  const next = [...rows];
  next[at] = row;
  return next;
}

/** Updates one row by id. */
export const patchRow = (rows, id, patch) => rows.map((r) => (r.id === id ? { ...r, ...patch } : r));

export function filterRows(rows, query) {
  const q = String(query ?? "").trim().toLowerCase();
  if (!q) return rows;
  return rows.filter((r) => `${r.file_name ?? ""} ${r.url ?? ""} ${r.reason ?? ""} ${r.state ?? ""}`.toLowerCase().includes(q));
}

/** The last segment of an address's path, decoded, as a stand-in name until the guard has named the file. */
export function pathName(url) {
  try {
    const segment = new URL(String(url ?? "")).pathname.split("/").filter(Boolean).pop() || "";
    return decodeURIComponent(segment);
  } catch {
    return "";
  }
}

/** The name a row is shown under: the guard's file name, else the address's last segment, else its host. */
export const rowName = (row) => row.file_name || pathName(row.url) || hostOf(row.url) || String(row.url ?? "");

// The guard's own sentences and their keys in the string tables. A sentence not listed passes through.
const GUARD_SENTENCES = [
  [/^Automatic download blocked\.(?: Use Download guard[^.]*\.)?/, () => ["dlReasonAutomatic"]],
  [/^Plain HTTP downloads are blocked\. Use HTTPS\./, () => ["guardPlainHttp"]],
  [/^Executable or script extension \.([^\s]+) is blocked by default\./, (m) => ["guardExecutable", { ext: m[1] }]],
  [/^Archive, macro, disk image, or document \.([^\s]+) requires scan and review\./, (m) => ["guardReview", { ext: m[1] }]],
  [/^File type still requires explicit approval and scan before save\./, () => ["guardApproval"]],
  [/^Unknown file extension\./, () => ["guardUnknownExtension"]],
  [/^Preparing secure download\./, () => ["dlMsgStarting"]],
  // The reason a managed row without one of its own was given (kept in stored rows).
  [/^Téléchargement contrôlé$/, () => ["dlManaged"]],
  [/^Downloading to quarantine\./, () => ["dlMsgDownloading"]],
  [/^Download paused\./, () => ["dlMsgPaused"]],
  [/^Download canceled and partial file removed\./, () => ["dlMsgCanceled"]],
  [/^Download complete in quarantine\. Scan before release\./, () => ["dlMsgQuarantined"]],
  [/^Download blocked:/, () => ["guardBlockedPrefix"]],
];

/** A native sentence (or several in a row) in the page's language; unknown text is kept as it is. */
export function guardText(text, s) {
  let rest = String(text ?? "").trim();
  const parts = [];
  while (rest) {
    const hit = GUARD_SENTENCES.map(([re, key]) => [rest.match(re), key]).find(([m]) => m);
    if (!hit) {
      parts.push(rest);
      break;
    }
    const [m, key] = hit;
    const [name, vars] = key(m);
    parts.push(s(name, vars));
    rest = rest.slice(m[0].length).trim();
  }
  return parts.join(" ");
}

/** The row's text parts: name, detail line and percent. */
export function rowText(row, s) {
  const name = rowName(row);
  let line;
  if (guardRefuses(row)) line = `${s("guardRefusesStart")} ${row.guard_reasons.filter((r) => /^(Plain HTTP|Executable)/.test(r)).map((r) => guardText(r, s)).join(" ")}`.trim();
  else if (row.state === "released" && row.released_path) line = s("dlReleasedTo", { path: row.released_path });
  else line = guardText(row.message || row.reason, s) || s("dlManaged");
  if (row.state !== "released" && (Number(row.downloaded) > 0 || Number.isFinite(row.total))) {
    line += ` · ${formatBytes(row.downloaded, s)}`;
    if (Number.isFinite(row.total) && row.total !== null) line += ` / ${formatBytes(row.total, s)}`;
  }
  const percent = Math.min(100, Math.max(0, Number(row.progress) || 0));
  return { name, line, percent };
}

/** A scan report in words: the verdict, then the scanner's own first line when it said something else than "clean". */
export function scanText(row, s) {
  const status = String(row.scan_status || "");
  if (!status) return "";
  const known = { clean: "scanClean", blocked_or_error: "scanBlockedOrError", scanner_unavailable: "scanUnavailable", scanner_error: "scanError", suspicious_file_type: "scanSuspicious", missing_file: "scanMissing" };
  const verdict = known[status] ? s(known[status], { code: row.scan_exit_code ?? "" }) : s("scanOther", { status });
  const detail = status === "clean" ? "" : String(row.scan_output || "").split("\n").map((l) => l.trim()).find(Boolean) || "";
  return detail ? `${verdict} — ${[...detail].slice(0, 200).join("")}` : verdict;
}

/** The scanner's state in words: a summary line and, when something is missing, what to do. */
export function scannerStateText(state, s) {
  if (!state || typeof state !== "object") return { ok: false, summary: s("scannerUnknown"), advice: "" };
  if (!state.found) return { ok: false, summary: s("scannerMissing"), advice: s("scannerInstall") };
  const parts = [s("scannerFound", { name: state.scanner || "ClamAV" })];
  parts.push(state.signatures ? s("scannerSignatures") : s("scannerNoSignatures"));
  parts.push(state.daemon ? s("scannerDaemon") : s("scannerNoDaemon"));
  return { ok: Boolean(state.signatures), summary: parts.join(" · "), advice: state.signatures ? "" : s("scannerGetSignatures") };
}
