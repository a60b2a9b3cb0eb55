// Reading the vendor's update manifest and drawing update progress: no window, no network.
import { acceptVersion } from "./version.js";

const isObject = (v) => Boolean(v) && typeof v === "object" && !Array.isArray(v);
const text = (v) => (typeof v === "string" ? v.trim() : "");
const firstText = (...values) => values.map(text).find(Boolean) || "";

/** The newest version the manifest names, or "" when it names none of the form d.d.d. */
export function manifestVersion(manifest) {
  if (!isObject(manifest)) return "";
  if (manifest.latestVersion != null) return acceptVersion(manifest.latestVersion);
  return acceptVersion(manifest.version);
}

/** The package record: `windows`, else `platforms["windows-x86_64"]`, else the manifest itself. */
export function manifestPackage(manifest) {
  if (!isObject(manifest)) return {};
  if (isObject(manifest.windows)) return manifest.windows;
  if (isObject(manifest.platforms) && isObject(manifest.platforms["windows-x86_64"])) return manifest.platforms["windows-x86_64"];
  return manifest;
}

/** The installer's absolute address, resolved against the API origin, or "". */
export function manifestDownloadUrl(manifest, apiOrigin) {
  if (!isObject(manifest)) return "";
  const pkg = manifestPackage(manifest);
  return absolute(firstText(pkg.downloadUrl, pkg.url, manifest.downloadUrl, manifest.url), apiOrigin);
}

function absolute(raw, origin) {
  if (!raw) return "";
  try {
    return new URL(raw, origin).href;
  } catch {
    return "";
  }
}

/** The digest given in the manifest itself (package first), trimmed, or "". */
export function manifestDigest(manifest) {
  if (!isObject(manifest)) return "";
  const pkg = manifestPackage(manifest);
  return firstText(pkg.setupSha256, pkg.sha256, pkg.sha256Setup, manifest.setupSha256, manifest.sha256, manifest.sha256Setup);
}

/** The checksum list's absolute address, or "". */
export function manifestChecksumsUrl(manifest, apiOrigin) {
  return absolute(isObject(manifest) ? text(manifest.checksumsUrl) : "", apiOrigin);
}

/** The last path segment of an address, decoded when it can be. */
export function installerFileName(address) {
  let path;
  try {
    path = new URL(address).pathname;
  } catch {
    return "";
  }
  const last = path.split("/").pop() || "";
  try {
    return decodeURIComponent(last);
  } catch {
    return last;
  }
}

// Characters that can be part of a file name in a checksum list; anything else bounds a token.
const NAME_CHAR = /[A-Za-z0-9._~+%-]/;
const HEX64 = /[0-9a-fA-F]{64}/;

function containsToken(line, name) {
  for (let at = line.indexOf(name); at >= 0; at = line.indexOf(name, at + 1)) {
    const before = at === 0 ? "" : line[at - 1];
    const after = line[at + name.length] ?? "";
    if (!NAME_CHAR.test(before) && !NAME_CHAR.test(after)) return true;
  }
  return false;
}

/**
 * The digest of `fileName` in a checksum list: the first 64-digit hexadecimal run on the first
 * line naming the file as a whole token ("x.exe" is not named by "old-x.exe" or "x.exe.sig").
 */
export function digestFromChecksumList(listText, fileName) {
  if (!fileName || typeof listText !== "string") return "";
  for (const line of listText.split(/\r?\n/)) {
    if (!containsToken(line, fileName)) continue;
    const match = HEX64.exec(line);
    return match ? match[0].trim() : "";
  }
  return "";
}

/** "12.3 MB" from 1 MiB, "12 KB" from 1 KiB, else "12 B". */
export function formatBytes(value) {
  const n = Number(value);
  if (!Number.isFinite(n) || n < 0) return "0 B";
  if (n >= 1024 * 1024) return `${(n / (1024 * 1024)).toFixed(1)} MB`;
  if (n >= 1024) return `${Math.round(n / 1024)} KB`;
  return `${Math.round(n)} B`;
}

/**
 * What the panel shows for a progress record: { state, percent, percentText, message, bytes }.
 * `defaultMessage` is the line shown when the record carries none.
 */
export function progressView(record, defaultMessage) {
  const r = isObject(record) ? record : {};
  const state = text(r.state) || text(r.status) || "downloading";
  const raw = Number(r.percent);
  const percent = Number.isFinite(raw) ? Math.min(100, Math.max(0, raw)) : 0;
  const message = text(r.message) || defaultMessage;
  let bytes = "";
  if (r.downloaded != null && Number.isFinite(Number(r.downloaded))) {
    const total = r.total != null ? r.total : r.bytes;
    bytes = total != null && Number.isFinite(Number(total)) ? `${formatBytes(r.downloaded)} / ${formatBytes(total)}` : formatBytes(r.downloaded);
  }
  return { state, percent, percentText: `${Math.round(percent)}%`, message, bytes };
}
