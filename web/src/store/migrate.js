// One-time move of the old section pages into tree categories.
import { contentText } from "./model.js";

export const SECTIONS_VERSION = "2026-07-03-categories-1";
const SECTION_TITLES = {
  passwords: "Passwords", ids: "Passwords", id: "Passwords",
  ideas: "Ideas",
  shop: "Shopping", shopping: "Shopping",
  finance: "Finance", travel: "Travel", health: "Health",
};
const STARTER_PHRASES = ["private vault", "product ideas", "purchases", "budgets", "trips", "appointments", "reference numbers", "license keys"];

const plainTitle = (title) => String(title ?? "").trim().toLowerCase().normalize("NFD").replace(/[\u0300-\u036f]/g, "");

/** Changes to make: [{ id, body } for update, { id, trash: true } for the trash]. */
export function planSectionMigration(pages) {
  const ops = [];
  for (const section of pages) {
    if (section.parent_id || section.deleted_at) continue;
    const category = SECTION_TITLES[plainTitle(section.title)];
    if (!category) continue;
    for (const child of pages) {
      if (child.parent_id === section.id && !child.deleted_at) ops.push({ id: child.id, body: { parent_id: null, category } });
    }
    const text = `${section.title} ${contentText(section)}`.toLowerCase();
    if (STARTER_PHRASES.some((phrase) => text.includes(phrase))) ops.push({ id: section.id, trash: true });
    else ops.push({ id: section.id, body: { category } });
  }
  return ops;
}

/** Runs the migration once per profile; returns true when pages changed. */
export async function migrateSections(store, localStorage) {
  if (localStorage.getItem("cvWorkspaceSectionsVersion") === SECTIONS_VERSION) return false;
  // The page list holds no content; only the few section pages are read whole, for their text.
  const pages = await store.pages();
  for (let i = 0; i < pages.length; i += 1) {
    const page = pages[i];
    if (page.parent_id || !SECTION_TITLES[plainTitle(page.title)]) continue;
    const full = await store.record(page.id);
    if (full) pages[i] = full;
  }
  const ops = planSectionMigration(pages);
  for (const op of ops) {
    if (op.trash) await store.del(op.id);
    else await store.update(op.id, op.body);
  }
  localStorage.setItem("cvWorkspaceSectionsVersion", SECTIONS_VERSION);
  return ops.length > 0;
}
