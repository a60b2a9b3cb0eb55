// Page-model preferences kept in local storage: workspaces, custom sections and blank drafts.
import { hasMeaningfulContent } from "./model.js";

export const DEFAULT_WORKSPACES = [
  { id: "personal", name: "Personal" },
  { id: "work", name: "Work" },
  { id: "school", name: "School" },
];
export const DEFAULT_SECTIONS = ["Passwords", "Ideas", "Shopping", "Finance", "Travel", "Health"];

const readList = (ls, key) => {
  try {
    const value = JSON.parse(ls.getItem(key) || "null");
    return Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
};

export function createPageModelPrefs(ls) {
  return {
    workspaces() {
      const list = readList(ls, "cvWorkspaces");
      return list && list.length ? list.filter((w) => w && w.id) : DEFAULT_WORKSPACES.map((w) => ({ ...w }));
    },
    customCategories() {
      return (readList(ls, "cvCustomCategories") || []).filter((c) => typeof c === "string");
    },
    addCustomCategory(name) {
      const clean = String(name ?? "").trim().replace(/\s+/g, " ").slice(0, 48);
      if (!clean) return null;
      const list = this.customCategories();
      if (!list.includes(clean)) ls.setItem("cvCustomCategories", JSON.stringify([...list, clean]));
      return clean;
    },
    hiddenDefaultCategories() {
      return (readList(ls, "cvHiddenDefaultCategories") || []).filter((c) => typeof c === "string");
    },
    sections() {
      const hidden = new Set(this.hiddenDefaultCategories());
      return [...DEFAULT_SECTIONS.filter((s) => !hidden.has(s)), ...this.customCategories()];
    },
    blankDrafts() {
      return (readList(ls, "cvBlankPageDrafts") || []).filter((id) => typeof id === "string");
    },
    rememberBlankDraft(id) {
      const list = this.blankDrafts().filter((x) => x !== id);
      list.push(id);
      ls.setItem("cvBlankPageDrafts", JSON.stringify(list.slice(-120)));
    },
    forgetBlankDraft(id) {
      const list = this.blankDrafts();
      if (list.includes(id)) ls.setItem("cvBlankPageDrafts", JSON.stringify(list.filter((x) => x !== id)));
    },
    isBlankDraft(id) {
      return this.blankDrafts().includes(id);
    },
  };
}

/** True when a draft page left with this title and these blocks is to be removed for good. */
export function isEmptyDraft(title, blocks) {
  return !String(title ?? "").trim() && !hasMeaningfulContent(blocks || []);
}
