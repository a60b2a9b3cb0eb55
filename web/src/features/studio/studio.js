// The design studio view: left column (layers, tools, templates), toolbar, canvas, motion
// timeline and inspector, wired to the document operations of ./model.js.
import * as M from "./model.js";
import { exportJson, exportSvg, exportCss, exportHtml, FILES } from "./exporters.js";
import { createCanvas } from "./canvas.js";
import { createInspector } from "./inspector.js";
import { isQuotaError } from "../../shell/storage.js";

/** The features listed under the heading: keys "f_<name>" of the studio's table. */
export const FEATURES = [
  "layers", "frames", "components", "templates", "snap", "rulers", "outlines", "zoom", "align", "autoLayout",
  "zOrder", "undo", "copy", "comments", "prototype", "motion", "timeline", "import", "json", "svg", "css", "html",
];

const EDITABLE = /^(INPUT|TEXTAREA|SELECT)$/;
/** Focus in a field where keys belong to the text, not the canvas. */
export function isEditable(el) {
  if (!el || el.nodeType !== 1) return false;
  if (el.isContentEditable) return true;
  if (!EDITABLE.test(el.tagName)) return false;
  const type = (el.getAttribute("type") || "text").toLowerCase();
  return el.tagName !== "INPUT" || !["button", "checkbox", "radio", "range", "color", "file", "submit", "reset"].includes(type);
}

