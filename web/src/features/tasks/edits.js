// Writes task changes into their pages: the operations of one page are applied together, with
// one read and one write, and only to blocks that still hold the listed task.
import { applyTaskOps, appendTasks, findInbox, todoBlock } from "./model.js";
import { blocksOf, isHiddenPage } from "../../store/model.js";

/**
 * store: {
 *   read(pageId) → page record (with content) or null,
 *   write(page, blocks) → { ok } | { conflict: true } | { error },
 *   pages() → page metadata list, visible(page) → boolean, create(body) → page,
 * }
 */
export function createTaskEdits(store, { now = () => Date.now() } = {}) {
  /** Applies the operations of one page; one retry when the page changed between read and write. */
  async function applyToPage(pageId, ops) {
    for (let attempt = 0; attempt < 2; attempt += 1) {
      const page = await store.read(pageId);
      if (!page || page.deleted_at || page.encrypted) return { applied: 0, missing: ops.map((op) => op.task) };
      const result = applyTaskOps(blocksOf(page), ops, now());
      if (!result.applied) return { applied: 0, missing: result.missing };
      const saved = await store.write(page, result.blocks);
      if (saved?.conflict) continue;
      if (!saved?.ok) return { applied: 0, missing: [], error: saved?.error || "The page could not be saved." };
      return { applied: result.applied, missing: result.missing };
    }
    return { applied: 0, missing: [], error: "The page changed while it was being saved." };
  }

  /** Runs operations grouped by page, one page after the other. → { applied, missing, errors } */
  async function apply(ops) {
    const byPage = new Map();
    for (const op of ops) {
      if (!byPage.has(op.task.pageId)) byPage.set(op.task.pageId, []);
      byPage.get(op.task.pageId).push(op);
    }
    const total = { applied: 0, missing: [], errors: [] };
    for (const [pageId, list] of byPage) {
      const result = await applyToPage(pageId, list);
      total.applied += result.applied;
      total.missing.push(...result.missing);
      if (result.error) total.errors.push(result.error);
    }
    return total;
  }

  /** The inbox page, created when no usable one exists. */
  async function inbox() {
    const pages = await store.pages();
    const found = findInbox(pages, (p) => store.visible(p, pages));
    if (found) return { page: found, created: false };
    return { page: await store.create({ title: "Tasks", icon: "\u2705", category: "Ideas", content: "[]" }), created: true };
  }

  /** Appends new tasks to the inbox page. → { added, page } or { error } */
  async function add(entries) {
    const list = entries.filter((e) => String(e.text ?? "").trim());
    if (!list.length) return { added: 0 };
    for (let attempt = 0; attempt < 2; attempt += 1) {
      const target = await inbox();
      const page = await store.read(target.page.id);
      if (!page || page.encrypted) return { error: "The inbox page could not be read." };
      const stamp = now();
      const blocks = appendTasks(blocksOf(page), list.map((e) => todoBlock(e, stamp)));
      const saved = await store.write(page, blocks);
      if (saved?.conflict) continue;
      if (!saved?.ok) return { error: saved?.error || "The page could not be saved." };
      return { added: list.length, page, created: target.created };
    }
    return { error: "The page changed while it was being saved." };
  }

  return { apply, add, inbox };
}

/** Pages visible in the tree: no hidden page on the parent chain. */
export function visibleIn(page, pages) {
  const byId = new Map(pages.map((p) => [p.id, p]));
  const seen = new Set();
  for (let node = page; node && !seen.has(node.id); node = node.parent_id ? byId.get(node.parent_id) : null) {
    seen.add(node.id);
    if (isHiddenPage(node)) return false;
  }
  return true;
}
