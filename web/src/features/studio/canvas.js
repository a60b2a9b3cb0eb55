// The canvas: layers drawn from the document, rulers, grid, selection and the pointer gestures
// (press to select, drag to move, drag the handle to resize). It keeps no document of its own.
import { layerStyle, shownText, STAGE } from "./exporters.js";
import { moveLayer, resizeLayer, pushHistory, findLayer, motionKeyframes } from "./model.js";

const RULER_STEP = 100;

export function createCanvas(ctl) {
  const { h } = ctl;
  const stage = h("div", { className: "ds-stage" });
  const sizer = h("div", { className: "ds-sizer" }, stage);
  const scroller = h("div", { className: "ds-canvas", attrs: { tabindex: "-1" } }, sizer);
  const topInner = h("div", { className: "ds-ruler-inner" });
  const leftInner = h("div", { className: "ds-ruler-inner" });
  const rulerTop = h("div", { className: "ds-ruler ds-ruler-top", attrs: { "aria-hidden": "true" } }, topInner);
  const rulerLeft = h("div", { className: "ds-ruler ds-ruler-left", attrs: { "aria-hidden": "true" } }, leftInner);
  const corner = h("div", { className: "ds-ruler-corner", attrs: { "aria-hidden": "true" } });
  const root = h("div", { className: "ds-canvas-wrap" }, corner, rulerTop, rulerLeft, scroller);
  let rulerZoom = 0;

  scroller.addEventListener("scroll", () => {
    topInner.style.transform = `translateX(${-scroller.scrollLeft}px)`;
    leftInner.style.transform = `translateY(${-scroller.scrollTop}px)`;
  });

  function drawRulers(zoom) {
    if (zoom === rulerZoom) return;
    rulerZoom = zoom;
    topInner.replaceChildren();
    leftInner.replaceChildren();
    topInner.style.width = `${STAGE.w * zoom}px`;
    leftInner.style.height = `${STAGE.h * zoom}px`;
    for (const [inner, length, axis] of [[topInner, STAGE.w, "left"], [leftInner, STAGE.h, "top"]]) {
      inner.style.setProperty("--step", `${RULER_STEP * zoom}px`);
      for (let at = 0; at < length; at += RULER_STEP) {
        const mark = h("span", { className: "ds-ruler-mark", text: String(at) });
        mark.style[axis] = `${at * zoom + 3}px`;
        inner.append(mark);
      }
    }
  }

  function styleLayer(el, layer, index, doc) {
    el.removeAttribute("style");
    for (const [property, value] of layerStyle(layer)) el.style.setProperty(property, value);
    el.style.zIndex = String(index + 1);
    el.classList.toggle("ds-outlined", doc.showOutlines);
    el.classList.toggle("ds-selected", layer.id === doc.selected);
    el.classList.toggle("ds-locked", layer.locked);
  }

  function drawLayer(layer, index, doc) {
    const el = h("div", { className: `ds-layer ds-type-${layer.type}`, dataset: { id: layer.id } });
    styleLayer(el, layer, index, doc);
    const label = shownText(layer);
    if (label) el.append(h("span", { className: "ds-layer-text", text: label }));
    if (layer.type === "frame" && doc.showOutlines) {
      const tag = h("span", { className: "ds-frame-label", text: layer.name });
      tag.style.fontSize = `${12 / doc.zoom}px`;
      el.append(tag);
    }
    if (layer.comments.length) {
      const badge = h("span", { className: "ds-badge", text: String(layer.comments.length), title: layer.comments.map((c) => c.text).join("\n") });
      badge.style.fontSize = `${11 / doc.zoom}px`;
      el.append(badge);
    }
    if (layer.id === doc.selected && !layer.locked) {
      const handle = h("span", { className: "ds-handle", dataset: { handle: "1" }, attrs: { "aria-label": "Resize" } });
      const size = 12 / doc.zoom;
      Object.assign(handle.style, { width: `${size}px`, height: `${size}px`, right: `${-size / 2}px`, bottom: `${-size / 2}px` });
      el.append(handle);
    }
    return el;
  }

  function render(doc) {
    root.classList.toggle("ds-no-rulers", !doc.showRulers);
    root.dataset.canvasTheme = doc.canvasTheme;
    stage.classList.toggle("ds-grid", doc.grid);
    stage.style.setProperty("--grid", `${doc.gridSize}px`);
    stage.style.transform = `scale(${doc.zoom})`;
    sizer.style.width = `${STAGE.w * doc.zoom}px`;
    sizer.style.height = `${STAGE.h * doc.zoom}px`;
    if (doc.showRulers) drawRulers(doc.zoom);
    const nodes = [];
    doc.layers.forEach((layer, index) => {
      if (!layer.hidden) nodes.push(drawLayer(layer, index, doc));
    });
    stage.replaceChildren(...nodes);
  }

  const elementOf = (id) => [...stage.children].find((el) => el.dataset.id === id) || null;

  // ---------- gestures ----------
  let gesture = null;

  stage.addEventListener("pointerdown", (event) => {
    // Pressing the canvas takes the focus from the inspector (its pending edit is committed) so
    // that the keys act on the canvas again.
    scroller.focus({ preventScroll: true });
    const el = event.target.closest?.(".ds-layer");
    const doc = ctl.doc();
    if (!el) {
      if (event.button === 0) ctl.pressEmpty(event);
      return;
    }
    const layer = findLayer(doc, el.dataset.id);
    if (!layer) return;
    const resizing = Boolean(event.target.closest(".ds-handle"));
    if (!ctl.pressLayer(layer, event)) return;
    if (event.button !== 0 || layer.locked) return;
    event.preventDefault();
    gesture = {
      id: layer.id, pointerId: event.pointerId, resizing, moved: false,
      startX: event.clientX, startY: event.clientY, start: { x: layer.x, y: layer.y, w: layer.w, h: layer.h },
      base: ctl.doc(), current: null,
    };
    try {
      stage.setPointerCapture(event.pointerId);
    } catch {
      /* the pointer may already be gone */
    }
  });

  stage.addEventListener("pointermove", (event) => {
    if (!gesture || event.pointerId !== gesture.pointerId) return;
    const dx = event.clientX - gesture.startX;
    const dy = event.clientY - gesture.startY;
    if (!gesture.moved && dx === 0 && dy === 0) return;
    if (!gesture.moved) {
      gesture.moved = true;
      gesture.base = pushHistory(gesture.base);
    }
    const op = gesture.resizing ? resizeLayer : moveLayer;
    gesture.current = op(gesture.base, gesture.id, gesture.start, dx, dy);
    const layer = findLayer(gesture.current, gesture.id);
    const el = elementOf(gesture.id);
    if (el && layer) {
      el.style.left = `${layer.x}px`;
      el.style.top = `${layer.y}px`;
      el.style.width = `${layer.w}px`;
      el.style.height = `${layer.h}px`;
    }
    ctl.dragging(gesture.current);
  });

  const finish = (event) => {
    if (!gesture || event.pointerId !== gesture.pointerId) return;
    const done = gesture;
    gesture = null;
    if (done.moved && done.current) ctl.replace(done.current);
  };
  stage.addEventListener("pointerup", finish);
  stage.addEventListener("pointercancel", finish);

  // ---------- motion ----------
  const running = new Map();

  /** Plays each layer's preset with its duration, delay and easing; → the longest run in ms. */
  function play(layers) {
    let longest = 0;
    for (const layer of layers) {
      const el = elementOf(layer.id);
      if (!el || typeof el.animate !== "function") continue;
      running.get(layer.id)?.forEach((a) => a.cancel());
      const frames = motionKeyframes(layer);
      if (!frames.length) continue;
      const { duration, delay, easing } = layer.animation;
      try {
        const animation = el.animate(frames, { duration, delay, easing, fill: "backwards" });
        running.set(layer.id, [animation]);
        longest = Math.max(longest, duration + delay);
      } catch {
        /* a preset the engine refuses is skipped */
      }
    }
    return longest;
  }

  return {
    root,
    render,
    play,
    element: elementOf,
    size: () => ({ width: scroller.clientWidth, height: scroller.clientHeight }),
    scrollHome: () => scroller.scrollTo?.(0, 0),
    /** Scrolls so that the top-left of the visible layers shows, with a margin. */
    reveal(doc) {
      const shown = doc.layers.filter((l) => !l.hidden);
      if (!shown.length || !scroller.scrollTo) return;
      const left = Math.min(...shown.map((l) => l.x)) - 40;
      const top = Math.min(...shown.map((l) => l.y)) - 40;
      scroller.scrollTo(Math.max(0, left * doc.zoom), Math.max(0, top * doc.zoom));
    },
  };
}
