import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { Window } from "happy-dom";
import * as M from "../../src/features/studio/model.js";
import { exportSvg, exportCss, exportHtml, exportJson, layerStyle } from "../../src/features/studio/exporters.js";

const docWith = (layers, extra = {}) => M.normalise({ layers, ...extra });

describe("reading a document", () => {
  test("unreadable documents open as the starter document", () => {
    for (const raw of [null, 42, "text", [], undefined]) {
      const doc = M.normalise(raw);
      assert.deepEqual(doc.layers.map((l) => l.id), ["frame-1", "rect-1", "text-1", "button-1"], String(raw));
      assert.equal(doc.selected, "frame-1");
    }
    assert.equal(M.parseDocument("{not json").layers.length, 4, "unreadable text counts as absent");
  });

  // Every field of this document is wrong in some way.
  const damaged = () => M.normalise({
    version: 1, zoom: "NaN", gridSize: 1000, snap: 0, grid: false, showRulers: "no", canvasTheme: "<b>", history: "x", future: [1, "{}"], comments: {},
    selected: "nobody",
    layers: [
      { type: "bogus", x: null, y: "12", w: 2, h: -5, opacity: 400, fill: "red;background:url(x)", stroke: "#12345", blend: "evil", rotate: Infinity },
      { id: "a", type: "text", text: 7, animation: { preset: "spin", easing: "cubic-bezier(1,2,3)", duration: "fast" }, prototype: { trigger: "x", target: "frame-1" } },
      { id: "a", type: "frame", imageData: "javascript:alert(1)" },
      { id: "b", type: "image", imageData: "data:image/png;base64,iVBORw0KGgo=" },
      { id: "c", type: "image", imageData: "https://img.test/a b\".png" },
      "junk",
    ],
  });

  test("a damaged document's own settings are completed field by field", () => {
    const doc = damaged();
    assert.equal(doc.version, 3);
    assert.equal(doc.zoom, 1);
    assert.equal(doc.gridSize, 64);
    assert.equal(doc.snap, true, "booleans count as true unless stored as false");
    assert.equal(doc.grid, false);
    assert.equal(doc.showRulers, true);
    assert.equal(doc.canvasTheme, "midnight");
    assert.deepEqual(doc.history, []);
    assert.deepEqual(doc.future, ["{}"]);
    assert.deepEqual(doc.comments, []);
  });

  test("a damaged layer is completed field by field: type, geometry, colours, text, animation and prototype", () => {
    const [bad, text, , , , junk] = damaged().layers;
    assert.equal(bad.type, "rect");
    assert.deepEqual([bad.x, bad.y, bad.w, bad.h, bad.opacity, bad.rotate], [340, 12, 8, 2, 100, 0]);
    assert.deepEqual([bad.fill, bad.stroke, bad.blend], ["#7aa2f7", "#2a3345", "normal"]);
    assert.equal(text.text, "7");
    assert.deepEqual(text.animation, { preset: "none", duration: 600, delay: 0, easing: "ease-out" });
    assert.deepEqual(text.prototype, { trigger: "click", action: "navigate", target: "frame-1", transition: "smart animate" });
    assert.equal(junk.type, "rect");
  });

  test("layer ids end up unique, and images keep only data: or https addresses, encoded", () => {
    const doc = damaged();
    const [, , frame, img, remote] = doc.layers;
    assert.notEqual(frame.id, "a", "a duplicate id gets a fresh one");
    assert.match(frame.id, /^frame-[0-9a-z]+$/);
    assert.equal(new Set(doc.layers.map((l) => l.id)).size, 6);
    assert.equal(frame.imageData, undefined);
    assert.equal(img.imageData, "data:image/png;base64,iVBORw0KGgo=");
    assert.equal(remote.imageData, "https://img.test/a%20b%22.png");
  });

  test("an unknown selection becomes the last layer", () => {
    const doc = damaged();
    assert.equal(doc.selected, doc.layers.at(-1).id, "an unknown selection becomes the last layer");
  });

  test("an empty layer list stays empty; a missing one is seeded", () => {
    assert.deepEqual(M.normalise({ layers: [] }).layers, []);
    assert.equal(M.normalise({ layers: [] }).selected, "");
    assert.equal(M.normalise({ layers: "x" }).layers.length, 4);
  });

  test("imports take a whole document or one held under document, within bounds", () => {
    assert.equal(M.readImport(JSON.stringify({ document: { layers: [{ type: "card" }] } })).document.layers[0].type, "card");
    assert.equal(M.readImport(JSON.stringify({ layers: [] })).document.layers.length, 0);
    assert.equal(M.readImport("[1]").error, "invalid");
    assert.equal(M.readImport("{").error, "invalid");
    assert.equal(M.readImport(`{"layers":[],"x":${"[".repeat(200)}${"]".repeat(200)}}`).error, "invalid");
    assert.equal(M.readImport("x".repeat(20), 10).error, "too-large");
  });
});

