// Floating elements of the browser panel (menus, popovers, lists): each holds the native views
// hidden (CV.holdOverlay) while it is shown.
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
