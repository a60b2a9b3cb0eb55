// Structural actions on pages (delete, rename, move), remembered so that the last one can be undone.

export function installActions(ctx) {
  const { CV } = ctx;
  const { state } = CV;
  const writeJson = (key, value) => ctx.storage.writeJson(key, value);
  CV.recordAction = function recordAction(action) {
    state.actionHistory.push({ ...action, at: Date.now() });
    if (state.actionHistory.length > 50) state.actionHistory.shift();
  };

  CV.deletePage = async function deletePage(id) {
    const page = state.pages.find((p) => p.id === id);
    await CV.api.del(id);
    CV.recordAction({ type: "delete", id, title: page?.title });
    state.tabs = state.tabs.filter((x) => x !== id);
    writeJson("tabs", state.tabs);
    if (state.current?.id === id) {
      CV.clearEditor();
      CV.openHome();
    }
    await CV.loadTree();
  };

  /** Undoes the last structural action; resolves with it, or false when there was none. */
  CV.undoAction = async function undoAction() {
    const last = state.actionHistory.pop();
    if (!last) return false;
    if (last.type === "delete") await CV.api.restore(last.id);
    else if (last.type === "rename") await CV.patchPage(last.id, { title: last.before });
    else if (last.type === "move") await CV.patchPage(last.id, { parent_id: last.before ?? null });
    await CV.loadTree();
    return last;
  };
}