describe("history", () => {
  test("the forty-first snapshot drops the oldest; undo and redo walk the stacks", () => {
    let doc = M.starterDocument();
    for (let i = 0; i < 41; i += 1) doc = M.nudgeLayer(M.pushHistory(doc), "frame-1", 1, 0);
    assert.equal(doc.history.length, 40);
    assert.equal(JSON.parse(doc.history[0]).layers[0].x, 281, "the snapshot at x = 280 was dropped");
    assert.equal(doc.history.every((s) => !s.includes('"history"')), true, "snapshots hold no stacks");
    const back = M.undo(doc);
    assert.equal(M.findLayer(back, "frame-1").x, 320);
    assert.equal(back.future.length, 1);
    const again = M.redo(back);
    assert.equal(M.findLayer(again, "frame-1").x, 321);
    assert.equal(again.future.length, 0);
    assert.equal(M.undo(M.starterDocument()).layers.length, 4, "nothing to undo leaves the document");
  });

  test("a full store drops the oldest snapshots and retries, else reports failure", () => {
    let doc = M.starterDocument();
    for (let i = 0; i < 10; i += 1) doc = M.nudgeLayer(M.pushHistory(doc), "frame-1", 1, 0);
    doc = M.undo(M.undo(doc));
    const room = JSON.stringify({ ...doc, history: doc.history.slice(-3), future: [] }).length;
    const writes = [];
    const result = M.persist(doc, (text) => (writes.push(text.length), text.length <= room ? true : "full"));
    assert.equal(result.ok, true);
    assert.deepEqual(result.doc.future, []);
    assert.ok(result.doc.history.length <= 3 && result.doc.history.length > 0);
    assert.equal(result.doc.history.at(-1), doc.history.at(-1), "the newest snapshots are kept");
    assert.equal(M.persist(doc, () => "full").ok, false);
    assert.equal(M.persist(doc, () => false).ok, false);
  });
});

