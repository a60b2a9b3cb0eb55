// Local implementations of the private-data functions of CV.api over IndexedDB.
import { wrap } from "idb";
import { openStoreDb, VERSIONS_BY_PAGE } from "./db.js";
import {
  normalizePage, blocksOf, contentText, visibleIds, retentionDays, sortTasks,
  buildGraph, pageStats, writingStats, markdownToBlocks, importTitle, categoryKey, isTextLike,
  UPDATABLE_FIELDS, DAY_MS, pageMeta, isEncryptedPayload,
} from "./model.js";
import { decodeBuckets, readMeta, writeMeta } from "./meta-buckets.js";

const EMPTY_TEXT = { body: "", lower: "" };

/** Earlier states kept per page: the oldest go first. */
export const MAX_VERSIONS_PER_PAGE = 50;

/** Deletes a page's oldest versions beyond the limit, inside the caller's transaction. */
async function dropOldVersions(tx, pageId, keep = MAX_VERSIONS_PER_PAGE) {
  const index = tx.objectStore("versions").index(VERSIONS_BY_PAGE);
  const range = IDBKeyRange.bound([pageId, -Infinity], [pageId, Infinity]);
  let extra = (await index.count(range)) - keep;
  if (extra <= 0) return;
  let cursor = await index.openCursor(range);
  while (cursor && extra > 0) {
    cursor.delete();
    extra -= 1;
    cursor = await cursor.continue();
  }
}

export const jsonResponse = (status, body) => ({ status, ok: status >= 200 && status < 300, json: async () => body });

const SECRET_FIELDS = { aicfg: ["localApiKey"] };

/**
 * Creates the store. Options: dbName, now(), uuid(), localStorage, channel (a BroadcastChannel-like
 * object used to tell other documents of this origin that pages changed), early (the start-up read
 * of this database, from takeEarlyRead in early-read.js).
 */
