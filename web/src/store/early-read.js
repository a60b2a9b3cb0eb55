// The page list read as the document starts: the first script opens the database and reads the
// page metadata while the workspace script is still being fetched and compiled, and the store takes
// both over when it is created. Only a database already in the current form is read; anything
// else (a first start, an upgrade to make) is left to the store.
import { DB_NAME, DB_VERSION } from "./db-name.js";

const HANDOFF = Symbol.for("vantrel.earlyPageList");

/** Starts the read; the result waits on `win` until the store takes it. */
export function beginEarlyRead(win) {
  const factory = win.indexedDB;
  if (!factory) return;
  let request;
  try {
    request = factory.open(DB_NAME);
  } catch {
    return;
  }
  win[HANDOFF] = new Promise((resolve) => {
    // No database yet: nothing to read, and none is created here (the store creates it whole).
    request.onupgradeneeded = () => request.transaction.abort();
    request.onerror = (event) => {
      event.preventDefault?.();
      resolve(null);
    };
    request.onblocked = () => resolve(null);
    request.onsuccess = () => {
      const db = request.result;
      if (db.version !== DB_VERSION || !db.objectStoreNames.contains("page_meta")) {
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