describe("geometry", () => {
  test("snapping rounds to the grid when on and to whole pixels when off", () => {
    const table = [[13, true, 8, 16], [11, true, 8, 8], [293, true, 8, 296], [13.4, false, 8, 13], [30, true, 16, 32]];
    for (const [v, snap, gridSize, want] of table) assert.equal(M.snapValue(v, { snap, gridSize }), want, `${v} ${snap} ${gridSize}`);
    const doc = M.starterDocument();
    const moved = M.moveLayer(doc, "frame-1", { x: 280, y: 120 }, 13, 13);
    assert.deepEqual([M.findLayer(moved, "frame-1").x % 8, M.findLayer(moved, "frame-1").y % 8], [0, 0]);
    assert.equal(M.findLayer(doc, "frame-1").x, 280, "the input document is untouched");
    const zoomed = M.moveLayer({ ...doc, zoom: 2, snap: false }, "frame-1", { x: 280, y: 120 }, 13, -7);
    assert.deepEqual([M.findLayer(zoomed, "frame-1").x, M.findLayer(zoomed, "frame-1").y], [287, 117]);
    const small = M.resizeLayer(doc, "rect-1", { w: 544, h: 132 }, -2000, -2000);
    assert.deepEqual([M.findLayer(small, "rect-1").w, M.findLayer(small, "rect-1").h], [8, 2]);
  });

  test("align inside the containing frame, or the fallback area outside every frame", () => {
    const doc = docWith([
      { id: "f", type: "frame", x: 100, y: 100, w: 400, h: 300 },
      { id: "in", type: "rect", x: 150, y: 150, w: 100, h: 50 },
      { id: "out", type: "rect", x: 1500, y: 900, w: 100, h: 50 },
    ], { snap: false });
    const table = [
      ["in", "left", 100, 150], ["in", "center", 250, 150], ["in", "right", 400, 150],
      ["in", "top", 150, 100], ["in", "middle", 150, 225], ["in", "bottom", 150, 350],
      ["out", "left", 180, 900], ["out", "right", 1000, 900], ["out", "top", 1500, 100], ["out", "bottom", 1500, 670],
    ];
    for (const [id, how, x, y] of table) {
      const l = M.findLayer(M.alignLayer(doc, id, how), id);
      assert.deepEqual([l.x, l.y], [x, y], `${id} ${how}`);
    }
    const snapped = M.findLayer(M.alignLayer({ ...doc, snap: true, gridSize: 8 }, "in", "center"), "in");
    assert.deepEqual([snapped.x, snapped.y], [248, 152], "the aligned position is snapped");
  });

  test("auto layout stacks the layers inside a frame with padding and gaps", () => {
    const doc = docWith([
      { id: "f", type: "frame", x: 100, y: 100, w: 600, h: 600 },
      { id: "b", type: "rect", x: 300, y: 400, w: 100, h: 40 },
      { id: "a", type: "rect", x: 400, y: 200, w: 80, h: 60 },
      { id: "far", type: "rect", x: 900, y: 900, w: 10, h: 10 },
    ]);
    const v = M.autoLayout(doc, "f", "vertical");
    assert.deepEqual(["a", "b", "far"].map((id) => [M.findLayer(v, id).x, M.findLayer(v, id).y]), [[124, 124], [124, 196], [900, 900]]);
    const h = M.autoLayout(doc, "f", "horizontal");
    assert.deepEqual(["b", "a"].map((id) => [M.findLayer(h, id).x, M.findLayer(h, id).y]), [[124, 124], [236, 124]]);
    assert.equal(M.autoLayout(doc, "a", "vertical"), doc, "only frames lay out");
  });

  test("fit and zoom stay within their bounds", () => {
    let doc = M.starterDocument();
    for (let i = 0; i < 30; i += 1) doc = M.zoomStep(doc, -0.1);
    assert.equal(doc.zoom, 0.35);
    for (let i = 0; i < 30; i += 1) doc = M.zoomStep(doc, 0.1);
    assert.equal(doc.zoom, 2.5);
    assert.equal(M.fitZoom(M.starterLayers(), 5000, 5000), 1.2);
    assert.equal(M.fitZoom([{ x: 0, y: 0, w: 9000, h: 100 }], 500, 500), 0.35);
    assert.equal(M.fitZoom(M.starterLayers(), 940, 5000), 0.9, "(940 - 40) / (280 + 640 + 80)");
  });
});