export function mountStudio(ctx, s) {
  const { h, win } = ctx;
  let doc = M.parseDocument(ctx.storage ? ctx.storage.readText(M.STORAGE_KEY, null) : null);
  let tool = "move";
  let clipboard = null;
  let query = "";
  let flashText = "";
  let flashTimer = 0;

  // ---------- storage ----------
  const write = (text) => {
    try {
      (ctx.storage?.raw || win.localStorage).setItem(M.STORAGE_KEY, text);
      return true;
    } catch (error) {
      return isQuotaError(error) ? "full" : false;
    }
  };
  function store(next) {
    const result = M.persist(next, write);
    if (!result.ok) {
      ctx.toast(s("notSaved"));
      flash(s("notSaved"), 4000);
    }
    return result.doc;
  }

  // ---------- changes ----------
  /** An editing action: undo snapshot, change, store, redraw. Nothing happens when the change is refused. */
  function commit(change) {
    const base = M.pushHistory(doc);
    const next = change(base);
    if (next === base) {
      inspector.render(doc);
      return false;
    }
    doc = store(next);
    render();
    return true;
  }
  /** A view setting or a nudge: stored without a snapshot. */
  function setView(change) {
    const next = change(doc);
    if (next === doc) return;
    doc = store(next);
    render();
  }

  const selectedId = () => doc.selected;
  const ctl = {
    h, s,
    doc: () => doc,
    defer: (fn) => win.setTimeout(fn, 0),
    edit: (key, value) => commit((d) => M.setField(d, selectedId(), key, value)),
    reorder: (where) => commit((d) => M.reorderLayer(d, selectedId(), where)),
    align: (how) => {
      if (M.selectedLayer(doc)?.locked) return flash(s("locked"));
      commit((d) => M.alignLayer(d, selectedId(), how));
    },
    autoLayout: (direction) => commit((d) => M.autoLayout(d, selectedId(), direction)),
    removeComment: (layerId, id) => commit((d) => M.removeComment(d, layerId, id)),
    comment: (layerId) => addComment(layerId),
    playSelected,
    chooseImage,
    pressLayer(layer) {
      if (tool === "comment") {
        addComment(layer.id);
        return false;
      }
      if (layer.id !== doc.selected) setView((d) => M.selectLayer(d, layer.id));
      if (tool === "prototype") {
        inspector.showTab("prototype");
        inspector.render(doc);
        return false;
      }
      return true;
    },
    pressEmpty() {
      if (tool === "comment") addComment("");
      else if (doc.selected) setView((d) => ({ ...d, selected: "" }));
    },
    dragging(current) {
      status.textContent = M.statusLine(current, s);
    },
    replace(next) {
      doc = store(next);
      render();
    },
  };

  // ---------- parts ----------
  const canvas = createCanvas(ctl);
  const inspector = createInspector(ctl);
  const btn = (key, onClick, extra = {}) => h("button", { className: "btn ds-btn", type: "button", text: s(key), on: { click: onClick }, dataset: { action: key }, ...extra });

  const search = h("input", { type: "search", className: "ds-search", placeholder: s("search"), attrs: { "aria-label": s("search") } });
  search.addEventListener("input", () => {
    query = search.value.trim().toLowerCase();
    renderList();
  });
  const toolButtons = ["move", "comment", "prototype"].map((name) => btn(`tool${name[0].toUpperCase()}${name.slice(1)}`, () => {
    tool = name;
    if (name === "prototype") inspector.showTab("prototype");
    render();
  }, { dataset: { tool: name } }));
  const layerList = h("ul", { className: "ds-layer-list" });
  const docComments = h("div", { className: "ds-doc-comments" });
  const left = h("aside", { className: "ds-left" },
    h("header", { className: "ds-head" }, h("h2", { text: s("heading") }),
      h("span", { className: "ds-count", text: s("features", { n: FEATURES.length }), title: FEATURES.map((name) => s(`f_${name}`)).join(", ") })),
    search,
    h("div", { className: "ds-buttons ds-tools" }, ...toolButtons),
    h("h3", { text: s("add") }),
    h("div", { className: "ds-buttons ds-add" }, ...M.TYPES.map((type) => h("button", {
      className: "btn ds-btn", type: "button", text: s(`type_${type}`), dataset: { add: type },
      on: { click: () => commit((d) => M.addLayer(d, type)) },
    }))),
    h("h3", { text: s("templates") }),
    h("div", { className: "ds-buttons" }, ...M.TEMPLATES.map((name) => h("button", {
      className: "btn ds-btn", type: "button", text: s(`tpl${name[0].toUpperCase()}${name.slice(1)}`), dataset: { template: name },
      on: { click: () => commit((d) => M.applyTemplate(d, name)) },
    }))),
    h("h3", { text: s("layers") }),
    layerList,
    h("h3", { text: s("comments") }),
    docComments);

  const toolbar = h("div", { className: "ds-toolbar" },
    btn("undo", undo), btn("redo", redo), btn("save", save), btn("import", openImport),
    btn("duplicate", duplicate), btn("delete", remove), btn("copy", copy), btn("paste", paste),
    h("span", { className: "ds-sep" }),
    btn("zoomOut", () => setView((d) => M.zoomStep(d, -0.1)), { title: s("zoomOutTitle") }),
    btn("zoomReset", () => setView((d) => ({ ...d, zoom: 1 }))),
    btn("zoomIn", () => setView((d) => M.zoomStep(d, 0.1)), { title: s("zoomInTitle") }),
    btn("fit", fit), btn("play", () => playAll(false)), btn("preview", () => playAll(true)),
    h("span", { className: "ds-sep" }),
    btn("json", () => download("json")), btn("svg", () => download("svg")), btn("css", () => download("css")), btn("html", () => download("html")),
    btn("copySvg", copySvg), btn("reset", reset));

  const toggle = (key, field) => btn(key, () => setView((d) => (field === "canvasTheme"
    ? { ...d, canvasTheme: d.canvasTheme === "light" ? "midnight" : "light" }
    : { ...d, [field]: !d[field] })), { dataset: { toggle: field } });
  const toggles = [toggle("snap", "snap"), toggle("grid", "grid"), toggle("rulers", "showRulers"), toggle("outlines", "showOutlines"), toggle("theme", "canvasTheme")];
  const gridField = h("input", { type: "number", min: String(M.GRID_MIN), max: String(M.GRID_MAX), step: "1", className: "ds-grid-size", attrs: { "aria-label": s("gridSize") } });
  gridField.addEventListener("change", () => {
    const size = M.finite(gridField.value, NaN, M.GRID_MIN, M.GRID_MAX);
    if (Number.isNaN(size)) gridField.value = String(doc.gridSize);
    else setView((d) => ({ ...d, gridSize: Math.round(size) }));
  });
  const status = h("span", { className: "ds-status", attrs: { role: "status" } });
  const toggleBar = h("div", { className: "ds-toggles" }, ...toggles, h("label", { className: "ds-grid-label" }, s("gridSize"), gridField), status);

  const timelineRows = h("div", { className: "ds-timeline-rows" });
  const timeline = h("section", { className: "ds-timeline" },
    h("header", {}, h("h3", { text: s("timeline") }), btn("playSelected", playSelected)), timelineRows);

  const centre = h("div", { className: "ds-centre" }, toolbar, toggleBar, canvas.root, timeline);
  const root = h("div", { className: "ds-root" }, left, centre, inspector.root);

  // ---------- drawing ----------
  function renderList() {
    const rows = [];
    const layers = [...doc.layers].reverse();
    for (const layer of layers) {
      if (query && !`${layer.name} ${layer.type} ${layer.text}`.toLowerCase().includes(query)) continue;
      const row = h("li", { className: `ds-layer-row${layer.id === doc.selected ? " active" : ""}${layer.hidden ? " is-hidden" : ""}`, dataset: { id: layer.id } },
        h("button", { className: "ds-layer-name", type: "button", text: layer.name, title: s(`type_${layer.type}`), on: { click: () => setView((d) => M.selectLayer(d, layer.id)) } }),
        h("button", { className: "ds-mini", type: "button", text: layer.hidden ? s("show") : s("hide"), on: { click: () => commit((d) => M.setField(d, layer.id, "hidden", !layer.hidden)) } }),
        h("button", { className: "ds-mini", type: "button", text: layer.locked ? s("unlock") : s("lock"), on: { click: () => commit((d) => M.setField(d, layer.id, "locked", !layer.locked)) } }));
      rows.push(row);
    }
    if (!rows.length) rows.push(h("li", { className: "ds-note", text: doc.layers.length ? s("noLayers") : s("emptyCanvas") }));
    layerList.replaceChildren(...rows);
  }

  function renderComments() {
    docComments.replaceChildren(doc.comments.length
      ? h("ul", { className: "ds-comments" }, ...doc.comments.map((c) => h("li", {}, h("span", { text: c.text }),
        h("button", { className: "ds-link", type: "button", text: s("removeComment"), on: { click: () => commit((d) => M.removeComment(d, "", c.id)) } }))))
      : h("p", { className: "ds-note", text: s("noComments") }));
  }

  function renderTimeline() {
    timelineRows.replaceChildren(...doc.layers.map((layer) => {
      const { left: offset, width } = M.timelineBar(layer);
      const bar = h("span", { className: `ds-bar${layer.animation.preset === "none" ? " none" : ""}`, title: `${layer.animation.preset} ${layer.animation.duration} ms` });
      bar.style.marginLeft = `${offset}px`;
      bar.style.width = `${width}px`;
      return h("div", { className: `ds-timeline-row${layer.id === doc.selected ? " active" : ""}` },
        h("span", { className: "ds-timeline-name", text: layer.name }), h("span", { className: "ds-timeline-track" }, bar));
    }));
  }

  function renderStatus() {
    status.textContent = flashText || M.statusLine(doc, s);
  }

  function render() {
    canvas.render(doc);
    renderList();
    renderComments();
    inspector.render(doc);
    renderTimeline();
    for (const b of toolButtons) b.classList.toggle("active", b.dataset.tool === tool);
    for (const b of toggles) {
      const field = b.dataset.toggle;
      const on = field === "canvasTheme" ? doc.canvasTheme === "light" : doc[field];
      b.classList.toggle("active", Boolean(on));
      b.setAttribute("aria-pressed", String(Boolean(on)));
    }
    if (win.document.activeElement !== gridField) gridField.value = String(doc.gridSize);
    root.dataset.tool = tool;
    renderStatus();
  }

  function flash(text, ms = 1600) {
    flashText = text;
    renderStatus();
    win.clearTimeout(flashTimer);
    flashTimer = win.setTimeout(() => {
      flashText = "";
      renderStatus();
    }, ms);
  }

  // ---------- actions ----------
  function undo() {
    if (!doc.history.length) return;
    doc = store(M.undo(doc));
    render();
  }
  function redo() {
    if (!doc.future.length) return;
    doc = store(M.redo(doc));
    render();
  }
  function save() {
    doc = store(doc);
    flash(s("savedLocally"), 1000);
  }
  function duplicate() {
    if (doc.selected) commit((d) => M.duplicateLayer(d, d.selected));
  }
  function remove() {
    if (doc.selected) commit((d) => M.deleteLayer(d, d.selected));
  }
  function copy() {
    const layer = M.selectedLayer(doc);
    if (!layer) return;
    clipboard = JSON.parse(JSON.stringify(layer));
    flash(s("layerCopied"));
  }
  function paste() {
    if (!clipboard) return flash(s("nothingToPaste"));
    commit((d) => M.pasteLayer(d, clipboard));
  }
  function fit() {
    const { width, height } = canvas.size();
    setView((d) => ({ ...d, zoom: M.fitZoom(d.layers, width || 900, height || 620) }));
    canvas.scrollHome();
  }
  function playSelected() {
    const layer = M.selectedLayer(doc);
    if (layer && !layer.hidden) canvas.play([layer]);
  }
  let previewTimer = 0;
  function playAll(preview) {
    const longest = canvas.play(doc.layers.filter((l) => !l.hidden));
    if (!preview) return;
    root.classList.add("ds-previewing");
    flash(s("previewPlaying"), Math.max(1200, longest));
    win.clearTimeout(previewTimer);
    previewTimer = win.setTimeout(() => root.classList.remove("ds-previewing"), Math.max(1200, longest));
  }
  async function addComment(layerId) {
    const text = await ctx.prompt(s("commentTitle"), s("commentAsk"));
    if (text && text.trim()) commit((d) => M.addComment(d, layerId, text, ctx.now()));
  }
  function chooseImage(file) {
    if (!/^image\//.test(file.type || "")) return ctx.toast(s("imageInvalid"));
    const maxBytes = Math.floor((M.LIMITS.image * 3) / 4) - 64;
    if (file.size > maxBytes) return ctx.toast(s("imageTooLarge", { n: Math.floor(maxBytes / 1024) }));
    const id = doc.selected;
    const reader = new win.FileReader();
    reader.onload = () => {
      const value = M.safeImage(String(reader.result || ""));
      if (!value) return ctx.toast(s("imageInvalid"));
      commit((d) => M.setField(d, id, "imageData", value));
    };
    reader.readAsDataURL(file);
  }
  async function reset() {
    const ok = await ctx.confirm(s("resetAsk"), { okText: s("resetOk"), cancelText: s("cancel"), danger: true });
    if (ok) commit((d) => M.resetDocument(d));
  }

  const outputs = {
    json: () => [exportJson(doc), "application/json"],
    svg: () => [exportSvg(doc), "image/svg+xml"],
    css: () => [exportCss(doc), "text/css"],
    html: () => [exportHtml(doc), "text/html"],
  };
  function download(kind) {
    const [text, type] = outputs[kind]();
    const blob = new win.Blob([text], { type: `${type};charset=utf-8` });
    const url = win.URL.createObjectURL(blob);
    const a = h("a", { href: url, download: FILES[kind], className: "hidden" });
    win.document.body.append(a);
    a.click();
    a.remove();
    win.setTimeout(() => win.URL.revokeObjectURL(url), 30000);
  }
  /** The engine's copy command over a hidden field, where the asynchronous clipboard is refused. */
  function copyWithCommand(text) {
    const field = h("textarea", { className: "ds-offscreen", value: text, readOnly: true });
    const before = win.document.activeElement;
    win.document.body.append(field);
    field.select();
    let done = false;
    try {
      done = win.document.execCommand("copy");
    } catch {
      done = false;
    }
    field.remove();
    before?.focus?.({ preventScroll: true });
    return done;
  }
  async function copySvg() {
    const text = exportSvg(doc);
    let done = false;
    try {
      await win.navigator.clipboard.writeText(text);
      done = true;
    } catch {
      done = copyWithCommand(text);
    }
    if (done) flash(s("svgCopied"));
    else ctx.toast(s("copyFailed"));
  }

  function openImport() {
    const file = h("input", { type: "file", accept: "application/json,.json", attrs: { "aria-label": s("importFile") } });
    const area = h("textarea", { className: "ds-import-text", rows: 8, spellcheck: false, placeholder: "{ \"layers\": [ … ] }", attrs: { "aria-label": s("importText") } });
    const error = h("p", { className: "ds-import-error", attrs: { role: "alert" } });
    file.addEventListener("change", async () => {
      const chosen = file.files?.[0];
      if (!chosen) return;
      if (chosen.size > 16 * 1024 * 1024) {
        error.textContent = s("importTooLarge");
        return;
      }
      area.value = await chosen.text();
    });
    const apply = (mode) => {
      const result = M.readImport(area.value);
      if (result.error) {
        error.textContent = s(result.error === "empty" ? "importEmpty" : result.error === "too-large" ? "importTooLarge" : "importInvalid");
        return;
      }
      ctx.closeModal();
      if (mode === "merge") {
        if (commit((d) => M.mergeDocument(d, result.document, ctx.now()))) flash(s("merged"));
      } else {
        commit((d) => M.replaceDocument(d, result.document));
        flash(s("imported"));
      }
    };
    ctx.showModal(h("div", { className: "modal-prompt ds-import" },
      h("h3", { text: s("importTitle") }),
      h("p", { className: "muted", text: s("importHelp") }),
      h("label", { className: "ds-field" }, s("importFile"), file),
      h("label", { className: "ds-field" }, s("importText"), area),
      error,
      h("div", { className: "modal-actions" },
        h("button", { className: "btn", type: "button", text: s("cancel"), on: { click: () => ctx.closeModal() } }),
        h("button", { className: "btn", type: "button", text: s("merge"), dataset: { action: "merge" }, on: { click: () => apply("merge") } }),
        h("button", { className: "btn primary", type: "button", text: s("replace"), dataset: { action: "replace" }, on: { click: () => apply("replace") } }))),
    { className: "ds-import-card" });
  }

  // ---------- keys ----------
  const modalOpen = () => {
    const modal = win.document.getElementById("modal");
    return Boolean(modal && !modal.classList.contains("hidden"));
  };
  /** Keyboard of the studio; answers true when it took the key. */
  function onKey(event) {
    const mod = event.ctrlKey || event.metaKey;
    const key = event.key && event.key.length === 1 ? event.key.toLowerCase() : event.key;
    const editing = isEditable(event.target) || isEditable(win.document.activeElement);
    if (mod && (key === "z" || key === "y")) {
      // The workspace's own undo (which may bring back a deleted page) must not act here.
      event.stopPropagation();
      if (editing || modalOpen()) return true;
      event.preventDefault();
      if (key === "y" || event.shiftKey) redo();
      else undo();
      return true;
    }
    if (modalOpen()) return false;
    if (mod && key === "s" && !event.altKey) {
      event.preventDefault();
      event.stopPropagation();
      save();
      return true;
    }
    if (editing || event.altKey) return false;
    if (mod && key === "d") {
      event.preventDefault();
      event.stopPropagation();
      duplicate();
      return true;
    }
    if (mod) return false;
    if (key === "Delete" || key === "Backspace") {
      // Never the workspace's own block deletion while the studio is on screen.
      event.preventDefault();
      event.stopPropagation();
      remove();
      return true;
    }
    const arrows = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
    if (arrows[key] && doc.selected) {
      event.preventDefault();
      const step = event.shiftKey ? 10 : 1;
      setView((d) => M.nudgeLayer(d, d.selected, arrows[key][0] * step, arrows[key][1] * step));
      return true;
    }
    return false;
  }

  render();
  return {
    root,
    onKey,
    get doc() {
      return doc;
    },
    /** Once on screen: bring the drawing into view. */
    reveal: () => canvas.reveal(doc),
    destroy() {
      win.clearTimeout(flashTimer);
      win.clearTimeout(previewTimer);
    },
  };
}
