// Site information, per-site permissions, saved logins and runtime figures of the browser panel.
import { parseJson, hostOf } from "./state.js";
import { formatBytes } from "./downloads.js";

export const PERMISSIONS_KEY = "cvBrowserSitePermissionsV1";
export const DEFAULT_PERMISSIONS = { camera: false, microphone: false, location: false, notifications: false, clipboard: true };
export const PERMISSION_LABELS = [
  ["camera", "Caméra"],
  ["microphone", "Microphone"],
  ["location", "Localisation"],
  ["notifications", "Notifications"],
  ["clipboard", "Presse-papiers"],
];
export const SHIELD_MODES = [["standard", "Standard"], ["strict", "Strict"], ["off", "Off"]];
export const NO_WEB_TAB = "Ouvre une page web pour voir sa connexion et ses autorisations.";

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

// The words of the certificate line when no string table is handed in.
const CERT_WORDS = { certEncrypted: "Connexion chiffrée (HTTPS)", certError: "Erreur de certificat : {reason}", certRefused: "Certificat refusé", certAdvice: "Le moteur a refusé le certificat de ce site : la page affichée est sa page d’erreur. N’y saisissez rien." };
const certWord = (key, vars = {}) => CERT_WORDS[key].replace(/\{(\w+)\}/g, (_, name) => String(vars[name] ?? ""));

/**
 * Connection facts of an address; null when it is no http(s) address with a host. Only what was
 * checked is said: an https address is an encrypted connection; a certificate the engine refused
 * (`load.certificate`, with its reason in `load.error`) is shown as that error.
 */
export function urlFacts(url, { isPrivate = false, load = null, s = certWord } = {}) {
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
  const connection = certificateError ? s("certRefused") : secure ? "Connexion sécurisée" : "Connexion non sécurisée";
  return {
    secure,
    host: parsed.hostname,
    port,
    connection,
    header: parsed.port ? `${parsed.hostname}:${parsed.port}` : parsed.hostname,
    buttonTitle: `${connection} · ${parsed.hostname} · Autorisations et données du site`,
    facts: [
      ["Protocole", scheme],
      ["Domaine exact", parsed.hostname],
      ["Certificat", certificateError ? s("certError", { reason: load.error }) : secure ? s("certEncrypted") : "Non sécurisé"],
      ["Port", port],
      ["Cookies et données", "Gérés par site"],
      ["Popups et OAuth", "Onglets contrôlés"],
      ["Historique local", isPrivate ? "Désactivé" : "Activé"],
      ["Mode privé", isPrivate ? "Oui" : "Non"],
    ],
    certificateError,
    advice: certificateError
      ? s("certAdvice")
      : secure
      ? "Le transport est chiffré. Vérifiez toujours le domaine avant de partager un mot de passe ou un paiement."
      : "N’envoyez aucune information sensible sur cette page HTTP.",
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
export function siteButton(tab, load = null, s = certWord) {
  const facts = tab && tab.type === "url" ? urlFacts(tab.url, { isPrivate: tab.private, load, s }) : null;
  if (!facts) return { disabled: true, className: "", title: "Informations du site" };
  return { disabled: false, className: facts.secure ? "secure" : "insecure", title: facts.buttonTitle };
}

export const blockedText = (count) => `${Number(count) || 0} requête(s) bloquée(s) dans cet onglet`;

/** "<count> domaines · <date>", or "liste intégrée" when the list was never downloaded. */
export function listStatusText(status, locale) {
  // The built-in domains are blocked too: they count.
  const count = (Number(status?.domains) || 0) + (Number(status?.builtin_domains) || 0);
  const stamp = Number(status?.updatedAt ?? status?.updated_at) || 0;
  const when = stamp > 0 ? new Date(stamp).toLocaleDateString(locale) : "liste intégrée";
  return `${count.toLocaleString(locale)} domaines · ${when}`;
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

/** Footer of the tab search: "<bytes> RAM", "<n> webview(s)", "<n> en veille". */
export function runtimeFigures(metrics, tabs) {
  const bytes = metrics?.workingSetBytes ?? metrics?.working_set_bytes ?? 0;
  const views = metrics?.browserWebviews ?? metrics?.browser_webviews ?? 0;
  const asleep = (tabs || []).filter((t) => t.hibernated).length;
  return [`${formatBytes(bytes)} RAM`, `${Number(views) || 0} webview(s)`, `${asleep} en veille`];
}

export const LOGIN_TEXTS = {
  filled: "Identifiants remplis sans validation.",
  saved: "Identifiants enregistres et remplis.",
  userPrompt: "Identifiant pour ce site",
};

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
    return LOGIN_TEXTS.filled;
  } catch (error) {
    // The keyring said no: say so, and ask for nothing.
    const refusal = keyringText(error, s);
    if (refusal) return refusal;
    // Nothing stored for this site: ask for a login. Without the saved-login commands, stop.
    if (unavailable(error)) return null;
  }
  const username = await ask(LOGIN_TEXTS.userPrompt, { masked: false });
  if (!username) return null;
  let password = await ask(s("loginPasswordPrompt"), { masked: true });
  if (!password) return null;
  try {
    notify(s("keyringAsks"));
    await invoke("browser_save_login", { tabId, username, password });
    password = "";
    await invoke("browser_autofill_login", { tabId });
    return LOGIN_TEXTS.saved;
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