describe("layer operations", () => {
  test("duplicate, paste, delete and reorder", () => {
    const doc = M.starterDocument();
    const dup = M.duplicateLayer(doc, "rect-1");
    const copy = dup.layers.at(-1);
    assert.deepEqual([copy.name, copy.x, copy.y, dup.selected === copy.id], ["Hero card copy", 352, 202, true]);
    copy.animation.delay = 1;
    assert.equal(M.findLayer(dup, "rect-1").animation.delay, 80, "a deep copy");
    const pasted = M.pasteLayer(doc, M.findLayer(doc, "text-1")).layers.at(-1);
    assert.deepEqual([pasted.x, pasted.y, pasted.name], [390, 246, "Title copy"]);
    const gone = M.deleteLayer(doc, "button-1");
    assert.equal(gone.selected, "text-1");
    let empty = doc;
    for (const l of doc.layers) empty = M.deleteLayer(empty, l.id);
    assert.deepEqual([empty.layers.length, empty.selected], [0, ""]);
    assert.equal(M.normalise(JSON.parse(JSON.stringify(empty))).layers.length, 0, "an emptied canvas stays empty after a reload");
    const order = (d) => d.layers.map((l) => l.id).join(",");
    assert.equal(order(M.reorderLayer(doc, "frame-1", "front")), "rect-1,text-1,button-1,frame-1");
    assert.equal(order(M.reorderLayer(doc, "button-1", "back")), "button-1,frame-1,rect-1,text-1");
    assert.equal(order(M.reorderLayer(doc, "rect-1", "forward")), "frame-1,text-1,rect-1,button-1");
    assert.equal(order(M.reorderLayer(doc, "rect-1", "backward")), "rect-1,frame-1,text-1,button-1");
  });

  test("inspector input: non-finite numbers are ignored, finite ones clamped, colours checked", () => {
    const doc = M.starterDocument();
    const table = [["w", "", 640], ["w", "abc", 640], ["w", "3", 8], ["h", "-1", 2], ["opacity", "250", 100], ["opacity", "-3", 0], ["x", "12.5", 12.5]];
    for (const [key, input, want] of table) assert.equal(M.findLayer(M.setField(doc, "frame-1", key, input), "frame-1")[key], want, `${key}=${input}`);
    assert.equal(M.setField(doc, "frame-1", "fill", "red;x:url(javascript:1)"), doc);
    assert.equal(M.findLayer(M.setField(doc, "frame-1", "fill", "#abc"), "frame-1").fill, "#abc");
    assert.equal(M.setField(doc, "frame-1", "animation.easing", "steps(2) ;"), doc);
    assert.equal(M.findLayer(M.setField(doc, "frame-1", "animation.duration", "900"), "frame-1").animation.duration, 900);
    assert.equal(M.setField(doc, "frame-1", "imageData", "http://plain.test/x.png"), doc);
  });

  test("merge copies layers after ours with fresh ids where taken, 32 px on, last selected", () => {
    const doc = M.starterDocument();
    const other = { layers: [{ id: "frame-1", type: "frame", x: 0, y: 0 }, { id: "fresh", type: "card", x: 10, y: 10 }, { id: "rect-1", type: "rect" }] };
    const merged = M.mergeDocument(doc, other, 1_700_000_000_000);
    const added = merged.layers.slice(4);
    assert.equal(merged.layers.length, 7);
    assert.equal(added[0].id, `frame-${(1_700_000_000_000).toString(36)}-0`);
    assert.equal(added[1].id, "fresh");
    assert.equal(added[2].id, `rect-${(1_700_000_000_000).toString(36)}-2`);
    assert.deepEqual([added[0].x, added[0].y, added[1].x], [32, 32, 42]);
    assert.equal(merged.selected, added[2].id);
    assert.equal(new Set(merged.layers.map((l) => l.id)).size, 7);
    const twice = M.mergeDocument(merged, other, 1_700_000_000_000);
    assert.equal(new Set(twice.layers.map((l) => l.id)).size, 10, "a second merge at the same instant still gets unique ids");
  });

  test("templates add after the existing layers and select the last", () => {
    const doc = M.starterDocument();
    const table = [["hero", 4, "CTA"], ["mobile", 4, "Email input"], ["dashboard", 7, "Chart"], ["settings", 6, "Setting row 4"]];
    for (const [name, count, last] of table) {
      const next = M.applyTemplate(doc, name);
      assert.equal(next.layers.length, 4 + count, name);
      assert.equal(M.selectedLayer(next).name, last);
    }
    const dash = M.applyTemplate(doc, "dashboard").layers.filter((l) => l.name.startsWith("Metric "));
    assert.deepEqual(dash.map((l) => [l.x, l.w, l.h]), [[204, 190, 130], [414, 190, 130], [624, 190, 130], [834, 190, 130]]);
  });

  test("status line", () => {
    const doc = M.starterDocument();
    assert.equal(M.statusLine(doc), "4 layers - 100% - snap - Desktop frame");
    assert.equal(M.statusLine({ ...doc, snap: false, zoom: 0.35, selected: "" }), "4 layers - 35% - free");
  });
});

