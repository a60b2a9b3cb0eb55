// The design document and every operation on it, as plain functions: each takes a document and
// returns a new one (the input is left as it was). The canvas and the inspector only call these.
import { createStrings } from "../../shell/i18n.js";
import { STRINGS } from "./strings.js";

const ENGLISH = createStrings(STRINGS);

export const STORAGE_KEY = "cvDesignStudioDocV1";
export const VERSION = 3;
export const HISTORY_LIMIT = 40;
export const ZOOM_MIN = 0.35;
export const ZOOM_MAX = 2.5;
export const MIN_W = 8;
export const MIN_H = 2;
export const GRID_MIN = 4;
export const GRID_MAX = 64;
export const FALLBACK_AREA = { x: 180, y: 100, w: 920, h: 620 };
/** Bounds on what a stored or imported document may hold. */
export const LIMITS = { layers: 2000, text: 20000, name: 200, comments: 500, commentText: 2000, image: 1500000, coord: 100000, id: 80 };

export const TYPES = ["frame", "rect", "ellipse", "text", "line", "arrow", "sticky", "image", "hotspot", "input", "card", "navbar", "component"];
export const TEXT_TYPES = new Set(["text", "arrow", "sticky", "image", "hotspot", "input", "card", "navbar", "component"]);
export const CLEAR_BACKGROUND = new Set(["text", "line", "arrow"]);
export const BLENDS = ["normal", "multiply", "screen", "overlay", "darken", "lighten", "color-dodge", "color-burn", "hard-light", "soft-light", "difference", "exclusion", "hue", "saturation", "color", "luminosity"];
export const EASINGS = ["ease-out", "ease", "ease-in", "ease-in-out", "linear", "cubic-bezier(.2,.8,.2,1)"];
export const PRESETS = ["none", "fade", "slide-up", "scale", "rotate", "pulse"];
export const TRIGGERS = ["click", "hover", "drag", "after delay"];
export const ACTIONS = ["navigate", "open overlay", "swap variant", "external link"];
export const TRANSITIONS = ["smart animate", "instant", "dissolve", "move in", "slide in"];
export const ALIGNS = ["left", "center", "right", "justify"];
export const CONSTRAINTS_X = ["left", "right", "center", "left-right", "scale"];
export const CONSTRAINTS_Y = ["top", "bottom", "center", "top-bottom", "scale"];
export const THEMES = ["midnight", "light"];

const COMMON = {
  w: 180, h: 90, fill: "#7aa2f7", stroke: "#2a3345", strokeWidth: 1, radius: 10, opacity: 100, rotate: 0, flipX: 0, flipY: 0,
  text: "", fontSize: 16, textColor: "#10141d", fontWeight: 750, textAlign: "center", letterSpacing: 0, lineHeight: 1.2,
  shadow: 8, blur: 0, blend: "normal", hidden: false, locked: false, component: false, variant: "Default",
  constraintX: "left", constraintY: "top",
};
const PROTOTYPE = { trigger: "click", action: "navigate", target: "", transition: "smart animate" };
const ANIMATION = { preset: "none", duration: 600, delay: 0, easing: "ease-out" };

export const TYPE_DEFAULTS = {
  frame: { name: "Frame", x: 260, y: 110, w: 480, h: 320, fill: "#ffffff", stroke: "#d8dee9", radius: 18, shadow: 18 },
  rect: {},
  ellipse: { name: "Ellipse", w: 132, h: 132, radius: 999 },
  text: { name: "Text", w: 280, h: 54, fill: "transparent", stroke: "transparent", strokeWidth: 0, radius: 0, shadow: 0, text: "Edit this text", fontSize: 34, textColor: "#f5f7fb", textAlign: "left" },
  line: { name: "Line", w: 230, h: 2, fill: "transparent", stroke: "#7aa2f7", strokeWidth: 3, radius: 0, shadow: 0 },
  arrow: { name: "Arrow", w: 150, h: 44, fill: "transparent", stroke: "transparent", strokeWidth: 0, text: "->", fontSize: 42, textColor: "#7aa2f7", shadow: 0 },
  sticky: { name: "Sticky note", w: 190, h: 150, fill: "#f6d365", stroke: "#f6d365", text: "Idea", fontSize: 20, textColor: "#261b00", textAlign: "left", shadow: 14 },
  image: { name: "Image placeholder", w: 240, h: 150, fill: "#202a3a", stroke: "#506078", text: "Image", textColor: "#dce5f6" },
  hotspot: { name: "Prototype hotspot", w: 150, h: 70, fill: "rgba(122,162,247,.16)", stroke: "#7aa2f7", strokeWidth: 2, text: "Hotspot", textColor: "#dce5f6", shadow: 0 },
  input: { name: "Input field", w: 240, h: 46, fill: "#ffffff", stroke: "#c9d4e4", radius: 10, text: "Placeholder", textColor: "#596579", shadow: 4 },
  card: { name: "Card", w: 260, h: 170, fill: "#ffffff", stroke: "#d8dee9", radius: 18, text: "Card title", fontSize: 20, textColor: "#10141d", shadow: 18 },
  navbar: { name: "Nav bar", w: 520, h: 58, fill: "#111827", stroke: "#111827", radius: 16, text: "Logo    Product    Docs    Account", fontSize: 15, textColor: "#ffffff", shadow: 12 },
  component: { name: "Button component", w: 184, h: 52, radius: 13, text: "Button", textColor: "#08111f", component: true },
};

