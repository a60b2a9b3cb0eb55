// The one way to keep small settings and lists in localStorage: JSON read with a fallback
// (unreadable JSON counts as absent, a V2 key falls back to its V1 key) and writes that never
// throw inside a handler (a full quota is reported once and the write answers false).

export const STORAGE_FULL = "Storage is full: this change could not be saved.";
export const STORAGE_FAILED = "Storage is unavailable: this change could not be saved.";

/** True for the errors browsers raise when localStorage has no room left. */
export function isQuotaError(error) {
  if (!error || typeof error !== "object") return false;
  return error.name === "QuotaExceededError" || error.name === "NS_ERROR_DOM_QUOTA_REACHED" || error.code === 22 || error.code === 1014;
}

/** Stored JSON text → value, or `undefined` when absent or unreadable. */
export function parseStored(text) {
  if (text === null || text === undefined) return undefined;
  try {
    const value = JSON.parse(text);
    return value === null ? undefined : value;
  } catch {
    return undefined;
  }
}

/** "cvBrowserTabsV2" → "cvBrowserTabsV1"; keys without a version above 1 have no older key. */
export function legacyKeyOf(key) {
  const m = /^(.*V)(\d+)$/.exec(String(key));
  return m && Number(m[2]) > 1 ? `${m[1]}${Number(m[2]) - 1}` : "";
}

/**
 * createStorage(localStorage, { onError(message, error) }) → the helper:
 * - readJson(key, fallback, { legacy, accept }): the stored value when it is readable and
 *   `accept(value)` holds (default: any value), else the legacy key's value under the same rule
 *   (`legacy` defaults to the V<n-1> key of a V<n> key; pass "" for none), else `fallback`;
 * - writeJson(key, value) / writeText(key, text): true when written, false (and onError once per
 *   burst) when the quota is full or storage refuses;
 * - readText(key, fallback), remove(key).
 */
export function createStorage(ls, { onError = () => {}, now = () => Date.now() } = {}) {
  let lastReport = { message: "", at: -Infinity };
  const report = (message, error) => {
    const t = now();
    // A burst of failing writes (typing, dragging) reports once.
    if (lastReport.message === message && t - lastReport.at < 2000) return;
    lastReport = { message, at: t };
    try {
      onError(message, error);
    } catch {
      /* reporting must never break the caller */
    }
  };
  const get = (key) => {
    try {
      return ls.getItem(key);
    } catch {
      return null;
    }
  };
  const readText = (key, fallback = null) => {
    const value = get(key);
    return value === null ? fallback : value;
  };
  const writeText = (key, text) => {
    try {
      ls.setItem(key, String(text));
      return true;
    } catch (error) {
      report(isQuotaError(error) ? STORAGE_FULL : STORAGE_FAILED, error);
      return false;
    }
  };
  const readJson = (key, fallback, { legacy, accept = () => true } = {}) => {
    const first = parseStored(get(key));
    if (first !== undefined && accept(first)) return first;
    const older = legacy === undefined ? legacyKeyOf(key) : legacy;
    if (older) {
      const second = parseStored(get(older));
      if (second !== undefined && accept(second)) return second;
    }
    return fallback;
  };
  const writeJson = (key, value) => {
    let text;
    try {
      text = JSON.stringify(value);
    } catch (error) {
      report(STORAGE_FAILED, error);
      return false;
    }
    return writeText(key, text);
  };
  const remove = (key) => {
    try {
      ls.removeItem(key);
    } catch {
      /* nothing to remove */
    }
  };
  return { readJson, writeJson, readText, writeText, remove, raw: ls };
}
