// Native tab views are drawn above the workspace document: every floating element that can
// cover the content holds them hidden while it is shown. One counter for the whole workspace:
// holdOverlay() takes a count and returns its release (idempotent); each change is announced as
// "cv:overlay-change" with { count } on the document.

export const OVERLAY_EVENT = "cv:overlay-change";

export function createOverlayHold(doc) {
  let count = 0;
  const announce = () => doc.dispatchEvent(new doc.defaultView.CustomEvent(OVERLAY_EVENT, { detail: { count } }));
  return {
    /** Takes a hold; the returned function releases it once, however often it is called. */
    hold() {
      count += 1;
      announce();
      let released = false;
      return () => {
        if (released) return;
        released = true;
        count -= 1;
        announce();
      };
    },
    get count() {
      return count;
    },
  };
}

/** The workspace's own floating elements: each holds while it lacks the class "hidden". */
export const WORKSPACE_OVERLAYS = ["modal", "palette", "capture-overlay", "treemenu", "blockmenu", "slash", "mention", "mentionPreview", "fmtbar", "pinLock"];

export function watchWorkspaceOverlays(win, hold, ids = WORKSPACE_OVERLAYS) {
  const held = new Map();
  const check = (el) => {
    const open = el.isConnected && !el.classList.contains("hidden");
    if (open && !held.has(el)) held.set(el, hold());
    else if (!open && held.has(el)) {
      const release = held.get(el);
      held.delete(el);
      release();
    }
  };
  const elements = ids.map((id) => win.document.getElementById(id)).filter(Boolean);
  const observer = new win.MutationObserver((records) => {
    for (const record of records) check(record.target);
  });
  for (const el of elements) {
    observer.observe(el, { attributes: true, attributeFilter: ["class"] });
    check(el);
  }
  return { check: () => elements.forEach(check), disconnect: () => observer.disconnect() };
}