// ---------- value checks ----------

const HEX = /^#(?:[0-9a-f]{3}|[0-9a-f]{4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;
const FUNC_COLOUR = /^(?:rgb|rgba|hsl|hsla)\(\s*-?[\d.]+%?(?:\s*[,\s/]\s*-?[\d.]+%?){2,3}\s*\)$/i;
const NAMED_COLOUR = /^[a-z]{3,24}$/i;
const BEZIER = /^cubic-bezier\(\s*-?(?:\d+\.?\d*|\.\d+)\s*(?:,\s*-?(?:\d+\.?\d*|\.\d+)\s*){3}\)$/;
const ID = /^[A-Za-z0-9_-]{1,80}$/;
const DATA_IMAGE = /^data:image\/(?:png|jpeg|gif|webp|avif|bmp|svg\+xml);base64,[A-Za-z0-9+/]+={0,2}$/;

/** A colour from a strict pattern (hex, rgb/hsl functions of numbers, a plain colour keyword), else "". */
export function safeColour(value) {
  if (typeof value !== "string") return "";
  const v = value.trim();
  return HEX.test(v) || FUNC_COLOUR.test(v) || NAMED_COLOUR.test(v) ? v : "";
}

export function safeEasing(value) {
  if (typeof value !== "string") return "";
  const v = value.trim();
  return ["ease", "ease-in", "ease-out", "ease-in-out", "linear", "step-start", "step-end"].includes(v) || BEZIER.test(v) ? v : "";
}

const oneOf = (list, value, fallback) => (list.includes(value) ? value : fallback);

/** A finite number clamped to [min, max], or the fallback for anything else (NaN, "", null, text). */
export function finite(value, fallback, min = -Infinity, max = Infinity) {
  const n = typeof value === "number" ? value : typeof value === "string" && value.trim() !== "" ? Number(value) : NaN;
  if (!Number.isFinite(n)) return fallback;
  return Math.min(max, Math.max(min, n));
}

const text = (value, fallback, max) => (typeof value === "string" ? value.slice(0, max) : typeof value === "number" && Number.isFinite(value) ? String(value) : fallback);

/**
 * Image data a layer may show: a base64 data:image/ address or an https address, within the size
 * cap; "" for anything else. The result is safe inside a CSS url("…") and an XML attribute.
 */
