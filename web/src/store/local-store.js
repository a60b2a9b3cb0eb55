// Local implementations of the private-data functions of CV.api over IndexedDB.
import { openStoreDb } from "./db.js";
import {
  normalizePage, blocksOf, contentText, visibleIds, retentionDays, searchPages, openTasks,
  buildGraph, pageStats, writingStats, markdownToBlocks, importTitle, categoryKey, isTextLike,
  UPDATABLE_FIELDS, DAY_MS,
} from "./model.js";

export const jsonResponse = (status, body) => ({ status, ok: status >= 200 && status < 300, json: async () => body });

const SECRET_FIELDS = { aicfg: ["localApiKey"] };

/**
 * Creates the store. Options: dbName, now(), uuid(), localStorage, channel (a BroadcastChannel-like
 * object used to tell other documents of this origin that pages changed).
 */
export function createLocalStore({
  dbName,
  now = () => Date.now(),
  uuid = () => crypto.randomUUID(),
  localStorage = null,
  channel = null,
} = {}) {
  let dbPromise = null;
  const db = () => (dbPromise ||= openStoreDb(dbName));
  // Session-only secrets, never written to the database.
  const secrets = new Map();

  // In-memory copy of the pages store with its derived search text, kept in step with this
  // store's own writes and dropped when another document reports a change.
  let cache = null;
  let cacheLoad = null;
  const loadCache = async () => {
    if (cache) return cache;
    if (!cacheLoad) {
      cacheLoad = (async () => {
        const all = await (await db()).getAll("pages");
        const map = new Map();
        for (const rec of all) map.set(rec.id, entryOf(normalizePage(rec, { now: now() })));
        cache = map;
        version += 1;
        cacheLoad = null;
        return map;
      })();
    }
    return cacheLoad;
  };
  // Bumped on every change to the copy in memory; derived lists are kept until it moves.
  let version = 0;
  let visibleMemo = { version: -1, list: null };
  const entryOf = (page) => ({ page, text: null });
  const searchText = (entry) => {
    if (entry.text === null) {
      const { page } = entry;
      const body = contentText(page);
      entry.text = { body, head: [page.title, page.tags, page.status, page.category].map((v) => String(v ?? "")).join(" ").toLowerCase(), lower: body.toLowerCase() };
    }
    return entry.text;
  };
  const remember = (page) => {
    version += 1;
    if (cache) cache.set(page.id, entryOf(page));
  };
  const forget = (id) => {
    version += 1;
    if (cache) cache.delete(id);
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
      if (event?.data?.type === "pages-changed") {
        cache = null;
        cacheLoad = null;
        version += 1;
      }
    };
  }

  const allPages = async () => [...(await loadCache()).values()].map((e) => e.page);
  const livePages = async () => (await allPages()).filter((p) => !p.deleted_at);
  const visiblePages = async () => {
    const all = await allPages();
    if (visibleMemo.version === version && visibleMemo.list) return visibleMemo.list;
    const visible = visibleIds(all);
    const list = all.filter((p) => !p.deleted_at && visible.has(p.id));
    visibleMemo = { version, list };
    return list;
  };

  const getPage = async (id) => {
    const rec = await (await db()).get("pages", id);
    return rec ? normalizePage(rec, { now: now() }) : null;
  };
  const putPage = async (page) => {
    await (await db()).put("pages", page);
    remember(page);
    announce([page.id]);
    return page;
  };
  const nextSort = async (parentId) => {
    let max = 0;
    for (const p of await allPages()) if ((p.parent_id ?? null) === (parentId ?? null) && p.sort > max) max = p.sort;
    return Math.max(1, max + 1);
  };
  const purgePage = async (id) => {
    const d = await db();
    const tx = d.transaction(["pages", "versions"], "readwrite");
    tx.objectStore("pages").delete(id);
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
    async pages() {
      return (await livePages()).sort((a, b) => a.sort - b.sort).map((p) => ({ ...p }));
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
      const tx = d.transaction(["pages", "versions"], "readwrite");
      if ("content" in body && body.content !== undefined && next.content !== stored.content) {
        tx.objectStore("versions").put({ id: uuid(), page_id: id, title: stored.title, content: stored.content, created_at: next.updated_at });
      }
      tx.objectStore("pages").put(next);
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
          const children = (await livePages()).filter((p) => p.parent_id === page.id).sort((a, b) => a.sort - b.sort);
          for (const child of children) await copyOf(child, copy.id, true);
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
      return api.update(v.page_id, { title: v.title, content: v.content });
    },

    async trash() {
      const days = await retention();
      const limit = now() - days * DAY_MS;
      const trashed = (await allPages()).filter((p) => p.deleted_at);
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
      const trashed = (await allPages()).filter((p) => p.deleted_at);
      for (const page of trashed) await purgePage(page.id);
      return { ok: true, purged: trashed.length };
    },

    async search(q) {
      const query = String(q ?? "").trim().toLowerCase();
      if (!query) return [];
      const cached = await loadCache();
      const visible = await visiblePages();
      // Searching works on pre-built lower-case text; the snippet is cut from the original text.
      const matches = [];
      for (const page of visible) {
        const { head, lower, body } = searchText(cached.get(page.id));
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
      const entries = [...(await loadCache()).values()];
      for (let i = 0; i < entries.length; i += slice) {
        for (const entry of entries.slice(i, i + slice)) searchText(entry);
        await yieldFn();
      }
      return entries.length;
    },

    async backlinks(id) {
      return (await visiblePages())
        .filter((p) => p.id !== id && !p.encrypted && String(p.content).includes(id))
        .map(({ id: pid, title, icon }) => ({ id: pid, title, icon }));
    },

    async similar() {
      return [];
    },

    async graph() {
      return buildGraph(await visiblePages());
    },

    async stats() {
      return pageStats(await visiblePages());
    },

    async wstats() {
      return writingStats(await visiblePages(), now());
    },

    async tasks() {
      return openTasks(await visiblePages());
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

    async importJson(data) {
      const list = Array.isArray(data?.pages) ? data.pages : [];
      const pages = list.map((rec) => normalizePage(rec, { now: now(), uuid }));
      // One transaction for the whole set: a backup of thousands of pages lands in one go.
      const tx = (await db()).transaction("pages", "readwrite");
      for (const page of pages) tx.store.put(page);
      await tx.done;
      pages.forEach(remember);
      if (pages.length) announce(pages.map((p) => p.id));
      return { imported: list.length };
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

    // Internal helpers for the adapter and its tests.
    _db: db,
    _getPage: getPage,
    _putPage: putPage,
    _retention: retention,
    _allPages: allPages,
    _visiblePages: visiblePages,
    _dropCache() {
      cache = null;
      cacheLoad = null;
      version += 1;
    },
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