describe("exports", () => {
  const every = () => {
    const layers = M.TYPES.map((type, i) => ({
      id: `l${i}`, type, x: 10 * i, y: 20 * i, name: `${type} <b>&"name"`,
      text: type === "line" ? "" : `Tom & Jerry <script>alert(1)</script> ${type}`,
    }));
    layers.push({ id: "ghost", type: "text", text: "HIDDEN-TEXT", hidden: true });
    layers.push({ id: "clear", type: "rect", opacity: 0 });
    layers.push({ id: "pic", type: "image", imageData: "data:image/png;base64,iVBORw0KGgo=" });
    return docWith(layers);
  };

  test("SVG: well-formed image/svg+xml, text escaped, hidden layers left out", () => {
    const doc = every();
    const svg = exportSvg(doc);
    const win = new Window();
    const parsed = new win.DOMParser().parseFromString(svg, "image/svg+xml");
    assert.equal(parsed.getElementsByTagName("parsererror").length, 0);
    assert.equal(parsed.documentElement.getAttribute("viewBox"), "0 0 2400 1600");
    assert.equal(parsed.documentElement.children.length, doc.layers.length - 1, "one group per visible layer");
    assert.doesNotMatch(svg, /&(?!(amp|lt|gt|quot|#39);)/, "every ampersand is an entity");
    assert.doesNotMatch(svg, /<script|<b>/);
    assert.doesNotMatch(svg, /HIDDEN-TEXT/);
    assert.match(svg, /Tom &amp; Jerry &lt;script&gt;/);
    const text = [...parsed.getElementsByTagName("text")].map((t) => t.textContent);
    assert.ok(text.includes("Tom & Jerry <script>alert(1)</script> text"));
    const kinds = [...parsed.documentElement.children].map((g) => g.firstElementChild.tagName);
    assert.deepEqual(kinds.slice(0, 13), ["rect", "rect", "ellipse", "text", "line", "text", "rect", "rect", "rect", "rect", "rect", "rect", "rect"]);
    const clear = [...parsed.documentElement.children].at(-2);
    assert.equal(clear.getAttribute("opacity"), "0");
    assert.match(svg, /<image [^>]*href="data:image\/png;base64,iVBORw0KGgo="/);
  });

  test("CSS lists every layer, hidden ones too; HTML holds escaped text of the visible ones", () => {
    const doc = every();
    const css = exportCss(doc);
    assert.equal((css.match(/^\.layer-\d+ \{/gm) || []).length, doc.layers.length);
    assert.match(css, /\.layer-14 \{[^}]*display: none;/);
    assert.match(css, /\.layer-15 \{[^}]*opacity: 0;/);
    assert.match(css, /url\("data:image\/png;base64,iVBORw0KGgo="\)/);
    const html = exportHtml(doc);
    assert.doesNotMatch(html, /<script>alert/);
    assert.doesNotMatch(html, /HIDDEN-TEXT/);
    assert.match(html, /<div class="layer-4">Tom &amp; Jerry &lt;script&gt;alert\(1\)&lt;\/script&gt; text<\/div>/);
    assert.match(html, /<div class="layer-15"><\/div>/, "classes follow the full list, hidden layers included");
    assert.match(html, /width: 2400px;\n {2}height: 1600px;\n {2}background: #0f1520;/);
    const win = new Window();
    const page = new win.DOMParser().parseFromString(html, "text/html");
    assert.equal(page.querySelectorAll(".stage > div").length, doc.layers.length - 1);
    assert.equal(page.querySelectorAll("script").length, 0);
  });

  test("JSON is the document without its stacks; style values come only from checked fields", () => {
    const doc = M.pushHistory(every());
    const json = exportJson(doc);
    assert.match(json, /^\{\n {2}"version": 3,/);
    const back = JSON.parse(json);
    assert.equal(back.history, undefined);
    assert.equal(M.normalise(back).layers.length, doc.layers.length);
    const evil = M.normalise({ layers: [{ type: "rect", fill: "red;}</style><script>", imageData: "https://x.test/\");}</style>" }] }).layers[0];
    const css = layerStyle(evil).map(([k, v]) => `${k}:${v}`).join(";");
    assert.doesNotMatch(css, /<|\)"\)/);
  });
});