export function safeImage(value) {
  if (typeof value !== "string" || !value || value.length > LIMITS.image) return "";
  if (DATA_IMAGE.test(value)) return value;
  if (!/^https:\/\//i.test(value)) return "";
  try {
    const url = new URL(value);
    if (url.protocol !== "https:") return "";
    return url.href.replace(/["'()\\\s<>]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase().padStart(2, "0")}`);
  } catch {
    return "";
  }
}

// ---------- layers ----------

let idCounter = 0;
/** type + "-" + base-36 time + random characters. */
export function newId(type, now = Date.now(), random = Math.random) {
  idCounter = (idCounter + 1) % 1296;
  return `${type}-${now.toString(36)}${idCounter.toString(36)}${Math.floor(random() * 1296).toString(36).padStart(2, "0")}`;
}

const capital = (s) => s.charAt(0).toUpperCase() + s.slice(1);

/** A complete layer: the raw fields checked one by one over the type's defaults. `index` places a new layer. */
export function normaliseLayer(raw, index = 0) {
  const src = raw && typeof raw === "object" && !Array.isArray(raw) ? raw : {};
  const type = TYPES.includes(src.type) ? src.type : "rect";
  const d = { ...COMMON, name: capital(type), x: 340 + 16 * index, y: 170 + 16 * index, ...TYPE_DEFAULTS[type] };
  const C = LIMITS.coord;
  const proto = src.prototype && typeof src.prototype === "object" ? src.prototype : {};
  const anim = src.animation && typeof src.animation === "object" ? src.animation : {};
  const layer = {
    id: typeof src.id === "string" && ID.test(src.id) ? src.id : newId(type),
    type,
    name: text(src.name, d.name, LIMITS.name) || d.name,
    x: finite(src.x, d.x, -C, C),
    y: finite(src.y, d.y, -C, C),
    w: finite(src.w, d.w, MIN_W, C),
    h: finite(src.h, d.h, MIN_H, C),
    fill: safeColour(src.fill) || d.fill,
    stroke: safeColour(src.stroke) || d.stroke,
    strokeWidth: finite(src.strokeWidth, d.strokeWidth, 0, 200),
    radius: finite(src.radius, d.radius, 0, 999),
    opacity: finite(src.opacity, d.opacity, 0, 100),
    rotate: finite(src.rotate, d.rotate, -3600, 3600),
    flipX: src.flipX ? 1 : 0,
    flipY: src.flipY ? 1 : 0,
    text: text(src.text, d.text, LIMITS.text),
    fontSize: finite(src.fontSize, d.fontSize, 1, 800),
    textColor: safeColour(src.textColor) || d.textColor,
    fontWeight: Math.round(finite(src.fontWeight, d.fontWeight, 100, 1000)),
    textAlign: oneOf(ALIGNS, src.textAlign, d.textAlign),
    letterSpacing: finite(src.letterSpacing, d.letterSpacing, -100, 200),
    lineHeight: finite(src.lineHeight, d.lineHeight, 0.5, 10),
    shadow: finite(src.shadow, d.shadow, 0, 400),
    blur: finite(src.blur, d.blur, 0, 400),
    blend: oneOf(BLENDS, src.blend, d.blend),
    hidden: src.hidden === true,
    locked: src.locked === true,
    component: typeof src.component === "boolean" ? src.component : d.component,
    variant: text(src.variant, d.variant, LIMITS.name),
    constraintX: oneOf(CONSTRAINTS_X, src.constraintX, d.constraintX),
    constraintY: oneOf(CONSTRAINTS_Y, src.constraintY, d.constraintY),
    prototype: {
      trigger: oneOf(TRIGGERS, proto.trigger, PROTOTYPE.trigger),
      action: oneOf(ACTIONS, proto.action, PROTOTYPE.action),
      target: text(proto.target, PROTOTYPE.target, 2000),
      transition: oneOf(TRANSITIONS, proto.transition, PROTOTYPE.transition),
    },
    animation: {
      preset: oneOf(PRESETS, anim.preset, ANIMATION.preset),
      duration: finite(anim.duration, ANIMATION.duration, 0, 60000),
      delay: finite(anim.delay, ANIMATION.delay, 0, 60000),
      easing: safeEasing(anim.easing) || ANIMATION.easing,
    },
    comments: normaliseComments(src.comments),
  };
  const image = safeImage(src.imageData);
  if (image) layer.imageData = image;
  return layer;
}

export function normaliseComments(list) {
  if (!Array.isArray(list)) return [];
  const out = [];
  for (const c of list.slice(0, LIMITS.comments)) {
    const body = typeof c === "string" ? c : c && typeof c === "object" ? c.text : null;
    if (typeof body !== "string" || !body.trim()) continue;
    out.push({
      id: c && typeof c.id === "string" && ID.test(c.id) ? c.id : newId("comment"),
      text: body.slice(0, LIMITS.commentText),
      at: finite(c?.at, 0, 0, 8.64e15),
    });
  }
  return out;
}

/** A layer of a type at the next free cascade position of the document. */
export function createLayer(type, doc, extra = {}) {
  return normaliseLayer({ type, ...extra }, doc.layers.length);
}

// ---------- documents ----------

export function starterLayers() {
  return [
    normaliseLayer({ id: "frame-1", type: "frame", name: "Desktop frame", x: 280, y: 120, w: 640, h: 420 }),
    normaliseLayer({ id: "rect-1", type: "rect", name: "Hero card", x: 328, y: 178, w: 544, h: 132, fill: "#17211e", stroke: "#17211e", radius: 18, animation: { preset: "slide-up", duration: 700, delay: 80, easing: "cubic-bezier(.2,.8,.2,1)" } }),
    normaliseLayer({ id: "text-1", type: "text", name: "Title", x: 362, y: 218, w: 360, h: 44, text: "Design your next screen", fontSize: 32, textColor: "#ffffff", animation: { preset: "fade", duration: 500, delay: 160 } }),
    normaliseLayer({ id: "button-1", type: "component", name: "Primary button", x: 362, y: 334, w: 166, h: 48, text: "Get started", animation: { preset: "pulse", duration: 850, delay: 260, easing: "ease-in-out" } }),
  ];
}

export function starterDocument() {
  return {
    version: VERSION, zoom: 1, selected: "frame-1", grid: true, snap: true, gridSize: 8, showRulers: true, showOutlines: true,
    canvasTheme: "midnight", history: [], future: [], comments: [], layers: starterLayers(),
  };
}

const stack = (list) => (Array.isArray(list) ? list.filter((s) => typeof s === "string").slice(-HISTORY_LIMIT) : []);

/**
 * Any value → a complete document. Not an object: the starter document. A missing or non-array
 * layer list: the starter layers (an empty list stays empty). Duplicate or malformed ids get fresh ones.
 */
export function normalise(raw) {
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) return starterDocument();
  const rawLayers = Array.isArray(raw.layers) ? raw.layers.slice(0, LIMITS.layers) : null;
  const layers = rawLayers ? rawLayers.map((l, i) => normaliseLayer(l, i)) : starterLayers();
  const seen = new Set();
  for (const layer of layers) {
    while (seen.has(layer.id)) layer.id = newId(layer.type);
    seen.add(layer.id);
  }
  const selected = typeof raw.selected === "string" && seen.has(raw.selected) ? raw.selected : layers.at(-1)?.id || "";
  return {
    version: VERSION,
    zoom: finite(raw.zoom, 1, ZOOM_MIN, ZOOM_MAX),
    selected,
    grid: raw.grid !== false,
    snap: raw.snap !== false,
    gridSize: Math.round(finite(raw.gridSize, 8, GRID_MIN, GRID_MAX)),
    showRulers: raw.showRulers !== false,
    showOutlines: raw.showOutlines !== false,
    canvasTheme: oneOf(THEMES, raw.canvasTheme, "midnight"),
    history: stack(raw.history),
    future: stack(raw.future),
    comments: normaliseComments(raw.comments),
    layers,
  };
}

/** Stored text → document; unreadable text counts as absent (the starter document). */
export function parseDocument(textValue) {
  if (typeof textValue !== "string") return starterDocument();
  try {
    return normalise(JSON.parse(textValue));
  } catch {
    return starterDocument();
  }
}

/** Imported JSON text → { document } or { error }; a whole document or one held under `document`. */
export function readImport(textValue, maxChars = 16 * 1024 * 1024) {
  if (typeof textValue !== "string" || !textValue.trim()) return { error: "empty" };
  if (textValue.length > maxChars) return { error: "too-large" };
  if (nestingDepth(textValue) > 64) return { error: "invalid" };
  let value;
  try {
    value = JSON.parse(textValue);
  } catch {
    return { error: "invalid" };
  }
  if (value && typeof value === "object" && !Array.isArray(value) && value.document && typeof value.document === "object" && !Array.isArray(value.layers)) value = value.document;
  if (!value || typeof value !== "object" || Array.isArray(value) || !Array.isArray(value.layers)) return { error: "invalid" };
  return { document: normalise(value) };
}

/** Deepest bracket nesting of JSON text, strings skipped. */
export function nestingDepth(src) {
  let depth = 0;
  let max = 0;
  let inString = false;
  for (let i = 0; i < src.length; i += 1) {
    const c = src.charCodeAt(i);
    if (inString) {
      if (c === 92) i += 1;
      else if (c === 34) inString = false;
    } else if (c === 34) inString = true;
    else if (c === 123 || c === 91) max = Math.max(max, ++depth);
    else if (c === 125 || c === 93) depth -= 1;
  }
  return max;
}

const cloneLayer = (l) => ({ ...l, prototype: { ...l.prototype }, animation: { ...l.animation }, comments: l.comments.map((c) => ({ ...c })) });
const withLayers = (doc, layers, extra = {}) => ({ ...doc, layers, ...extra });
export const findLayer = (doc, id) => doc.layers.find((l) => l.id === id) || null;
export const selectedLayer = (doc) => findLayer(doc, doc.selected);

// ---------- history ----------

/** The document without its undo and redo stacks, as JSON. */
export function snapshotOf(doc) {
  const { history: _h, future: _f, ...rest } = doc;
  return JSON.stringify(rest);
}

/** Takes an undo snapshot of the document as it is: pushed on history (40 at most), future cleared. */
export function pushHistory(doc) {
  return { ...doc, history: [...doc.history, snapshotOf(doc)].slice(-HISTORY_LIMIT), future: [] };
}

function restore(snapshot, history, future) {
  const doc = parseDocument(snapshot);
  return { ...doc, history, future };
}

export function undo(doc) {
  if (!doc.history.length) return doc;
  return restore(doc.history.at(-1), doc.history.slice(0, -1), [...doc.future, snapshotOf(doc)].slice(-HISTORY_LIMIT));
}

export function redo(doc) {
  if (!doc.future.length) return doc;
  return restore(doc.future.at(-1), [...doc.history, snapshotOf(doc)].slice(-HISTORY_LIMIT), doc.future.slice(0, -1));
}

/**
 * Serialises the document for storage within what `write(text)` accepts: when a write fails for
 * lack of room, the oldest snapshots are dropped (redo first, then undo) and the write retried.
 * → { ok, doc } with the stacks that were kept.
 */
export function persist(doc, write) {
  let current = doc;
  for (;;) {
    const outcome = write(JSON.stringify(current));
    if (outcome === true) return { ok: true, doc: current };
    if (outcome !== "full") return { ok: false, doc: current };
    if (!current.history.length && !current.future.length) return { ok: false, doc: current };
    const drop = (n) => Math.max(1, Math.ceil(n / 2));
    current = current.future.length
      ? { ...current, future: current.future.slice(drop(current.future.length)) }
      : { ...current, history: current.history.slice(drop(current.history.length)) };
  }
}

// ---------- geometry ----------

/** With snapping on: the nearest multiple of the grid; off: the nearest whole pixel. */
export function snapValue(value, doc) {
  if (doc.snap) {
    const g = doc.gridSize || 8;
    return Math.round(value / g) * g;
  }
  return Math.round(value);
}

function updateLayer(doc, id, fn) {
  let changed = false;
  const layers = doc.layers.map((l) => {
    if (l.id !== id) return l;
    changed = true;
    return fn(cloneLayer(l));
  });
  return changed ? withLayers(doc, layers) : doc;
}

/** Drag: start position + pointer movement / zoom, snapped. Locked layers stay. */
export function moveLayer(doc, id, start, dx, dy) {
  return updateLayer(doc, id, (l) => {
    if (l.locked) return l;
    l.x = snapValue(start.x + dx / doc.zoom, doc);
    l.y = snapValue(start.y + dy / doc.zoom, doc);
    return l;
  });
}

/** Resize handle: size + pointer movement / zoom, snapped, at least 8 × 2. */
export function resizeLayer(doc, id, start, dx, dy) {
  return updateLayer(doc, id, (l) => {
    if (l.locked) return l;
    l.w = Math.max(MIN_W, snapValue(start.w + dx / doc.zoom, doc));
    l.h = Math.max(MIN_H, snapValue(start.h + dy / doc.zoom, doc));
    return l;
  });
}

/** Arrow-key nudge by whole pixels (no snapping). */
export function nudgeLayer(doc, id, dx, dy) {
  return updateLayer(doc, id, (l) => {
    if (l.locked) return l;
    l.x += dx;
    l.y += dy;
    return l;
  });
}

const NUMBER_BOUNDS = {
  x: [-LIMITS.coord, LIMITS.coord], y: [-LIMITS.coord, LIMITS.coord], w: [MIN_W, LIMITS.coord], h: [MIN_H, LIMITS.coord],
  strokeWidth: [0, 200], radius: [0, 999], opacity: [0, 100], rotate: [-3600, 3600], fontSize: [1, 800], fontWeight: [100, 1000],
  letterSpacing: [-100, 200], lineHeight: [0.5, 10], shadow: [0, 400], blur: [0, 400],
};

/**
 * Sets one field of a layer from inspector input. Numbers: non-finite input is ignored (the
 * document comes back unchanged), finite input is clamped. Colours, lists and easings must pass
 * their checks. Dotted keys reach `prototype` and `animation`.
 */
export function setField(doc, id, key, value) {
  const layer = findLayer(doc, id);
  if (!layer) return doc;
  const [group, field] = key.includes(".") ? key.split(".") : [null, key];
  let v = value;
  if (group === "animation") {
    if (field === "duration" || field === "delay") v = finite(value, NaN, 0, 60000);
    else if (field === "preset") v = oneOf(PRESETS, value, null);
    else if (field === "easing") v = safeEasing(value) || null;
    else return doc;
  } else if (group === "prototype") {
    if (field === "trigger") v = oneOf(TRIGGERS, value, null);
    else if (field === "action") v = oneOf(ACTIONS, value, null);
    else if (field === "transition") v = oneOf(TRANSITIONS, value, null);
    else if (field === "target") v = text(value, "", 2000);
    else return doc;
  } else if (group) return doc;
  else if (NUMBER_BOUNDS[field]) {
    v = finite(value, NaN, ...NUMBER_BOUNDS[field]);
    if (field === "fontWeight") v = Math.round(v);
  } else if (["fill", "stroke", "textColor"].includes(field)) v = safeColour(value) || null;
  else if (field === "name") v = text(value, "", LIMITS.name).trim() || null;
  else if (field === "text") v = text(value, "", LIMITS.text);
  else if (field === "variant") v = text(value, "", LIMITS.name);
  else if (field === "textAlign") v = oneOf(ALIGNS, value, null);
  else if (field === "blend") v = oneOf(BLENDS, value, null);
  else if (field === "constraintX") v = oneOf(CONSTRAINTS_X, value, null);
  else if (field === "constraintY") v = oneOf(CONSTRAINTS_Y, value, null);
  else if (["hidden", "locked", "component"].includes(field)) v = Boolean(value);
  else if (field === "flipX" || field === "flipY") v = value ? 1 : 0;
  else if (field === "imageData") {
    if (value === "" || value === null) {
      return updateLayer(doc, id, (l) => {
        delete l.imageData;
        return l;
      });
    }
    v = safeImage(value) || null;
  } else return doc;
  if (v === null || (typeof v === "number" && Number.isNaN(v))) return doc;
  return updateLayer(doc, id, (l) => {
    if (group) l[group][field] = v;
    else l[field] = v;
    return l;
  });
}

/** The first frame (other than the layer) that wholly holds the layer, or null. */
export function containingFrame(doc, layer) {
  return doc.layers.find((f) => f.type === "frame" && f.id !== layer.id && contains(f, layer)) || null;
}

export const contains = (outer, inner) =>
  inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w && inner.y + inner.h <= outer.y + outer.h;

/** Aligns the layer inside its containing frame (or the fallback area), then snaps the position. */
export function alignLayer(doc, id, how) {
  const layer = findLayer(doc, id);
  if (!layer || layer.locked) return doc;
  const box = containingFrame(doc, layer) || FALLBACK_AREA;
  return updateLayer(doc, id, (l) => {
    if (how === "left") l.x = box.x;
    else if (how === "center") l.x = box.x + (box.w - l.w) / 2;
    else if (how === "right") l.x = box.x + box.w - l.w;
    else if (how === "top") l.y = box.y;
    else if (how === "middle") l.y = box.y + (box.h - l.h) / 2;
    else if (how === "bottom") l.y = box.y + box.h - l.h;
    else return l;
    l.x = snapValue(l.x, doc);
    l.y = snapValue(l.y, doc);
    return l;
  });
}

export const AUTO_PADDING = 24;
export const AUTO_GAP = 12;

/** Places the layers wholly inside a frame one after another (by y or x), 24 px in, 12 px apart. */
export function autoLayout(doc, frameId, direction) {
  const frame = findLayer(doc, frameId);
  if (!frame || frame.type !== "frame") return doc;
  const vertical = direction !== "horizontal";
  const inside = doc.layers.filter((l) => l.id !== frame.id && !l.locked && contains(frame, l));
  inside.sort((a, b) => (vertical ? a.y - b.y || a.x - b.x : a.x - b.x || a.y - b.y));
  const place = new Map();
  let cursor = (vertical ? frame.y : frame.x) + AUTO_PADDING;
  for (const l of inside) {
    place.set(l.id, vertical ? { x: frame.x + AUTO_PADDING, y: cursor } : { x: cursor, y: frame.y + AUTO_PADDING });
    cursor += (vertical ? l.h : l.w) + AUTO_GAP;
  }
  return withLayers(doc, doc.layers.map((l) => (place.has(l.id) ? { ...cloneLayer(l), ...place.get(l.id) } : l)));
}

// ---------- layer operations ----------

function copyOf(layer, offset) {
  const copy = cloneLayer(layer);
  copy.id = newId(layer.type);
  copy.name = `${layer.name} copy`.slice(0, LIMITS.name);
  copy.x += offset;
  copy.y += offset;
  return copy;
}

export function addLayer(doc, type, extra = {}) {
  const layer = createLayer(type, doc, extra);
  return withLayers(doc, [...doc.layers, layer], { selected: layer.id });
}

/** Deep copy, new id, name + " copy", 24 px right and down, selected. */
export function duplicateLayer(doc, id) {
  const layer = findLayer(doc, id);
  if (!layer) return doc;
  const copy = copyOf(layer, 24);
  return withLayers(doc, [...doc.layers, copy], { selected: copy.id });
}

/** Pastes a clipboard layer: new id, 28 px right and down, name + " copy". */
export function pasteLayer(doc, clip) {
  if (!clip) return doc;
  const copy = copyOf(normaliseLayer(clip), 28);
  return withLayers(doc, [...doc.layers, copy], { selected: copy.id });
}

export function deleteLayer(doc, id) {
  const layers = doc.layers.filter((l) => l.id !== id);
  if (layers.length === doc.layers.length) return doc;
  return withLayers(doc, layers, { selected: layers.at(-1)?.id || "" });
}

/** "front" | "back" | "forward" | "backward": the layer's place in the drawing order. */
export function reorderLayer(doc, id, where) {
  const from = doc.layers.findIndex((l) => l.id === id);
  if (from < 0) return doc;
  const last = doc.layers.length - 1;
  const to = { front: last, back: 0, forward: Math.min(last, from + 1), backward: Math.max(0, from - 1) }[where];
  if (to === undefined || to === from) return doc;
  const layers = [...doc.layers];
  const [layer] = layers.splice(from, 1);
  layers.splice(to, 0, layer);
  return withLayers(doc, layers);
}

export function selectLayer(doc, id) {
  return id === doc.selected || (id && !findLayer(doc, id)) ? doc : { ...doc, selected: id || "" };
}

/** Adds a comment { id, text, at } to the layer, or to the document when no id is given. */
export function addComment(doc, layerId, body, at = Date.now()) {
  const value = String(body ?? "").trim().slice(0, LIMITS.commentText);
  if (!value) return doc;
  const comment = { id: newId("comment"), text: value, at };
  if (!layerId) return { ...doc, comments: [...doc.comments, comment] };
  return updateLayer(doc, layerId, (l) => {
    l.comments = [...l.comments, comment];
    return l;
  });
}

export function removeComment(doc, layerId, commentId) {
  if (!layerId) return { ...doc, comments: doc.comments.filter((c) => c.id !== commentId) };
  return updateLayer(doc, layerId, (l) => {
    l.comments = l.comments.filter((c) => c.id !== commentId);
    return l;
  });
}

/**
 * Merge: the other document's layers copied after ours, 32 px right and down; a taken id becomes
 * type + "-" + base-36 time + "-" + index. The last merged layer is selected.
 */
export function mergeDocument(doc, other, now = Date.now()) {
  const taken = new Set(doc.layers.map((l) => l.id));
  const incoming = normalise(other).layers.slice(0, Math.max(0, LIMITS.layers - doc.layers.length));
  const added = incoming.map((l, i) => {
    const copy = cloneLayer(l);
    if (taken.has(copy.id)) {
      let n = i;
      copy.id = `${l.type}-${now.toString(36)}-${n}`;
      while (taken.has(copy.id)) copy.id = `${l.type}-${now.toString(36)}-${(n += incoming.length)}`;
    }
    taken.add(copy.id);
    copy.x += 32;
    copy.y += 32;
    return copy;
  });
  if (!added.length) return doc;
  return withLayers(doc, [...doc.layers, ...added], { selected: added.at(-1).id });
}

/** Replaces the drawing with an imported document, keeping this document's undo stacks. */
export function replaceDocument(doc, other) {
  const next = normalise(other);
  return { ...next, history: doc.history, future: doc.future };
}

export function resetDocument(doc) {
  return { ...starterDocument(), history: doc.history, future: doc.future };
}

// ---------- templates ----------

const TEMPLATE_LAYERS = {
  hero: () => [
    { type: "frame", name: "Hero frame", x: 220, y: 100, w: 760, h: 420, fill: "#ffffff" },
    { type: "rect", name: "Hero background", x: 252, y: 132, w: 696, h: 356, fill: "#17211e", stroke: "#17211e", radius: 18 },
    { type: "text", name: "Hero headline", x: 292, y: 196, w: 560, h: 60, text: "Launch faster", fontSize: 44, textColor: "#ffffff" },
    { type: "component", name: "CTA", x: 292, y: 296, w: 168, h: 52, text: "Start now" },
  ],
  mobile: () => [
    { type: "frame", name: "iPhone frame", x: 300, y: 60, w: 390, h: 760, radius: 36 },
    { type: "navbar", x: 320, y: 84, w: 350, h: 58, text: "Logo    Menu" },
    { type: "card", x: 320, y: 166, w: 350, h: 220 },
    { type: "input", name: "Email input", x: 320, y: 410, w: 350, h: 46, text: "you@example.com" },
  ],
  dashboard: () => [
    { type: "frame", name: "Dashboard frame", x: 180, y: 100, w: 920, h: 560 },
    { type: "navbar", name: "Top nav", x: 204, y: 124, w: 872, h: 58 },
    ...[1, 2, 3, 4].map((n) => ({ type: "card", name: `Metric ${n}`, x: 204 + 210 * (n - 1), y: 206, w: 190, h: 130, text: `Metric ${n}` })),
    { type: "rect", name: "Chart", x: 204, y: 360, w: 872, h: 276, fill: "#eef2fb", stroke: "#d8dee9", radius: 14 },
  ],
  settings: () => [
    { type: "frame", name: "Settings frame", x: 260, y: 100, w: 700, h: 520 },
    { type: "text", name: "Settings", x: 292, y: 128, w: 320, h: 44, text: "Settings", fontSize: 32, textColor: "#10141d" },
    ...[1, 2, 3, 4].map((n) => ({ type: "input", name: `Setting row ${n}`, x: 292, y: 196 + 66 * (n - 1), w: 636, h: 46, text: `Setting row ${n}` })),
  ],
};
export const TEMPLATES = Object.keys(TEMPLATE_LAYERS);

/** Adds a template's layers after the existing ones and selects the last one added. */
export function applyTemplate(doc, name) {
  const make = TEMPLATE_LAYERS[name];
  if (!make) return doc;
  const added = make().map((raw, i) => normaliseLayer(raw, doc.layers.length + i));
  return withLayers(doc, [...doc.layers, ...added], { selected: added.at(-1).id });
}

// ---------- view figures ----------

export function zoomStep(doc, delta) {
  const zoom = Math.round(Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, doc.zoom + delta)) * 100) / 100;
  return { ...doc, zoom };
}

