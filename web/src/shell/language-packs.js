// Language packs: the workspace's scripts carry the English column of their string tables only;
// every other language comes in its own script, /assets/vantrel-lang-<code>-v1.js, loaded before
// that language is used. The build wraps each table as `registerTable(id, { en: {...} })`; a pack
// calls `addPack(code, { id: column })`. Every script of a document (the workspace, the browser
// panel, the packs) carries its own copy of this module, so they meet in one registry kept on the
// document's global object under one symbol; nothing else is global.
//
// Sources that were not built (tests import them as they are) hold every column: with no table
// registered, every language counts as loaded.

const SLOT = Symbol.for("vantrel.languagePacks");
const CODE = /^[a-z]{2}$/;

/** The address of a language's pack. */
export const packAddress = (code) => `/assets/vantrel-lang-${code}-v1.js`;

function registry(scope = globalThis) {
  const found = scope[SLOT];
  if (found && Array.isArray(found.tables) && found.columns && found.loads) return found;
  const fresh = { tables: [], columns: Object.create(null), loads: Object.create(null) };
  Object.defineProperty(scope, SLOT, { value: fresh, configurable: true });
  return fresh;
}

/** Adds a table whose other columns come from packs; returns the same object. */
export function registerTable(id, table, scope = globalThis) {
  const r = registry(scope);
  r.tables.push([id, table]);
  for (const code of Object.keys(r.columns)) {
    if (Object.hasOwn(r.columns[code], id)) table[code] = r.columns[code][id];
  }
  return table;
}

/** A pack's columns, `{ id: column }`, go into every table registered now or later. */
export function addPack(code, columns, scope = globalThis) {
  if (!CODE.test(code) || code === "en" || !columns || typeof columns !== "object") return;
  const r = registry(scope);
  const own = (r.columns[code] ||= Object.create(null));
  Object.assign(own, columns);
  for (const [id, table] of r.tables) {
    if (Object.hasOwn(columns, id)) table[code] = columns[id];
  }
}

/** Whether the words of `code` are there: English always, sources that were not built too. */
export function packLoaded(code, scope = globalThis) {
  const r = registry(scope);
  return code === "en" || r.tables.length === 0 || Boolean(r.columns[code]);
}

/**
 * Loads the pack of `code` once (a failed load may be tried again); resolves when its columns are
 * in the tables, rejects when the script could not be loaded or brought no columns.
 */
export function loadLanguagePack(code, win = globalThis) {
  if (!CODE.test(code)) return Promise.reject(new Error("This language is not available."));
  if (packLoaded(code, win)) return Promise.resolve(code);
  const r = registry(win);
  if (r.loads[code]) return r.loads[code];
  const doc = win.document;
  const pending = new Promise((resolve, reject) => {
    const script = doc.createElement("script");
    const done = (ok) => {
      script.remove();
      if (ok && r.columns[code]) return resolve(code);
      delete r.loads[code];
      return reject(new Error("This language could not be loaded."));
    };
    script.addEventListener("load", () => done(true), { once: true });
    script.addEventListener("error", () => done(false), { once: true });
    script.src = packAddress(code);
    doc.head.append(script);
  });
  r.loads[code] = pending;
  return pending;
}
