// Browser keys while the panel is shown: the workspace document's own key presses, and the ones
// a native tab view had the focus for, which the native side forwards as "browser-tab-key".

/** The name of a key press as the panel knows it ("Ctrl+T", "Alt+Left", "F5"), or "". */
export function keyName(e) {
  const mod = e.ctrlKey || e.metaKey;
  const key = e.key === "ArrowLeft" ? "Left" : e.key === "ArrowRight" ? "Right" : e.key.length === 1 ? e.key.toUpperCase() : e.key;
  if (key === "F5" && !mod && !e.altKey) return "F5";
  if (e.altKey && !mod && !e.shiftKey && (key === "Left" || key === "Right")) return `Alt+${key}`;
  if (!mod || e.altKey) return "";
  if (key === "Tab") return e.shiftKey ? "Ctrl+Shift+Tab" : "Ctrl+Tab";
  if (e.shiftKey) return key === "T" ? "Ctrl+Shift+T" : "";
  return ["T", "W", "L", "R"].includes(key) ? `Ctrl+${key}` : "";
}

/** What each key does, on the panel's context. */
export function keyActions(p) {
  const step = (delta) => {
    const list = p.tabs.tabs;
    if (list.length < 2) return;
    const at = list.findIndex((t) => t.id === p.tabs.activeId);
    p.activate(list[(at + delta + list.length) % list.length].id);
  };
  return {
    "Ctrl+T": () => p.newTab(),
    "Ctrl+W": () => p.closeTab(p.tabs.activeId),
    "Ctrl+L": () => p.focusAddress(),
    "Ctrl+Tab": () => step(1),
    "Ctrl+Shift+Tab": () => step(-1),
    "Ctrl+Shift+T": () => p.reopenLastClosed(),
    "Alt+Left": () => p.historyMove(-1),
    "Alt+Right": () => p.historyMove(1),
    F5: () => p.reloadActive(),
    "Ctrl+R": () => p.reloadActive(),
  };
}

export function installKeys(p) {
  const actions = keyActions(p);

  /** Runs a key's action when the panel is shown and no floating element holds the keys; true when it did. */
  function runKey(name) {
    const run = actions[name];
    const held = p.CV.overlayCount() - (p.suggestionsOpen() ? 1 : 0);
    if (!run || !p.mounted() || held > 0) return false;
    run();
    return true;
  }

  function onKeyDown(e) {
    const name = keyName(e);
    if (!name) return;
    // Alt+Left/Right inside a text field moves by words there.
    if (name.startsWith("Alt+") && /^(INPUT|TEXTAREA)$/.test(e.target?.tagName || "")) return;
    if (!runKey(name)) return;
    e.preventDefault();
    e.stopPropagation();
  }

  p.doc.addEventListener("keydown", onKeyDown, true);
  Object.assign(p, { runKey });
}
