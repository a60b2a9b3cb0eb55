// Sidebar width and touch swipes.

export const SIDE_MIN = 180;
export const SIDE_MAX = 560;
export const clampSideWidth = (x) => Math.min(SIDE_MAX, Math.max(SIDE_MIN, Math.round(Number(x) || 0)));

/** "open", "close" or null for a touch swipe on a narrow screen. */
export function swipeAction({ startX, endX, startY = 0, endY = 0, width }) {
  if (width > 760) return null;
  const dx = endX - startX;
  if (Math.abs(dx) <= 80 || Math.abs(dx) < Math.abs(endY - startY)) return null;
  if (dx > 0 && startX <= 40) return "open";
  if (dx < 0) return "close";
  return null;
}

/** CV.collapseSidebar, the resize handle, touch swipes and the narrow-window collapse. */
export function installSidebar(ctx) {
  const { CV, doc, win, $ } = ctx;
  const root = doc.documentElement;
  CV.collapseSidebar = function collapseSidebar(collapsed = true) {
    doc.body.classList.toggle("side-collapsed", collapsed);
  };

  const side = ctx.storage.readText("sideW");
  if (side) root.style.setProperty("--side-w", `${clampSideWidth(side)}px`);
  const handle = $("sideResize");
  if (handle) {
    handle.addEventListener("pointerdown", (e) => {
      e.preventDefault();
      handle.setPointerCapture?.(e.pointerId);
      doc.body.classList.add("resizing");
      let width = null;
      const move = (ev) => {
        width = clampSideWidth(ev.clientX);
        root.style.setProperty("--side-w", `${width}px`);
      };
      const up = () => {
        doc.body.classList.remove("resizing");
        handle.removeEventListener("pointermove", move);
        handle.removeEventListener("pointerup", up);
        handle.removeEventListener("pointercancel", up);
        // Stored once, when the drag ends.
        if (width !== null) ctx.storage.writeText("sideW", String(width));
      };
      handle.addEventListener("pointermove", move);
      handle.addEventListener("pointerup", up);
      handle.addEventListener("pointercancel", up);
    });
    handle.addEventListener("dblclick", () => {
      ctx.storage.remove("sideW");
      root.style.removeProperty("--side-w");
    });
  }
  let touch = null;
  doc.addEventListener("touchstart", (e) => {
    const p = e.touches[0];
    touch = p ? { x: p.clientX, y: p.clientY } : null;
  }, { passive: true });
  doc.addEventListener("touchend", (e) => {
    const p = e.changedTouches[0];
    if (!touch || !p) return;
    const action = swipeAction({ startX: touch.x, endX: p.clientX, startY: touch.y, endY: p.clientY, width: win.innerWidth });
    if (action) CV.collapseSidebar(action === "close");
    touch = null;
  }, { passive: true });
  const narrow = () => {
    if (win.innerWidth <= 760) CV.collapseSidebar(true);
  };
  narrow();
  win.addEventListener("resize", narrow);
}
