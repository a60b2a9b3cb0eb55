// Undo history of the open page's block list. Structural changes push a snapshot at once; a
// typing burst is one step: its snapshot is taken at the first keystroke and pushed once the
// burst has been quiet for `quietMs`, only when the blocks changed.

export const UNDO_LIMIT = 100;

/**
 * createUndo({ state, timers, quietMs, now }) — `state` holds `blocks`, `undoStack`, `redoStack`
 * (the shell's state object); `timers` has setTimeout/clearTimeout of the window.
 */
export function createUndo({ state, timers, quietMs = 800, now = () => Date.now() }) {
  let burst = null; // snapshot taken before the current typing burst
  let timer = null;

  const push = (snapshot) => {
    state.undoStack.push(snapshot);
    if (state.undoStack.length > UNDO_LIMIT) state.undoStack.shift();
    state.redoStack = [];
    state.lastBlockEditAt = now();
  };

  /** Ends the pending burst now: pushes its snapshot when the blocks changed. */
  function flush() {
    if (timer !== null) timers.clearTimeout(timer);
    timer = null;
    if (burst !== null && burst !== JSON.stringify(state.blocks)) push(burst);
    burst = null;
  }

  return {
    /** Before a structural change: the state as it is now becomes one undo step. */
    pushUndo() {
      flush();
      push(JSON.stringify(state.blocks));
    },
    /** Before each keystroke of a typing burst. */
    lazyUndo() {
      if (burst === null) burst = JSON.stringify(state.blocks);
      if (timer !== null) timers.clearTimeout(timer);
      timer = timers.setTimeout(flush, quietMs);
    },
    flush,
    /** Restores the previous state; false when there is none. */
    undo() {
      flush();
      const last = state.undoStack.pop();
      if (last === undefined) return false;
      state.redoStack.push(JSON.stringify(state.blocks));
      state.blocks = JSON.parse(last);
      return true;
    },
    redo() {
      flush();
      const next = state.redoStack.pop();
      if (next === undefined) return false;
      state.undoStack.push(JSON.stringify(state.blocks));
      state.blocks = JSON.parse(next);
      return true;
    },
    /** Forgets a pending burst (a page was closed). */
    reset() {
      if (timer !== null) timers.clearTimeout(timer);
      timer = null;
      burst = null;
    },
  };
}
