// Download rows of the downloads page: refused downloads, managed downloads and their progress,
// kept newest first in the browser memory's `blocked` list.
import { LIMITS, hostOf } from "./state.js";

export const BLOCKED_REASON = "Automatic download blocked.";
export const MANAGED_REASON = "Téléchargement contrôlé";
export const START_MESSAGE = "Préparation du téléchargement sécurisé.";

export const STATE_LABELS = {
  blocked: "Prêt",
  starting: "Préparation",
  downloading: "Téléchargement",
  paused: "En pause",
  canceled: "Annulé",
  quarantined: "En quarantaine",
  error: "Erreur",
};

export const stateLabel = (state) => (state ? STATE_LABELS[state] || String(state) : "Contrôlé");
export const stateIcon = (state) => (state === "quarantined" ? "✓" : state === "downloading" ? "↓" : "!");

/** The row's actions, in order. Scan and release are offered on quarantined rows. */
export function rowActions(row) {
  const state = row.state;
  const out = [];
  if (state === "blocked") out.push("start");
  if (state === "starting" || state === "downloading") out.push("pause");
  if (state === "paused") out.push("resume");
  if (state === "starting" || state === "downloading" || state === "paused") out.push("cancel");
  if (state === "quarantined" && row.path) out.push("scan", "release");
  out.push("remove");
  return out;
}

export const ACTION_LABELS = { start: "Démarrer", pause: "Pause", resume: "Reprendre", cancel: "Annuler", scan: "Scan", release: "Release…", remove: "Retirer" };

/** A release is possible only after a clean scan of that very file. */
export const canRelease = (row) => row.state === "quarantined" && Boolean(row.path) && row.scan_status === "clean" && row.scan_path === row.path;

/** 0 → "0 o"; unit = floor(log1024), at most "Go"; one decimal except in bytes. */
export function formatBytes(value) {
  const n = Number(value);
  if (!Number.isFinite(n) || n <= 0) return "0 o";
  const units = ["o", "Ko", "Mo", "Go"];
  const unit = Math.min(3, Math.floor(Math.log(n) / Math.log(1024)));
  if (unit <= 0) return `${Math.round(n)} o`;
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
  return rows.filter((r) => `${r.url ?? ""} ${r.reason ?? ""} ${r.state ?? ""}`.toLowerCase().includes(q));
}

/** The row's text parts: name, detail line and percent. */
export function rowText(row) {
  const name = row.file_name || hostOf(row.url) || String(row.url ?? "");
  let line = row.message || row.reason || MANAGED_REASON;
  if (Number(row.downloaded) > 0 || Number.isFinite(row.total)) {
    line += ` · ${formatBytes(row.downloaded)}`;
    if (Number.isFinite(row.total) && row.total !== null) line += ` / ${formatBytes(row.total)}`;
  }
  const percent = Math.min(100, Math.max(0, Number(row.progress) || 0));
  return { name, line, percent };
}
