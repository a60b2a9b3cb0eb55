// Structural actions on pages (delete, rename, move), remembered so that the last one can be undone.
import { SHELL_STRINGS } from "./shell-strings.js";

export function installActions(ctx) {
  const { CV } = ctx;
  const { state } = CV;
  const s = ctx.strings(SHELL_STRINGS);
  const writeJson = (key, value) => ctx.storage.writeJson(key, value);
  CV.recordAction = function recordAction(action) {
    const entry = { ...action, at: Date.now() };
    state.actionHistory.push(entry);
    if (state.actionHistory.length > 50) state.actionHistory.shift();
    return entry;
  };

  CV.deletePage = async function deletePage(id) {
    const page = state.pages.find((p) => p.id === id);
    await CV.api.del(id);
    const action = CV.recordAction({ type: "delete", id, title: page?.title });
    state.tabs = state.tabs.filter((x) => x !== id);
    writeJson("tabs", state.tabs);
    if (state.current?.id === id) {
      CV.clearEditor();
      CV.openHome();
    }
    await CV.loadTree();
    // The page went to the trash: say so, with the way back (the same undo as Ctrl+Z).
    const title = page?.title || ctx.t("Untitled");
    ctx.toast(s("movedToTrash", { title }), {
      action: {
        label: s("undo"),
        run: async () => {
          if (await CV.undoAction(action)) ctx.toast(s("restored", { title }));
        },
      },
    });
  };

  /**
   * Undoes the last structural action, or the given one (as recorded) while it is still undoable;
   * resolves with it, or false when there was none (or it was undone already).
   */
  CV.undoAction = async function undoAction(which) {
    const at = which ? state.actionHistory.lastIndexOf(which) : state.actionHistory.length - 1;
    if (at < 0) return false;
    const [last] = state.actionHistory.splice(at, 1);
    if (last.type === "delete") await CV.api.restore(last.id);
    else if (last.type === "rename") await CV.patchPage(last.id, { title: last.before });
    else if (last.type === "move") await CV.patchPage(last.id, { parent_id: last.before ?? null });
    await CV.loadTree();
    return last;
  };
}
