// The tab list as one object: every change goes through it, is saved and announced to onChange
// listeners. Private tabs live in memory only: the stored list never holds them.
import * as S from "./state.js";

/** The list as it is stored: without private tabs, the active id pointing at a stored tab. */
export function storableList(list) {
  const tabs = list.tabs.filter((t) => !t.private);
  const activeId = tabs.some((t) => t.id === list.activeId) ? list.activeId : tabs[0]?.id;
  return { activeId, tabs };
}

/**
 * createTabStore({ storage, now, random }): storage is the JSON helper (readJson/writeJson).
 * Members: list, tabs, activeId, active(), find(id), onChange(fn) → off, replace(tab),
 * patch(id, patch), setActive(id), insert(tab, afterId), remove(id), removeMany(ids, survivor), save().
 */
export function createTabStore({ storage, now = () => Date.now(), random = Math.random }) {
  const opts = () => ({ now: now(), random });
  const read = () => {
    const raw = storage.readJson(S.KEYS.tabs, null, { legacy: S.KEYS.tabsV1, accept: (v) => Array.isArray(v?.tabs) });
    return S.normalizeTabList(raw, opts());
  };
  let list = read();
  const listeners = new Set();
  const changed = () => {
    for (const fn of [...listeners]) fn(list);
  };
  const store = {
    get list() {
      return list;
    },
    get tabs() {
      return list.tabs;
    },
    get activeId() {
      return list.activeId;
    },
    active: () => list.tabs.find((t) => t.id === list.activeId) || list.tabs[0],
    find: (id) => list.tabs.find((t) => t.id === id),
    onChange(fn) {
      listeners.add(fn);
      return () => listeners.delete(fn);
    },
    /** Normalises, stores (without private tabs) and announces the list. */
    save() {
      list = S.normalizeTabList(list, opts());
      storage.writeJson(S.KEYS.tabs, S.normalizeTabList(storableList(list), opts()));
      changed();
      return list;
    },
    replace(tab) {
      list = { ...list, tabs: list.tabs.map((t) => (t.id === tab.id ? tab : t)) };
      return tab;
    },
    patch(id, patch) {
      const tab = store.find(id);
      if (!tab) return null;
      return store.replace({ ...tab, ...patch });
    },
    setActive(id) {
      if (store.find(id)) list = { ...list, activeId: id };
    },
    /** Inserts after `afterId` (default: the active tab) without changing the active tab; null at the limit. */
    insert(tab, afterId = list.activeId) {
      const next = S.insertTab(list, tab, afterId);
      if (!next) return null;
      list = { ...next, activeId: list.activeId };
      return tab;
    },
    /** Removes one tab; an empty list gets a start tab; the first tab becomes active when it was. */
    remove(id) {
      const tab = store.find(id);
      if (!tab) return null;
      list = S.removeTab(list, id, opts());
      return tab;
    },
    /**
     * Removes several tabs at once. The tab that stays active is chosen first (`survivor` when it
     * stays, else the active tab when it stays, else the first tab left), so no tab in between is
     * ever shown. Returns the removed tabs.
     */
    removeMany(ids, survivor = null) {
      const drop = new Set(ids);
      const removed = list.tabs.filter((t) => drop.has(t.id));
      const tabs = list.tabs.filter((t) => !drop.has(t.id));
      if (!tabs.length) tabs.push(S.newTab({ type: "start" }, opts()));
      const keep = [survivor, list.activeId].find((id) => id && tabs.some((t) => t.id === id)) || tabs[0].id;
      list = { activeId: keep, tabs };
      return removed;
    },
    /** Reads the stored list again (tests; another document wrote it). */
    reload() {
      list = read();
      changed();
      return list;
    },
  };
  return store;
}
