// Sounds the user imported, kept in IndexedDB as data addresses.

export const CLIP_DB = "corvella-ambient-sounds-v1";
export const CLIP_STORE = "clips";
export const MAX_CLIP_BYTES = 25_000_000;

/** An error meant for the user: its English message, and the key and values of its words in the table. */
export const userError = (message, key, vars) => Object.assign(new Error(message), { forUser: true, key, vars });

export const clipName = (fileName, unnamed = "Imported sound") => String(fileName ?? "").replace(/\.[^./\\]*$/, "").trim() || unnamed;

const request = (req) => new Promise((resolve, reject) => {
  req.onsuccess = () => resolve(req.result);
  req.onerror = () => reject(req.error || new Error("IndexedDB request failed"));
});

/** Reads a file as a data address (the browser's FileReader). */
export const readAsDataUrl = (win) => (file) => new Promise((resolve, reject) => {
  const reader = new win.FileReader();
  reader.onload = () => resolve(String(reader.result));
  reader.onerror = () => reject(reader.error || new Error("The file could not be read."));
  reader.readAsDataURL(file);
});

/**
 * createClipStore({ indexedDB, now, uuid, readDataUrl, unnamed }) → { list, get, add, remove }; `unnamed()`
 * names a clip whose file has no name, in the interface language.
 * add(file) refuses what is not audio or larger than 25 MB before reading a byte, and fails
 * (rather than listing the clip) when the database refuses the write.
 */
export function createClipStore({ indexedDB, now = () => Date.now(), uuid, readDataUrl, unnamed = () => undefined }) {
  let opening = null;
  const open = () => {
    if (!indexedDB) return Promise.reject(new Error("IndexedDB is unavailable."));
    opening ||= new Promise((resolve, reject) => {
      const req = indexedDB.open(CLIP_DB, 1);
      req.onupgradeneeded = () => {
        if (!req.result.objectStoreNames.contains(CLIP_STORE)) req.result.createObjectStore(CLIP_STORE, { keyPath: "id" });
      };
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => {
        opening = null;
        reject(req.error || new Error("IndexedDB is unavailable."));
      };
    });
    return opening;
  };
  const run = async (mode, fn) => {
    const db = await open();
    const tx = db.transaction(CLIP_STORE, mode);
    const done = new Promise((resolve, reject) => {
      tx.oncomplete = () => resolve();
      tx.onabort = () => reject(tx.error || new Error("IndexedDB transaction aborted"));
      tx.onerror = () => reject(tx.error || new Error("IndexedDB transaction failed"));
    });
    const result = await request(fn(tx.objectStore(CLIP_STORE)));
    await done;
    return result;
  };
  return {
    /** Every clip, newest first. */
    async list() {
      const all = await run("readonly", (store) => store.getAll());
      return (all || []).filter((c) => c && typeof c.id === "string").sort((a, b) => (b.created_at || 0) - (a.created_at || 0));
    },
    async get(id) {
      return (await run("readonly", (store) => store.get(String(id)))) || null;
    },
    async add(file) {
      const name = String(file?.name ?? "");
      if (!file || !String(file.type || "").startsWith("audio/")) throw userError(`${name || "This file"} is not an audio file.`, name ? "notAudio" : "notAudioUnnamed", { name });
      if (!(Number(file.size) <= MAX_CLIP_BYTES)) throw userError(`${name} is larger than 25 MB.`, "tooLarge", { name });
      const dataUrl = await readDataUrl(file);
      const clip = { id: uuid(), name: clipName(name, unnamed()), type: String(file.type), size: Number(file.size), dataUrl, created_at: now() };
      try {
        await run("readwrite", (store) => store.put(clip));
      } catch (error) {
        const reason = String(error?.message || error?.name || "").replace(/\.$/, "");
        throw userError(`${name} could not be saved: ${reason || "storage refused it"}.`, reason ? "notSaved" : "notSavedRefused", { name, reason });
      }
      return clip;
    },
    async remove(id) {
      await run("readwrite", (store) => store.delete(String(id)));
    },
  };
}
