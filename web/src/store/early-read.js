// The page list read as the document starts: the first script opens the database and reads the
// page metadata while the workspace script is still being fetched and compiled, and the store takes
// both over when it is created. Only a database already in the current form is opened; anything
// else (a first start, an upgrade to make) is left to the store.
import { DB_NAME, DB_VERSION } from "./db-name.js";

const HANDOFF = Symbol.for("vantrel.earlyPageList");

/** Starts the read; the result waits on `win` until the store takes it. */
export function beginEarlyRead(win) {
  const factory = win.indexedDB;
  if (!factory || typeof factory.databases !== "function") return;
  win[HANDOFF] = readIfCurrent(factory);
}

// Opens the database only when it exists in the current form: a database opened here is never
// created, upgraded or given up half-made, so the store's own opening finds it as it was.
async function readIfCurrent(factory) {
  try {
    const known = await factory.databases();
    if (!known.some((d) => d.name === DB_NAME && d.version === DB_VERSION)) return null;
  } catch {
    return null;
  }
  return new Promise((resolve) => {
    let request;
    try {
      request = factory.open(DB_NAME, DB_VERSION);
    } catch {
      resolve(null);
      return;
    }
    // Deleted since it was listed: leave the making of it to the store.
    request.onupgradeneeded = () => request.transaction.abort();
    request.onerror = (event) => {
      event.preventDefault?.();
      resolve(null);
    };
    request.onblocked = () => resolve(null);
    request.onsuccess = () => {
      const db = request.result;
      if (!db.objectStoreNames.contains("page_meta")) {
        db.close();
        resolve(null);
        return;
      }
      try {
        const read = db.transaction("page_meta", "readonly").objectStore("page_meta").getAll();
        read.onsuccess = () => resolve({ db, records: read.result });
        read.onerror = (event) => {
          event.preventDefault?.();
          resolve({ db, records: null });
        };
      } catch {
        resolve({ db, records: null });
      }
    };
  });
}

/**
 * The read begun for this document, once: a promise of `{ db, records }` (the open connection and
 * the metadata bucket records, or null records when the read failed) or of null; null when none
 * was begun.
 */
export function takeEarlyRead(win) {
  const early = win[HANDOFF] || null;
  delete win[HANDOFF];
  return early;
}
