// Floating overlays of the browser panel (menus, popovers, lists) and the tracking of the
// workspace's own overlays (modal, palette, menus), each counted while it is shown so that no
// native view ever covers it.
import { h } from "../shell/dom.js";

/**
 * Opens a floating element. `place(el)` positions it once it is in the document. The overlay
 * counter is taken first and released on every close path: Escape, a pointer press outside the
 * element and outside `anchor`, close() itself, or the element leaving the document.
 */
export function openFloating({ win, acquire, className, build, place, anchor = null, onClose = () => {} }) {
  const doc = win.document;
  const release = acquire();
  const el = h("div", { className: `browser-floating ${className || ""}`.trim(), attrs: { role: "dialog" } });
  let closed = false;
  const close = () => {
    if (closed) return;
    closed = true;
    doc.removeEventListener("pointerdown", outside, true);
    doc.removeEventListener("keydown", escape, true);
    el.remove();
    release();
    onClose();
  };
  const outside = (e) => {
    if (el.contains(e.target) || (anchor && anchor.contains(e.target))) return;
    close();
  };
  const escape = (e) => {
    if (e.key === "Escape") {
      e.stopPropagation();
      close();
    }
  };
  build(el, close);
  doc.body.append(el);
  place?.(el);
  doc.addEventListener("pointerdown", outside, true);
  doc.addEventListener("keydown", escape, true);
  return { el, close };
}

/** Keeps an element at (x, y) but `margin` px inside the window. */
export function placeInside(el, x, y, win, margin = 8) {
  const width = el.offsetWidth || 0;
  const height = el.offsetHeight || 0;
  const left = Math.min(Math.max(x, margin), Math.max(margin, win.innerWidth - margin - width));
  const top = Math.min(Math.max(y, margin), Math.max(margin, win.innerHeight - margin - height));
  el.style.left = `${Math.round(left)}px`;
  el.style.top = `${Math.round(top)}px`;
}

/** The workspace's overlays: each holds one count while it lacks the class "hidden". */
export const WORKSPACE_OVERLAYS = ["modal", "palette", "capture-overlay", "treemenu", "blockmenu", "slash", "mention", "mentionPreview", "fmtbar", "pinLock"];

export function watchWorkspaceOverlays(win, acquire, ids = WORKSPACE_OVERLAYS) {
  const held = new Map();
  const check = (el) => {
    const open = el.isConnected && !el.classList.contains("hidden");
    if (open && !held.has(el)) held.set(el, acquire());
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