export function createLocalStore({
  dbName,
  now = () => Date.now(),
  uuid = () => crypto.randomUUID(),
  localStorage = null,
  channel = null,
  early = null,
} = {}) {
  let dbPromise = null;
  // A read begun as the document started (early-read.js) hands over its connection and, for the
  // first page list, its records.
  // An opening that failed (the database still held by a closing instance of the program) is
  // tried again by the next call rather than kept.
  const db = () => (dbPromise ||= (early
    ? early.then((taken) => (taken?.db ? wrap(taken.db) : openStoreDb(dbName)))
    : openStoreDb(dbName)).catch((error) => {
    dbPromise = null;
    early = null;
    throw error;
  }));
  let earlyRecords = early ? early.then((taken) => taken?.records || null) : null;
  // Session-only secrets, never written to the database.
  const secrets = new Map();

  // In-memory copy of the page metadata (no content), kept in step with this store's own writes
  // and dropped when another document reports a change. The tree, the page list and start-up read
  // only this.
  let meta = null;
  let metaLoad = null;
  // Bumped on every change to the metadata in memory; derived lists are kept until it moves.
  let version = 0;
  // Indexes derived from page content, by page id (the search text): each is built on first use by
  // one read of every page, in slices, and then kept in step with every write of this store, so
  // later searches read no content.
  const textOf = (page) => {
    const body = contentText(page);
    return { body, lower: body.toLowerCase() };
  };
  const contentIndex = (derive) => ({ derive, map: new Map(), complete: false, load: null });
  const indexes = { texts: contentIndex(textOf) };
  let generation = 0;
  let visibleMemo = { version: -1, list: null };

  const loadMeta = async () => {
    if (meta) return meta;
    if (!metaLoad) {
      const gen = generation;
      const loading = (async () => {
        // The records read at start serve the first list, unless a page changed since.
        const startRecords = earlyRecords;
        earlyRecords = null;
        const before = version;
        let records = startRecords && (await startRecords);
        if (!records || version !== before) records = await (await db()).getAll("page_meta");
        // In key order, as a store of one record per page would list them.
        const all = decodeBuckets(records).sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
        const map = new Map();
        for (const rec of all) map.set(rec.id, rec);
        if (gen === generation) {
          meta = map;
          version += 1;
        }
        return map;
      })();
      metaLoad = loading;
      loading.finally(() => {
        if (metaLoad === loading) metaLoad = null;
      }).catch(() => {});
    }
    return metaLoad;
  };
  const remember = (page) => {
    version += 1;
    earlyRecords = null;
    if (meta) meta.set(page.id, pageMeta(page));
    for (const index of Object.values(indexes)) index.map.set(page.id, index.derive(page));
  };
  const forget = (id) => {
    version += 1;
    earlyRecords = null;
    if (meta) meta.delete(id);
    for (const index of Object.values(indexes)) index.map.delete(id);
  };
  const dropCaches = () => {
    generation += 1;
    earlyRecords = null;
    meta = null;
    metaLoad = null;
    for (const key of Object.keys(indexes)) indexes[key] = contentIndex(indexes[key].derive);
    version += 1;
  };
  /** Reads every page's content once, in slices, for the entries of an index not known yet. */
  const loadIndex = async (name, { slice = 400, yieldFn = null } = {}) => {
    const index = indexes[name];
    if (index.complete) return index.map;
    if (!index.load) {
      const gen = generation;
      const loading = (async () => {
        const d = await db();
        let last = null;
        for (;;) {
          const range = last === null ? undefined : IDBKeyRange.lowerBound(last, true);
          const batch = await d.getAll("pages", range, slice);
          if (gen !== generation) return indexes[name].map;
          // A page written since the read began already holds its newer entry.
          for (const rec of batch) if (!index.map.has(rec.id)) index.map.set(rec.id, index.derive(normalizePage(rec, { now: now() })));
          if (batch.length < slice) break;
          last = batch[batch.length - 1].id;
          if (yieldFn) await yieldFn();
        }
        if (gen === generation) index.complete = true;
        return index.map;
      })();
      index.load = loading;
      loading.finally(() => {
        if (index.load === loading) index.load = null;
      }).catch(() => {});
    }
    return index.load;
  };
  const announce = (ids) => {
    try {
      channel?.postMessage({ type: "pages-changed", ids });
    } catch {
      /* other documents will reload on their next start */
    }
  };
  if (channel) {
    channel.onmessage = (event) => {
      if (event?.data?.type === "pages-changed") dropCaches();
    };
  }

  const allMeta = async () => [...(await loadMeta()).values()];
  const liveMeta = async () => (await allMeta()).filter((p) => !p.deleted_at);
  const visibleMeta = async () => {
    const all = await allMeta();
    if (visibleMemo.version === version && visibleMemo.list) return visibleMemo.list;
    const visible = visibleIds(all);
    const list = all.filter((p) => !p.deleted_at && visible.has(p.id));
    visibleMemo = { version, list };
    return list;
  };
  /** Visible pages with their content, for the views that read it (statistics, graph, tasks…). */
  const visiblePages = async () => {
    const ids = new Set((await visibleMeta()).map((p) => p.id));
    const all = await (await db()).getAll("pages");
    const stamp = now();
    const order = new Map([...ids].map((id, i) => [id, i]));
    return all
      .filter((rec) => ids.has(rec.id))
      .map((rec) => normalizePage(rec, { now: stamp }))
      .sort((a, b) => order.get(a.id) - order.get(b.id));
  };

  const getPage = async (id) => {
    const rec = await (await db()).get("pages", id);
    return rec ? normalizePage(rec, { now: now() }) : null;
  };
  const putPage = async (page) => {
    const tx = (await db()).transaction(["pages", "page_meta"], "readwrite");
    tx.objectStore("pages").put(page);
    await writeMeta(tx.objectStore("page_meta"), [pageMeta(page)]);
    await tx.done;
    remember(page);
    announce([page.id]);
    return page;
  };
  const nextSort = async (parentId) => {
    let max = 0;
    for (const p of await allMeta()) if ((p.parent_id ?? null) === (parentId ?? null) && p.sort > max) max = p.sort;
    return Math.max(1, max + 1);
  };
  const purgePage = async (id) => {
    const d = await db();
    const tx = d.transaction(["pages", "page_meta", "versions"], "readwrite");
    tx.objectStore("pages").delete(id);
    await writeMeta(tx.objectStore("page_meta"), [], [id]);
    let cursor = await tx.objectStore("versions").openCursor();
    while (cursor) {
      if (cursor.value.page_id === id) cursor.delete();
      cursor = await cursor.continue();
    }
    await tx.done;
    forget(id);
    announce([id]);
  };

  const readSetting = async (key) => {
    const rec = await (await db()).get("settings", key);
    return rec ? rec.value : undefined;
  };
  const retention = async () => {
    const stored = await readSetting("trashRetentionDays");
    const fallback = localStorage ? localStorage.getItem("cvTrashRetentionDays") : null;
    return retentionDays(stored ?? fallback);
  };

  const api = {
    /** The page list of the tree: metadata only (no `content`, no `cover`). */
    async pages() {
      return (await liveMeta()).sort((a, b) => a.sort - b.sort).map((p) => ({ ...p }));
    },

    async page(id) {
      const page = await getPage(id);
      if (!page) return { error: "not found" };
      page.views += 1;
      await putPage(page);
      return { ...page };
    },

    async create(body = {}) {
      const stamp = now();
      const page = normalizePage({ ...body, id: uuid(), created_at: stamp, updated_at: stamp, deleted_at: null, views: 0 }, { now: stamp });
      page.sort = await nextSort(page.parent_id);
      await putPage(page);
      return { ...page };
    },

    async update(id, body = {}) {
      const d = await db();
      const stored = await getPage(id);
      if (!stored) return jsonResponse(404, { error: "not found" });
      if (body.baseline !== undefined && body.baseline !== null && Number(body.baseline) < stored.updated_at) {
        return jsonResponse(409, { error: "conflit", server_updated_at: stored.updated_at });
      }
      const next = { ...stored };
      for (const field of UPDATABLE_FIELDS) {
        if (!(field in body) || body[field] === undefined) continue;
        const value = body[field];
        next[field] = value !== null && typeof value === "object" ? JSON.stringify(value) : value;
      }
      next.encrypted = next.encrypted ? 1 : 0;
      next.updated_at = now();
      const tx = d.transaction(["pages", "page_meta", "versions"], "readwrite");
      const wroteVersion = "content" in body && body.content !== undefined && next.content !== stored.content;
      if (wroteVersion) {
        tx.objectStore("versions").put({ id: uuid(), page_id: id, title: stored.title, content: stored.content, created_at: next.updated_at });
      }
      tx.objectStore("pages").put(next);
      await writeMeta(tx.objectStore("page_meta"), [pageMeta(next)]);
      if (wroteVersion) await dropOldVersions(tx, id);
      await tx.done;
      remember(next);
      announce([id]);
      return jsonResponse(200, { ...next });
    },

    async del(id) {
      const page = await getPage(id);
      if (!page) return { error: "not found" };
      page.deleted_at = now();
      await putPage(page);
      return { ok: true };
    },

    async discard(id) {
      await purgePage(id);
      return { ok: true };
    },

    async purge(id) {
      await purgePage(id);
      return { ok: true };
    },

    async duplicate(id, deep = false, parentId) {
      const source = await getPage(id);
      if (!source) return null;
      const copyOf = async (page, parent, titled) => {
        const stamp = now();
        const copy = normalizePage({
          ...page,
          id: uuid(),
          title: titled ? `${page.title || "Untitled"} copy` : page.title,
          parent_id: parent,
          views: 0,
          created_at: stamp,
          updated_at: stamp,
          deleted_at: null,
        });
        copy.sort = await nextSort(parent);
        await putPage(copy);
        if (deep) {
          const children = (await liveMeta()).filter((p) => p.parent_id === page.id).sort((a, b) => a.sort - b.sort);
          for (const child of children) {
            const full = await getPage(child.id);
            if (full) await copyOf(full, copy.id, true);
          }
        }
        return copy;
      };
      const copy = await copyOf(source, parentId === undefined ? source.parent_id : parentId, true);
      return { ...copy };
    },

    async versions(id) {
      const all = await (await db()).getAll("versions");
      return all.filter((v) => v.page_id === id).sort((a, b) => b.created_at - a.created_at);
    },

    async version(vid) {
      return (await (await db()).get("versions", vid)) || null;
    },

    async restoreVersion(vid) {
      const v = await api.version(vid);
      if (!v) return jsonResponse(404, { error: "not found" });
      // An earlier state is encrypted or not by its own shape, whatever the page is now.
      return api.update(v.page_id, { title: v.title, content: v.content, encrypted: isEncryptedPayload(v.content) ? 1 : 0 });
    },

    async trash() {
      const days = await retention();
      const limit = now() - days * DAY_MS;
      const trashed = (await allMeta()).filter((p) => p.deleted_at);
      const kept = [];
      for (const page of trashed) {
        if (page.deleted_at <= limit) await purgePage(page.id);
        else kept.push({ ...page, expires_at: page.deleted_at + days * DAY_MS, retention_days: days });
      }
      return kept.sort((a, b) => b.deleted_at - a.deleted_at);
    },

    async restore(id) {
      const page = await getPage(id);
      if (!page) return { error: "not found" };
      page.deleted_at = null;
      await putPage(page);
      return { ok: true };
    },

    async emptyTrash() {
      const trashed = (await allMeta()).filter((p) => p.deleted_at);
      for (const page of trashed) await purgePage(page.id);
      return { ok: true, purged: trashed.length };
    },

    async search(q) {
      const query = String(q ?? "").trim().toLowerCase();
      if (!query) return [];
      const visible = await visibleMeta();
      const index = await loadIndex("texts");
      // Searching works on pre-built lower-case text; the snippet is cut from the original text.
      const matches = [];
      for (const page of visible) {
        const { lower, body } = index.get(page.id) || EMPTY_TEXT;
        const head = [page.title, page.tags, page.status, page.category].map((v) => String(v ?? "")).join(" ").toLowerCase();
        const at = lower.indexOf(query);
        // Only a query with a space can straddle the joint between the fields and the content.
        if (at < 0 && !head.includes(query) && !(query.includes(" ") && `${head.slice(-query.length)} ${lower.slice(0, query.length)}`.includes(query))) continue;
        const snippet = at < 0 ? "" : `...${body.slice(Math.max(0, at - 42), at + 80).trim()}...`;
        matches.push({ ...page, snippet });
        if (matches.length >= 80) break;
      }
      return matches;
    },

    /** Builds the search text of every page in slices, giving the thread back between them. */
    async warmSearchIndex({ slice = 400, yieldFn = () => new Promise((r) => setTimeout(r, 0)) } = {}) {
      return (await loadIndex("texts", { slice, yieldFn })).size;
    },

    /** Visible pages whose content links to `id`, from the metadata: no content is read. */
    async backlinks(id) {
      return (await visibleMeta())
        .filter((p) => p.id !== id && !p.encrypted && Array.isArray(p.links) && p.links.includes(id))
        .map(({ id: pid, title, icon }) => ({ id: pid, title, icon }));
    },

    async similar() {
      return [];
    },

    async graph() {
      return buildGraph(await visibleMeta());
    },

    async stats() {
      return pageStats(await visiblePages());
    },

    async wstats() {
      return writingStats(await visiblePages(), now());
    },

    /** Open to-dos of the visible pages, from their metadata: no page content is read. */
    async tasks() {
      const list = [];
      for (const page of await visibleMeta()) {
        if (page.encrypted || !Array.isArray(page.todos)) continue;
        for (const todo of page.todos) list.push({ pageId: page.id, pageTitle: page.title, icon: page.icon, ...todo });
      }
      return sortTasks(list);
    },

    async taskToggle(pageId, blockIndex) {
      const page = await getPage(pageId);
      if (!page) return jsonResponse(404, { error: "not found" });
      const blocks = blocksOf(page);
      const block = blocks[blockIndex];
      if (block && block.type === "todo") {
        block.checked = !block.checked;
        block.updated_at = now();
        await api.update(pageId, { content: JSON.stringify(blocks) });
      }
      return jsonResponse(200, { ok: true });
    },

    async habits() {
      return (await (await db()).getAll("habits")).sort((a, b) => a.created_at - b.created_at);
    },

    async addHabit(name, color) {
      const clean = String(name ?? "").trim();
      if (!clean) return { error: "name required" };
      const habit = { id: uuid(), name: clean, color: color || "#7aa2f7", created_at: now() };
      await (await db()).put("habits", habit);
      return habit;
    },

    async delHabit(id) {
      const d = await db();
      const tx = d.transaction(["habits", "habit_logs"], "readwrite");
      tx.objectStore("habits").delete(id);
      let cursor = await tx.objectStore("habit_logs").openCursor();
      while (cursor) {
        if (cursor.value.habit_id === id) cursor.delete();
        cursor = await cursor.continue();
      }
      await tx.done;
      return { ok: true };
    },

    async habitLogs() {
      return (await db()).getAll("habit_logs");
    },

    async logHabit(habitId, day) {
      const d = await db();
      const id = `${habitId}|${day}`;
      if (await d.get("habit_logs", id)) {
        await d.delete("habit_logs", id);
        return { ok: true, done: false };
      }
      await d.put("habit_logs", { id, habit_id: habitId, day, created_at: now() });
      return { ok: true, done: true };
    },

    async getSetting(key) {
      let value = await readSetting(key);
      const fields = SECRET_FIELDS[key];
      if (fields && value && typeof value === "object") {
        // A secret left in a record by an older version moves to memory and out of the database.
        const leaked = fields.filter((f) => value[f]);
        if (leaked.length) {
          for (const f of leaked) secrets.set(`${key}.${f}`, value[f]);
          await api.setSetting(key, value);
        }
        value = { ...value };
        for (const f of fields) {
          if (secrets.has(`${key}.${f}`)) value[f] = secrets.get(`${key}.${f}`);
          else delete value[f];
        }
      }
      return value;
    },

    async setSetting(key, value) {
      let stored = value;
      const fields = SECRET_FIELDS[key];
      if (fields && value && typeof value === "object") {
        stored = { ...value };
        for (const f of fields) {
          if (f in stored) {
            if (stored[f]) secrets.set(`${key}.${f}`, stored[f]);
            else secrets.delete(`${key}.${f}`);
            delete stored[f];
          }
        }
      }
      await (await db()).put("settings", { key, value: stored });
      return { ok: true, status: 200 };
    },

    async categorySources(category) {
      const all = await (await db()).getAll("category_sources");
      const key = category ? categoryKey(category) : null;
      return all
        .filter((s) => !key || s.category === key)
        .sort((a, b) => b.created_at - a.created_at)
        .map(({ dataUrl, ...rest }) => ({ ...rest, hasData: Boolean(dataUrl) }));
    },

    async addCategorySources(category, files = []) {
      const key = categoryKey(category);
      const d = await db();
      const sources = [];
      for (const file of files) {
        const record = await sourceRecord(key, file, { now, uuid });
        await d.put("category_sources", record);
        const { dataUrl, ...rest } = record;
        sources.push({ ...rest, hasData: Boolean(dataUrl) });
      }
      return { ok: true, sources };
    },

    async deleteCategorySource(id) {
      await (await db()).delete("category_sources", id);
      return { ok: true };
    },

    /**
     * Writes the pages of a backup. A page whose local copy was changed after the backup's copy
     * (a later `updated_at`) is kept, not replaced: { imported, skipped }. With
     * `keepVersions`, the local state of each replaced page is kept as a version first.
     */
    async importJson(data, { keepVersions = false } = {}) {
      const list = Array.isArray(data?.pages) ? data.pages : [];
      const incoming = list.map((rec) => normalizePage(rec, { now: now(), uuid }));
      // One transaction for the whole set: a backup of thousands of pages lands in one go.
      const tx = (await db()).transaction(["pages", "page_meta", "versions"], "readwrite");
      const meta = tx.objectStore("page_meta");
      const known = await readMeta(meta, incoming.map((page) => page.id));
      const pages = incoming.filter((page) => !(known.has(page.id) && Number(known.get(page.id).updated_at) > Number(page.updated_at)));
      for (const page of pages) {
        if (known.has(page.id)) {
          const old = keepVersions ? await tx.objectStore("pages").get(page.id) : null;
          if (old && old.content !== page.content) {
            tx.objectStore("versions").put({ id: uuid(), page_id: page.id, title: old.title ?? "", content: old.content, created_at: now() });
          }
        }
        tx.objectStore("pages").put(page);
      }
      await writeMeta(meta, pages.map((page) => pageMeta(page)));
      if (keepVersions) for (const page of pages) if (known.has(page.id)) await dropOldVersions(tx, page.id);
      await tx.done;
      pages.forEach(remember);
      if (pages.length) announce(pages.map((p) => p.id));
      return { imported: pages.length, skipped: incoming.length - pages.length };
    },

    /** Every stored page (trashed ones included, with content) and every version. */
    async snapshot() {
      const d = await db();
      const tx = d.transaction(["pages", "versions"], "readonly");
      const [pages, versions] = await Promise.all([tx.objectStore("pages").getAll(), tx.objectStore("versions").getAll()]);
      await tx.done;
      const stamp = now();
      return { pages: pages.map((rec) => normalizePage(rec, { now: stamp })), versions };
    },

    /**
     * Writes pages (as given), versions and settings records in one transaction: all or nothing.
     * `dropVersionsOf` lists pages whose versions are deleted first.
     */
    async rewrite({ pages = [], versions = [], settings = [], dropVersionsOf = [] } = {}) {
      const d = await db();
      const tx = d.transaction(["pages", "page_meta", "versions", "settings"], "readwrite");
      const normalized = pages.map((rec) => normalizePage(rec, { now: now() }));
      if (dropVersionsOf.length) {
        const drop = new Set(dropVersionsOf);
        let cursor = await tx.objectStore("versions").openCursor();
        while (cursor) {
          if (drop.has(cursor.value.page_id)) cursor.delete();
          cursor = await cursor.continue();
        }
      }
      for (const page of normalized) tx.objectStore("pages").put(page);
      for (const version of versions) tx.objectStore("versions").put(version);
      for (const { key, value } of settings) tx.objectStore("settings").put({ key, value });
      await writeMeta(tx.objectStore("page_meta"), normalized.map((page) => pageMeta(page)));
      await tx.done;
      normalized.forEach(remember);
      if (normalized.length) announce(normalized.map((p) => p.id));
      return { pages: normalized.length, versions: versions.length };
    },

    async import(items = []) {
      let created = 0;
      for (const item of items) {
        const blocks = markdownToBlocks(item.markdown ?? item.text ?? "");
        await api.create({ title: importTitle(item.name), category: "Importe", content: JSON.stringify(blocks) });
        created += 1;
      }
      return { created };
    },

    /** The stored page with its content, without counting a view; null when missing. */
    async record(id) {
      return getPage(id);
    },

    // Internal helpers for the adapter and its tests.
    _db: db,
    _getPage: getPage,
    _putPage: putPage,
    _retention: retention,
    _visiblePages: visiblePages,
    _dropCache: dropCaches,
  };
  return api;
}

async function fileText(file) {
  if (typeof file.text === "function") return file.text();
  return "";
}

async function fileDataUrl(file, type) {
  const buffer = typeof file.arrayBuffer === "function" ? new Uint8Array(await file.arrayBuffer()) : new Uint8Array();
  let binary = "";
  for (let i = 0; i < buffer.length; i += 0x8000) binary += String.fromCharCode(...buffer.subarray(i, i + 0x8000));
  return `data:${type};base64,${btoa(binary)}`;
}

export async function sourceRecord(category, file, { now, uuid }) {
  const name = file.name || "file";
  const type = file.type || "application/octet-stream";
  return {
    id: uuid(),
    category,
    name,
    type,
    size: file.size ?? 0,
    dataUrl: await fileDataUrl(file, type),
    excerpt: isTextLike(name, type) ? (await fileText(file)).slice(0, 12000) : "",
    created_at: now(),
  };
}

export { fileDataUrl };
