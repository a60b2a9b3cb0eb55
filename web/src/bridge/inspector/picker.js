// The element picker: a highlight box and a label follow the pointer over the workspace and
// its same-origin frames; a click selects, Escape stops.
import { elementLabel } from "./selector.js";
import { isInspectorNode } from "./elements-view.js";

const TAB_STRIP = "#browserTabbar, .browser-tab, .browser-tab-context";

/** Where the tooltip goes: 30 px above the box, or 6 px below when within 34 px of the top; 8 px from the left, 280 px from the right. */
export function tooltipPosition(rect, windowWidth) {
  const top = rect.top < 34 ? rect.bottom + 6 : rect.top - 30;
  const left = Math.max(8, Math.min(rect.left, windowWidth - 280));
  return { left: Math.round(left), top: Math.round(top) };
}

export function createPicker({ win, state, h, onPick, onChange = () => {} }) {
  const doc = win.document;
  let box = null;
  let tip = null;

  const frameWindows = () => {
    const list = [win];
    for (const frame of doc.querySelectorAll("iframe, frame")) {
      try {
        if (frame.contentWindow && frame.contentDocument) list.push(frame.contentWindow);
      } catch {
        /* another origin */
      }
    }
    return list;
  };

  // Offsets of a frame's content in the main window.
  const frameOffset = (w) => {
    if (w === win || !w.frameElement) return { x: 0, y: 0 };
    const r = w.frameElement.getBoundingClientRect();
    return { x: r.left + (w.frameElement.clientLeft || 0), y: r.top + (w.frameElement.clientTop || 0) };
  };

  const pickable = (el) => el && el.nodeType === 1 && !isInspectorNode(el) && el !== el.ownerDocument.body && el !== el.ownerDocument.documentElement;

  function drawHighlight(el) {
    if (!box) {
      box = h("div", { className: "ei-highlight", attrs: { "data-element-inspector": "" } });
      tip = h("div", { className: "ei-tooltip", attrs: { "data-element-inspector": "" } });
      doc.body.append(box, tip);
    }
    const off = frameOffset(el.ownerDocument.defaultView);
    const r = el.getBoundingClientRect();
    const rect = { left: r.left + off.x, top: r.top + off.y, width: r.width, height: r.height, bottom: r.bottom + off.y };
    box.style.cssText = `left:${rect.left}px;top:${rect.top}px;width:${rect.width}px;height:${rect.height}px`;
    tip.textContent = `${elementLabel(el)} ${Math.round(r.width)} x ${Math.round(r.height)}`;
    const at = tooltipPosition(rect, win.innerWidth);
    tip.style.cssText = `left:${at.left}px;top:${at.top}px`;
  }

  function clearHighlight() {
    box?.remove();
    tip?.remove();
    box = null;
    tip = null;
  }

  const onMove = (e) => {
    const el = e.target;
    if (!pickable(el) || el.closest(TAB_STRIP)) return;
    state.hoverTarget = el;
    drawHighlight(el);
  };
  const onClick = (e) => {
    const el = e.target;
    if (el && el.nodeType === 1 && (isInspectorNode(el) || el.closest(TAB_STRIP))) return;
    if (!pickable(el)) return;
    e.preventDefault();
    e.stopPropagation();
    stop();
    onPick(el);
  };
  const swallow = (e) => {
    if (e.target && e.target.nodeType === 1 && !isInspectorNode(e.target) && !e.target.closest(TAB_STRIP)) {
      e.preventDefault();
      e.stopPropagation();
    }
  };
  const onKey = (e) => {
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      stop();
    }
  };
  const follow = () => {
    if (state.hoverTarget && state.hoverTarget.isConnected) drawHighlight(state.hoverTarget);
  };

  // Every listener the picker puts on each window it watches: [type, handler, capture].
  const LISTENERS = [["mousemove", onMove, true], ["click", onClick, true], ["mousedown", swallow, true],
    ["keydown", onKey, true], ["scroll", follow, true], ["resize", follow, false]];

  function start() {
    if (state.active) return;
    state.active = true;
    state.pickWindows = frameWindows();
    for (const w of state.pickWindows) for (const [type, fn, capture] of LISTENERS) w.addEventListener(type, fn, capture);
    onChange();
  }

  function stop() {
    if (!state.active) return;
    state.active = false;
    for (const w of state.pickWindows) {
      try {
        for (const [type, fn, capture] of LISTENERS) w.removeEventListener(type, fn, capture);
      } catch {
        /* the frame is gone */
      }
    }
    state.pickWindows = [];
    state.hoverTarget = null;
    clearHighlight();
    onChange();
  }

  /** A frame loaded anew while picking: its window is watched too. */
  function rebind() {
    if (!state.active) return;
    stop();
    start();
  }

  return { start, stop, toggle: () => (state.active ? stop() : start()), rebind };
}
