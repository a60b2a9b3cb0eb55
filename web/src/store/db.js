// The browser-private database: opened once per document, upgraded by adding missing stores.
import { openDB } from "idb";

export const DB_NAME = "corvella-browser-private-v1";
export const DB_VERSION = 3;
export const STORES = {
  pages: "id",
  versions: "id",
  settings: "key",
  habits: "id",
  habit_logs: "id",
  category_sources: "id",
};

export function openStoreDb(name = DB_NAME) {
  return openDB(name, DB_VERSION, {
    upgrade(db) {
      for (const [store, keyPath] of Object.entries(STORES)) {
        if (!db.objectStoreNames.contains(store)) db.createObjectStore(store, { keyPath });
      }
    },
  });
}
