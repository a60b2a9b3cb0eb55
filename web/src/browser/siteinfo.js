// Site information, per-site permissions, saved logins and runtime figures of the browser panel.
import { parseJson, hostOf } from "./state.js";
import { formatBytes } from "./downloads.js";
import { createStrings } from "../shell/i18n.js";
import { STRINGS } from "./strings.js";

// The panel's words in English, for callers that hand in no table of their own.
const english = createStrings(STRINGS, () => "en");

export const PERMISSIONS_KEY = "cvBrowserSitePermissionsV1";
export const DEFAULT_PERMISSIONS = { camera: false, microphone: false, location: false, notifications: false, clipboard: true };
/** The site permissions in their order, with the key of each one's label in the panel's table. */
export const PERMISSION_LABELS = [
  ["camera", "permCamera"],
  ["microphone", "permMicrophone"],
  ["location", "permLocation"],
  ["notifications", "permNotifications"],
  ["clipboard", "permClipboard"],
];
export const SHIELD_MODES = [["standard", "shieldStandard"], ["strict", "shieldStrict"], ["off", "shieldOff"]];

function readAll(storage) {
  const raw = parseJson(storage.getItem(PERMISSIONS_KEY));
  return raw && typeof raw === "object" && !Array.isArray(raw) ? raw : {};
}

/** The host's record: defaults, overridden by the stored boolean fields. */
export function permissionsFor(storage, host) {
  const stored = readAll(storage)[String(host ?? "").toLowerCase()];
  const out = { ...DEFAULT_PERMISSIONS };
  if (stored && typeof stored === "object") for (const key of Object.keys(DEFAULT_PERMISSIONS)) if (typeof stored[key] === "boolean") out[key] = stored[key];
  return out;
}

/** Stores one switch and returns the host's whole record (what is sent to the tab). */
export function setPermission(storage, host, key, value) {
  const name = String(host ?? "").toLowerCase();
  const record = { ...permissionsFor(storage, name), [key]: Boolean(value) };
  const all = readAll(storage);
  all[name] = record;
  storage.setItem(PERMISSIONS_KEY, JSON.stringify(all));
  return record;
}

/**
 * Connection facts of an address; null when it is no http(s) address with a host. Only what was
 * checked is said: an https address is an encrypted connection; a certificate the engine refused
 * (`load.certificate`, with its reason in `load.error`) is shown as that error. `s` gives the
 * words in the interface's language.
 */
export function urlFacts(url, { isPrivate = false, load = null, s = english } = {}) {
  let parsed;
  try {
    parsed = new URL(String(url ?? ""));
  } catch {
    return null;
  }
  if ((parsed.protocol !== "http:" && parsed.protocol !== "https:") || !parsed.hostname) return null;
  const https = parsed.protocol === "https:";
  const certificateError = https && Boolean(load?.certificate) && load?.url && sameOrigin(load.url, parsed);
  const secure = https && !certificateError;
  const scheme = parsed.protocol.slice(0, -1).toUpperCase();
  const port = parsed.port || (https ? "443" : "80");
  const connection = certificateError ? s("certRefused") : secure ? s("connSecure") : s("connInsecure");
  return {
    secure,
    host: parsed.hostname,
    port,
    connection,
    header: parsed.port ? `${parsed.hostname}:${parsed.port}` : parsed.hostname,
    buttonTitle: s("siteButtonTitle", { connection, host: parsed.hostname }),
    facts: [
      [s("factProtocol"), scheme],
      [s("factDomain"), parsed.hostname],
      [s("factCertificate"), certificateError ? s("certError", { reason: load.error }) : secure ? s("certEncrypted") : s("certNone")],
      [s("factPort"), port],
      [s("factCookies"), s("factCookiesValue")],
      [s("factPopups"), s("factPopupsValue")],
      [s("factHistory"), isPrivate ? s("factOff") : s("factOn")],
      [s("factPrivate"), isPrivate ? s("factYes") : s("factNo")],
    ],
    certificateError,
    advice: certificateError
      ? s("certAdvice")
      : secure
      ? s("adviceSecure")
      : s("adviceInsecure"),
  };
}

function sameOrigin(a, parsed) {
  try {
    return new URL(a).origin === parsed.origin;
  } catch {
    return false;
  }
}

/** State of the site-information button for a tab (`load`: its last load report). */
export function siteButton(tab, load = null, s = english) {
  const facts = tab && tab.type === "url" ? urlFacts(tab.url, { isPrivate: tab.private, load, s }) : null;
  if (!facts) return { disabled: true, className: "", title: s("siteInfo") };
  return { disabled: false, className: facts.secure ? "secure" : "insecure", title: facts.buttonTitle };
}

