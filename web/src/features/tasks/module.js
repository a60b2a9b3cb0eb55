// The Tasks module, loaded on demand: it takes over CV.openTasks from its loading stub.
import { createTaskEdits, visibleIn } from "./edits.js";
import { createTasksView } from "./view.js";

/** The page store as the task edits use it: reads without counting a view, writes against the read copy. */
export function workspaceTaskStore(CV) {
  const current = () => CV.state?.current?.id ?? null;
  return {
    async read(id) {
      // Edits being typed in the open page are written first, so they are not lost or overwritten.
      if (current() === id) await CV.saveNow();
      const page = typeof CV.api.record === "function" ? await CV.api.record(id) : await CV.api.page(id);
      return page && !page.error ? page : null;
    },
    async write(page, blocks) {
      let res;
      try {
        res = await CV.api.update(page.id, { content: JSON.stringify(blocks), baseline: page.updated_at });
      } catch (error) {
        return { error: error?.message || String(error) };
      }
      if (res?.status === 409) return { conflict: true };
      if (!res?.ok) return { error: (await res?.json?.())?.error || "The page could not be saved." };
      if (current() === page.id) await CV.openPage(page.id, { fromHistory: true, reload: true });
      return { ok: true };
    },
    pages: async () => {
      const list = await CV.api.pages();
      return Array.isArray(list) ? list : [];
    },
    visible: visibleIn,
    async create(body) {
      const workspace = CV.state?.activeWorkspace && CV.state.activeWorkspace !== "all" ? CV.state.activeWorkspace : "personal";
      return CV.api.create({ ...body, props: JSON.stringify({ workspace }) });
    },
  };
}

(function install() {
  const win = typeof window === "undefined" ? null : window;
  const CV = win?.CV;
  if (!CV || win.CV_TASKS_MODULE) return;
  win.CV_TASKS_MODULE = true;
  const ctx = CV.context;
  const edits = createTaskEdits(workspaceTaskStore(CV), { now: ctx.now });
  const view = createTasksView(ctx, {
    edits,
    listTasks: () => CV.api.tasks(),
    openPage: (id) => CV.openPage(id),
  });
  CV.openTasks = () => view.open();
})();
