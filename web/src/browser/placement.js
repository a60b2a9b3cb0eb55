// Where each native tab view must be now. Native views are opaque child views drawn above the
// workspace: one function, sync(), compares what the panel wants (the active web tab over the
// host rectangle, nothing while an overlay is open) with what the native side was last told,
// and sends only the difference. Every layout change calls sync().

const sameRect = (a, b) => Boolean(a && b) && a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;

/** The host element's rectangle in whole CSS pixels, or null when narrower or lower than 2 px. */
export function hostRect(el) {
  if (!el || !el.isConnected) return null;
  const r = el.getBoundingClientRect();
  if (!(r.width >= 2 && r.height >= 2)) return null;
  return { x: Math.round(r.left), y: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) };
}

/**
 * invoke(command, args) → Promise; measure() → rect | null; target() → id of the tab whose view
 * belongs on top (null: none); create(id, input, rect, visible) → Promise that creates or reuses
 * the view and loads `input` (it rejects on failure); overlays() → how many floating elements
 * hold the views hidden now (the workspace's CV.overlayCount). Call sync() after it changes.
 */
export function createPlacement({ invoke, measure, target, create, overlays = () => 0 }) {
  // What the native side was last told, per tab: { visible, rect, busy }.
  const told = new Map();
  const pending = new Map();
  const quiet = (command, args) => {
    try {
      return Promise.resolve(invoke(command, args)).catch(() => {});
    } catch {
      return Promise.resolve();
    }
  };

  function hide(id) {
    const t = told.get(id);
    if (!t || !t.visible) return;
    t.visible = false;
    quiet("browser_set_tab_visible", { tabId: id, visible: false });
  }

  function sync() {
    const active = target();
    for (const [id, t] of told) if (id !== active && !t.busy) hide(id);
    if (!active) return;
    const current = told.get(active);
    if (current?.busy) return;
    if (overlays() > 0) {
      if (current) hide(active);
      return;
    }
    const rect = measure();
    if (!rect) return;
    if (pending.has(active)) {
      const input = pending.get(active);
      pending.delete(active);
      const record = { visible: true, rect, busy: true };
      told.set(active, record);
      Promise.resolve()
        .then(() => create(active, input, rect, true))
        .then(() => {
          record.busy = false;
          // Forgotten while it was being created (its tab closed or slept): the view must not stay.
          if (told.get(active) !== record) {
            quiet("browser_close_tab", { tabId: active });
            return;
          }
          sync();
        }, () => {
          if (told.get(active) === record) told.delete(active);
        });
      return;
    }
    if (!current) return;
    if (current.visible && sameRect(current.rect, rect)) return;
    current.visible = true;
    current.rect = rect;
    quiet("browser_set_tab_bounds", { tabId: active, bounds: rect, visible: true });
  }

  return {
    sync,
    /** Shows a tab's view with this address (browser_create_tab) as soon as the host is measurable. */
    show(id, input) {
      pending.set(id, input);
      sync();
    },
    /** The view is gone (closed or hibernated). */
    forget(id) {
      pending.delete(id);
      told.delete(id);
    },
    hideAll() {
      for (const id of told.keys()) if (!told.get(id).busy) hide(id);
    },
    get overlays() {
      return overlays();
    },
    isShown: (id) => Boolean(told.get(id)?.visible),
    known: () => [...told.keys()],
  };
}
