// The browser-private database: opened once per document, upgraded by adding missing stores.
import { openDB } from "idb";
import { pageMeta } from "./model.js";
import { writeMeta } from "./meta-buckets.js";
import { DB_NAME, DB_VERSION } from "./db-name.js";

export { DB_NAME, DB_VERSION };
/** Index of the versions by page and time: the oldest versions of a page are found without reading the others. */
export const VERSIONS_BY_PAGE = "by_page_time";
// The schema version that last changed what a metadata record holds.
const META_FORM_VERSION = 8;
export const STORES = {
  pages: "id",
  // What the tree, the page list and start-up need of each page, without its content (plus the
  // ids the page links to, for backlinks, and its open to-dos, for the task list), in bucket records (meta-buckets.js); written in the
  // same transaction as the page itself.
  page_meta: "id",
  versions: "id",
  settings: "key",
  habits: "id",
  habit_logs: "id",
  category_sources: "id",
};

export function openStoreDb(name = DB_NAME) {
  return openDB(name, DB_VERSION, {
    async upgrade(db, oldVersion, newVersion, tx) {
      const added = [];
      for (const [store, keyPath] of Object.entries(STORES)) {
        if (!db.objectStoreNames.contains(store)) {
          db.createObjectStore(store, { keyPath });
          added.push(store);
        }
      }
      const versions = tx.objectStore("versions");
      if (!versions.indexNames.contains(VERSIONS_BY_PAGE)) versions.createIndex(VERSIONS_BY_PAGE, ["page_id", "created_at"]);
      // A database from before the metadata store (or before its current form) gets one record
      // per existing page, inside the upgrade itself, so no later reader sees pages without
      // their metadata.
      if (!added.includes("pages") && (added.includes("page_meta") || oldVersion < META_FORM_VERSION)) {
        const meta = tx.objectStore("page_meta");
        await meta.clear();
        const records = [];
        let cursor = await tx.objectStore("pages").openCursor();
        while (cursor) {
          const record = pageMeta(cursor.value);
          if (record.id !== undefined && record.id !== null) records.push(record);
          cursor = await cursor.continue();
        }
        await writeMeta(meta, records);
      }
    },
  });
}