/** "Fit": the visible layers' extent (at least 900 × 620, edges plus 80) within the canvas, at most 1.2. */
export function fitZoom(layers, canvasWidth, canvasHeight) {
  let w = 900;
  let h = 620;
  for (const l of layers) {
    if (l.hidden) continue;
    w = Math.max(w, l.x + l.w + 80);
    h = Math.max(h, l.y + l.h + 80);
  }
  const a = Math.max(ZOOM_MIN, (canvasWidth - 40) / w);
  const b = Math.max(ZOOM_MIN, (canvasHeight - 40) / h);
  const zoom = Math.min(1.2, a, b);
  return Number.isFinite(zoom) ? Math.round(zoom * 1000) / 1000 : 1;
}

/** "<n> layers - <zoom>% - snap|free[ - <selected name>]" */
/** The status line, in the words of `s` (the studio's table; English when none is given). */
export function statusLine(doc, s = ENGLISH) {
  const parts = [s("statusLayers", { n: doc.layers.length }), `${Math.round(doc.zoom * 100)}%`, s(doc.snap ? "statusSnap" : "statusFree")];
  const layer = selectedLayer(doc);
  if (layer) parts.push(layer.name);
  return parts.join(" - ");
}

/** Keyframes of a layer's motion preset around its own rotation, mirroring and opacity. */
export function motionKeyframes(layer) {
  const base = `rotate(${layer.rotate}deg) scale(${layer.flipX ? -1 : 1}, ${layer.flipY ? -1 : 1})`;
  const op = Math.min(1, Math.max(0, layer.opacity / 100));
  switch (layer.animation.preset) {
    case "fade": return [{ opacity: 0 }, { opacity: op }];
    case "slide-up": return [{ transform: `translateY(28px) ${base}`, opacity: 0 }, { transform: base, opacity: op }];
    case "scale": return [{ transform: `${base} scale(0.82)` }, { transform: `${base} scale(1)` }];
    case "rotate": return [{ transform: `rotate(${layer.rotate - 18}deg) scale(${layer.flipX ? -1 : 1}, ${layer.flipY ? -1 : 1})` }, { transform: base }];
    case "pulse": return [{ transform: `${base} scale(1)` }, { transform: `${base} scale(1.06)` }, { transform: `${base} scale(1)` }];
    default: return [];
  }
}

/** Timeline bar of a layer: left offset delay / 12 (at most 150) and a width following the duration. */
export function timelineBar(layer) {
  return { left: Math.min(150, layer.animation.delay / 12), width: Math.max(4, Math.min(400, layer.animation.duration / 6)) };
}