export const blockedText = (count, s = english) => s("shieldBlocked", { n: Number(count) || 0 });

/** "<count> domains · <date>", or "built-in list" when the list was never downloaded. */
export function listStatusText(status, locale, s = english) {
  // The built-in domains are blocked too: they count.
  const count = (Number(status?.domains) || 0) + (Number(status?.builtin_domains) || 0);
  const stamp = Number(status?.updatedAt ?? status?.updated_at) || 0;
  const when = stamp > 0 ? new Date(stamp).toLocaleDateString(locale) : s("shieldBuiltinList");
  return s("shieldListStatus", { n: count.toLocaleString(locale), when });
}

/** The commands sent right after a web tab's view is created: its shield mode, then its host's permissions. */
export function afterCreateCalls(tab, storage) {
  const host = tab && tab.type === "url" ? hostOf(tab.url) : "";
  if (!host) return [];
  return [
    ["browser_set_shield_mode", { tabId: tab.id, mode: tab.shieldMode || "standard" }],
    ["browser_apply_site_permissions", { tabId: tab.id, permissions: permissionsFor(storage, host) }],
  ];
}

/** Footer of the tab search: "<bytes> RAM", "<n> webview(s)", "<n> asleep". */
export function runtimeFigures(metrics, tabs, s = english) {
  const bytes = metrics?.workingSetBytes ?? metrics?.working_set_bytes ?? 0;
  const views = metrics?.browserWebviews ?? metrics?.browser_webviews ?? 0;
  const asleep = (tabs || []).filter((t) => t.hibernated).length;
  return [s("figureRam", { size: formatBytes(bytes, s) }), s("figureViews", { n: Number(views) || 0 }), s("figureAsleep", { n: asleep })];
}

// The desktop keyring's refusals, as the native side words them.
const KEYRING_DISMISSED = /^The desktop keyring's request was dismissed\./;
const KEYRING_LOCKED = /^The desktop keyring is locked\./;

/** A keyring refusal in the page's language; null for any other error. */
export function keyringText(error, s) {
  const text = errorText(error);
  if (KEYRING_DISMISSED.test(text)) return s("keyringDismissed");
  if (KEYRING_LOCKED.test(text)) return s("keyringLocked");
  return null;
}

/**
 * The login flow of the toolbar: fill a saved login, else ask for one, save it and fill it.
 * `ask(message, { masked })` resolves with the answer or null; `notify(text)` tells the user,
 * before each call that reaches the desktop keyring, that its window may open. The password lives
 * only in this call's local variable and in the one native call; it is never returned, stored or
 * logged. Resolves with the status text, or null when the user stopped.
 */
export async function loginFlow({ invoke, ask, tabId, s, notify = () => {}, unavailable = () => false }) {
  try {
    notify(s("keyringAsks"));
    await invoke("browser_autofill_login", { tabId });
    return s("loginFilled");
  } catch (error) {
    // The keyring said no: say so, and ask for nothing.
    const refusal = keyringText(error, s);
    if (refusal) return refusal;
    // Nothing stored for this site: ask for a login. Without the saved-login commands, stop.
    if (unavailable(error)) return null;
  }
  const username = await ask(s("loginUserPrompt"), { masked: false });
  if (!username) return null;
  let password = await ask(s("loginPasswordPrompt"), { masked: true });
  if (!password) return null;
  try {
    notify(s("keyringAsks"));
    await invoke("browser_save_login", { tabId, username, password });
    password = "";
    await invoke("browser_autofill_login", { tabId });
    return s("loginSaved");
  } catch (error) {
    return keyringText(error, s) || errorText(error);
  } finally {
    password = "";
  }
}

/** An error's own text (the native side rejects with plain strings). */
export const errorText = (error) => (typeof error === "string" ? error : error?.message ? String(error.message) : String(error ?? ""));

/** Popover place: 8 px below the button, right-aligned with it, kept 12 px inside the window. */
export function popoverPosition(button, size, viewport) {
  const margin = 12;
  let left = button.right - size.width;
  let top = button.bottom + 8;
  left = Math.min(Math.max(left, margin), Math.max(margin, viewport.width - margin - size.width));
  top = Math.min(Math.max(top, margin), Math.max(margin, viewport.height - margin - size.height));
  return { left: Math.round(left), top: Math.round(top) };
}
